-- What a staff login may write in the database follows the rights of the suite.
--
-- Staff roles get no write privilege on a table by default (db/000_foundation.sql). A table
-- that the programs' containers write gets its privileges from rows of rights_tables: a row
-- maps the table to the security object whose right the programs check before writing it,
-- one row per verb ('C' insert, 'E' update, 'D' delete). bvx_rights.sync_privileges() keeps
-- the grants in step with app_sec; it runs after every change of the rights, the staff and the
-- mapping (triggers below) and at the end of the load (db/990_staff_privileges.sql).
--
-- Adding a table of a module: in the module's db file (any number after this one),
--   insert into rights_tables (table_name, obj_code, verbs) values ('my_table', 'my_table', 'CED');
-- obj_code: the object the programs check for the table's container (usually the table's own
-- name); null: every staff member may write it, whatever the rights. by_verb: the one verb of
-- the object that gives all of the row's privileges (the edit right on the rights, say) instead
-- of each verb its own. when_unset: what decides
-- while no row of app_sec does, as the programs' own default for the object (1 allow, 0 deny).
-- Tables that only routines write (money, the event log, the rights themselves) get no row:
-- their routines are SECURITY DEFINER and check the right with bvx_rights.check.
--
-- A privilege is a grant to brovix_staff when every staff member gets it alike, and a grant to
-- the login role of each staff member who holds it otherwise. (Role memberships belong to the
-- whole cluster, which may hold several databases; table grants belong to this one.) A right
-- held in any one program gives the privilege: the server does not know the program.
create table rights_tables (
  table_name varchar(128) not null,
  obj_code   varchar(160),
  verbs      varchar(3) not null check (verbs ~ '^[CED]{1,3}$'),
  by_verb    char(1) check (by_verb in ('C', 'B', 'E', 'D')),
  when_unset smallint not null default 1 check (when_unset in (0, 1))
);
create unique index rights_tables_uk on rights_tables (table_name, coalesce(obj_code, ''));
revoke insert, update, delete on rights_tables from brovix_staff;

-- The staff members that have a login role of their own, with the role.
create view bvx_staff_logins as
select p.personal_id, r.rolname
  from brovix.personal p
  join pg_roles r on upper(r.rolname) = p.user_login
 where p.user_active = 1 and p.user_login is not null
   and r.rolcanlogin and not r.rolsuper
   and pg_has_role(r.oid, 'brovix_staff', 'MEMBER')
   and not pg_has_role(r.oid, 'brovix_owner', 'MEMBER');

-- The table privileges the rights give: (table, grantee, privilege). The same rule as
-- get_user_permissions, for every staff login and program at once: group rows of the login's
-- groups decide over default rows; a program without a deciding row leaves when_unset.
create function bvx_rights.wanted_privileges()
returns table (table_name name, grantee name, privilege text)
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with m as (
    select t.table_name::name as table_name, t.obj_code, coalesce(t.by_verb, v.verb) as verb, t.when_unset,
           case v.verb when 'C' then 'INSERT' when 'E' then 'UPDATE' else 'DELETE' end as privilege
      from rights_tables t
      cross join regexp_split_to_table(t.verbs, '') as v(verb)
     where to_regclass('brovix.' || quote_ident(t.table_name)) is not null
  ), r as (
    -- the rows of app_sec that decide a mapped object and verb
    select o.obj_code, s.verb, s.application_id, s.personal_group_id, s.permission
      from app_sec s join app_sec_objects o on o.obj_id = s.obj_id
     where exists (select 1 from m where m.obj_code = o.obj_code and m.verb = s.verb)
  ), decided as (
    select distinct r.obj_code, r.verb from r
  ), apps as (
    select a.application_id from applications a union all select null::bigint
  ), lg as (
    select l.personal_id, l.rolname, array(select brovix.bvx_personal_groups(l.personal_id)) as groups
      from bvx_staff_logins l
  ), eff as (
    select l.rolname, a.application_id, r.obj_code, r.verb,
           coalesce(max(r.permission) filter (where r.personal_group_id is not null), max(r.permission)) as perm
      from lg l
      cross join apps a
      join r on (r.application_id is null or r.application_id = a.application_id)
            and (r.personal_group_id is null or r.personal_group_id = any (l.groups))
     group by l.rolname, a.application_id, r.obj_code, r.verb
  ), per_login as (
    select e.rolname, e.obj_code, e.verb, bool_or(e.perm = 1) as granted, count(*) as apps_decided
      from eff e
     group by e.rolname, e.obj_code, e.verb
  )
  select m.table_name, 'brovix_staff'::name, m.privilege
    from m
   where m.obj_code is null
      or (m.when_unset = 1 and not exists (select 1 from decided d
                                             where d.obj_code = m.obj_code and d.verb = m.verb))
  union
  select m.table_name, p.rolname, m.privilege
    from m
    join per_login p on p.obj_code = m.obj_code and p.verb = m.verb
   where p.granted
      or (m.when_unset = 1 and p.apps_decided < (select count(*) from apps))
  union
  -- no row of any program decides for the login: when_unset does
  select m.table_name, l.rolname, m.privilege
    from m
    join decided d on d.obj_code = m.obj_code and d.verb = m.verb
    cross join lg l
   where m.when_unset = 1
     and (l.rolname, m.obj_code, m.verb) not in (select p.rolname, p.obj_code, p.verb from per_login p)
