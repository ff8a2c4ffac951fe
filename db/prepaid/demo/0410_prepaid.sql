-- Prepaid cards, promotions and netting of the demo: a run of five PIN cards with their
-- wallets and PINs, two action types with their bonus types and a winter action, and a partner
-- operator ("Медиа-Групп") with a netting account and a year of its movements.

insert into wire_gen_log (gen_id, gen_dt, wire_type, state_id, start_wire_name, wire_qty, mode_account, nominal_name,
                          card_number_fmt, pin_length, expired_period, expired_qty, qty_units, currency, note)
values (6801, '2026-10-15 10:00', 'K', 'A', '100001', 5, 'N', 'Карта 500 руб.', '##-####-##', 10, 'MM', 6, 500, 'RUB',
        'Новогодняя серия')
on conflict do nothing;

do $$
declare
  v_client bigint := (select client_id from clients where export_code = 'EX-2001');
  v_account bigint;
  i int;
begin
  for i in 1..5 loop
    if not exists (select 1 from client_wires where name = (100000 + i)::text and wire_type = 'K') then
      insert into accounts (client_id, account_cat, name, currency)
      values (v_client, 'W', 'PIN ' || (100000 + i), 'RUB') returning account_id into v_account;
      insert into client_wires (name, source_id, wire_type, state_id, begin_dt, end_dt, gen_log_id, account_id, wire_qty)
      values ((100000 + i)::text, 202, 'K', 'A', '2026-12-01', '2027-05-31', 6801,
              v_account, 500);
      insert into client_wire_params (wire_id, param_code, value, begin_date)
      values (currval('client_wires_seq'), 'RAD_USER_PASSWORD_WR', lpad((i * 7919 * 1013)::text, 10, '0'), '2026-12-01');
    end if;
  end loop;
end
$$;

insert into accounting_types (accounting_type, name, table_name) values
  ('O', 'Разовые', 'CHARGE_PLANS'), ('P', 'Пакеты', 'CHARGE_PLANS')
on conflict do nothing;
insert into service_types (service_type_id, name, accounting_type, service_class) values
  (6801, 'Пакет минут', 'P', 'T'), (6802, 'Подарочная услуга', 'O', 'T')
on conflict do nothing;
-- The private clients' telephony groups carry the minutes package the winter action rewards.
insert into services (service_group_id, service_type_id, begin_dt, currency)
select sg.service_group_id, 6801, '2026-11-01', 'RUB'
  from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
  join clients c on c.client_id = cc.client_id
 where c.client_group_id = 202 and sg.service_class = 'T'
   and not exists (select 1 from services s where s.service_group_id = sg.service_group_id and s.service_type_id = 6801);

insert into ads_action_types (ads_action_type_id, name, code) values
  (6801, 'Подключение', 'CONNECT'), (6802, 'Лояльность', 'LOYAL')
on conflict do nothing;
insert into bonus_types (bonus_type, name) values
  ('C', 'Деньги на счёт'), ('H', 'Месяцы без абонентской платы'), ('L', 'Скидка'), ('R', 'Услуга в подарок'),
  ('M', 'Минуты')
on conflict do nothing;
insert into ads_action_types_bonus_types (action_code, bonus_type) values
  ('CONNECT', 'C'), ('CONNECT', 'H'), ('CONNECT', 'R'), ('LOYAL', 'M'), ('LOYAL', 'L'), ('LOYAL', 'C')
on conflict do nothing;
insert into ads_actions (ads_action_id, name, begin_dt, end_dt, ads_action_type_id, bonus_type, bonus_qty_units,
                         bonus_period, bonus_period_qty, delay_qty, delay_period)
values (6801, 'Зимние минуты', '2026-12-01', '2027-02-28', 6802, 'M', 100, 'MM', 1, 0, 'DD')
on conflict do nothing;
insert into ads_action_subscribers (ads_action_id, service_type_id, client_group_id)
select 6801, 6801, 202 where not exists (select 1 from ads_action_subscribers where ads_action_id = 6801);
select setval('ads_actions_seq', greatest((select max(ads_action_id) from ads_actions), 6810));
select setval('ads_action_types_seq', greatest((select max(ads_action_type_id) from ads_action_types), 6810));

-- The partner operator's netting account in roubles and a year of its movements; the window is on.
insert into client_side_features (name, value, remark) values ('INTERCONNECT_NETBAL', '1', 'Взаимозачёт')
on conflict (name) do update set value = excluded.value;
do $$
declare
  v_client bigint := (select client_id from clients where export_code = 'EX-2029');
  v_account bigint;
begin
  if exists (select 1 from accounts where client_id = v_client and account_cat = 'N') then
    return;
  end if;
  insert into accounts (client_id, account_cat, name, currency)
  values (v_client, 'N', 'Взаимозачёт RUB', 'RUB') returning account_id into v_account;
  insert into netting_start_balances (account_id, balance_date, balance) values (v_account, '2026-01-01', 15000.00);
  insert into netting_bills_b (account_id, bill_begin_date, bill_end_date, bill_name, bill_sum) values
    (v_account, '2026-03-01', '2026-03-31', 'МГ-0301', 4200.50),
    (v_account, '2026-09-01', '2026-09-30', 'МГ-0917', 3875.25);
  insert into netting_payments (account_id, side, oper_dt, qty_sum, remark) values
    (v_account, 'A', '2026-04-10', 2500.00, 'Платёж по акту сверки'),
    (v_account, 'B', '2026-10-05', 6000.10, 'Оплата счёта МГ-0917');
  insert into joper (account_id, ref_id, oper_dt, oper_type, oper_subtype, qty_sum, remark)
  values (v_account, 0, '2026-06-30', 'I', 'c', -120.40, 'Коррекция по акту сверки');
end
$$;

-- Rights: administrators hold all of them; operators top up cards and read the rest.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
  join personal_groups g on g.name = 'Администраторы'
 where o.application_id is null
   and o.obj_code in ('pincodes', 'pin_group_oper', 'pin_gen_report', 'ads_actions', 'netting_balance', 'currency_rates')
on conflict do nothing;
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from (values ('pin_group_oper', 'C'), ('ads_actions', 'B'), ('netting_balance', 'B'), ('currency_rates', 'B')) v(code, verb)
  join app_sec_objects o on o.obj_code = v.code and o.application_id is null
  join personal_groups g on g.name = 'Операторы'
on conflict do nothing;
-- ...and are refused the rates outright: with no row of theirs the object's default would decide.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 0
  from (values ('C'), ('E'), ('D')) v(verb)
  join app_sec_objects o on o.obj_code = 'currency_rates' and o.application_id is null
  join personal_groups g on g.name = 'Операторы'
on conflict do nothing;
