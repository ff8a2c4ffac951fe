-- Types of payment plans of no contract or service group that no other type refers to, and the
-- balance and correction documents.
create or replace view can_pay_doc_types as
select distinct dt.doc_type_id
  from doc_types dt, payment_plans pp
 where pp.contract_id is null
   and pp.service_group_id is null
   and dt.doc_type_id = pp.doc_type_id
   and dt.doc_type_id not in (select dr.doc_type_id from doc_type_refs dr)
union
select doc_type_id from doc_types where code in ('B_BALANCE', 'BILL_CORR');
