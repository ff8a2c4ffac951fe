-- The signers of a print or mailing run: those in force today for the documents of the batch
-- (bills_report_tmp), of which the clerk keeps some; the templates read each document's chosen
-- signers through bvx_signers.bill_signers.
set search_path = brovix, oracle, pg_catalog;

insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('today_signers_tmp', 'signer_id bigint not null', 'preserve rows')
on conflict (table_name) do nothing;
