-- The partner exports in the demo: the Sovintel and Arctel formats with their operators, whose
-- documents are the demo's invoices.
insert into oper_formats (oper_format, name) values ('Sovintel', 'Совинтел'), ('Arctel', 'Арктел')
on conflict (oper_format) do nothing;
insert into operators (oper_code, name, bill_prefix, oper_format, export_doc_type_id) values
  ('SOVINTEL', 'Совинтел', 'SV', 'Sovintel', 201),
  ('ARCTEL', 'Арктел', 'AR', 'Arctel', 201)
on conflict (oper_code) do update set bill_prefix = excluded.bill_prefix, oper_format = excluded.oper_format,
  export_doc_type_id = excluded.export_doc_type_id;
