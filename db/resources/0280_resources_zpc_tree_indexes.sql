create index if not exists phone_codes_par_id_ix on phone_codes (par_phone_code_id) include (phone_code_id);
create index if not exists phone_codes_id_par_ix on phone_codes (phone_code_id) include (par_phone_code_id);
