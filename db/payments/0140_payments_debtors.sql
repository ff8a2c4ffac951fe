-- Debtors: lists of debtors imported from files and carried into the debtor list, the options
-- of the notification job, group changes of debtor records and the history of notifications.
-- Every write goes through the routines below, each checking the user's right; the tables are
-- read-only to the staff.

create schema if not exists bvx_debtors;
grant usage on schema bvx_debtors to brovix_staff;

-- The debtor list: one row per client and debt date.
create sequence if not exists jt_client_debts_seq;
create table if not exists jt_client_debts (
  jt_client_debts_id bigint primary key default nextval('jt_client_debts_seq'),
  checked            smallint not null default 0 check (checked in (0, 1)),
  state              smallint not null default 0 check (state between 0 and 8),
  client_id          bigint not null references clients on delete cascade,
  phones             varchar(512),
  mails              varchar(512),
  address            varchar(512),
  text               varchar(512),
  date_on            date not null default current_date,
  date_from          date,
  date_disconnect    date,
  debt               numeric,
  type               smallint not null default 0 check (type in (0, 1)),
  create_dt          timestamp(0) not null default localtimestamp(0),
  owner              bigint,
  changed            timestamp(0),
  changer            bigint
);
create unique index if not exists jt_client_debts_client_date_ux on jt_client_debts (client_id, date_on);

-- What happened to a debtor's notification. Every row has its own key, so that a manual row
-- is changed or deleted alone; call_id ties a dialling row to its call file.
create sequence if not exists jt_client_debts_history_seq;
create table if not exists jt_client_debts_history (
  history_id         bigint primary key default nextval('jt_client_debts_history_seq'),
  jt_client_debts_id bigint references jt_client_debts on delete set null,
  client_id          bigint not null references clients on delete cascade,
  notification_date  timestamp(0) not null default localtimestamp(0),
  date_on            date,
  notification_state smallint not null check (notification_state between 0 and 8),
  description        varchar(512),
  notification_type  smallint check (notification_type in (0, 1)),
  notify_length      numeric,
  notify_number      varchar(512),
  notify_result      smallint check (notify_result in (0, 1, 2)),
  notify_error       varchar(512),
  date_from          date,
  date_disconnect    date,
  debt               numeric,
  changer            bigint,
  is_manual          smallint not null default 0 check (is_manual in (0, 1)),
  call_id            varchar(64) unique,
  -- Notifications by e-mail: a letter per marked debtor of the mailing type goes to the mail
  -- queue (with the texts of its marked details, when it has such); the history row of the letter
  -- gets its result when the mail sender has handed the letter over (or failed to), and a
  -- delivered letter notifies the debtor and the details it told of.
  mail_queue_id bigint unique
  references brovix.mail_queue on delete set null
);
create index if not exists jt_client_debts_history_client_ix on jt_client_debts_history (client_id, notification_date);

-- Imported debtor files and their lines. A file is known by its name (cut to 64), its
-- modification time and the hash of its bytes.
create sequence if not exists client_debts_files_seq;
create table if not exists client_debts_files (
  client_debts_file_id bigint primary key default nextval('client_debts_files_seq'),
  process_type         char(1) check (process_type in ('0', '1')),
  name                 varchar(64) not null,
  create_dt            timestamp(0) not null default localtimestamp(0),
  rec_count            integer not null default 0,
  processed_count      integer,
  ok_count             integer,
  actual               smallint not null default 1 check (actual in (0, 1)),
  file_age             timestamp(0),
  file_hash            varchar(64) not null,
  owner                bigint
);
create index if not exists client_debts_files_name_ix on client_debts_files (name, file_age);
create index if not exists client_debts_files_dt_ix on client_debts_files (create_dt);

