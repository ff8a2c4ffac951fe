-- The VoIP operator's web registrations that wait for confirmation, and the logins of deleted
-- subscribers held in quarantine before they may be reused. A deleted subscriber is a row of
-- zntrs_deleted_clients; restoring the client removes it. Written only by the routines below.

create table if not exists zntrs_reg_states (
  state_code bigint primary key,
  name       varchar(256) not null
);
insert into zntrs_reg_states (state_code, name) values
  (1, 'Ожидает подтверждения'), (2, 'Письмо отправлено'), (3, 'Срок ожидания истёк')
on conflict do nothing;

create table if not exists zntrs_registrations (
  www_user_id bigint primary key,
  from_dt     timestamp(0) not null default localtimestamp(0),
  till_dt     timestamp(0) not null,
  state_code  bigint not null default 1 references zntrs_reg_states,
  check (till_dt >= from_dt)
);

create table if not exists zntrs_deleted_clients (
  client_id       bigint primary key references clients on delete cascade,
  delete_dt       timestamp(0) not null default localtimestamp(0),
  quarantine_till timestamp(0) not null,
  check (quarantine_till >= delete_dt),
  -- The rest of the VoIP subscriber life cycle: a city or 8800 number given to a subscriber (with
  -- the connection charge or without it), the services of the subscribers, and the final deletion
  -- of a deleted client. None of the routines commits: the caller's unit does.
  final_dt timestamp(0)
);

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Регистрации и карантин логинов', 'zntrs_web_logins', 'ED', 'Клиенты'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'zntrs_web_logins');

-- A finally deleted client is not restored.
create or replace procedure zntrs_restore_client(a_client_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_web_logins', 'E');
  delete from zntrs_deleted_clients where client_id = a_client_id and final_dt is null;
  if not found then
    perform raise_application_error(-20989, 'Клиент ' || a_client_id || ' не удалён');
  end if;
end
$$;

-- The subscribers' life cycle: a client of the operator is a subscriber (is_abonent) with its
-- activation, payment scheme and a planned switch, its last activity and the two steps before a
-- deletion: the warning and the deletion with a notice. The notices wait in zntrs_client_notices
-- for the operator's mailer. Written only by the routines below, none of which commits.
create table if not exists zntrs_subscribers (
  client_id               bigint primary key references clients on delete cascade,
  is_abonent              smallint not null default 1 check (is_abonent in (0, 1)),
  is_activated            smallint not null default 0 check (is_activated in (0, 1)),
  payment_scheme_id       bigint not null default 1,
  next_payment_scheme_id  bigint,
  next_payment_scheme_dt  timestamp(0),
  last_activity_dt        timestamp(0),
  can_be_deleted_dt       timestamp(0),
  locked_from_dt          timestamp(0),
  nt_will_be_deleted_chk  smallint not null default 0 check (nt_will_be_deleted_chk in (0, 1)),
  nt_will_be_deleted_dt   timestamp(0),
  nt_has_been_deleted_chk smallint not null default 0 check (nt_has_been_deleted_chk in (0, 1)),
  nt_has_been_deleted_dt  timestamp(0),
  min_allowed_payment_sum numeric,
  max_allowed_payment_sum numeric
);

create sequence if not exists zntrs_client_notices_seq;
create table if not exists zntrs_client_notices (
  notice_id bigint primary key default nextval('zntrs_client_notices_seq'),
  client_id bigint not null references clients on delete cascade,
  kind      varchar(3) not null check (kind in ('WBD', 'HBD')),
  create_dt timestamp(0) not null default localtimestamp(0),
  sent_dt   timestamp(0),
  -- A notice is mailed to the subscriber's e-mail by j_process_cmplnts_ntfctn; a notice that cannot
  -- be mailed keeps the reason and is not tried again.
  mail_queue_id bigint references mail_queue on delete set null,
  error_msg varchar(512)
);

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Жизненный цикл абонентов', 'zntrs_clients', 'E', 'Клиенты'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'zntrs_clients');
create index if not exists zntrs_client_notices_waiting_ix on zntrs_client_notices (notice_id)
  where sent_dt is null and error_msg is null;
