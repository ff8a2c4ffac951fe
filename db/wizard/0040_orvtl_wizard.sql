-- The private-person wizard of the Orvantel installation: the contact person every new client
-- gets, its first contract with a balance account, and the service group that switches the
-- client on for a sum. Nothing here commits: the wizard owns the transaction.

create schema if not exists orvtl_wzrd;
grant usage on schema orvtl_wzrd to brovix_staff;

insert into parameter_categories (category_type, name, code)
select 'G', 'Мастер клиента (физ. лицо)', 'ORVTL_WIZARD'
 where not exists (select 1 from parameter_categories where code = 'ORVTL_WIZARD');
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, v.value_type, v.def_value, v.position, v.remark
  from (values
  ('orvtl_wzrd_def_bank_id', 'Банк новых клиентов', 'I', '0', 1, 'Код банка, предлагаемого мастером новому клиенту'),
  ('G_CLIENT_GROUP_REQUIRED', 'Основная группа клиента обязательна', 'B', '0', 2, null))
       as v(code, name, value_type, def_value, position, remark)
  join parameter_categories c on c.code = 'ORVTL_WIZARD'
on conflict (param_code) do nothing;

-- Passport data the wizard keeps as client parameters.
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select v.code, c.param_category_id, v.name, 'C', v.position
  from (values
    ('cl_passp_born', 'Дата рождения', 21), ('cl_passp_ser', 'Паспорт: серия', 22),
    ('cl_passp_num', 'Паспорт: номер', 23), ('cl_passp_who', 'Паспорт: кем выдан', 24),
    ('cl_passp_when', 'Паспорт: дата выдачи', 25), ('f_bank', 'Банк (код в справочнике)', 26))
       as v(code, name, position)
  join parameter_categories c on c.code = 'CLIENT_REQUISITES'
on conflict (param_code) do nothing;

-- The contracts of a client as the wizard offers them: number and type, the oldest first.
create or replace view select_client_contract as
select cc.contract_id, cc.client_id,
       coalesce(nullif(cc.ident, ''), 'б/н') || coalesce(' (' || ct.name || ')', '')
         || ' от ' || to_char(cc.begin_dt, 'DD.MM.YYYY') as display_name,
       cc.begin_dt
  from client_contracts cc
  left join contract_types ct on ct.contract_type_id = cc.contract_type_id
 where cc.par_contract_id is null;
grant select on select_client_contract to brovix_staff;

-- The client himself as his contact person: the words of his name as surname, first name and
-- patronymic (the rest of a longer name stays with the patronymic).
create or replace procedure orvtl_wzrd.create_common_contact_person(a_client_id bigint)
language plpgsql
as $$
declare
  l_name  varchar;
  l_words varchar[];
begin
  select c.name into l_name from clients c where c.client_id = a_client_id;
  if not found then
    raise exception 'Клиент % не найден', a_client_id;
  end if;
  l_words := regexp_split_to_array(btrim(coalesce(l_name, '')), '\s+');
  if coalesce(l_words[1], '') = '' then
    raise exception 'У клиента % нет имени', a_client_id;
  end if;
  insert into contact_persons (person_id, client_id, last_name, first_name, sec_name, position)
  values (nextval('contact_persons_seq'), a_client_id, l_words[1], l_words[2],
          nullif(array_to_string(l_words[3:], ' '), ''), 'Клиент');
end;
$$;

-- A new main contract of a current client from his begin date, with a debit account in the
-- installation's currency; its id. A potential client gets none.
create or replace function orvtl_wzrd.create_new_contract(a_client_id bigint)
returns bigint
language plpgsql
as $$
declare
  l_contract_id bigint;
  l_begin       timestamp;
  l_state       varchar;
  l_currency    varchar;
  l_numerate    varchar;
begin
  select coalesce(c.begin_dt, localtimestamp(0)::date), st.code into l_begin, l_state
    from clients c left join client_state_types st on st.client_state_id = c.state_id
   where c.client_id = a_client_id;
  if not found then
    raise exception 'Клиент % не найден', a_client_id;
  end if;
  if l_state is distinct from 'ACTIVE' then
    raise exception 'Новый договор можно создать только для клиентов в состоянии "Текущий"';
  end if;
  l_contract_id := nextval('client_contracts_seq');
  -- The number comes from the numerators; the caller's own setting is kept.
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

-- The switch-on group of a contract: a group of class "A" named after the switch-on service,
-- holding that one service for the sum (as its quantity, at a price factor of 1) from today.
create or replace function orvtl_wzrd.create_sg_on(a_contract_id bigint, a_service_type_id bigint, a_summ numeric)
returns bigint
language plpgsql
as $$
declare
  l_sg_id    bigint;
  l_name     varchar;
  l_currency varchar;
begin
  if a_summ is null or a_summ < 0 then
    raise exception 'Укажите сумму включения';
  end if;
  select st.name into l_name from service_types st
   where st.service_type_id = a_service_type_id and st.service_class = 'A'
     and st.service_activity_type_id is not null;
  if not found then
    raise exception 'Услуга % не является услугой включения', a_service_type_id;
  end if;
  select coalesce(max(a.currency), nullif(brovix.get_global_param('home_currency'), ''), 'RUB') into l_currency
    from client_contracts cc left join accounts a on a.contract_id = cc.contract_id
   where cc.contract_id = a_contract_id;
  if not exists (select 1 from client_contracts where contract_id = a_contract_id) then
    raise exception 'Договор % не найден', a_contract_id;
  end if;
  l_sg_id := nextval('service_groups_seq');
  insert into service_groups (service_group_id, contract_id, name, service_class)
  values (l_sg_id, a_contract_id, l_name, 'A');
  insert into services (service_group_id, service_type_id, begin_dt, currency, qty, price_cft, remark)
  values (l_sg_id, a_service_type_id, localtimestamp(0)::date, l_currency, a_summ, 1, 'Включение');
  return l_sg_id;
end;
$$;
