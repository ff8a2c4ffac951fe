-- The demo cash desk storno-cancels documents, works with both banks' registries, imports payment
-- files, keeps the agents' unidentified payments and takes bar-code payments.
update client_side_features set value = '1'
 where name in ('STORNO', 'REGISTER_SB', 'REGISTER_CITY', 'IMPORT_PAYMENTS', 'UNKNOWN_PAYMENTS', 'BAR_CODES');
