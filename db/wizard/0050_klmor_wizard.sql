-- The private-person wizard of the Kelmor installation: its parameters, the client's first
-- contract and the services made from a tariff package on a free resource. Nothing here
-- commits: the caller owns the transaction.

create schema if not exists klmor_wzrd;
grant usage on schema klmor_wzrd to brovix_staff;

insert into parameter_categories (category_type, name, code)
select 'G', 'Мастер клиента (Кельмор)', 'KLMOR_WIZARD'
 where not exists (select 1 from parameter_categories where code = 'KLMOR_WIZARD');
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select 'klmr_clnt_wzrd_fio_in_rus_only', c.param_category_id, 'ФИО только русскими буквами', 'B', '1', 1,
       'Мастер принимает в фамилии, имени и отчестве только русские буквы'
  from parameter_categories c where c.code = 'KLMOR_WIZARD'
on conflict (param_code) do nothing;

-- The rights the wizards ask for (creating clients through them) and the objects their start
-- forms are linked to.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.name, v.code, 'C', 'Клиенты'
  from (values ('Мастер клиента (физ. лицо)', 'klmor_wzrd'), ('Мастер клиента (юр. лицо)', 'klmor_wzrd2')) as v(name, code)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.code);

-- What the wizard keeps of a private person as client parameters.
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select v.code, c.param_category_id, v.name, 'C', v.position
  from (values
    ('C_CEO', 'В лице (ФИО в родительном падеже)', 30), ('C_PHONE', 'Телефон', 31),
    ('client_email_calls_rep', 'E-Mail', 32), ('cl_passp_born', 'Дата рождения', 21),
    ('cl_passp_ser', 'Паспорт: серия', 22), ('cl_passp_num', 'Паспорт: номер', 23),
    ('cl_passp_who', 'Паспорт: кем выдан', 24), ('cl_passp_when', 'Паспорт: дата выдачи', 25),
    ('cl_passp_place', 'Место рождения', 27), ('C_ENGENEER', 'Инженер (код сотрудника)', 33))
       as v(code, name, position)
  join parameter_categories c on c.code = 'CLIENT_REQUISITES'
on conflict (param_code) do nothing;

-- The client himself as his contact person, the words of his name as surname, first name and
-- patronymic: the same as the Orvantel wizard makes, so its procedure does it.
create or replace procedure klmor_wzrd.after_create_client(a_client_id bigint)
language plpgsql
as $$
begin
  call orvtl_wzrd.create_common_contact_person(a_client_id);
end;
$$;

-- A new main contract of the client from his begin date, numbered by the numerators, with a
-- debit account in the installation's currency; its id.
create or replace function klmor_wzrd.create_new_contract(a_client_id bigint)
returns bigint
language plpgsql
as $$
declare
  l_contract_id bigint;
  l_begin       timestamp;
  l_currency    varchar;
  l_numerate    varchar;
begin
  select coalesce(c.begin_dt, localtimestamp(0)::date) into l_begin from clients c where c.client_id = a_client_id;
  if not found then
    raise exception 'Клиент % не найден', a_client_id;
  end if;
  l_contract_id := nextval('client_contracts_seq');
  l_numerate := current_setting('bvx_params.g_numerate_contracts', true);
  perform set_config('bvx_params.g_numerate_contracts', 'true', true);
  insert into client_contracts (contract_id, client_id, begin_dt) values (l_contract_id, a_client_id, l_begin);
  perform set_config('bvx_params.g_numerate_contracts', coalesce(l_numerate, ''), true);
  l_currency := coalesce(nullif(brovix.get_global_param('def.accounts.currency'), ''),
                         nullif(brovix.get_global_param('home_currency'), ''), 'RUB');
  insert into accounts (account_id, contract_id, client_id, account_cat, currency)
  values (nextval('accounts_seq'), l_contract_id, a_client_id, 'D', l_currency);
  return l_contract_id;
end;
$$;

-- One service of the wizard: a group of the service class ("T" telephony on a telephone
-- number "H", "I" Internet on a PPPoE login "B") under the contract, subscribed to the tariff
-- package from the start date, the package's services in it, and the free resource taken into
-- it. A resource in use, of another kind, or reserved for another client is refused.
create or replace function klmor_wzrd.create_services(a_contract_id bigint, a_begin_dt timestamp,
    a_service_class varchar, a_tp_id bigint, a_wire_id bigint)
returns bigint
language plpgsql
as $$
declare
  l_client_id  bigint;
  l_account_id bigint;
  l_currency   varchar;
  l_package    varchar;
  l_wire_type  varchar;
  l_wire       record;
  l_sg_id      bigint;
begin
  if a_begin_dt is null then
    raise exception 'Укажите дату начала предоставления услуг';
  end if;
  l_wire_type := case a_service_class when 'T' then 'H' when 'I' then 'B' end;
  if l_wire_type is null then
    raise exception 'Неизвестный класс услуг "%"', a_service_class;
  end if;
  select cc.client_id into l_client_id from client_contracts cc where cc.contract_id = a_contract_id;
  if not found then
    raise exception 'Договор % не найден', a_contract_id;
  end if;
  select min(a.account_id) into l_account_id from accounts a where a.contract_id = a_contract_id and a.account_cat = 'D';
  select coalesce((select a.currency from accounts a where a.account_id = l_account_id),
                  nullif(brovix.get_global_param('home_currency'), ''), 'RUB') into l_currency;
  select p.name into l_package from tariff_packages p where p.tariff_package_id = a_tp_id;
  if not found then
    raise exception 'Тарифный план % не найден', a_tp_id;
  end if;
  select w.* into l_wire from client_wires w where w.wire_id = a_wire_id for update;
  if not found then
    raise exception 'Ресурс % не найден', a_wire_id;
  end if;
  if l_wire.wire_type <> l_wire_type then
    raise exception 'Ресурс "%" не подходит для этой услуги', l_wire.name;
  end if;
  if l_wire.service_group_id is not null
     or (l_wire.reserved_client_id is not null and l_wire.reserved_client_id <> l_client_id) then
    raise exception 'Ресурс "%" занят', l_wire.name;
  end if;

  l_sg_id := nextval('service_groups_seq');
  insert into service_groups (service_group_id, contract_id, name, service_class, begin_dt, account_id)
  values (l_sg_id, a_contract_id, l_package, a_service_class, a_begin_dt, l_account_id);
  insert into service_group_packages (service_group_id, tariff_package_id, begin_dt)
  values (l_sg_id, a_tp_id, a_begin_dt);
  insert into services (service_group_id, service_type_id, begin_dt, table_id, subtable_id, currency, qty, price_cft)
  select l_sg_id, d.service_type_id, greatest(a_begin_dt, coalesce(d.begin_dt, a_begin_dt)), d.table_id,
         d.subtable_id, coalesce(d._currency, l_currency), 1, 1
    from tariff_package_details d
   where d.tariff_package_id = a_tp_id and coalesce(d.service_type_id, 0) <> 0
     and (d.end_dt is null or d.end_dt > a_begin_dt)
   order by d.tariff_package_detail_id;
  update client_wires
     set service_group_id = l_sg_id, account_id = l_account_id, reserved_client_id = null,
         begin_dt = least(begin_dt, a_begin_dt)
   where wire_id = a_wire_id;
  return l_sg_id;
end;
$$;
