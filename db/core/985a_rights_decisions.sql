-- What the server's check decides, for the rights dialog, which shows it for a group (or a staff
-- member's groups) in one program without being the caller. The rule is bvx_rights.allowed's
-- (db/125): the rows of the groups decide when there are any, else the default rows, rows of
-- another program never; while no row decides, the object's default for its tables
-- (rights_tables.when_unset), else a refusal.

-- Per object of a program (0: the objects without one) and verb it admits: whether a member of
-- exactly these groups (none: nobody's group has a row) is let through in a session of that
-- program.
create or replace function bvx_rights.context_decisions(a_application_id bigint, a_groups bigint[])
returns table (obj_id bigint, verb char(1), allowed boolean)
language sql
stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select o.obj_id, v.verb::char(1),
         coalesce((select coalesce(max(s.permission) filter (where s.personal_group_id is not null),
                                   max(s.permission)) = 1
                     from brovix.app_sec_objects o2
                     join brovix.app_sec s on s.obj_id = o2.obj_id
                    where o2.obj_code = o.obj_code and s.verb = v.verb
                      and (s.application_id is null or s.application_id = nullif(a_application_id, 0))
                      and (s.personal_group_id is null
                           or s.personal_group_id = any(coalesce(a_groups, '{}'::bigint[])))),
                  (select max(t.when_unset) = 1 from brovix.rights_tables t
                    where t.obj_code = o.obj_code
                      and (t.by_verb = v.verb or (t.by_verb is null and strpos(t.verbs, v.verb) > 0))),
                  false)
    from brovix.app_sec_objects o
    cross join lateral regexp_split_to_table(o.verbs, '') as v(verb)
   where coalesce(o.application_id, 0) = coalesce(a_application_id, 0)
$$;
revoke execute on function bvx_rights.context_decisions(bigint, bigint[]) from public;
grant execute on function bvx_rights.context_decisions(bigint, bigint[]) to brovix_staff;
