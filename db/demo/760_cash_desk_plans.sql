-- The demo's payment plans: a bill of the advance plan is paid at the cash desk on the client's
-- account. The demo clients get a work phone, which the cash desk shows beside the bill.
insert into payment_plans (name, no_reg_account, remark)
select v.name, v.flag, v.remark
  from (values ('Оплата по счёту', 0, 'Платёж привязывается к счёту'),
               ('Авансовый', 1, 'Платёж зачисляется на балансовый счёт')) v(name, flag, remark)
 where not exists (select 1 from payment_plans p where p.name = v.name);

insert into client_contacts (client_id, param_code, value)
select c.client_id, 'WORK.PHONE', '+7 (495) ' || lpad((2000000 + (substr(c.export_code, 4)::integer - 2000) * 6133)::text, 7, '0')
  from clients c
 where c.export_code ~ '^EX-2[0-9]{3}$'
on conflict do nothing;
