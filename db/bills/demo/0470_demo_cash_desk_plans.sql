set role brovix_owner;
-- The demo's payment plans: a bill of the advance plan is paid at the cash desk on the client's
-- account.
insert into payment_plans (name, no_reg_account, remark, doc_type_id, bill_group_id, currency, period, pay_delay,
                           pay_delay_period, delay_type)
select v.name, v.flag, v.remark, 201, v.bill_group, 'RUB', 'MM', 10, 'DD', 'дней со дня получения счета'
  from (values ('Оплата по счёту', 0, 'Платёж привязывается к счёту', 1),
               ('Авансовый', 1, 'Платёж зачисляется на балансовый счёт', 2)) v(name, flag, remark, bill_group)
 where not exists (select 1 from payment_plans p where p.name = v.name);

-- The November bills of one contract are of the advance plan: at the cash desk they go onto the
-- client's account.
update bills b
   set payment_plan_id = (select payment_plan_id from payment_plans where name = 'Авансовый')
  from client_contracts cc
 where cc.contract_id = b.contract_id and cc.export_code = 'CNT-2013'
   and b.begin_date = timestamp '2026-11-01' and b.bill_base like 'Услуги связи за %';
