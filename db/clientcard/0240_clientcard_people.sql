-- Contact persons of clients, web self-care logins, and the staff lists of the client card:
-- contact types, the columns the editors bind, the reminder requests of web users, the
-- session's list of staff the picker leaves out, and the parameters of the web logins.

-- ---- contact persons

create sequence if not exists contact_types_seq;
create table if not exists contact_types (
  contact_type_id bigint primary key default nextval('contact_types_seq'),
  name            varchar(128) not null,
  remark          varchar(1000),
  position        varchar(256)
);

alter table contact_persons
  add column if not exists contract_id      bigint references client_contracts on delete cascade,
  add column if not exists service_group_id bigint references service_groups on delete cascade,
  add column if not exists contact_type_id  bigint references contact_types,
  add column if not exists department       varchar(256),
  add column if not exists duty             varchar(256),
  add column if not exists remark           varchar(1000),
  add column if not exists sendspam         smallint not null default 0 check (sendspam in (0, 1)),
  add column if not exists courierlist      smallint not null default 0 check (courierlist in (0, 1)),
  add column if not exists begin_dt         timestamp(0) not null default localtimestamp(0)::date,
  add column if not exists end_dt           timestamp(0),
  add column if not exists create_dt        timestamp(0) not null default localtimestamp(0),
  add column if not exists owner            bigint default bvx_current_personal_id(),
  add column if not exists changed          timestamp(0),
  add column if not exists changer          bigint;
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'contact_persons_period_ck') then
    alter table contact_persons add constraint contact_persons_period_ck check (end_dt is null or end_dt >= begin_dt);
  end if;
end
$$;
create index if not exists contact_persons_contract_ix on contact_persons (contract_id);
create index if not exists contact_persons_service_group_ix on contact_persons (service_group_id);

-- Who changed a row and when, for the change-history fields of the editors.
create or replace function bvx_people_stamp()
returns trigger
language plpgsql
as $$
begin
  new.changed := localtimestamp(0);
  new.changer := bvx_current_personal_id();
  return new;
end
$$;

drop trigger if exists contact_persons_stamp on contact_persons;
create or replace trigger contact_persons_stamp before update on contact_persons
  for each row execute function bvx_people_stamp();

-- ---- web self-care users

create table if not exists www_user_types (
  user_type      char(1) primary key,
  user_type_name varchar(128) not null
);
insert into www_user_types (user_type, user_type_name) values
  ('U', 'Пользователь'), ('A', 'Администратор'), ('V', 'Только просмотр')
  on conflict do nothing;

-- Reminder requests: the self-care portal sends each one (a link to set a new password; the
-- password itself is not kept) and marks it sent.
create sequence if not exists www_remind_requests_seq;
create table if not exists www_remind_requests (
  request_id  bigint primary key default nextval('www_remind_requests_seq'),
  www_user_id bigint not null,
  email       varchar(256),
  phone       varchar(32),
  create_dt   timestamp(0) not null default localtimestamp(0),
  owner       bigint default bvx_current_personal_id(),
  sent_dt     timestamp(0),
  check (email is not null or phone is not null)
);
create index if not exists www_remind_requests_user_ix on www_remind_requests (www_user_id);

-- The staff the picker leaves out, per session; the picker empties it on every load.
insert into brovix.bvx_temp_table_defs (table_name, columns, on_commit)
values ('personal_tmp', 'personal_id bigint not null', 'preserve rows')
on conflict do nothing;
