-- The debtor list kept by hand and by the server: debts of clients computed by the options'
-- calculation mode, the list recalculated for a debt date and a set of clients, debtors made
-- for chosen clients, marked as notified, deleted and cleared. Every write checks its right.

-- The contacts a notification goes to, for many clients at once: phones and e-mail addresses,
-- each separated by commas; a client without either has no row. Plain SQL, so that a caller's
-- query takes it in as a join.
create or replace function bvx_debtors.notify_refs(a_client_ids bigint[])
returns table (client_id bigint, phones varchar, mails varchar)
language sql stable
as $$
  select c.client_id,
         left(string_agg(c.value, ',' order by c.value) filter (where upper(c.param_code) in ('PHONE', 'TEL', 'MOBILE')), 512),
         left(string_agg(c.value, ',' order by c.value) filter (where upper(c.param_code) = 'EMAIL'), 512)
    from unnest(a_client_ids) k(id)
    join brovix.client_contacts c on c.client_id = k.id
   where upper(c.param_code) in ('PHONE', 'TEL', 'MOBILE', 'EMAIL')
   group by c.client_id
$$;

-- The contacts of a client a notification goes to: phones (kind 0) or e-mail addresses
-- (kind 1), separated by commas.
create or replace function get_client_notify_refs(a_client_id bigint, a_kind bigint)
returns varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select case when a_kind = 1 then r.mails else r.phones end
    from bvx_debtors.notify_refs(array[a_client_id]) r
$$;

-- The bills clients owe on a day, as bvx_claims.debt_bills gives them for one client at the end
-- of the day: unpaid, owed by bvx_claims.is_owed, neither a storno nor cancelled by one. Plain
-- SQL for the same reason; the debtors' list reads them for all its clients in one join.
create or replace function bvx_debtors.owed_bills(a_client_ids bigint[], a_at timestamp)
returns table (client_id bigint, bill_id bigint, account_id bigint, currency varchar, rest_sum numeric,
               begin_date timestamp, disconnect_dt pg_catalog.date)
language sql stable
as $$
  select b.client_id, b.bill_id, b.account_id, b.currency::varchar, b.total_sum - b.payed_sum, b.begin_date,
         b.disconnect_dt
    from unnest(a_client_ids) k(id)
    join brovix.bills b on b.client_id = k.id
   where bvx_claims.is_owed(b.begin_date, b.pay_due_dt, (a_at::pg_catalog.date + 1)::timestamp, a_at::pg_catalog.date::timestamp)
     and b.total_sum > b.payed_sum
     and b.storno_bill_id is null
     and not exists (select 1 from brovix.bill_states s join brovix.bill_state_types t on t.bill_state_type_id = s.bill_state_type_id
                      where s.bill_id = b.bill_id and t.code = 'STORNED')
$$;
revoke execute on function bvx_debtors.notify_refs(bigint[]), bvx_debtors.owed_bills(bigint[], timestamp) from public;

-- The disconnection date of a client's debt on a debt date: the earliest of the bills it owes
-- then (begun not before the start date when one is given), whatever the calculation mode;
-- null when none of them has one.
create or replace function bvx_debtors.disconnect_date(a_client_id bigint, a_date_on date, a_date_from date)
returns pg_catalog.date
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_day pg_catalog.date := coalesce(a_date_on::pg_catalog.date, current_date);
begin
  return (select min(d.disconnect_dt)
            from bvx_claims.debt_bills(a_client_id, (v_day + 1)::timestamp, null, v_day) d
            join bills b on b.bill_id = d.bill_id
           where a_date_from is null or b.begin_date >= a_date_from);
end
$$;

-- When a client's debt on a debt date arose, as the options choose: among the bills owed then
-- (those of the start date on, or any with start_bill_debt_date_cns_diap 1) the first (0) or
-- the last (1, start_bill_debt_date_cons_mode), dated by its issue (0) or by the day after its
-- period (1, start_bill_debt_date_mode); pay_delay is the days from that date to the bill's due
-- date (0 without one), so that the days overdue are date_on - start_debt_date - pay_delay.
create or replace function bvx_debtors.debt_start(a_client_id bigint, a_date_on date, a_date_from date,
                                                  out start_debt_date pg_catalog.date, out pay_delay integer,
                                                  out bill_id bigint)
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  o     record;
  v_day pg_catalog.date := coalesce(a_date_on::pg_catalog.date, current_date);
