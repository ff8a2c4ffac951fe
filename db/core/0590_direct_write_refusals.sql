-- The guard of a statement, run with the caller's rights so that current_user is the role the
-- statement runs as: the routines' owner inside a routine (let through at once), a staff role
-- on its own. Arguments: the object a refusal names (the table, or table.column) and the
-- object whose right lets a staff role's own statement through (none: every one refused).
create or replace function bvx_rights.direct_write_guard()
returns trigger
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
  v_verb char(1);
begin
  if not pg_catalog.pg_has_role(current_user, 'brovix_staff', 'MEMBER')
     or pg_catalog.pg_has_role(current_user, 'brovix_owner', 'MEMBER') then
    return null;
  end if;
  v_verb := case tg_op when 'INSERT' then 'C' when 'UPDATE' then 'E' else 'D' end;
  if tg_nargs > 1 and bvx_rights.allowed(tg_argv[1], v_verb) then
    return null;
  end if;
  perform bvx_rights.refuse(coalesce(tg_argv[1], tg_argv[0]), v_verb);
  return null;
end
$$;

-- The tables under the guard as a whole, with the object whose right lets a direct write
-- through (null: none does). Their privileges no longer say what a staff member may write.
create table if not exists guarded_tables (
  table_name name primary key,
  obj_code   varchar(160)
);
revoke insert, update, delete, truncate on guarded_tables from brovix_staff;

-- Whether the session's user may write a table by himself (INSERT, UPDATE or DELETE): the
-- privilege, and for a guarded table the guard's own rule as well. For routines that write
-- on a user's behalf only what he could write himself (the archive).
create or replace function bvx_rights.may_write(a_rel regclass, a_privilege text)
returns boolean
language plpgsql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  g guarded_tables%rowtype;
  v_table name;
  v_verb char(1);
begin
  if not has_table_privilege(session_user, a_rel, a_privilege) then
    return false;
  end if;
  if pg_has_role(session_user, 'brovix_owner', 'MEMBER') then
    return true;
  end if;
  select c.relname into v_table from pg_class c where c.oid = a_rel and c.relnamespace = 'brovix'::regnamespace;
  v_verb := case upper(a_privilege) when 'INSERT' then 'C' when 'UPDATE' then 'E' else 'D' end;
  -- A table of the screens: as the rights give it (db/126_rights_tables.sql).
  if exists (select 1 from rights_tables t where t.table_name = v_table and strpos(t.verbs, v_verb) > 0) then
    return exists (select 1 from rights_granted r
                    where r.table_name = v_table and r.privilege = upper(a_privilege)
                      and r.grantee in ('brovix_staff', session_user));
  end if;
  select t.* into g from guarded_tables t where t.table_name = v_table;
  if not found then
    return true;
  end if;
  return g.obj_code is not null and bvx_rights.allowed(g.obj_code, v_verb);
end
$$;
revoke execute on function bvx_rights.may_write(regclass, text) from public;
grant execute on function bvx_rights.may_write(regclass, text) to brovix_staff;

-- Puts a table under the guard: every staff login loses what it held on the table by itself,
-- brovix_staff gets insert, update and delete (a_column: the update of that column only), and
-- the trigger decides. a_right: the object whose right lets a direct write through; null
-- refuses every one.
create or replace function bvx_rights.guard_writes(a_table name, a_column name default null, a_right varchar default null)
returns void
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_rel regclass := to_regclass('brovix.' || quote_ident(a_table));
  v_trigger name := left(a_table || coalesce('_' || a_column, ''), 48) || '_direct_write';
  r record;
begin
  if v_rel is null then
    return;
  end if;
  if a_column is null then
    for r in select distinct g.rolname
               from pg_class c cross join lateral aclexplode(c.relacl) a join pg_roles g on g.oid = a.grantee
              where c.oid = v_rel and g.rolname <> 'brovix_staff' and pg_has_role(g.oid, 'brovix_staff', 'MEMBER')
                and not pg_has_role(g.oid, 'brovix_owner', 'MEMBER') loop
      execute format('revoke insert, update, delete, truncate on %s from %I', v_rel, r.rolname);
    end loop;
    execute format('revoke truncate on %s from brovix_staff', v_rel);
    execute format('grant insert, update, delete on %s to brovix_staff', v_rel);
    insert into guarded_tables (table_name, obj_code) values (a_table, a_right)
    on conflict (table_name) do update set obj_code = excluded.obj_code;
  else
    execute format('grant update (%I) on %s to brovix_staff', a_column, v_rel);
  end if;
  -- A guard already as it would be made stays: made again, it would lock the table against
  -- every session to change nothing.
  if exists (select 1 from pg_catalog.pg_trigger t
              where t.tgrelid = v_rel and t.tgname = v_trigger and t.tgenabled = 'O'
                and t.tgfoid in (select p.oid from pg_catalog.pg_proc p
                                  where p.proname = 'direct_write_guard' and p.pronamespace = 'bvx_rights'::regnamespace)
                -- before, for each statement: insert, delete and update, or an update of the column
                and t.tgtype = case when a_column is null then 30 else 18 end
                and t.tgattr::text = coalesce((select a.attnum::text from pg_catalog.pg_attribute a
                                                where a.attrelid = v_rel and a.attname = a_column), '')
                and pg_catalog.encode(t.tgargs, 'escape')
                    = a_table || coalesce('.' || a_column, '') || '\000' || coalesce(a_right || '\000', '')) then
    return;
  end if;
  execute format('drop trigger if exists %I on %s', v_trigger, v_rel);
  execute format('create trigger %I before %s on %s for each statement '
                 'execute function bvx_rights.direct_write_guard(%L%s)',
                 v_trigger,
                 case when a_column is null then 'insert or update or delete'
                      else format('update of %I', a_column) end,
                 v_rel, a_table || coalesce('.' || a_column, ''), case when a_right is null then '' else format(', %L', a_right) end);
end
$$;
revoke execute on function bvx_rights.guard_writes(name, name, varchar) from public, brovix_staff;
