-- The company whose requisites a printed document shows (the printed forms' supplier block);
-- the requisites themselves are the client card's (db/clientcard/0390_clientcard_company_requisites.sql).
-- The company row that issues a document: its contract's, else its client's, else the default one.
create or replace function bvx_bill_fmt.bill_company_info_id(a_bill_id bigint)
returns bigint
language sql stable
as $$
  select coalesce((select coalesce(k.company_info_id, c.company_info_id)
                     from brovix.bills b join brovix.client_contracts k on k.contract_id = b.contract_id
                     join brovix.clients c on c.client_id = k.client_id
                    where b.bill_id = a_bill_id),
                  (select ci.company_info_id from brovix.company_info ci
                    where ci.is_default = 1 order by ci.company_info_id limit 1))
$$;
