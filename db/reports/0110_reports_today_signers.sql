-- The signers of a print or mailing run: those in force today for the documents of the batch
-- (bills_report_tmp), of which the clerk keeps some; the templates read each document's chosen
-- signers through bvx_signers.bill_signers.
set search_path = brovix, oracle, pg_catalog;

insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('today_signers_tmp', 'signer_id bigint not null', 'preserve rows')
on conflict (table_name) do nothing;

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