create sequence if not exists client_debts_file_lines_seq;
create table if not exists client_debts_file_lines (
  client_debts_file_line_id bigint primary key default nextval('client_debts_file_lines_seq'),
  client_debts_file_id      bigint not null references client_debts_files on delete cascade,
  file_line_no              integer,
  process_type              char(1) check (process_type in ('0', '1')),
  client_id                 bigint,
  client_name               varchar(512),
  state                     smallint,
  debt                      numeric,
  date_on                   timestamp(0),
  phones                    varchar(512),
  mails                     varchar(512),
  type                      smallint check (type in (0, 1)),
  type_name                 varchar(32),
  text                      varchar(512),
  checked                   smallint,
  date_from                 timestamp(0),
  date_disconnect           timestamp(0),
  actual                    smallint not null default 1,
  error                     varchar(256)
);
create index if not exists client_debts_file_lines_file_ix on client_debts_file_lines (client_debts_file_id);
alter table jt_client_debts_options alter column waittime drop default;
alter table jt_client_debts_options add column if not exists context varchar(32);
alter table jt_client_debts_options add column if not exists extension varchar(16);
alter table jt_client_debts_options add column if not exists priority integer;
alter table jt_client_debts_options add column if not exists ip_address varchar(64);
alter table jt_client_debts_options add column if not exists call_limit varchar(16);
alter table jt_client_debts_options add column if not exists max_spooled_files integer;
alter table jt_client_debts_options add column if not exists calc_debt_options integer not null default 1;
alter table jt_client_debts_options add column if not exists debt_cons_mode smallint not null default 0;
alter table jt_client_debts_options add column if not exists job_calls_mode smallint not null default 0;
alter table jt_client_debts_options add column if not exists job_mails_mode smallint not null default 0;
alter table jt_client_debts_options add column if not exists mail_contract_text_from smallint not null default 0;
alter table jt_client_debts_options add column if not exists def_notific_type smallint not null default 0;
alter table jt_client_debts_options add column if not exists bill_date_cons_mode smallint not null default 0;
alter table jt_client_debts_options add column if not exists start_bill_debt_date_cons_mode smallint not null default 0;
alter table jt_client_debts_options add column if not exists start_bill_debt_date_cns_diap smallint not null default 0;
alter table jt_client_debts_options add column if not exists start_bill_debt_date_mode smallint not null default 0;

revoke insert, update, delete on jt_client_debts, jt_client_debts_history, client_debts_files,
  client_debts_file_lines from brovix_staff;
grant select on jt_client_debts, jt_client_debts_history, client_debts_files, client_debts_file_lines to brovix_staff;

-- The number of calculation modes the server knows ("По балансу 2" needs 2).
create or replace function bvx_debtors.known_debt_modes_count()
returns bigint
language sql immutable
as $$ select 2::bigint $$;

-- An option's own value, else the global parameter, else the built-in default.
create or replace function bvx_debtors.option_default(a_name varchar)
returns varchar
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce(get_global_param(case a_name when 'callerid' then 'debts_notify_caller_id'
                                                when 'maxretries' then 'debts_notify_max_retries'
                                                when 'retrytime' then 'debts_notify_retry_time'
                                                when 'waittime' then 'debts_notify_wait_time'
                                                else 'debts_notify_' || a_name end),
                  case a_name when 'files_path' then 'outgoing'
                              when 'channel' then 'SIP/trunk'
                              when 'callerid' then '88000000000'
                              when 'maxretries' then '2'
                              when 'retrytime' then '60'
                              when 'waittime' then '20'
                              when 'context' then 'debtors'
                              when 'extension' then 's'
                              when 'priority' then '1'
                              when 'ip_address' then '127.0.0.1'
                              when 'call_limit' then '08:00-24:00'
                              when 'max_spooled_files' then '2' end)
$$;

