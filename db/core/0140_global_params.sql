-- Global parameters: a catalogue of parameter types with their defaults, and dated values.
create sequence if not exists parameter_categories_seq;
create sequence if not exists global_params_seq;

create table if not exists category_types (
  category_type char(1) primary key,
  name          varchar(256) not null,
  remark        varchar(1000)
);

create table if not exists parameter_categories (
  param_category_id bigint primary key default nextval('parameter_categories_seq'),
  par_category_id   bigint references parameter_categories,
  category_type     char(1) not null references category_types,
  name              varchar(256) not null,
  code              varchar(64)
);

create table if not exists parameter_types (
  param_code        varchar(64) primary key,
  param_category_id bigint not null references parameter_categories,
  name              varchar(256),
  value_type        char(1) not null default 'C',
  def_value         varchar(4000),
  value_type_code   varchar(32),
  service_class     char(1),
  required          smallint not null default 0 check (required in (0, 1)),
  is_not_unique     smallint not null default 0 check (is_not_unique in (0, 1)),
  is_hidden         smallint not null default 0 check (is_hidden in (0, 1)),
  is_readonly       smallint not null default 0 check (is_readonly in (0, 1)),
  no_trim           smallint not null default 0 check (no_trim in (0, 1)),
  is_unique         smallint not null default 0 check (is_unique in (0, 1)),
  use_date_history  smallint not null default 0 check (use_date_history in (0, 1)),
  remark            varchar(1000),
  mask              varchar(256),
  position          integer,
  script_arg_kind varchar(16)
  check (script_arg_kind in ('host', 'address', 'port', 'community', 'number')),
  create_dt timestamp(0) default localtimestamp(0),
  owner     bigint,
  changed   timestamp(0),
  changer   bigint
);

create table if not exists global_params (
  global_param_id bigint primary key default nextval('global_params_seq'),
  param_code      varchar(64) not null references parameter_types,
  value           varchar(4000) not null,
  begin_date      timestamp(0),
  end_date        timestamp(0),
  check (end_date is null or begin_date is null or end_date >= begin_date),
  create_dt timestamp(0) default localtimestamp(0),
  owner     bigint,
  changed   timestamp(0),
  changer   bigint
);
-- One value per code and start date; an undated value counts as starting at the open bound.
create unique index if not exists global_params_code_begin_uk
  on global_params (param_code, coalesce(begin_date, timestamp '1900-01-01'));

-- The defaults of the global parameters as their types give them, and the parameters whose
-- value only the owner sets (a folder the server reads, say). Only the trigger of the types
-- below writes it, after the types' guard; no staff role writes it itself, so what a parameter
-- without a value of its own reads is never a row the programs' screens can change.
create table if not exists global_param_defaults (
  param_code varchar(64) primary key,
  def_value  varchar(4000),
  owner_only smallint not null default 0 check (owner_only in (0, 1))
);
revoke insert, update, delete, truncate on global_param_defaults from brovix_staff;

-- The value of a global parameter valid now, else its default (null when neither).
create or replace function get_global_param(a_param_code varchar)
returns varchar
language sql stable
as $$
  select coalesce(
    (select g.value from brovix.global_params g
      where g.param_code = a_param_code
        and (g.begin_date is null or g.begin_date <= localtimestamp)
        and (g.end_date is null or g.end_date > localtimestamp)
      order by g.begin_date desc nulls last
      limit 1),
    (select d.def_value from brovix.global_param_defaults d where d.param_code = a_param_code))
$$;

