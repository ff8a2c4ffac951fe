-- A deleted service takes its agency fees with it (both service keys cascade): without these the
-- delete of every service reads all the fees.
create index if not exists agency_fees_service_ix on agency_fees (service_id);
create index if not exists agency_fees_tr_service_ix on agency_fees (tr_service_id);
