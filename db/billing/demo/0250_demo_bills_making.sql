-- Documents of the demo: the numerators of the bill and the act, their entry groups, and the
-- December charges of the contract CNT-2001 that a manager bills.
insert into numerators (numerator_id, obj_type, doc_type_id, prefix, last_value) values
  (201, 2, 201, 'СЧ-', 0), (202, 2, 202, 'АК-', 0)
on conflict do nothing;
update doc_types set nds_usage = 1, remake_keeps_number = 1 where doc_type_id = 201;
update doc_types set nds_usage = 0, remake_keeps_number = 0 where doc_type_id = 202;

insert into bill_entry_types (name) values ('Услуги связи'), ('Абонентская плата');
insert into doc_entry_groups (doc_type_id) values (201), (202);
-- A charge is billed once: the bill takes the periodic fees, the act the usage.
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order)
select g.doc_entry_group_id, e.bill_entry_type_id, 1
  from doc_entry_groups g
  join bill_entry_types e on e.name = case g.doc_type_id when 201 then 'Абонентская плата' else 'Услуги связи' end
 where g.doc_type_id in (201, 202) and g.client_id is null and g.service_group_id is null and g.contract_id is null;
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id)
select t.doc_entry_group_id, t.entry_type_id, st.service_type_id
  from doc_entry_types t
  join doc_entry_groups g on g.doc_entry_group_id = t.doc_entry_group_id
  join service_types st on (st.accounting_type = 'C') = (g.doc_type_id = 201)
 where g.doc_type_id in (201, 202) and g.client_id is null and g.service_group_id is null and g.contract_id is null;

insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount)
select s.service_id, timestamp '2026-12-01' + (s.service_id % 20) * interval '1 day', 'M', null, null,
       case when s.service_id % 2 = 0 then 450.00 else 120.50 end
  from services s
  join service_groups sg on sg.service_group_id = s.service_group_id
  join client_contracts cc on cc.contract_id = sg.contract_id
 where cc.export_code = 'CNT-2001';