$$;

-- Brings the grants of the mapped tables in line with the rights: what is wanted and missing is
-- granted, what is granted and no longer wanted is revoked. Only insert, update and delete of
-- brovix_staff and of staff logins are touched.
create function bvx_rights.sync_privileges()
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r record;
begin
  for r in
    with mapped as materialized (
      select c.relname, c.relacl
        from pg_class c
       where c.relnamespace = 'brovix'::regnamespace and c.relkind in ('r', 'p')
         and c.relname in (select t.table_name from rights_tables t)
    ), acl as materialized (
      select m.relname, a.grantee, a.privilege_type
        from mapped m cross join lateral aclexplode(m.relacl) a
       where a.privilege_type in ('INSERT', 'UPDATE', 'DELETE')
    ), staff as materialized (
      select g.oid, g.rolname
        from pg_roles g
       where g.rolname = 'brovix_staff'
          or (g.rolcanlogin and pg_has_role(g.oid, 'brovix_staff', 'MEMBER')
              and not pg_has_role(g.oid, 'brovix_owner', 'MEMBER'))
    ), held as (
      select a.relname as table_name, g.rolname as grantee, a.privilege_type as privilege
        from acl a join staff g on g.oid = a.grantee
    ), wanted as (
      select w.table_name, w.grantee, w.privilege from bvx_rights.wanted_privileges() w
    )
    select 'grant' as act, x.* from (select * from wanted except select * from held) x
    union all
    select 'revoke', y.* from (select * from held except select * from wanted) y
  loop
    if r.act = 'grant' then
      execute format('grant %s on brovix.%I to %I', r.privilege, r.table_name, r.grantee);
    else
      execute format('revoke %s on brovix.%I from %I', r.privilege, r.table_name, r.grantee);
    end if;
  end loop;
end
$$;
revoke execute on function bvx_rights.sync_privileges(), bvx_rights.wanted_privileges() from public, brovix_staff;

create function bvx_rights_sync_t()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.sync_privileges();
  return null;
end
$$;
revoke execute on function bvx_rights_sync_t() from public, brovix_staff;

create trigger rights_tables_sync after insert or update or delete or truncate on rights_tables
  for each statement execute function bvx_rights_sync_t();
create trigger app_sec_sync after insert or update or delete or truncate on app_sec
  for each statement execute function bvx_rights_sync_t();
create trigger app_sec_objects_sync after insert or update or delete or truncate on app_sec_objects
  for each statement execute function bvx_rights_sync_t();
create trigger personal_rights_sync after insert or delete or update of user_login, user_active,
  personal_group_id on personal
  for each statement execute function bvx_rights_sync_t();
create trigger personal_groups_belongs_sync after insert or update or delete or truncate
  on personal_groups_belongs
  for each statement execute function bvx_rights_sync_t();
