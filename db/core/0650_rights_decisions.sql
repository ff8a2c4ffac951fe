-- What the server's check decides, for the rights dialog, which shows it for a group (or a staff
-- member's groups) in one program without being the caller. The rule is bvx_rights.allowed's
-- (db/125): the rows of the groups decide when there are any, else the default rows, rows of
-- another program never; while no row decides, the object's default for its tables
-- (rights_tables.when_unset), else a refusal.

-- Per object of a program (0: the objects without one) and verb it admits: whether a member of
-- exactly these groups (none: nobody's group has a row) is let through in a session of that
-- program, and whether one of the groups has a rule of that program's cell itself (own).
drop function if exists bvx_rights.context_decisions(bigint, bigint[]);
create function bvx_rights.context_decisions(a_application_id bigint, a_groups bigint[])
returns table (obj_id bigint, verb char(1), allowed boolean, own boolean)
language sql
stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  -- One pass over the rules of the cells' codes, grouped, instead of a lookup per cell: a
  -- program's tree has thousands of cells and the groups' rows are a multiple of that.
  with cells as materialized (
    select o.obj_id, o.obj_code, v.verb::char(1) as verb
      from brovix.app_sec_objects o
     cross join lateral unnest(string_to_array(o.verbs, null)) as v(verb)
     where coalesce(o.application_id, 0) = coalesce(a_application_id, 0)),
  by_object as (
    select s.obj_id, s.verb,
           max(s.permission) filter (where s.personal_group_id is not null) as by_group,
           max(s.permission) as by_any,
           bool_or(s.personal_group_id is not null
                   and coalesce(s.application_id, 0) = coalesce(a_application_id, 0)) as own
      from brovix.app_sec s
     where s.obj_id in (select o2.obj_id from brovix.app_sec_objects o2
                         where o2.obj_code in (select c.obj_code from cells c))
       and (s.application_id is null or s.application_id = nullif(a_application_id, 0))
       and (s.personal_group_id is null or s.personal_group_id = any(coalesce(a_groups, '{}'::bigint[])))
     group by s.obj_id, s.verb),
  ruled as (
    select o2.obj_code, b.verb, coalesce(max(b.by_group), max(b.by_any)) = 1 as allowed
      from by_object b
      join brovix.app_sec_objects o2 on o2.obj_id = b.obj_id
     group by o2.obj_code, b.verb),
  unset as (
    select c.obj_id, c.verb, max(t.when_unset) = 1 as allowed
      from cells c
      join brovix.rights_tables t
        on t.obj_code = c.obj_code and (t.by_verb = c.verb or (t.by_verb is null and strpos(t.verbs, c.verb) > 0))
     group by c.obj_id, c.verb)
  select c.obj_id, c.verb, coalesce(r.allowed, u.allowed, false), coalesce(b.own, false)
    from cells c
    left join ruled r on r.obj_code = c.obj_code and r.verb = c.verb
    left join unset u on u.obj_id = c.obj_id and u.verb = c.verb
    left join by_object b on b.obj_id = c.obj_id and b.verb = c.verb
$$;
revoke execute on function bvx_rights.context_decisions(bigint, bigint[]) from public;
grant execute on function bvx_rights.context_decisions(bigint, bigint[]) to brovix_staff;
