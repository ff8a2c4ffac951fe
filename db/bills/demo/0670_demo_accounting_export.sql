-- An installation's own view of the accounting export in the demo: the chosen documents with
-- the period of the export filled in by the program.
create or replace view c1_export_demo as
select b.bill_number as doc_num, b.bill_date, b.total_sum, cl.code as client_code,
       null::date as exp_date, null::date as exp_beg_dt, null::date as exp_end_dt
  from bills b
  join client_contracts cc on cc.contract_id = b.contract_id
  join clients cl on cl.client_id = cc.client_id
 where b.bill_id in (select bvx_c1.chosen_bills());