-- Checks one call-file value against its kind; raises with the option's caption.
create or replace function bvx_debtors.check_call_value(a_name varchar, a_value varchar)
returns void
language plpgsql immutable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_ok boolean;
begin
  if a_value is null then
    return;
  end if;
  v_ok := case
    when a_name in ('maxretries', 'retrytime', 'waittime', 'priority', 'max_spooled_files')
      then a_value ~ '^[0-9]{1,6}$' and (a_name <> 'max_spooled_files' or a_value::integer > 0)
    when a_name = 'call_limit'
      then a_value ~ '^([01][0-9]|2[0-3]):[0-5][0-9]-(([01][0-9]|2[0-3]):[0-5][0-9]|24:00)$'
    when a_name = 'callerid' then a_value ~ '^\+?[0-9]{1,20}$'
    when a_name = 'channel' then a_value ~ '^[A-Za-z0-9_./@:-]+$'
    when a_name in ('context', 'extension') then a_value ~ '^[A-Za-z0-9_.+-]+$'
    when a_name = 'ip_address' then a_value ~ '^[A-Za-z0-9.:-]+$'
    when a_name = 'files_path'
      then a_value ~ '^[A-Za-z0-9_./-]+$' and a_value !~ '(^|/)\.\.(/|$)' and a_value !~ '^/'
    else true
  end;
  if not v_ok then
    perform raise_application_error(-20890, format('Недопустимое значение параметра "%s": %s', a_name, a_value));
  end if;
end
$$;

-- Writes the options row. a_options holds the keys to change: a key with null resets a
-- call-file parameter to its global default; keys left out keep their stored values.
create or replace procedure bvx_debtors.set_options(a_options jsonb)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  k   varchar;
  v   jsonb;
  t   text;
  v_mode_max bigint := bvx_debtors.known_debt_modes_count();
begin
  perform bvx_rights.check('jt_client_debts_options', 'E');
  insert into jt_client_debts_options (id) values (1) on conflict do nothing;
  for k, v in select key, value from jsonb_each(coalesce(a_options, '{}'::jsonb)) loop
    t := case when jsonb_typeof(v) = 'null' then null else v #>> '{}' end;
    if k in ('files_path', 'channel', 'callerid', 'context', 'extension', 'ip_address', 'call_limit',
             'maxretries', 'retrytime', 'waittime', 'priority', 'max_spooled_files') then
      t := nullif(trim(t), '');
      perform bvx_debtors.check_call_value(k, t);
    elsif k in ('date_on', 'date_from') then
      null;
    elsif k = 'calc_debt_options' then
      if t is null or t !~ '^[0-9]{1,3}$' then
        perform raise_application_error(-20890, format('Недопустимые опции расчёта: %s', coalesce(t, 'null')));
      end if;
      -- Bit 0 is always set.
      t := (t::integer | 1)::text;
    elsif k in ('calc_debt_mode', 'debt_cons_mode', 'job_calls_mode', 'job_mails_mode', 'mail_contract_text_from',
                'def_notific_type', 'bill_date_cons_mode', 'start_bill_debt_date_cons_mode',
                'start_bill_debt_date_cns_diap', 'start_bill_debt_date_mode') then
      -- A mode the dialog could not offer is not a change.
      if t is null then
        continue;
      end if;
      if t !~ '^[0-9]$' or (k = 'calc_debt_mode' and t::bigint > v_mode_max)
         or (k = 'job_mails_mode' and t::integer > 2) or (k not in ('calc_debt_mode', 'job_mails_mode') and t::integer > 1) then
        perform raise_application_error(-20890, format('Недопустимое значение параметра "%s": %s', k, t));
      end if;
    else
      perform raise_application_error(-20890, format('Неизвестный параметр настроек: %s', k));
    end if;
    execute format('update jt_client_debts_options set %I = cast($1 as %s) where id = 1', k,
                   (select format_type(a.atttypid, a.atttypmod) from pg_attribute a
                     where a.attrelid = 'jt_client_debts_options'::regclass and a.attname = k))
      using t;
  end loop;
end
$$;

