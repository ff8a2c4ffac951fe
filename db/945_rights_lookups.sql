-- The lookups under every right check (bvx_rights.check) as PL/pgSQL. An SQL function that is not
-- inlined is planned again on each call, and these three are called on every check, which the
-- routines that a worker calls in a loop (the task queue's pull_task) pay on every call;
-- PL/pgSQL keeps their plans for the session. What they answer is unchanged.

create or replace function bvx_current_personal_id()
returns bigint
language plpgsql stable
as $$
begin
  return (select p.personal_id from brovix.personal p where p.user_login = upper(session_user::text));
end
$$;

create or replace function bvx_personal_groups(a_personal_id bigint)
returns setof bigint
language plpgsql stable
as $$
begin
  return query
    select p.personal_group_id from brovix.personal p
     where p.personal_id = a_personal_id and p.personal_group_id is not null
    union
    select b.personal_group_id from brovix.personal_groups_belongs b
     where b.personal_id = a_personal_id;
end
$$;

create or replace function bvx_session.audsid()
returns bigint
language plpgsql stable
as $$
begin
  -- The own backend's row only: the view would read and join every backend's first.
  return (select (extract(epoch from a.backend_start) * 1000000)::bigint
            from pg_catalog.pg_stat_get_activity(pg_catalog.pg_backend_pid()) a);
end
$$;
