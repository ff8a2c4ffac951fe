create index if not exists bills_upper_bill_base_trgm on bills using gin (upper(bill_base) gin_trgm_ops);
create index if not exists bills_upper_bill_num_trgm on bills using gin (upper(bill_number) gin_trgm_ops);
create index if not exists bills_contract_ix on bills (contract_id);

create index if not exists www_users_upper_login_trgm on www_users using gin (upper(login) gin_trgm_ops);
