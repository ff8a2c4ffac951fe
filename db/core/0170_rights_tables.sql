-- What a staff login may write in the database follows the rights of the suite.
--
-- Staff roles get no write privilege on a table by default (db/core/0010_foundation.sql). A table
-- that the programs' containers write is written after rows of rights_tables: a row maps the
-- table to the security object whose right the programs check before writing it, for the
-- verbs given ('C' insert, 'E' update, 'D' delete). bvx_rights.sync_privileges() keeps what
-- that gives in step with app_sec; it runs after every change of the rights, the staff and the
-- mapping (triggers below) and at the end of the load (db/core/final/0010_staff_privileges.sql).
--
-- Adding a table of a module: in the module's db file (any number after this one),
--   insert into rights_tables (table_name, obj_code, verbs) values ('my_table', 'my_table', 'CED');
-- obj_code: the object the programs check for the table's container (usually the table's own
-- name); null: every staff member may write it, whatever the rights. by_verb: the one verb of
-- the object that gives all of the row's privileges (the edit right on the rights, say) instead
-- of each verb its own. when_unset: what decides
-- while no row of app_sec does, as the programs' own default for the object (1 allow, 0 deny).
-- Tables that only routines write (money, the event log, the rights themselves) get no row:
-- their routines are SECURITY DEFINER and check the right with bvx_rights.check, and a staff
-- role's own statement on them is refused (db/core/0590_direct_write_refusals.sql).
--
-- What the rights give is kept in rights_granted: a row for brovix_staff when every staff
-- member gets it alike, a row for the login role of each staff member who holds it otherwise.
-- (Role memberships belong to the whole cluster, which may hold several databases; this table
-- belongs to this one.) A right held in any one program gives it: the server does not know the
-- program. brovix_staff holds the table privileges of every mapped verb, and a statement
-- trigger (bvx_rights.mapped_write_guard) lets a staff role's own statement through only as
-- rights_granted says; otherwise it is refused with "Недостаточно прав: <object> (<verb>)"
-- (SQLSTATE 42501) and the refusal is written to the event log. A missing privilege would be
-- refused by the server before any trigger, with nothing of the database to record it.
create table if not exists rights_tables (
  table_name varchar(128) not null,
  obj_code   varchar(160),
  verbs      varchar(3) not null check (verbs ~ '^[CED]{1,3}$'),
  by_verb    char(1) check (by_verb in ('C', 'B', 'E', 'D')),
  when_unset smallint not null default 1 check (when_unset in (0, 1))
);
create unique index if not exists rights_tables_uk on rights_tables (table_name, coalesce(obj_code, ''));
revoke insert, update, delete on rights_tables from brovix_staff;

-- The direct writes the rights give now: (table, staff role, INSERT/UPDATE/DELETE).
create table if not exists rights_granted (
  table_name name not null,
  grantee    name not null,
  privilege  text not null,
  primary key (table_name, privilege, grantee)
);
revoke insert, update, delete, truncate on rights_granted from brovix_staff;

-- The guard of a mapped table, run with the caller's rights so that current_user is the role
-- the statement runs as: the routines' owner inside a routine (let through at once), a staff
-- role on its own. A verb that no row maps is left to the table privileges.
create or replace function bvx_rights.mapped_write_guard()
returns trigger
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
  v_verb char(1);
  v_obj varchar;
begin
  if not pg_catalog.pg_has_role(current_user, 'brovix_staff', 'MEMBER')
     or pg_catalog.pg_has_role(current_user, 'brovix_owner', 'MEMBER') then
    return null;
  end if;
  if exists (select 1 from brovix.rights_granted g
              where g.table_name = tg_table_name and g.privilege = tg_op
                and g.grantee in ('brovix_staff', current_user)) then
    return null;
  end if;
  v_verb := case tg_op when 'INSERT' then 'C' when 'UPDATE' then 'E' else 'D' end;
  -- The refusal names the object and verb whose right the programs check.
  select coalesce(t.obj_code, t.table_name), coalesce(t.by_verb, v_verb) into v_obj, v_verb
    from brovix.rights_tables t
   where t.table_name = tg_table_name and strpos(t.verbs, v_verb) > 0
   order by t.obj_code nulls first
   limit 1;
  if not found then
    return null;
  end if;
  perform bvx_rights.refuse(v_obj, v_verb);
  return null;
end
$$;

-- The staff members that have a login role of their own, with the role.
create or replace view bvx_staff_logins as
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
create or replace function bvx_rights.wanted_privileges()
returns table (table_name name, grantee name, privilege text)
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
-- A plan this size is never worth compiling; the compile cost more than a second.
set jit = off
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

