-- The national operator's differential subscriber file: the register of exports, each with its
-- snapshot of the subscribers and phones, and the counter that numbers a new export.

-- What the operator is sent: one subscriber per contract, its phones the contract's telephone
-- lines. Installations with their own data replace these two views.
create or replace view rostelecom_clients as
select cc.contract_id::bigint as contract_id, cc.contract_id::bigint as subscriber_id,
       c.name::varchar as subscriber_name, 1::bigint as legal_entity, 1::bigint as category,
       null::varchar as inn, null::varchar as kpp, null::varchar as okpo, null::varchar as okved,
       cc.ident::varchar as contract_number, cc.begin_dt::date as contract_date,
       null::bigint as bank_code, null::varchar as bank_name, null::varchar as branch_bank_name,
       null::varchar as treasury_name, null::varchar as treasury_account, null::varchar as corr_account,
       null::varchar as settl_account,
       null::varchar as legal_address_post_index, null::varchar as legal_address_region,
       null::varchar as legal_address_district, null::varchar as legal_address_city,
       null::varchar as legal_address_settle_area, null::varchar as legal_address_street,
       null::varchar as legal_address_house, null::varchar as legal_address_building,
       null::varchar as legal_address_flat, null::varchar as legal_address_add_info,
       null::varchar as location_address_post_index, null::varchar as location_address_region,
       null::varchar as location_address_district, null::varchar as location_address_city,
       null::varchar as location_address_settle_area, null::varchar as location_address_street,
       null::varchar as location_address_house, null::varchar as location_address_building,
       null::varchar as location_address_flat, null::varchar as location_address_add_info,
       null::varchar as bill_address_post_index, null::varchar as bill_address_region,
       null::varchar as bill_address_district, null::varchar as bill_address_city,
       null::varchar as bill_address_settle_area, null::varchar as bill_address_street,
       null::varchar as bill_address_house, null::varchar as bill_address_building,
       null::varchar as bill_address_flat, null::varchar as bill_address_add_info
  from client_contracts cc
  join clients c on c.client_id = cc.client_id;

create or replace view rostelecom_wires as
select w.wire_id::bigint as wire_id, sg.contract_id::bigint as client_id, w.name::varchar as phone_number,
       1::bigint as device, null::bigint as price_plan, null::bigint as ldservice,
       null::varchar as company_code, 0::bigint as vat_free
  from client_wires w
  join service_groups sg on sg.service_group_id = w.service_group_id
 where w.wire_type = 'P' and w.end_dt is null;

-- The register: one row per export, its number unique; the snapshots go with it.
create table if not exists rostelecom_exps (
  exp_id bigint primary key,
  exp_dt timestamp(0) not null default localtimestamp(0)
);

create table if not exists rostelecom_exp_clients as select null::bigint as exp_id, v.* from rostelecom_clients v with no data;
alter table rostelecom_exp_clients alter column exp_id set not null;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k join pg_catalog.pg_attribute a on a.attrelid = k.conrelid and a.attnum = k.conkey[1] where k.conrelid = 'rostelecom_exp_clients'::regclass and k.contype = 'f' and a.attname = 'exp_id') then
    alter table rostelecom_exp_clients add foreign key (exp_id) references rostelecom_exps on delete cascade;
  end if;
end
$$;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'rostelecom_exp_clients'::regclass and k.contype = 'p') then
    alter table rostelecom_exp_clients add primary key (exp_id, subscriber_id);
  end if;
end
$$;

create table if not exists rostelecom_exp_wires as select null::bigint as exp_id, v.* from rostelecom_wires v with no data;
alter table rostelecom_exp_wires alter column exp_id set not null;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k join pg_catalog.pg_attribute a on a.attrelid = k.conrelid and a.attnum = k.conkey[1] where k.conrelid = 'rostelecom_exp_wires'::regclass and k.contype = 'f' and a.attname = 'exp_id') then
    alter table rostelecom_exp_wires add foreign key (exp_id) references rostelecom_exps on delete cascade;
  end if;
