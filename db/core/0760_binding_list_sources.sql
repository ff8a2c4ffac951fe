-- Whether this session's lists show deleted clients too: set by the program, read by the views.
create or replace procedure bvx_session.set_show_deleted(a_show bigint)
language sql
as $$
  select set_config('bvx_session.show_deleted', case when a_show = 1 then '1' else '0' end, false)
$$;

grant execute on procedure bvx_session.set_show_deleted(bigint) to brovix_staff;

create or replace function bvx_session.show_deleted()
returns bigint
language sql stable
as $$
  select case when current_setting('bvx_session.show_deleted', true) = '1' then 1 else 0 end::bigint
$$;

grant execute on function bvx_session.show_deleted() to brovix_staff;
