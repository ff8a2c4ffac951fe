set role brovix_owner;

-- Codes are found by prefix within their grid and scheme.
create index if not exists phone_codes_pcg_full_ix on phone_codes (phone_code_group_id, full_phone_code);
