-- The server facts of the diagnostic report, under Oracle's names: the parameters of the
-- server (with db_name, the database) and the character sets and version of the database.
create schema if not exists sys;
grant usage on schema sys to brovix_staff;

create or replace view sys.v_$parameter as
select 'db_name'::varchar(80) as name, current_database()::varchar(4000) as value
union all
select lower(s.name)::varchar(80), s.setting::varchar(4000)
  from pg_catalog.pg_settings s
 where s.name <> 'db_name';

create or replace view sys.nls_database_parameters as
select 'NLS_CHARACTERSET'::varchar(128) as parameter,
       pg_catalog.pg_encoding_to_char(d.encoding)::varchar(64) as value
  from pg_catalog.pg_database d where d.datname = current_database()
union all
select 'NLS_NCHAR_CHARACTERSET', pg_catalog.pg_encoding_to_char(d.encoding)
  from pg_catalog.pg_database d where d.datname = current_database()
union all
select 'NLS_RDBMS_VERSION', pg_catalog.current_setting('server_version');

grant select on sys.v_$parameter, sys.nls_database_parameters to brovix_staff;
