-- The server's own check of a right, for routines that staff call. The same rows decide as in
-- the programs (get_permission); an object or verb that no row grants is refused.
create schema bvx_rights;
grant usage on schema bvx_rights to brovix_staff;

create function bvx_rights.allowed(a_obj_code varchar, a_verb char)
returns boolean
language plpgsql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_app bigint;
begin
  select s.application_id into v_app
    from user_sessions s
   where s.audsid = bvx_session.audsid() and s.sid = pg_backend_pid();
  return coalesce(get_permission(bvx_current_personal_id(), v_app, a_obj_code, a_verb), 0) = 1;
end
$$;

-- Raises the suite's "no right" error unless the caller holds the right.
create function bvx_rights.check(a_obj_code varchar, a_verb char)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if not bvx_rights.allowed(a_obj_code, a_verb) then
    perform raise_application_error(-20010,
      format('Недостаточно прав: %s (%s)', a_obj_code, a_verb));
  end if;
end
$$;
revoke execute on all functions in schema bvx_rights from public;
grant execute on all functions in schema bvx_rights to brovix_staff;
