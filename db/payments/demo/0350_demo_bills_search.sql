-- Documents of the demo as bxBill lists them: two groups of documents, the rouble as the
-- currency of the three months' bills, and their states: September's paid, printed and
-- registered, October's printed and half paid, November's fresh. The contract CNT-2001 keeps
-- its three months unpaid, unchanged and without states (the making is shown on it); its
-- documents have their client, account and lines as every other.
insert into bill_groups (bill_group_id, name) values (1, 'Ежемесячные счета'), (2, 'Разовые счета')
on conflict do nothing;
update doc_types set code = 'BILL' where doc_type_id = 201 and code is null;
update doc_types set code = 'ACT', can_returned = 1 where doc_type_id = 202 and code is null;
update doc_types set color = 15794160 where doc_type_id = 201 and color is null;

update bills set currency = 'RUB' where currency is null;
update bills b
   set client_id = coalesce(b.client_id, cc.client_id),
       bill_group_id = coalesce(b.bill_group_id, 1),
       account_id = coalesce(b.account_id, (select sg.account_id from service_groups sg
                                             where sg.service_group_id = b.service_group_id))
  from client_contracts cc
 where cc.contract_id = b.contract_id and b.bill_base like 'Услуги связи за %' and coalesce(cc.export_code, '') <> 'CNT-2001';

-- September's bills paid in full and October's by half, by payments bound to them, so that a
-- paid sum is always the sum of its payments' links.
do $$
declare
  r record;
begin
  for r in
    select b.bill_id, b.bill_date, b.currency,
           case when b.begin_date = timestamp '2026-09-01' then b.total_sum else round(b.total_sum / 2, 2) end as paid
      from bills b
      join client_contracts cc on cc.contract_id = b.contract_id
     where b.bill_base like 'Услуги связи за %' and coalesce(cc.export_code, '') <> 'CNT-2001'
       and b.begin_date in (timestamp '2026-09-01', timestamp '2026-10-01') and b.total_sum > 0
       and b.account_id is not null and b.payed_sum = 0
     order by b.bill_id
  loop
    call bvx_payments.bind_bill_to_payment(r.bill_id, r.bill_date + interval '5 day', '1', 'Оплата счёта',
                                           r.paid, r.currency, null);
  end loop;
end
$$;

insert into bill_states (bill_id, bill_state_type_id, create_dt)
select b.bill_id, t.bill_state_type_id, b.bill_date + (v.k || ' day')::interval
  from bills b
  join client_contracts cc on cc.contract_id = b.contract_id
  join (values ('PRINTED', 1), ('REGISTERED', 2), ('SENT', 3)) v(code, k) on true
  join bill_state_types t on t.code = v.code
 where b.bill_base like 'Услуги связи за %' and coalesce(cc.export_code, '') <> 'CNT-2001'
   and (b.begin_date = timestamp '2026-09-01' or (b.begin_date = timestamp '2026-10-01' and v.code = 'PRINTED'))
on conflict do nothing;

-- Entries of the demo's documents, so that the information panel has lines to sum.
insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, sort_order,
                         value_name, value_sum)
select b.service_group_id, b.doc_type_id, b.begin_date, round(e.part * b.total_sum, scale(b.total_sum)),
       round(e.part * b.total_sum / 6, 2),
       e.name, b.bill_id, e.ord, e.unit, e.qty
  from bills b
  join client_contracts cc on cc.contract_id = b.contract_id
  join (values (1, 'Абонентская плата', 0.6, 'мес.', 1), (2, 'Услуги связи', 0.4, 'мин.', 320)) e(ord, name, part, unit, qty)
    on true
 where b.total_sum <> 0 and not exists (select 1 from doc_entries x where x.bill_id = b.bill_id);
update bills b
   set nds_sum = (select sum(e.nds_sum) from doc_entries e where e.bill_id = b.bill_id)
  from client_contracts cc
 where cc.contract_id = b.contract_id and b.nds_sum = 0
   and exists (select 1 from doc_entries e where e.bill_id = b.bill_id);
