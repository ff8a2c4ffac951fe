-- Custom parameters of entities: the links of category types to parameters tables, list types,
-- the per-entity filters, and one parameters table per entity kind, each row one value of one
-- parameter with an optional period. Tables made earlier by other areas gain the surrogate key
-- and the period here.
create table if not exists category_type_tables (
  category_type char(1) not null references category_types on delete cascade,
  table_name    varchar(64) not null,
  primary key (category_type, table_name)
);

create table if not exists list_type_codes (
  value_type_code varchar(32) primary key,
  name            varchar(256) not null,
  res_type        char(1),
  lk_table        varchar(128),
  lk_lkey         varchar(128),
  lk_lres         varchar(512),
  lk_key          varchar(128),
  lk_filter       varchar(2000),
  is_multy        smallint not null default 0 check (is_multy in (0, 1))
);

create table if not exists list_type_code_values (
  value_type_code varchar(32) not null references list_type_codes on delete cascade,
  value           varchar(256) not null,
  caption         varchar(256),
  primary key (value_type_code, value)
);

create sequence if not exists custom_param_tables_seq;
create table if not exists custom_param_tables (
  custom_param_table_id bigint primary key default nextval('custom_param_tables_seq'),
  data_table            varchar(64) not null,
  data_table_name       varchar(256),
  dt_keyfieldname       varchar(64) not null,
  param_table           varchar(64) not null,
  filtering_table       varchar(64),
  ft_keyfieldname       varchar(64),
  ft_datafieldname      varchar(64)
);

create table if not exists custom_param_filters (
  custom_param_table_id bigint not null references custom_param_tables on delete cascade,
  param_code            varchar(64) not null references parameter_types on delete cascade,
  ft_value              varchar(256) not null,
  primary key (custom_param_table_id, param_code, ft_value)
);

-- The parameters tables: (table, entity key column or null, date column prefix, surrogate key).
-- An existing table keeps its rows; it gains what it lacks, and its old key gives way to the
-- surrogate one, since one parameter may hold several dated values.
create or replace procedure brovix.bvx_make_param_table(a_tbl varchar, a_key_col varchar, a_dates varchar,
                                                  a_id_col varchar, a_entity varchar)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_pk text;
  v_entity_table text;
begin
  execute format('create sequence if not exists %I', a_tbl || '_seq');
  v_entity_table := case when a_entity is not null and to_regclass(a_entity) is not null then a_entity end;
  if to_regclass(a_tbl) is null then
    execute format('create table %I (%I bigint primary key default nextval(%L), %I %s not null, '
                   || 'param_code varchar(64) not null references parameter_types on delete cascade, '
                   || 'value varchar(4000) not null, %I timestamp(0), %I timestamp(0))',
                   a_tbl, a_id_col, a_tbl || '_seq', a_key_col,
                   case when a_key_col = 'protocol' then 'varchar(32)' else 'bigint' end,
                   'begin_' || a_dates, 'end_' || a_dates);
    if v_entity_table is not null then
      execute format('alter table %I add foreign key (%I) references %I on delete cascade',
                     a_tbl, a_key_col, v_entity_table);
    end if;
  else
    execute format('alter table %I add column if not exists %I bigint default nextval(%L)',
                   a_tbl, a_id_col, a_tbl || '_seq');
    execute format('update %I set %I = nextval(%L) where %I is null', a_tbl, a_id_col, a_tbl || '_seq', a_id_col);
    execute format('alter table %I add column if not exists %I timestamp(0)', a_tbl, 'begin_' || a_dates);
    execute format('alter table %I add column if not exists %I timestamp(0)', a_tbl, 'end_' || a_dates);
    select c.conname into v_pk from pg_constraint c
     where c.conrelid = to_regclass(a_tbl) and c.contype = 'p';
    if v_pk is not null and not exists (
        select 1 from pg_constraint c join pg_attribute a on a.attrelid = c.conrelid and a.attnum = any (c.conkey)
         where c.conname = v_pk and c.conrelid = to_regclass(a_tbl) and a.attname = a_id_col
           and array_length(c.conkey, 1) = 1) then
      execute format('alter table %I drop constraint %I', a_tbl, v_pk);
      v_pk := null;
    end if;
    if v_pk is null then
      execute format('alter table %I add primary key (%I)', a_tbl, a_id_col);
    end if;
  end if;
  execute format('create index if not exists %I on %I (%I, param_code)', a_tbl || '_key_ix', a_tbl, a_key_col);
