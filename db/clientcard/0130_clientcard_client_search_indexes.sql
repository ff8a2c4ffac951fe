create index if not exists clients_upper_name_trgm on clients using gin (upper(name) gin_trgm_ops);
create index if not exists clients_upper_code_trgm on clients using gin (upper(code) gin_trgm_ops);
create index if not exists clients_upper_export_code_trgm on clients using gin (upper(export_code) gin_trgm_ops);
create index if not exists clients_legal_address_trgm on clients
  using gin (upper(bvx_fmt.address(legal_address_str)) gin_trgm_ops) where legal_address_str is not null;
create index if not exists clients_postal_address_trgm on clients
  using gin (upper(bvx_fmt.address(postal_address_str)) gin_trgm_ops) where postal_address_str is not null;
create index if not exists clients_delivery_address_trgm on clients
  using gin (upper(bvx_fmt.address(delivery_address_str)) gin_trgm_ops) where delivery_address_str is not null;
-- An exact code or name (a text ending in "\") and a typed beginning are btree searches.
create index if not exists clients_upper_code_ix on clients (upper(code) text_pattern_ops);
create index if not exists clients_upper_name_ix on clients (upper(name) text_pattern_ops);
create index if not exists clients_manager_ix on clients (manager_id);
create index if not exists clients_client_group_ix on clients (client_group_id);

create index if not exists client_contracts_upper_ident_trgm on client_contracts using gin (upper(ident) gin_trgm_ops);
create index if not exists client_contracts_manager_ix on client_contracts (manager_id);
create index if not exists client_contracts_economist_ix on client_contracts (economist_id);

create index if not exists service_groups_upper_name_trgm on service_groups using gin (upper(name) gin_trgm_ops);

create index if not exists client_wires_upper_name_trgm on client_wires using gin (upper(name) gin_trgm_ops);

create index if not exists accounts_upper_name_trgm on accounts using gin (upper(name) gin_trgm_ops);
create index if not exists accounts_upper_remark_trgm on accounts using gin (upper(remark) gin_trgm_ops);
-- An address stored as an id is found by the text of its row.
create index if not exists clients_legal_address_id_ix on clients (bvx_fmt.stored_address_id(legal_address_str));
create index if not exists clients_postal_address_id_ix on clients (bvx_fmt.stored_address_id(postal_address_str));
create index if not exists clients_delivery_address_id_ix on clients (bvx_fmt.stored_address_id(delivery_address_str));

-- A typed number is the tail of the stored one: a beginning of the reversed digits.
create index if not exists client_contacts_phone_ix on client_contacts
  (reverse(bvx_fmt.phone_digits(value)) text_pattern_ops);
create index if not exists person_contacts_phone_ix on person_contacts
  (reverse(bvx_fmt.phone_digits(value)) text_pattern_ops);
create index if not exists client_wires_phone_ix on client_wires
  (reverse(bvx_fmt.phone_digits(name)) text_pattern_ops);
