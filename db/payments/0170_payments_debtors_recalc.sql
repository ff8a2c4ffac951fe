-- The debtor list kept by hand and by the server: debts of clients computed by the options'
-- calculation mode, the list recalculated for a debt date and a set of clients, debtors made
-- for chosen clients, marked as notified, deleted and cleared. Every write checks its right.

-- The contacts of a client a notification goes to: phones (kind 0) or e-mail addresses
-- (kind 1), separated by commas.
create or replace function get_client_notify_refs(a_client_id bigint, a_kind bigint)
returns varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select left(string_agg(c.value, ',' order by c.value), 512)
    from client_contacts c
   where c.client_id = a_client_id
     and case when a_kind = 1 then upper(c.param_code) = 'EMAIL'
              else upper(c.param_code) in ('PHONE', 'TEL', 'MOBILE') end
$$;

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
