-- Web self-care users. password holds the digest the self-care compares (md5 in hex);
-- plain_password is never filled by the programs.
create sequence if not exists www_users_seq;
create table if not exists www_users (
  www_user_id      bigint primary key default nextval('www_users_seq'),
  login            varchar(64) not null unique,
  password         varchar(64),
  plain_password   varchar(64),
  contract_id      bigint references client_contracts,
  service_group_id bigint references service_groups,
  wire_id          bigint references client_wires,
  -- The client a web user belongs to when it is bound to the client itself, and its name.
  client_id bigint references clients,
  fio varchar(256)
);

-- www_remind_requests, defined with db/clientcard/0240_clientcard_people.sql, refers to www_users.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.www_remind_requests'::regclass and conname = 'www_remind_requests_www_user_id_fkey') then
    alter table brovix.www_remind_requests add constraint www_remind_requests_www_user_id_fkey foreign key (www_user_id) references www_users on delete cascade;
  end if;
end
$$;

-- zntrs_registrations, defined with db/clientcard/0520_clientcard_zntrs_web_logins.sql, refers to www_users.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.zntrs_registrations'::regclass and conname = 'zntrs_registrations_www_user_id_fkey') then
    alter table brovix.zntrs_registrations add constraint zntrs_registrations_www_user_id_fkey foreign key (www_user_id) references www_users on delete cascade;
  end if;
end
$$;