begin
  select coalesce(x.start_bill_debt_date_cons_mode, 0) last_one, coalesce(x.start_bill_debt_date_cns_diap, 0) any_one,
         coalesce(x.start_bill_debt_date_mode, 0) by_period
    into o
    from (select 1) one left join jt_client_debts_options x on x.id = 1;
  select s.d, coalesce(s.pay_due_dt - s.d, 0), s.bill_id into start_debt_date, pay_delay, bill_id
    from (select case when o.by_period = 1 then b.end_date::pg_catalog.date + 1 else b.bill_date::pg_catalog.date end d,
                 b.pay_due_dt, b.bill_id
            from bvx_claims.debt_bills(a_client_id, (v_day + 1)::timestamp, null, v_day) x
            join bills b on b.bill_id = x.bill_id
           where o.any_one = 1 or a_date_from is null or b.begin_date >= a_date_from) s
   order by case when o.last_one = 1 then s.d end desc nulls last, s.d, s.bill_id
   limit 1;
end
$$;

-- The clients that may be cut off on a day: their bills past the disconnection date and still
-- unpaid, neither a storno nor cancelled by one, with what is left of each.
create or replace function bvx_debtors.disconnection_candidates(a_on_date date, a_client_id bigint default null)
returns table (client_id bigint, bill_id bigint, disconnect_dt pg_catalog.date, currency varchar, rest_sum numeric)
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  return query
  select b.client_id, b.bill_id, b.disconnect_dt, b.currency::varchar, b.total_sum - b.payed_sum
    from bills b
   where b.disconnect_dt < coalesce(a_on_date::pg_catalog.date, current_date)
     and b.payed_sum < b.total_sum and b.storno_bill_id is null
     and (a_client_id is null or b.client_id = a_client_id)
     and not bvx_bill_has_state(b.bill_id, 'STORNED')
   order by b.client_id, b.disconnect_dt, b.bill_id;
end
$$;

-- The branches a recalculation covers: the session's company_info_temp rows of cause 0 (none:
-- every branch). Only the session's own temporary table is written.
create or replace procedure bvx_debtors.set_company_infos(a_ids bigint[])
language plpgsql
as $$
begin
  perform brovix.bvx_open_temp_table('company_info_temp');
  delete from pg_temp.company_info_temp where cause = 0;
  insert into pg_temp.company_info_temp (company_info_id, cause)
  select distinct ci, 0 from unnest(a_ids) ci where ci is not null;
end
$$;
grant execute on procedure bvx_debtors.set_company_infos(bigint[]) to brovix_staff;

