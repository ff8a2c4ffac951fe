create table if not exists brovix_roles (
  name varchar(32) primary key,
  note varchar(256)
);
create table if not exists personal_groups_roles (
  personal_group_id bigint not null references personal_groups on delete cascade,
  role_name         varchar(32) not null references brovix_roles on delete cascade,
  primary key (personal_group_id, role_name)
);
-- The memberships this mechanism granted, so that it revokes only its own.
create table if not exists personal_granted_roles (
  personal_id bigint not null references personal on delete cascade,
  role_name   varchar(32) not null,
  primary key (personal_id, role_name)
);
revoke insert, update, delete on brovix_roles, personal_groups_roles, personal_granted_roles from brovix_staff;
revoke select on personal_granted_roles from brovix_staff;
grant select on brovix_roles, personal_groups_roles to brovix_accounts;
grant select, insert, delete on personal_granted_roles to brovix_accounts;
grant select on personal_groups_belongs to brovix_accounts;

insert into brovix_roles (name, note) values
  ('brovix_admin', 'Администрирование сотрудников, прав и справочников системы'),
  ('brovix_shell', 'Выполнение команд на сервере')
on conflict do nothing;

-- Whether a role may be given to a group: an existing role without login and without any
-- attribute beyond privileges, none of the system's own.
create or replace function bvx_user.offerable_role(a_role varchar)
returns boolean
language sql stable
set search_path = pg_catalog, pg_temp
as $$
  select exists (select 1 from pg_roles r
                  where r.rolname = a_role and not r.rolcanlogin and not r.rolsuper and not r.rolcreaterole
                    and not r.rolcreatedb and not r.rolreplication and not r.rolbypassrls
                    and r.rolname not in ('brovix_owner', 'brovix_accounts', 'brovix_shell_runner', 'brovix_staff')
                    and r.rolname not like 'pg\_%')
$$;

-- Brings every staff login's group roles in step: grants what its groups name, revokes what an
-- earlier grant of this mechanism gave and no group names any more.
create or replace function bvx_user.sync_group_roles()
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r record;
begin
  -- A dropped or renamed login keeps no record of grants.
  delete from personal_granted_roles g
   where not exists (select 1 from personal p join pg_roles pr on pr.rolname = lower(p.user_login)
                      where p.personal_id = g.personal_id);
  for r in
    with wanted as (
      select distinct p.personal_id, lower(p.user_login) as login, gr.role_name
        from personal p
        join (select b.personal_id, b.personal_group_id from personal_groups_belongs b
              union select p2.personal_id, p2.personal_group_id from personal p2
               where p2.personal_group_id is not null) m on m.personal_id = p.personal_id
        join personal_groups_roles gr on gr.personal_group_id = m.personal_group_id
        join pg_roles pr on pr.rolname = lower(p.user_login)
       where p.user_login is not null)
    select w.personal_id, w.login, w.role_name, true as grant_it from wanted w
     where not exists (select 1 from personal_granted_roles g
                        where g.personal_id = w.personal_id and g.role_name = w.role_name)
    union all
    select g.personal_id, lower(p.user_login), g.role_name, false from personal_granted_roles g
      join personal p on p.personal_id = g.personal_id
     where not exists (select 1 from wanted w where w.personal_id = g.personal_id and w.role_name = g.role_name)
  loop
    if r.grant_it then
      if bvx_user.offerable_role(r.role_name) and bvx_user.touchable_role(upper(r.login)) is not null then
        -- a login that already holds the role by hand keeps it as it is
        if not exists (select 1 from pg_auth_members am
                        where am.roleid = to_regrole(r.role_name) and am.member = to_regrole(r.login)) then
          execute format('grant %I to %I', r.role_name, r.login);
          insert into personal_granted_roles (personal_id, role_name) values (r.personal_id, r.role_name);
        end if;
      end if;
    else
      if to_regrole(r.role_name) is not null then
        execute format('revoke %I from %I', r.role_name, r.login);
      end if;
      delete from personal_granted_roles g where g.personal_id = r.personal_id and g.role_name = r.role_name;
    end if;
  end loop;
end
$$;

create or replace function bvx_user.sync_group_roles_t()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_user.sync_group_roles();
  return null;
end
$$;
reset role;
alter function bvx_user.sync_group_roles() owner to brovix_accounts;
alter function bvx_user.sync_group_roles_t() owner to brovix_accounts;
revoke execute on function bvx_user.sync_group_roles(), bvx_user.sync_group_roles_t() from public, brovix_staff;
grant execute on function bvx_user.offerable_role(varchar) to brovix_accounts;
-- the owner makes the triggers below
grant execute on function bvx_user.sync_group_roles_t() to brovix_owner;
set role brovix_owner;

create or replace trigger personal_group_roles_sync after insert or delete or update of user_login, personal_group_id
  on personal for each statement execute function bvx_user.sync_group_roles_t();
create or replace trigger personal_groups_belongs_roles_sync after insert or update or delete on personal_groups_belongs
  for each statement execute function bvx_user.sync_group_roles_t();
create or replace trigger personal_groups_roles_sync after insert or update or delete on personal_groups_roles
  for each statement execute function bvx_user.sync_group_roles_t();

-- The roles of a group as the group card saves them. Only an administrator gives roles, and only
-- roles the administrator holds.
create or replace procedure bvx_admin.set_group_roles(a_group_id bigint, a_roles varchar[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_role varchar;
begin
  perform bvx_rights.check('app_sec', 'E');
  if not pg_has_role(session_user, 'brovix_admin', 'MEMBER') then
    perform raise_application_error(-20160, 'Роли группам назначает только администратор');
  end if;
  foreach v_role in array coalesce(a_roles, '{}'::varchar[]) loop
    if not exists (select 1 from brovix_roles b where b.name = v_role) or not bvx_user.offerable_role(v_role) then
      perform raise_application_error(-20161, 'Роль "' || coalesce(v_role, '') || '" не может быть назначена группе');
    end if;
    if not exists (select 1 from personal_groups_roles gr where gr.personal_group_id = a_group_id and gr.role_name = v_role)
       and not pg_has_role(session_user, v_role, 'MEMBER') then
      perform raise_application_error(-20162, 'Нельзя назначить группе роль "' || v_role || '", которой нет у вас');
    end if;
  end loop;
  delete from personal_groups_roles gr
   where gr.personal_group_id = a_group_id and gr.role_name <> all (coalesce(a_roles, '{}'::varchar[]));
  insert into personal_groups_roles (personal_group_id, role_name)
  select a_group_id, x from unnest(a_roles) x on conflict do nothing;
end
$$;
