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
  www_user_id bigint primary key references www_users on delete cascade,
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

create or replace view zntrs_pending_reg as
select r.www_user_id, u.login, u.mail as email, r.from_dt, r.till_dt, r.state_code, s.name as state
  from zntrs_registrations r
  join www_users u on u.www_user_id = r.www_user_id
  join zntrs_reg_states s on s.state_code = r.state_code;

create or replace view zntrs_login_quarantine as
select d.client_id, u.www_user_id, c.name as client_name, u.fio, u.login, u.mail, d.quarantine_till as delete_mark_dt
  from zntrs_deleted_clients d
  join clients c on c.client_id = d.client_id
  join www_users u on u.client_id = d.client_id
 where d.quarantine_till > localtimestamp(0);

insert into parameter_types (param_code, param_category_id, name, value_type, position, remark)
select '31.SERVICE_NAMES', c.param_category_id, 'Договор служебных имён', 'I', 31,
       'Веб-логины этого договора - служебные имена оператора'
  from parameter_categories c where c.code = 'SYSTEM'
on conflict (param_code) do nothing;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Регистрации и карантин логинов', 'zntrs_web_logins', 'ED', 'Клиенты'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'zntrs_web_logins');

-- Drops a registration that waits, with its login.
create or replace procedure zntrs_delete_pending_reg(a_www_user_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_web_logins', 'D');
  delete from www_users u where u.www_user_id = a_www_user_id
     and exists (select 1 from zntrs_registrations r where r.www_user_id = u.www_user_id);
  if not found then
    perform raise_application_error(-20987, 'Регистрация уже не ожидает подтверждения');
  end if;
end
$$;

-- Frees a quarantined login before its time.
create or replace procedure zntrs_delete_quarantine_login(a_www_user_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_web_logins', 'D');
  delete from www_users u where u.www_user_id = a_www_user_id
     and exists (select 1 from zntrs_login_quarantine q where q.www_user_id = u.www_user_id);
  if not found then
    perform raise_application_error(-20988, 'Логин уже не в карантине');
  end if;
end
$$;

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

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position)
select '49.LOGIN_QUARANTINE_DAYS', c.param_category_id, 'Дней карантина логина удалённого абонента', 'I', '90', 54
  from parameter_categories c where c.code = 'SYSTEM'
on conflict (param_code) do nothing;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Жизненный цикл абонентов', 'zntrs_clients', 'E', 'Клиенты'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'zntrs_clients');
create index if not exists zntrs_client_notices_waiting_ix on zntrs_client_notices (notice_id)
  where sent_dt is null and error_msg is null;

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select '49.ZNTRS_DELETE_AFTER_WARN_DAYS', c.param_category_id, 'Дней от предупреждения до удаления абонента', 'I', '30',
       56, 'Дата «К удалению» в списке абонентов'
  from parameter_categories c where c.code = 'SYSTEM'
on conflict (param_code) do nothing;

-- The credit limit of an account's scheme in force on the date: the account's own row, whose empty
-- value stands for the default, else the default row; none is 0. In plpgsql, so that its query
-- keeps its plan when the debtor test asks it per account (an SQL function was planned again on
-- every call there).
create or replace function zntrs_account_qty_limit(a_account_id bigint, a_payment_scheme_id bigint, a_on_date timestamp)
returns numeric
language plpgsql stable
as $$
begin
  return coalesce(
    (select l.qty_lmt from zntrs_acc_qty_lmt l
      where l.account_id = a_account_id and l.payment_scheme_id = coalesce(a_payment_scheme_id, 1)
        and l.on_date <= coalesce(a_on_date, localtimestamp(0))
      order by l.on_date desc limit 1),
    (select l.qty_lmt from zntrs_acc_qty_lmt l
      where l.account_id is null and l.payment_scheme_id = coalesce(a_payment_scheme_id, 1)
        and l.on_date <= coalesce(a_on_date, localtimestamp(0))
      order by l.on_date desc limit 1),
    0);
end
$$;

-- A debtor on the date: an account whose balance then lies below zero, or below the negative credit
-- limit of its scheme in force on that date.
create or replace function zntrs_client_is_debtor(a_client_id bigint, a_on_date timestamp, a_ignore_limit bigint)
returns smallint
language sql stable
as $$
  select case when exists (
    select 1
      from accounts a
      left join zntrs_subscribers s on s.client_id = a.client_id
     where a.client_id = a_client_id
       and get_account_balance(a.account_id, coalesce(a_on_date, localtimestamp(0)))
           < case when coalesce(a_ignore_limit, 0) = 1 then 0
                  else -zntrs_account_qty_limit(a.account_id, s.payment_scheme_id, a_on_date) end)
  then 1 else 0 end::smallint
$$;

-- The four marks, for a set of clients in one unit; only subscribers whose step is not done yet.
create or replace procedure zntrs_clnt_wzrd.mark_clients(a_client_ids bigint[], a_action varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  if a_action not in ('mark_wbd', 'unmark_wbd', 'mark_hbd', 'unmark_hbd') then
    perform raise_application_error(-20992, 'Неизвестная отметка ' || a_action);
  end if;
  update zntrs_subscribers s
     set nt_will_be_deleted_chk = case a_action when 'mark_wbd' then 1 when 'unmark_wbd' then 0
                                   else s.nt_will_be_deleted_chk end,
         nt_has_been_deleted_chk = case a_action when 'mark_hbd' then 1 when 'unmark_hbd' then 0
                                    else s.nt_has_been_deleted_chk end
   where s.client_id = any(a_client_ids) and s.is_abonent = 1
     and case when a_action like '%wbd' then s.nt_will_be_deleted_dt else s.nt_has_been_deleted_dt end is null;
end
$$;

-- The warning before deletion, for a set of subscribers in one unit; its notices are queued.
create or replace procedure zntrs_clnt_wzrd.warn_clients_about_deletion(a_client_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  with warned as (
    update zntrs_subscribers s set nt_will_be_deleted_dt = localtimestamp(0), nt_will_be_deleted_chk = 1
     where s.client_id = any(a_client_ids) and s.is_abonent = 1 and s.nt_will_be_deleted_dt is null
    returning s.client_id)
  insert into zntrs_client_notices (client_id, kind) select w.client_id, 'WBD' from warned w;
end
$$;

-- Deletion with its notice, for a set of subscribers in one unit: their logins go to quarantine.
create or replace procedure zntrs_clnt_wzrd.notify_clients_and_delete(a_client_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_days bigint := coalesce(nullif(bvx_wire_global_param('49.LOGIN_QUARANTINE_DAYS'), '')::bigint, 90);
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  with gone as (
    update zntrs_subscribers s set nt_has_been_deleted_dt = localtimestamp(0), nt_has_been_deleted_chk = 1
     where s.client_id = any(a_client_ids) and s.is_abonent = 1 and s.nt_has_been_deleted_dt is null
       and not exists (select 1 from zntrs_deleted_clients d where d.client_id = s.client_id)
    returning s.client_id),
  noticed as (insert into zntrs_client_notices (client_id, kind) select g.client_id, 'HBD' from gone g returning client_id)
  insert into zntrs_deleted_clients (client_id, delete_dt, quarantine_till)
  select n.client_id, localtimestamp(0), localtimestamp(0) + make_interval(days => v_days::int) from noticed n;
end
$$;

-- Mails the notices that wait: one mail per notice to the subscriber's e-mail, handed to the mail
-- queue in the caller's unit, so that a step and its notices are done together. A subscriber
-- without an e-mail keeps the notice with the reason instead.
create or replace procedure j_process_cmplnts_ntfctn()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  n record;
  v_mail varchar;
  v_login varchar;
  v_id bigint;
  v_days int := coalesce(nullif(btrim(bvx_wire_global_param('49.ZNTRS_DELETE_AFTER_WARN_DAYS')), '')::int, 30);
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  for n in select x.notice_id, x.client_id, x.kind, x.create_dt from zntrs_client_notices x
            where x.sent_dt is null and x.error_msg is null order by x.notice_id for update skip locked loop
    select u.mail, u.login into v_mail, v_login from www_users u
     where u.client_id = n.client_id and nullif(btrim(u.mail), '') is not null
     order by u.www_user_id limit 1;
    if v_mail is null then
      update zntrs_client_notices set error_msg = 'Нет адреса e-mail абонента' where notice_id = n.notice_id;
      continue;
    end if;
    call bvx_mail_queue.begin_mail(v_id, row(null, v_mail, null,
      case n.kind when 'WBD' then 'Предупреждение об удалении учётной записи' else 'Учётная запись удалена' end,
      case n.kind
        when 'WBD' then 'Уважаемый абонент! Ваша учётная запись ' || v_login || ' давно не используется и будет удалена '
                        || to_char(n.create_dt + make_interval(days => v_days), 'DD.MM.YYYY')
                        || ', если до этой даты вы не воспользуетесь услугами.'
        else 'Уважаемый абонент! Ваша учётная запись ' || v_login || ' удалена, так как долго не использовалась.'
      end, 0)::bvx_mail_queue.r_mail_data);
    call bvx_mail_queue.end_mail(v_id, row(0, null, 0, 'zntrs_client_notices ' || n.notice_id)::bvx_mail_queue.r_mail_queue_params);
    update zntrs_client_notices set sent_dt = localtimestamp(0), mail_queue_id = v_id where notice_id = n.notice_id;
    v_mail := null;
  end loop;
end
$$;

create or replace procedure zntrs_activate_client(a_client_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  update zntrs_subscribers set is_activated = 1
   where client_id = a_client_id and is_abonent = 1 and is_activated = 0
     and not exists (select 1 from zntrs_deleted_clients d where d.client_id = a_client_id);
  if not found then
    perform raise_application_error(-20993, 'Клиент не является неактивированным абонентом');
  end if;
end
$$;

-- A planned switch of the payment scheme (1 prepaid, 2 postpaid) from a date, and its cancellation.
create or replace procedure zntrs_clnt_wzrd.switch_client_pmnt_schm(a_client_id bigint, a_payment_scheme_id bigint,
                                                                   a_date timestamp)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  if a_payment_scheme_id not in (1, 2) or a_date is null then
    perform raise_application_error(-20994, 'Укажите схему оплаты и дату смены');
  end if;
  update zntrs_subscribers set next_payment_scheme_id = a_payment_scheme_id, next_payment_scheme_dt = a_date
   where client_id = a_client_id and is_abonent = 1 and payment_scheme_id is distinct from a_payment_scheme_id
     and not exists (select 1 from zntrs_deleted_clients d where d.client_id = a_client_id);
  if not found then
    perform raise_application_error(-20995, 'Схему оплаты этого клиента сменить нельзя');
  end if;
end
$$;

create or replace procedure zntrs_clnt_wzrd.cancel_switch_pmnt_schm(a_client_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  update zntrs_subscribers set next_payment_scheme_id = null, next_payment_scheme_dt = null
   where client_id = a_client_id and next_payment_scheme_id is not null;
  if not found then
    perform raise_application_error(-20996, 'Смена схемы оплаты не запланирована');
  end if;
end
$$;
