-- What the contract and service steps of the client creation wizard rely on: the set test of
-- the class and protocol lists, the defaults of new accounts and groups, and the state every
-- resource the wizard creates or attaches gets.

-- The position (from 1) of a value in a set: a comma-separated list ("T,I") or a run of one-letter
-- codes ("TI"); 0 when it is not there or either side is empty.
create or replace function is_in_set(a_value varchar, a_set varchar)
returns bigint
language sql immutable
as $$
  select case
    when coalesce(a_value, '') = '' or coalesce(a_set, '') = '' then 0
    when strpos(a_set, ',') > 0 then
      coalesce((select s.n from unnest(string_to_array(a_set, ',')) with ordinality as s(v, n)
                 where trim(s.v) = a_value limit 1), 0)
    else strpos(a_set, a_value)
  end::bigint
$$;

insert into parameter_categories (category_type, name, code)
select 'G', 'Мастер создания клиента', 'CLIENT_WIZARD'
 where not exists (select 1 from parameter_categories where code = 'CLIENT_WIZARD');
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, v.value_type, v.def_value, v.position, v.remark
  from (values
  ('home_currency', 'Основная валюта', 'C', 'RUB', 1, 'Валюта новых балансовых счетов, когда def.accounts.currency пуст'),
  ('def.accounts.currency', 'Валюта новых балансовых счетов', 'C', null, 2, null),
  ('def.service_groups.zone_group_id', 'Схема тарифных зон новых групп услуг', 'I', null, 3, null))
       as v(code, name, value_type, def_value, position, remark)
  join parameter_categories c on c.code = 'CLIENT_WIZARD'
on conflict (param_code) do nothing;

-- The state of a resource that the wizard hands to a service group.
insert into wire_type_states (state_id, name, code, is_enable, is_charge)
select 'V', 'Доступен', 'AVAILABLE', 1, 1
 where not exists (select 1 from wire_type_states where code = 'AVAILABLE' or state_id = 'V');