-- Brings rights_granted in line with the rights, and the mapped tables with the guard: every
-- mapped verb's privilege held by brovix_staff, the guard's trigger on the table, no staff login
-- holding insert, update or delete on it by itself.
create or replace function bvx_rights.sync_privileges()
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
set jit = off
as $$
declare
  r record;
begin
  with w as materialized (
    select distinct x.table_name, x.grantee, x.privilege from bvx_rights.wanted_privileges() x
  ), gone as (
    delete from rights_granted g
     where not exists (select 1 from w where w.table_name = g.table_name and w.grantee = g.grantee
                                        and w.privilege = g.privilege)
  )
  insert into rights_granted (table_name, grantee, privilege)
  select w.table_name, w.grantee, w.privilege from w
   where not exists (select 1 from rights_granted g where g.table_name = w.table_name and g.grantee = w.grantee
                                                     and g.privilege = w.privilege);

  for r in
    with mapped as materialized (
      select c.oid, c.relname, c.relacl
        from pg_class c
       where c.relnamespace = 'brovix'::regnamespace and c.relkind in ('r', 'p') and not c.relispartition
         and c.relname in (select t.table_name from rights_tables t)
    )
    select 'grant' as act, m.oid::regclass as rel, p.privilege, 'brovix_staff'::name as grantee
      from mapped m
      join rights_tables t on t.table_name = m.relname
      cross join regexp_split_to_table(t.verbs, '') as v(verb)
      cross join lateral (select case v.verb when 'C' then 'INSERT' when 'E' then 'UPDATE' else 'DELETE' end) p(privilege)
     where not has_table_privilege('brovix_staff', m.oid, p.privilege)
    union
    select 'revoke', m.oid::regclass, a.privilege_type, g.rolname
      from mapped m
      cross join lateral aclexplode(m.relacl) a
      join pg_roles g on g.oid = a.grantee
     where a.privilege_type in ('INSERT', 'UPDATE', 'DELETE') and g.rolname <> 'brovix_staff'
       and pg_has_role(g.oid, 'brovix_staff', 'MEMBER') and not pg_has_role(g.oid, 'brovix_owner', 'MEMBER')
    union
    select 'trigger', m.oid::regclass, null, null
      from mapped m
     where not exists (select 1 from pg_trigger tg where tg.tgrelid = m.oid and tg.tgname = 'rights_write_guard')
  loop
    -- The privilege's word is one of three fixed ones, whatever text the row carries.
    if r.act = 'grant' then
      execute format('grant %s on %s to brovix_staff',
                     case r.privilege when 'INSERT' then 'insert' when 'UPDATE' then 'update' else 'delete' end, r.rel);
    elsif r.act = 'revoke' then
      execute format('revoke %s on %s from %I',
                     case r.privilege when 'INSERT' then 'insert' when 'UPDATE' then 'update' else 'delete' end,
                     r.rel, r.grantee);
    else
      execute format('create trigger rights_write_guard before insert or update or delete on %s '
                     'for each statement execute function bvx_rights.mapped_write_guard()', r.rel);
    end if;
  end loop;
end
$$;
revoke execute on function bvx_rights.sync_privileges(), bvx_rights.wanted_privileges() from public, brovix_staff;

create or replace function bvx_rights_sync_t()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  -- A schema load writes the rights in many statements and syncs once at its end; only a
  -- superuser's session may put the sync off, so no staff session can leave grants stale.
  if current_setting('brovix.defer_rights_sync', true) = 'on'
     and (select r.rolsuper from pg_roles r where r.rolname = session_user) then
    return null;
  end if;
  perform bvx_rights.sync_privileges();
  return null;
end
$$;
revoke execute on function bvx_rights_sync_t() from public, brovix_staff;

create or replace trigger rights_tables_sync after insert or update or delete or truncate on rights_tables
  for each statement execute function bvx_rights_sync_t();
create or replace trigger app_sec_sync after insert or update or delete or truncate on app_sec
  for each statement execute function bvx_rights_sync_t();
create or replace trigger app_sec_objects_sync after insert or update or delete or truncate on app_sec_objects
  for each statement execute function bvx_rights_sync_t();
create or replace trigger personal_rights_sync after insert or delete or update of user_login, user_active,
  personal_group_id on personal
  for each statement execute function bvx_rights_sync_t();
create or replace trigger personal_groups_belongs_sync after insert or update or delete or truncate
  on personal_groups_belongs
  for each statement execute function bvx_rights_sync_t();