end
$$;
revoke execute on procedure brovix.bvx_make_param_table(varchar, varchar, varchar, varchar, varchar) from public, brovix_staff;
call brovix.bvx_make_param_table('classifier_params', 'classifier_id', 'dt', 'classifier_param_id', null);
call brovix.bvx_make_param_table('doc_templ_params', 'doc_template_id', 'date', 'doc_templ_param_id', null);
call brovix.bvx_make_param_table('personal_params', 'personal_id', 'date', 'personal_param_id', 'personal');
call brovix.bvx_make_param_table('personal_group_params', 'personal_group_id', 'date', 'personal_group_param_id', 'personal_groups');
call brovix.bvx_make_param_table('protocol_params', 'protocol', 'date', 'protocol_param_id', null);
call brovix.bvx_make_param_table('tariff_package_params', 'tariff_package_id', 'date', 'tariff_package_param_id', null);
call brovix.bvx_make_param_table('notification_params', 'notification_id', 'date', 'notification_param_id', null);
call brovix.bvx_make_param_table('i147_gateway_params', 'gateway_id', 'dt', 'gateway_param_id', null);
alter table notification_params
  add column if not exists create_dt timestamp(0) default localtimestamp(0),
  add column if not exists owner     bigint,
  add column if not exists changed   timestamp(0),
  add column if not exists changer   bigint;
alter table i147_gateway_params
  add column if not exists create_dt timestamp(0) default localtimestamp(0),
  add column if not exists owner     bigint,
  add column if not exists changed   timestamp(0),
  add column if not exists changer   bigint;

-- Who made and who last changed a row of a table with the four history columns, as the server
-- knows it: a staff login's session never keeps what its program sent. Jobs and the loader (the
-- owner roles) may keep an author they name.
-- An owner's routine that puts rows back as they were (the archive's restore says so with
-- bvx.keep_stamps) keeps their authors and times, a missing author included; a statement run
-- with a staff login's own rights never does, whatever its session says.
create or replace function bvx_keeps_stamps()
returns boolean
language sql
stable
as $$
  select coalesce(pg_catalog.current_setting('bvx.keep_stamps', true), '') = 'on'
     and not (pg_catalog.pg_has_role(current_user, 'brovix_staff', 'MEMBER')
              and not pg_catalog.pg_has_role(current_user, 'brovix_owner', 'MEMBER')
              and not coalesce((select r.rolsuper from pg_catalog.pg_roles r where r.rolname = current_user), false))
$$;

create or replace function bvx_stamp_history()
returns trigger
language plpgsql
as $$
declare
  v_staff boolean := pg_has_role(session_user, 'brovix_staff', 'MEMBER')
                     and not pg_has_role(session_user, 'brovix_owner', 'MEMBER')
                     and not (select r.rolsuper from pg_roles r where r.rolname = session_user);
begin
  if brovix.bvx_keeps_stamps() then
    return new;
  end if;
  if tg_op = 'INSERT' then
    if v_staff then
      new.create_dt := localtimestamp(0);
      new.owner := bvx_current_personal_id();
      new.changed := null;
      new.changer := null;
    else
      new.create_dt := coalesce(new.create_dt, localtimestamp(0));
      new.owner := coalesce(new.owner, bvx_current_personal_id());
    end if;
  else
    if v_staff then
      new.create_dt := old.create_dt;
      new.owner := old.owner;
    end if;
    new.changed := localtimestamp(0);
    new.changer := bvx_current_personal_id();
  end if;
  return new;
end
$$;

-- Values of password parameters ('*') are kept encrypted with the database's own key, which
-- only the owner's routines read: the programs get the stored form (and show it masked), the
-- change history logs a mask, and a routine that needs the clear text decrypts it in the
-- database (the web logins' reset takes only its digest).
create extension if not exists pgcrypto schema brovix;

create table if not exists bvx_private_settings (
  name  varchar(64) primary key,
  value text not null
);
revoke all on bvx_private_settings from public, brovix_staff;
insert into bvx_private_settings (name, value) values ('param_key', encode(gen_random_bytes(32), 'hex'))
  on conflict do nothing;

create or replace function bvx_param_is_secret(a_param_code varchar)
returns boolean
language sql stable
as $$ select exists (select 1 from brovix.parameter_types where param_code = a_param_code and value_type = '*') $$;

-- The stored form of a secret: the marker "{enc}" and the encrypted text in base64. A value in
-- that form already (a row saved again unchanged) is kept as it is.
create or replace function bvx_secret_encrypt(a_value varchar)
returns varchar
language sql volatile security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
  select case
           when a_value is null or a_value like '{enc}%' then a_value
           else '{enc}' || translate(encode(pgp_sym_encrypt(a_value,
                                       (select value from bvx_private_settings where name = 'param_key')),
                                     'base64'), E'\n', '')
         end
$$;

create or replace function bvx_secret_decrypt(a_value varchar)
returns varchar
language sql stable security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
  select case
           when a_value like '{enc}%'
             then pgp_sym_decrypt(decode(substr(a_value, 6), 'base64'),
                                  (select value from bvx_private_settings where name = 'param_key'))
           else a_value
         end
$$;
revoke execute on function bvx_secret_decrypt(varchar) from public, brovix_staff;

create or replace function bvx_params_protect()
returns trigger
language plpgsql
as $$
begin
  if tg_table_name = 'parameter_types' then
    if new.value_type = '*' then
      new.def_value := bvx_secret_encrypt(new.def_value);
    end if;
  elsif new.value is not null and bvx_param_is_secret(new.param_code) then
    new.value := bvx_secret_encrypt(new.value);
  end if;
  return new;
end
$$;
