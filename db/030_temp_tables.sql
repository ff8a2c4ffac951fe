-- Global temporary tables. PostgreSQL has only session-private temporary tables, so their
-- definitions live here and each new session creates its own copies through
-- bvx_create_temp_tables(). pg_temp comes first in the search path, so plain names reach them.
create table brovix.bvx_temp_table_defs (
  table_name varchar(63) primary key check (table_name ~ '^[a-z_][a-z0-9_]*$'),
  columns    text not null,
  on_commit  varchar(13) not null default 'preserve rows'
             check (on_commit in ('preserve rows', 'delete rows'))
);
comment on table brovix.bvx_temp_table_defs is
  'Definitions of the temporary tables that every session creates at connect';
revoke insert, update, delete on brovix.bvx_temp_table_defs from brovix_staff;

create procedure brovix.bvx_create_temp_tables()
language plpgsql
as $$
declare
  d record;
begin
  for d in select table_name, columns, on_commit from brovix.bvx_temp_table_defs
           order by table_name loop
    execute format('create temp table if not exists %I (%s) on commit %s',
                   d.table_name, d.columns, d.on_commit);
    -- The owner's routines that staff call (SECURITY DEFINER) fill and read them too.
    if to_regrole('brovix_owner') is not null and current_user <> 'brovix_owner' then
      execute format('grant select, insert, update, delete on pg_temp.%I to brovix_owner', d.table_name);
    end if;
  end loop;
end
$$;
