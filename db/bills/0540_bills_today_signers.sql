create schema if not exists bvx_signers authorization brovix_owner;
grant usage on schema bvx_signers to brovix_staff;

-- Whether a signing document covers a document: each rule it sets must match.
create or replace function bvx_signers.covers(a_sign_doc_id bigint, a_bill_id bigint)
returns boolean
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select exists (
    select 1
      from sign_docs d, bills b
      join client_contracts k on k.contract_id = b.contract_id
      join clients c on c.client_id = k.client_id
     where d.sign_doc_id = a_sign_doc_id and b.bill_id = a_bill_id and d.is_active = 1
       and (d.client_id is null or d.client_id = c.client_id)
       and (d.contract_id is null or d.contract_id = b.contract_id)
       and (d.client_group_id is null or d.client_group_id = c.client_group_id)
       and (d.doc_type_id is null or d.doc_type_id = b.doc_type_id)
       and (d.bill_group_id is null or d.bill_group_id = b.bill_group_id)
       and (d.oper_code is null or d.oper_code = b.oper_code)
       and (d.company_id is null or d.company_id = c.company_id)
       and (d.company_info_id is null or d.company_info_id = c.company_info_id))
$$;

-- The run's chosen signers replace the earlier choice of the session.
create or replace procedure bvx_signers.set_today_signers(a_signer_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  delete from today_signers_tmp;
  insert into today_signers_tmp (signer_id)
  select distinct u.id from unnest(coalesce(a_signer_ids, '{}')) u(id) join signers s on s.signer_id = u.id;
end
$$;
grant execute on procedure bvx_signers.set_today_signers(bigint[]) to brovix_staff;