-- A line of an imported file corrected by hand (a misspelt client, a new phone), to be
-- processed again; the file's own fields and the processing state stay.
create or replace procedure bvx_debtors.edit_line(a_line_id bigint, a_client_name varchar, a_phones varchar,
                                                  a_mails varchar, a_debt numeric, a_date_on date,
                                                  a_type_name varchar, a_text varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('client_debts_files', 'E');
  update client_debts_file_lines
     set client_name = nullif(a_client_name, ''), phones = nullif(a_phones, ''), mails = nullif(a_mails, ''),
         debt = a_debt, date_on = a_date_on, type_name = nullif(a_type_name, ''), text = nullif(a_text, '')
   where client_debts_file_line_id = a_line_id;
  if not found then
    perform raise_application_error(-20997, format('Строка файла должников не найдена: %s', a_line_id));
  end if;
end
$$;
revoke execute on procedure bvx_debtors.edit_line(bigint, varchar, varchar, varchar, numeric, date, varchar, varchar) from public;
grant execute on procedure bvx_debtors.edit_line(bigint, varchar, varchar, varchar, numeric, date, varchar, varchar) to brovix_staff;

create or replace function bvx_debtors.mail_done_trg()
returns trigger language plpgsql security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  h jt_client_debts_history%rowtype;
begin
  update jt_client_debts_history
     set notify_result = case when new.process_state = 'sent' then 2 else 1 end,
         notify_error = case when new.process_state = 'error' then left(new.process_msg, 512) end,
         description = case when new.process_state = 'sent' then 'Успешное оповещение'
                            else 'Ошибка при попытке уведомления' end
   where mail_queue_id = new.mail_queue_id and notify_result is null
  returning * into h;
  if found and new.process_state = 'sent' then
    update jt_client_debts set state = 1, checked = 0, changed = localtimestamp(0)
     where jt_client_debts_id = h.jt_client_debts_id;
    call bvx_debtors.notice_delivered(h.history_id);
  end if;
  return null;
end
$$;

-- Sets the state "Уведомлен" (1) or takes it back (0), with a history row each.
create or replace procedure bvx_debtors.set_state(a_ids bigint[], a_state bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  d jt_client_debts%rowtype;
begin
  perform bvx_rights.check('jt_client_debts', 'E');
  if a_state is null or a_state not in (0, 1) then
    perform raise_application_error(-20997, format('Недопустимое состояние уведомления: %s', coalesce(a_state::text, 'null')));
  end if;
  for d in update jt_client_debts set state = a_state, changed = localtimestamp(0), changer = bvx_current_personal_id()
            where jt_client_debts_id = any(a_ids) and state <> a_state
        returning * loop
    perform bvx_debtors.add_event(d, a_state, 'Изменено пользователем');
  end loop;
end
$$;

-- Deletes debtor rows; their history stays with the client, closed by a row "Удалено".
create or replace procedure bvx_debtors.delete_debtors(a_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  d jt_client_debts%rowtype;
begin
  perform bvx_rights.check('jt_client_debts', 'D');
  for d in select * from jt_client_debts where jt_client_debts_id = any(a_ids) for update loop
    perform bvx_debtors.add_event(d, 2, 'Удалено пользователем');
  end loop;
  delete from jt_client_debts where jt_client_debts_id = any(a_ids);
end
$$;

-- Deletes every debtor row dated before the moment; returns how many went.
create or replace function bvx_debtors.clear_before(a_on_date timestamp)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  perform bvx_rights.check('jt_client_debts', 'D');
  if a_on_date is null then
    perform raise_application_error(-20997, 'Укажите дату, до которой очистить данные');
  end if;
  delete from jt_client_debts where date_on < a_on_date;
  get diagnostics v_n = row_count;
  return v_n;
end
$$;

create or replace function bvx_debtors.queue_mails()
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  d      record;
  v_id   bigint;
  v_text varchar;
  v_details bigint[];
  v_hist bigint;
  v_made bigint := 0;
  v_from varchar := nullif(get_global_param('debts_notify_mail_from'), '');
  v_def  varchar := coalesce(nullif(get_global_param('MSG_CL_DEBT'), ''), nullif(get_global_param('debts_notify_text_mail'), ''));
begin
  perform bvx_rights.check('jt_client_debts', 'E');
  for d in select j.*, c.name client_name
             from jt_client_debts j join clients c on c.client_id = j.client_id
            where j.checked = 1 and j.type = 1 and nullif(trim(j.mails), '') is not null
              and (coalesce((select debt_cons_mode from jt_client_debts_options where id = 1), 0) = 1
                   or coalesce(j.debt, 0) <> 0)
              and not exists (select 1 from jt_client_debts_history h
                               where h.jt_client_debts_id = j.jt_client_debts_id and h.notification_state = 5
                                 and h.mail_queue_id is not null and h.notify_result is null)
            order by j.jt_client_debts_id
              for update of j loop
    -- A debtor whose details are marked is told of each of them, in its detail's text.
    select string_agg(bvx_debtors.detail_text(x.jt_client_debts_details_id), chr(10) || chr(10)
                      order by x.account_id nulls first, x.bill_id nulls first, x.jt_client_debts_details_id),
           array_agg(x.jt_client_debts_details_id)
      into v_text, v_details
      from jt_client_debts_details x
     where x.jt_client_debts_id = d.jt_client_debts_id and x.checked = 1;
    v_text := coalesce(v_text, nullif(d.text, ''), v_def,
                       format('Уважаемый клиент %s! По состоянию на %s за Вами числится задолженность %s. '
                              'Просим погасить задолженность.',
                              d.client_name, to_char(d.date_on, 'DD.MM.YYYY'), to_char(coalesce(d.debt, 0), 'FM999999999990.00')));
    call bvx_mail_queue.begin_mail(v_id, row(v_from, d.mails, null, 'Уведомление о задолженности', v_text, 0)::bvx_mail_queue.r_mail_data);
    call bvx_mail_queue.end_mail(v_id, row(0, null, null, format('Должник %s', d.jt_client_debts_id))::bvx_mail_queue.r_mail_queue_params);
    insert into jt_client_debts_history (jt_client_debts_id, client_id, date_on, notification_state, description,
                                         notification_type, notify_number, date_from, date_disconnect, debt, changer,
                                         mail_queue_id)
    values (d.jt_client_debts_id, d.client_id, d.date_on, 5, 'Письмо поставлено в очередь', 1, left(d.mails, 512),
            d.date_from, d.date_disconnect, d.debt, bvx_current_personal_id(), v_id)
    returning history_id into v_hist;
    insert into jt_client_debts_history_details (history_id, jt_client_debts_details_id)
    select v_hist, unnest(v_details);
    v_made := v_made + 1;
  end loop;
  return v_made;
end
$$;
revoke execute on function bvx_debtors.queue_mails() from public;
grant execute on function bvx_debtors.queue_mails() to brovix_staff;
