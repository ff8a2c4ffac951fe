-- The operator's VAT invoice, numbered on its own: storno of the finance program takes
-- documents of this type only.
insert into doc_types (doc_type_id, name, code, nds_usage, remake_keeps_number)
values (203, 'Счёт-фактура', 'INVOICE', 1, 1)
on conflict (doc_type_id) do update set code = 'INVOICE' where doc_types.code is null;
insert into numerators (numerator_id, obj_type, doc_type_id, prefix, last_value)
values (203, 2, 203, 'СФ-', 0)
on conflict do nothing;