-- The types and categories of the global parameters are the schema's and the administrators'
-- (members of brovix_admin, as for the security parameters' values): no other staff role's own
-- statement may make, change or drop one, nor move a type or category into or out of the
-- global ones; the owner's parameters (owner_only) are nobody's but the owner's; the kind of a
-- script argument (it decides how a value reaches a command) is the schema's alone. Run with
-- the caller's rights: current_user is the owner inside a routine.
create or replace function bvx_schema_params_guard()
returns trigger
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
  v_code text;
  v_admin boolean;
begin
  if not pg_catalog.pg_has_role(current_user, 'brovix_staff', 'MEMBER')
     or pg_catalog.pg_has_role(current_user, 'brovix_owner', 'MEMBER') then
    return case when tg_op = 'DELETE' then old else new end;
  end if;
  v_admin := pg_catalog.pg_has_role(session_user, 'brovix_admin', 'MEMBER');
  if tg_table_name = 'parameter_types' then
    v_code := coalesce(case when tg_op <> 'DELETE' then new.param_code end, old.param_code);
    if exists (select 1 from brovix.global_param_defaults d
                where d.owner_only = 1
                  and upper(d.param_code) in (upper(case when tg_op <> 'INSERT' then old.param_code end),
                                              upper(case when tg_op <> 'DELETE' then new.param_code end))) then
      raise exception 'Недостаточно прав: параметр "%" задаётся при установке сервера', v_code
        using errcode = '42501';
    end if;
    if tg_op <> 'DELETE'
       and (new.script_arg_kind is distinct from (case when tg_op = 'UPDATE' then old.script_arg_kind end)) then
      raise exception 'Недостаточно прав: вид аргумента сценария параметра "%" задаёт схема БД', v_code
        using errcode = '42501';
    end if;
    if not v_admin
       and exists (select 1 from brovix.parameter_categories c
                    where c.category_type = 'G'
                      and c.param_category_id in (case when tg_op <> 'INSERT' then old.param_category_id end,
                                                  case when tg_op <> 'DELETE' then new.param_category_id end)) then
      raise exception 'Недостаточно прав: глобальный параметр "%" описывают только администраторы', v_code
        using errcode = '42501';
    end if;
  elsif not v_admin
        and ((tg_op <> 'INSERT' and old.category_type = 'G') or (tg_op <> 'DELETE' and new.category_type = 'G')) then
    raise exception 'Недостаточно прав: категории глобальных параметров ведут только администраторы'
      using errcode = '42501';
  end if;
  return case when tg_op = 'DELETE' then old else new end;
end
$$;
-- A global type gives its default to global_param_defaults, whoever the guard above let write
-- it. Types made before this trigger are taken over at the end of the load
-- (db/core/final/0030_global_param_defaults.sql).
create or replace function bvx_global_param_default_t()
returns trigger
language plpgsql
security definer
set search_path = pg_catalog, pg_temp
as $$
begin
  if tg_op <> 'INSERT' and (tg_op = 'DELETE' or old.param_code <> new.param_code) then
    delete from brovix.global_param_defaults d where d.param_code = old.param_code and d.owner_only = 0;
  end if;
  if tg_op <> 'DELETE' then
    if exists (select 1 from brovix.parameter_categories c
                where c.param_category_id = new.param_category_id and c.category_type = 'G') then
      insert into brovix.global_param_defaults (param_code, def_value) values (new.param_code, new.def_value)
      on conflict (param_code) do update set def_value = excluded.def_value;
    else
      delete from brovix.global_param_defaults d where d.param_code = new.param_code and d.owner_only = 0;
    end if;
  end if;
  return null;
end
$$;
revoke execute on function bvx_global_param_default_t() from public, brovix_staff;
create or replace trigger parameter_types_global_default after insert or update or delete on parameter_types
  for each row execute function bvx_global_param_default_t();
create or replace trigger parameter_types_schema_guard before insert or update or delete on parameter_types
  for each row execute function bvx_schema_params_guard();
create or replace trigger parameter_categories_schema_guard before insert or update or delete on parameter_categories
  for each row execute function bvx_schema_params_guard();

-- A parameter text as an integer; a_default when it is empty or no integer.
create or replace function bvx_to_int(a_text varchar, a_default bigint)
returns integer
language sql immutable
as $$
  select case when a_text ~ '^\s*[-+]?[0-9]{1,9}\s*$' then trim(a_text)::integer else a_default::integer end
$$;

-- Display text of a stored parameter value by the type's value kind.
create schema if not exists bvx_fmt;
grant usage on schema bvx_fmt to brovix_staff;
create or replace function bvx_fmt.param(a_param_code varchar, a_value varchar)
returns varchar
language sql stable
as $$
  select case
           when a_value is null then null
           when t.value_type = 'B' and a_value = '1' then 'Да'
           when t.value_type = 'B' and a_value = '0' then 'Нет'
           when t.value_type = '*' then '********'
           else a_value
         end
    from (select (select value_type from brovix.parameter_types where param_code = a_param_code)
                 as value_type) t
$$;

insert into category_types (category_type, name) values ('G', 'Глобальные параметры')
on conflict do nothing;
insert into parameter_categories (category_type, name, code) values
  ('G', 'Система', 'SYSTEM'),
  ('G', 'Безопасность', 'SECURITY')
on conflict do nothing;

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, is_readonly,
                             position, remark)
select v.code, c.param_category_id, v.name, v.value_type, v.def_value, v.is_readonly, v.position, v.remark
  from (values
  ('brovix_db_version', 'SYSTEM', 'Версия схемы БД', 'C', null, 1, 1,
   'Текст версии: "Brovix v<версия> /<дд.мм.гггг>/"'),
  ('brovix_db_fix', 'SYSTEM', 'Исправление схемы БД', 'C', null, 1, 2, 'Символ и номер исправления'),
  ('brovix_db_rev', 'SYSTEM', 'Ревизия схемы БД', 'I', null, 1, 3, null),
  ('use_bytes_in_kbytes', 'SYSTEM', 'Байт в килобайте', 'I', '1024', 0, 10, null),
  ('password_life_days', 'SECURITY', 'Срок действия пароля, дней', 'I', '90', 0, 1,
   '0 - пароль не устаревает'),
  ('password_grace_days', 'SECURITY', 'Дней на смену устаревшего пароля', 'I', '7', 0, 2,
   'После этого срока вход с устаревшим паролем невозможен'),
  ('password_warn_days', 'SECURITY', 'Предупреждать об устаревании пароля за, дней', 'I', '7', 0, 3, null),
  ('password_min_length', 'SECURITY', 'Минимальная длина пароля', 'I', '8', 0, 4, null))
       as v(code, category, name, value_type, def_value, is_readonly, position, remark)
  join parameter_categories c on c.code = v.category
on conflict do nothing;

insert into global_params (param_code, value) values
  ('brovix_db_version', 'Brovix v3.0.0 /19.12.2026/'),
  ('brovix_db_fix', '#0'),
  ('brovix_db_rev', '1')
on conflict do nothing;