-- The options as the job uses them: the stored value or its default, for every call parameter.
create or replace function bvx_debtors.effective_call_options()
returns table (name varchar, value varchar, is_default boolean)
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with o as (select to_jsonb(x) j from jt_client_debts_options x where id = 1)
  select n::varchar, coalesce(o.j ->> n, bvx_debtors.option_default(n))::varchar, (o.j ->> n) is null
    from unnest(array['files_path', 'channel', 'callerid', 'maxretries', 'retrytime', 'waittime', 'context',
                      'extension', 'priority', 'ip_address', 'call_limit', 'max_spooled_files']) with ordinality u(n, i)
    left join o on true
   order by u.i
$$;

-- Imports a debtor file's lines in one piece of work: the same file (name, time and bytes) that
-- is actual again has its lines replaced and keeps its id; any other file is new and becomes the
-- only actual one. Returns the file's id.
create or replace function bvx_debtors.import_file(a_name varchar, a_file_age timestamp, a_file_hash varchar,
                                                   a_lines jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_name varchar := left(coalesce(nullif(trim(a_name), ''), '?'), 64);
  v_id   bigint;
begin
  perform bvx_rights.check('client_debts_files', 'C');
  if a_file_hash is null or a_file_hash = '' then
    perform raise_application_error(-20891, 'Не задан хеш импортируемого файла');
  end if;
  select f.client_debts_file_id into v_id
    from client_debts_files f
   where f.name = v_name and f.file_age is not distinct from a_file_age and f.file_hash = a_file_hash and f.actual = 1
   order by f.client_debts_file_id desc
   limit 1
     for update;
  if v_id is not null then
    begin
      delete from client_debts_file_lines where client_debts_file_id = v_id;
    exception when others then
      raise exception using errcode = sqlstate, message = sqlerrm || E'\nпри удалении устаревших данных по должникам';
    end;
    update client_debts_files
       set process_type = null, processed_count = null, ok_count = null, create_dt = localtimestamp(0),
           owner = bvx_current_personal_id()
     where client_debts_file_id = v_id;
  else
    insert into client_debts_files (process_type, name, file_age, file_hash, owner)
    values ('0', v_name, a_file_age, a_file_hash, bvx_current_personal_id())
    returning client_debts_file_id into v_id;
  end if;
  insert into client_debts_file_lines (client_debts_file_id, file_line_no, client_name, state, debt, date_on, phones,
                                       mails, type, type_name, text, checked, date_from, date_disconnect)
  select v_id, r.file_line_no, nullif(trim(r.client_name), ''), nullif(r.state, 0), nullif(r.debt, 0), r.date_on,
         nullif(trim(r.phones), ''), nullif(trim(r.mails), ''),
         case when lower(trim(r.type_name)) in ('1', 'рассылка почтой', 'почта', 'email', 'e-mail') then 1
              when nullif(trim(r.type_name), '') is not null then 0 end,
         nullif(trim(r.type_name), ''), nullif(trim(r.text), ''), nullif(r.checked, 0), r.date_from, r.date_disconnect
    from jsonb_populate_recordset(null::client_debts_file_lines, a_lines) r;
  -- Earlier imports of the same file go; every other file stops being actual.
  begin
    delete from client_debts_files
     where name = v_name and file_age is not distinct from a_file_age and file_hash = a_file_hash
       and client_debts_file_id <> v_id;
    update client_debts_files set actual = 0 where actual = 1 and client_debts_file_id <> v_id;
    update client_debts_files
       set rec_count = (select count(*) from client_debts_file_lines l where l.client_debts_file_id = v_id), actual = 1
     where client_debts_file_id = v_id;
  exception when others then
    raise exception using errcode = sqlstate, message = sqlerrm || E'\nпри актуализации данных по должникам';
  end;
  return v_id;
end
$$;

-- Deletes an imported file with its lines.
create or replace procedure bvx_debtors.delete_file(a_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('client_debts_files', 'D');
  delete from client_debts_files where client_debts_file_id = a_file_id;
end
$$;

-- A history row written by the server for a debtor.
create or replace function bvx_debtors.add_event(a_debts jt_client_debts, a_state bigint, a_description varchar)
returns bigint
language sql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  insert into jt_client_debts_history (jt_client_debts_id, client_id, date_on, notification_state, description,
                                       notification_type, date_from, date_disconnect, debt, changer)
  values (a_debts.jt_client_debts_id, a_debts.client_id, a_debts.date_on, a_state, left(a_description, 512),
          a_debts.type, a_debts.date_from, a_debts.date_disconnect, a_debts.debt, bvx_current_personal_id())
  returning history_id
$$;

-- Manual history rows: added, changed and deleted one by one; rows of the jobs are never touched.
create or replace function bvx_debtors.add_history(a_debts_id bigint, a_state bigint, a_description varchar,
                                                   a_notification_date timestamp)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  d    jt_client_debts%rowtype;
  v_id bigint;
begin
  perform bvx_rights.check('jt_client_debts_history', 'C');
  select * into d from jt_client_debts where jt_client_debts_id = a_debts_id;
  if not found then
    perform raise_application_error(-20894, format('Запись должника не найдена: %s', a_debts_id));
  end if;
  insert into jt_client_debts_history (jt_client_debts_id, client_id, notification_date, date_on, notification_state,
                                       description, notification_type, date_from, date_disconnect, debt, changer,
                                       is_manual)
  values (d.jt_client_debts_id, d.client_id, coalesce(a_notification_date, localtimestamp(0)), d.date_on,
          coalesce(a_state, 0), left(a_description, 512), d.type, d.date_from, d.date_disconnect, d.debt,
          bvx_current_personal_id(), 1)
  returning history_id into v_id;
  return v_id;
end
$$;

create or replace procedure bvx_debtors.edit_history(a_history_id bigint, a_state bigint, a_description varchar,
                                                     a_notification_date timestamp)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('jt_client_debts_history', 'E');
  update jt_client_debts_history
     set notification_state = coalesce(a_state, notification_state), description = left(a_description, 512),
         notification_date = coalesce(a_notification_date, notification_date), changer = bvx_current_personal_id()
   where history_id = a_history_id and is_manual = 1;
  if not found then
    perform raise_application_error(-20894, 'Изменять можно только записи истории, добавленные вручную');
  end if;
end
$$;

create or replace procedure bvx_debtors.delete_history(a_history_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('jt_client_debts_history', 'D');
  delete from jt_client_debts_history where history_id = a_history_id and is_manual = 1;
  if not found then
    perform raise_application_error(-20894, 'Удалять можно только записи истории, добавленные вручную');
  end if;
end
$$;

-- The calls the dialling job may place now: marked debtors of the call type with their phones
-- (and a debt, unless the options count every marked row), not yet waiting for an answer. The
-- debt told is that of the debtor's marked details when it has such (their ids go back with
-- the call placed), else the debtor's.
drop function if exists bvx_debtors.calls_to_place();
create or replace function bvx_debtors.calls_to_place()
returns table (jt_client_debts_id bigint, client_id bigint, phones varchar, debt text, date_disconnect date,
               detail_ids text)
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  return query
  select d.jt_client_debts_id, d.client_id, d.phones, coalesce(m.debt, d.debt)::text, d.date_disconnect, m.ids::text
    from jt_client_debts d
    left join lateral (select sum(x.debt) debt, array_agg(x.jt_client_debts_details_id order by x.jt_client_debts_details_id) ids
                         from jt_client_debts_details x
                        where x.jt_client_debts_id = d.jt_client_debts_id and x.checked = 1) m on true
   where d.checked = 1 and d.type = 0 and nullif(trim(d.phones), '') is not null
     and (coalesce((select o.debt_cons_mode from jt_client_debts_options o where o.id = 1), 0) = 1 or coalesce(d.debt, 0) <> 0)
     and not exists (select 1 from jt_client_debts_history h
                      where h.jt_client_debts_id = d.jt_client_debts_id and h.notification_state = 5
                        and h.call_id is not null and h.notify_result is null)
   order by d.jt_client_debts_id;
end
$$;

-- A call file placed (a_call_id) or a number refused (a_error): a history row of the call, with
-- the details the call tells of (a_detail_ids, as calls_to_place gave them).
drop procedure if exists bvx_debtors.call_placed(bigint, varchar, varchar, varchar);
create or replace procedure bvx_debtors.call_placed(a_debts_id bigint, a_number varchar, a_call_id varchar,
                                                    a_error varchar, a_detail_ids bigint[] default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  d    jt_client_debts%rowtype;
  v_id bigint;
begin
  perform bvx_rights.check('jt_client_debts', 'E');
  select * into d from jt_client_debts where jt_client_debts_id = a_debts_id;
  if not found then
    perform raise_application_error(-20894, format('Запись должника не найдена: %s', a_debts_id));
  end if;
  v_id := bvx_debtors.add_event(d, 5, case when a_error is null then 'Звонок поставлен в очередь'
                                                       else 'Звонок не поставлен' end);
  update jt_client_debts_history
     set notify_number = left(a_number, 512), call_id = a_call_id,
         notify_result = case when a_error is not null then 1 end, notify_error = left(a_error, 512)
   where history_id = v_id;
  if a_error is null then
    insert into jt_client_debts_history_details (history_id, jt_client_debts_details_id)
    select v_id, x.jt_client_debts_details_id
      from jt_client_debts_details x
     where x.jt_client_debts_id = a_debts_id and x.jt_client_debts_details_id = any(a_detail_ids);
  end if;
end
$$;

-- Marks debtors for notification (or takes the mark off), with a history row each.
create or replace procedure bvx_debtors.set_checked(a_ids bigint[], a_checked bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  d jt_client_debts%rowtype;
begin
  perform bvx_rights.check('jt_client_debts', 'E');
  for d in update jt_client_debts set checked = case when a_checked = 1 then 1 else 0 end,
                  state = case when a_checked = 1 then 3 else 4 end,
                  changed = localtimestamp(0), changer = bvx_current_personal_id()
            where jt_client_debts_id = any(a_ids) and checked <> case when a_checked = 1 then 1 else 0 end
        returning * loop
    perform bvx_debtors.add_event(d, d.state, null);
  end loop;
end
$$;

-- The telephony server's answer to a call file. A successful call notifies the debtor and the
-- details it told of; an answer for a call not waiting (unknown or already answered) changes
-- nothing.
create or replace function bvx_debtors.call_answered(a_call_id varchar, a_result bigint, a_length numeric,
                                                     a_error varchar)
returns boolean
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  h jt_client_debts_history%rowtype;
begin
  perform bvx_rights.check('jt_client_debts', 'E');
  if a_result is null or a_result not in (0, 1, 2) then
    perform raise_application_error(-20895, format('Неизвестный результат звонка: %s', a_result));
  end if;
  update jt_client_debts_history
     set notify_result = a_result, notify_length = a_length, notify_error = left(a_error, 512),
         description = case a_result when 2 then 'Успешное оповещение' when 0 then 'Не удалось дозвониться'
                                     else 'Ошибка при попытке уведомления' end
   where call_id = a_call_id and notify_result is null
  returning * into h;
  if not found then
    return false;
  end if;
  if a_result = 2 then
    update jt_client_debts set state = 1, checked = 0, changed = localtimestamp(0), changer = bvx_current_personal_id()
     where jt_client_debts_id = h.jt_client_debts_id;
    call bvx_debtors.notice_delivered(h.history_id);
  end if;
  return true;
end
$$;
