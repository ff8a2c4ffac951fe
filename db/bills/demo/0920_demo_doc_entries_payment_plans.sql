-- The demo's document entries and payment conditions: the act's default plan, and the school
-- (contract CNT-2006) with its own two lines of the bill and a payment plan of its contract.
insert into payment_plans (name, doc_type_id, bill_group_id, currency, period, pay_delay, pay_delay_period, delay_type,
                           nds_usage)
select 'Акты', 202, 1, 'RUB', 'MM', 5, 'DD', 'дней со дня получения счета', 1
 where not exists (select 1 from payment_plans where doc_type_id = 202 and contract_id is null and client_group_id is null);

insert into doc_entry_groups (doc_type_id, client_id)
select 201, c.client_id from clients c where c.code = 'Школа № 1287'
on conflict do nothing;
insert into doc_entry_types (doc_entry_group_id, entry_type_id, entry_type_name, sort_order, use_separate)
select g.doc_entry_group_id, e.bill_entry_type_id, v.own, v.ord, v.sep
  from (values ('Абонентская плата', 'Абонентская плата за связь', 1, 0), ('Услуги связи', '', 2, 1)) v(name, own, ord, sep)
  join bill_entry_types e on e.name = v.name
  join doc_entry_groups g on g.doc_type_id = 201
  join clients c on c.client_id = g.client_id and c.code = 'Школа № 1287'
 where g.contract_id is null
on conflict do nothing;
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id, use_value_sum)
select t.doc_entry_group_id, t.entry_type_id, st.service_type_id, case when st.accounting_type = 'T' then 1 else 0 end
  from doc_entry_types t
  join bill_entry_types e on e.bill_entry_type_id = t.entry_type_id
  join doc_entry_groups g on g.doc_entry_group_id = t.doc_entry_group_id and g.contract_id is null
  join clients c on c.client_id = g.client_id and c.code = 'Школа № 1287'
  join service_types st on (st.accounting_type = 'C') = (e.name = 'Абонентская плата')
on conflict do nothing;

insert into payment_plans (doc_type_id, bill_group_id, currency, period, pay_delay, pay_delay_period, delay_type,
                           off_delay, off_delay_period, contract_id, remark)
select 201, 1, 'RUB', 'MM', 20, 'DD', 'дней со дня получения счета', 2, 'MM', cc.contract_id,
       'Бюджетное учреждение: оплата в течение 20 дней'
  from client_contracts cc
 where cc.export_code = 'CNT-2006'
   and not exists (select 1 from payment_plans p where p.contract_id = cc.contract_id);
insert into payment_plan_currs (payment_plan_id, currency, begin_date, rate, percent)
select p.payment_plan_id, v.cur, timestamp '2026-01-01', v.rate, v.pct
  from payment_plans p join client_contracts cc on cc.contract_id = p.contract_id and cc.export_code = 'CNT-2006'
  cross join (values ('USD', -1::numeric, 2.5), ('EUR', 98.5, 0)) v(cur, rate, pct)
 where exists (select 1 from currencies where currency = v.cur)
on conflict do nothing;
