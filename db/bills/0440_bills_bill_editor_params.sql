alter table bills
  add column if not exists paym_acc_doc_num   varchar(64),
  add column if not exists paym_acc_doc_date  timestamp(0),
  add column if not exists corr_doc_num       varchar(64),
  add column if not exists corr_doc_date      timestamp(0),
  add column if not exists received_date      timestamp(0),
  add column if not exists received_name      varchar(256),
  add column if not exists change_date_manual timestamp(0);

-- The storned document a document replaces (bvx_bill.replace_storno_bill links the replacement
-- to it and marks it replaced), or null.
create or replace function bvx_bill.replaced_storno_bill(a_bill_id bigint)
returns bigint
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select min(r.ref_bill_id)
    from bill_refs r
    join bill_states s on s.bill_id = r.ref_bill_id
    join bill_state_types t on t.bill_state_type_id = s.bill_state_type_id and t.code = 'STORNO_REPLACED'
   where r.bill_id = a_bill_id
$$;
