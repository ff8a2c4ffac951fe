-- The server's right check in one statement. Routines that a worker calls in a loop (the task
-- queue's pull_task) check a right on every call, and the chain check → allowed → session,
-- person and right lookups cost a call each, two of them with a search path to set and reset.
-- The rule is get_permission's (db/984) as it stands: the object code's rows of the caller's
-- groups decide when there are any (one allowing row is enough), else the default rows; rows of
-- another program than the session's do not count; while no row decides for the caller, the
-- object's default for its tables (rights_tables.when_unset) decides, as it does for their direct
-- writes and in the programs (db/126), so that the two roads agree; an object without one is
-- refused. The caller is the
-- staff row of the login (bvx_current_personal_id), the program the session's registered one.
-- The session and the person are only looked up when a row needs them (the sub-selects are run
-- at first use), so the usual check of a right given to everyone reads two index rows.

create or replace function bvx_rights.allowed(a_obj_code varchar, a_verb char)
returns boolean
language plpgsql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  return coalesce((
    select coalesce(max(s.permission) filter (where s.personal_group_id is not null), max(s.permission)) = 1
      from app_sec_objects o
      join app_sec s on s.obj_id = o.obj_id
     where o.obj_code = a_obj_code and s.verb = a_verb
       and (s.application_id is null
            or s.application_id = (select u.application_id from user_sessions u
                                    where u.audsid = bvx_session.audsid() and u.sid = pg_backend_pid()))
       and (s.personal_group_id is null
            or exists (select 1 from personal p
                        where p.personal_id = (select c.personal_id from personal c
                                                where c.user_login = upper(session_user::text))
                          and p.personal_group_id = s.personal_group_id)
            or exists (select 1 from personal_groups_belongs b
                        where b.personal_id = (select c.personal_id from personal c
                                                where c.user_login = upper(session_user::text))
                          and b.personal_group_id = s.personal_group_id))),
    (select max(t.when_unset) = 1 from rights_tables t
      where t.obj_code = a_obj_code and (t.by_verb = a_verb or (t.by_verb is null and strpos(t.verbs, a_verb) > 0))),
    false);
end
$$;

-- Raises the suite's "no right" error unless the caller holds the right; the refusal is logged.
-- The statement is allowed's, run here itself: a call of allowed would set the search path again.
create or replace function bvx_rights.check(a_obj_code varchar, a_verb char)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  -- The owner's own sessions (the loader, the server's jobs) may write every table anyway.
  if pg_has_role(session_user, 'brovix_owner', 'MEMBER') then
    return;
  end if;
  if not coalesce((
    select coalesce(max(s.permission) filter (where s.personal_group_id is not null), max(s.permission)) = 1
      from app_sec_objects o
      join app_sec s on s.obj_id = o.obj_id
     where o.obj_code = a_obj_code and s.verb = a_verb
       and (s.application_id is null
            or s.application_id = (select u.application_id from user_sessions u
                                    where u.audsid = bvx_session.audsid() and u.sid = pg_backend_pid()))
       and (s.personal_group_id is null
            or exists (select 1 from personal p
                        where p.personal_id = (select c.personal_id from personal c
                                                where c.user_login = upper(session_user::text))
                          and p.personal_group_id = s.personal_group_id)
            or exists (select 1 from personal_groups_belongs b
                        where b.personal_id = (select c.personal_id from personal c
                                                where c.user_login = upper(session_user::text))
                          and b.personal_group_id = s.personal_group_id))),
    (select max(t.when_unset) = 1 from rights_tables t
      where t.obj_code = a_obj_code and (t.by_verb = a_verb or (t.by_verb is null and strpos(t.verbs, a_verb) > 0))),
    false) then
    perform bvx_rights.log_refusal(a_obj_code, a_verb);
    perform raise_application_error(-20010,
      format('Недостаточно прав: %s (%s)', a_obj_code, a_verb));
  end if;
end
$$;