end
$$;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'rostelecom_exp_wires'::regclass and k.contype = 'p') then
    alter table rostelecom_exp_wires add primary key (exp_id, wire_id);
  end if;
end
$$;
create index if not exists rostelecom_exp_wires_client_ix on rostelecom_exp_wires (exp_id, client_id);

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, v.value_type, null, v.position, v.remark
  from (values
  ('ROSTELE_SEQ', 'Номер следующей выгрузки в Ростелеком', 'I', 30, null),
  ('rostele_keyword', 'Ключевое слово выгрузки в Ростелеком', 'C', 31, null),
  ('rostele_sent_from', 'Код компании отправителя выгрузки в Ростелеком', 'C', 32, null))
       as v(code, name, value_type, position, remark)
  join parameter_categories c on c.code = 'SYSTEM'
 where not exists (select 1 from parameter_types t where t.param_code = v.code);

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Выгрузки в Ростелеком', 'rostelecom_exps', 'BCD', 'Документы'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'rostelecom_exps');

create schema if not exists bvx_rostele;
grant usage on schema bvx_rostele to brovix_staff;

-- Records a new export: takes its number from the counter, which stays locked until the commit so
-- that two sessions never get the same number, snapshots both views and advances the counter.
-- The caller commits; a failure leaves nothing of it.
create or replace function bvx_rostele.new_export()
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id    bigint;
  v_param bigint;
  v_text  varchar;
begin
  perform bvx_rights.check('rostelecom_exps', 'C');
  select g.global_param_id, g.value into v_param, v_text
    from global_params g
   where g.param_code = 'ROSTELE_SEQ'
   order by g.begin_date desc nulls last
   limit 1
     for update;
  if v_param is null then
    perform raise_application_error(-20895, 'Не удалось считать номер файла для выгрузки в РосТелеком' || chr(13)
                                            || 'Параметр "ROSTELE_SEQ" не задан');
  end if;
  if v_text !~ '^\s*[0-9]{1,18}\s*$' then
    perform raise_application_error(-20895, 'Не удалось считать номер файла для выгрузки в РосТелеком' || chr(13)
                                            || format('"%s" не является целым числом', v_text));
  end if;
  v_id := btrim(v_text)::bigint;
  insert into rostelecom_exps (exp_id) values (v_id);
  insert into rostelecom_exp_clients select v_id, v.* from rostelecom_clients v;
  insert into rostelecom_exp_wires select v_id, v.* from rostelecom_wires v;
  update global_params set value = (v_id + 1)::varchar where global_param_id = v_param;
  return v_id;
end
$$;

-- Deletes an export with its snapshots (one unit of work, the caller commits); when it was the
-- newest one created, its number goes back to the counter for the next new export.
create or replace function bvx_rostele.delete_export(a_exp_id bigint)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_param bigint;
begin
  perform bvx_rights.check('rostelecom_exps', 'D');
  select g.global_param_id into v_param
    from global_params g
   where g.param_code = 'ROSTELE_SEQ'
   order by g.begin_date desc nulls last
   limit 1
     for update;
  delete from rostelecom_exps where exp_id = a_exp_id;
  if not found then
    perform raise_application_error(-20896, 'Выберите выгрузку');
  end if;
  update global_params set value = a_exp_id::varchar
   where global_param_id = v_param and btrim(value) = (a_exp_id + 1)::varchar;
end
$$;

-- The baseline of an export: the highest export number below it, -1 when there is none.
create or replace function bvx_rostele.baseline(a_exp_id bigint)
returns bigint
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ select coalesce(max(exp_id), -1) from rostelecom_exps where exp_id < a_exp_id $$;

revoke insert, update, delete on rostelecom_exps, rostelecom_exp_clients, rostelecom_exp_wires from brovix_staff;
