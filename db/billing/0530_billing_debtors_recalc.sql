
-- Recalculates the debtor list for a debt date (today when null) over the clients of the
-- filters (null: any) and of the branches of company_info_temp (cause 0; no rows: any): a
-- client who owes gets a row for the date or has its sum brought up to
-- date; a row of a client who no longer owes is deleted when the options say so (bit 2 of
-- calc_debt_options, which needs the delete right), else its sum becomes 0. The disconnection
-- date is that of the bills owed (bvx_debtors.disconnect_date) when they give one, else the one
-- the row was given while something is owed, else none. Each change leaves a history row, and
-- every row kept gets its details anew. The caller commits.
create or replace procedure recreate_jt_client_debts(a_date date, a_date_from date, a_client_group_id bigint,
                                                     a_physical bigint, a_client_id bigint, a_client_type_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_on     date := coalesce(a_date, current_date);
  v_delete boolean := coalesce((select calc_debt_options & 4 <> 0 from jt_client_debts_options where id = 1), false);
  v_type   smallint := coalesce((select def_notific_type from jt_client_debts_options where id = 1), 0);
  v_cl     bigint;
  v_debt   numeric;
  v_off    pg_catalog.date;
  v_ci     bigint[];
  d        jt_client_debts%rowtype;
begin
  perform bvx_rights.check('jt_client_debts', case when v_delete then 'D' else 'E' end);
  if to_regclass('pg_temp.company_info_temp') is not null then
    execute 'select array_agg(distinct company_info_id) from pg_temp.company_info_temp where cause = 0' into v_ci;
  end if;
  if a_date_from is not null and a_date_from > v_on then
    perform raise_application_error(-20997, 'Дата начала задолженности позже даты задолженности');
  end if;
  for v_cl in select c.client_id from clients c
               where (a_client_id is null or c.client_id = a_client_id)
                 and (a_physical is null or c.physical = a_physical)
                 and (a_client_type_id is null or c.client_type_id = a_client_type_id)
                 and (a_client_group_id is null or is_client_in_group(c.client_id, a_client_group_id) = 1)
                 and (v_ci is null or c.company_info_id = any(v_ci))
               order by c.client_id loop
    v_debt := bvx_debt_recalc.client_debt(v_cl, v_on, a_date_from);
    select * into d from jt_client_debts where client_id = v_cl and date_on = v_on for update;
    if found then
      v_off := case when v_debt > 0
                    then coalesce(bvx_debtors.disconnect_date(v_cl, v_on, coalesce(a_date_from, d.date_from)),
                                  d.date_disconnect) end;
      if v_debt > 0 or not v_delete then
        if d.debt is distinct from v_debt or d.date_from is distinct from coalesce(a_date_from, d.date_from)
           or d.date_disconnect is distinct from v_off then
          update jt_client_debts
             set debt = v_debt, date_from = coalesce(a_date_from, date_from),
                 date_disconnect = v_off, changed = localtimestamp(0),
                 changer = bvx_current_personal_id()
           where jt_client_debts_id = d.jt_client_debts_id
          returning * into d;
          perform bvx_debtors.add_event(d, 8, 'Пересчитана сумма долга');
        end if;
        call bvx_debtors.refresh_details(d.jt_client_debts_id);
      else
        perform bvx_debtors.add_event(d, 2, 'Удалён при пересчёте: долга нет');
        delete from jt_client_debts where jt_client_debts_id = d.jt_client_debts_id;
      end if;
    elsif v_debt > 0 then
      insert into jt_client_debts (client_id, phones, mails, address, date_on, date_from, date_disconnect, debt, type,
                                   owner)
      select v_cl, get_client_notify_refs(v_cl, 0), get_client_notify_refs(v_cl, 1), left(bvx_fmt.address(c.legal_address_str, null, 0, 0, 0), 512),
             v_on, a_date_from, bvx_debtors.disconnect_date(v_cl, v_on, a_date_from), v_debt, v_type,
             bvx_current_personal_id()
        from clients c where c.client_id = v_cl
      returning * into d;
      perform bvx_debtors.add_event(d, 0, 'Добавлен в список при пересчёте');
      call bvx_debtors.refresh_details(d.jt_client_debts_id);
    end if;
  end loop;
end
$$;

-- What a client owes on a debt date, in the base currency, rounded to kopecks. Mode 0 sums
-- the rests of the unpaid bills owed on the date (bvx_claims.is_owed: past their due date, or
-- without one begun by the end of the day; and begun not before the start date when one is
-- given); mode 1 takes the client's balance over its visible accounts when it is below zero;
-- mode 2 sums the accounts that are below zero one by one.
create or replace function bvx_debt_recalc.client_debt(a_client_id bigint, a_date_on date, a_date_from date)
returns numeric
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_mode smallint := coalesce((select calc_debt_mode from jt_client_debts_options where id = 1), 0);
  v_base varchar := coalesce(nullif(get_global_param('home_currency'), ''), 'RUB');
  v_day  pg_catalog.date := coalesce(a_date_on::pg_catalog.date, current_date);
  v_end  timestamp := (v_day + 1)::timestamp;
  v_debt numeric;
begin
  if v_mode = 0 then
    select coalesce(sum(bvx_agent_fees.convert(d.rest_sum, d.currency, v_base, v_end - interval '1 second')), 0)
      into v_debt
      from bvx_claims.debt_bills(a_client_id, v_end, null, v_day) d
      join bills b on b.bill_id = d.bill_id
     where a_date_from is null or b.begin_date >= a_date_from;
  else
    select case when v_mode = 1 then greatest(-coalesce(sum(s.balance), 0), 0)
                else coalesce(sum(greatest(-s.balance, 0)), 0) end
      into v_debt
      from (select bvx_agent_fees.convert(get_account_balance(a.account_id, v_end), a.currency, v_base,
                                          v_end - interval '1 second') balance
              from accounts a
              join account_cats ac on ac.account_cat = a.account_cat
             where a.client_id = a_client_id and ac.is_hidden = 0) s;
  end if;
  return round(v_debt, 2);
end
$$;

-- Debtor rows made by hand for chosen clients: a client who already has a row keeps it; the
-- others get one with the type (the options' default unless given), the dates given, their
-- contacts, their debt and its disconnection date. Returns how many rows were made. The caller
-- commits.
create or replace function bvx_debt_recalc.create_for_clients(a_client_ids bigint[], a_set_type boolean, a_type bigint,
                                                          a_set_date_on boolean, a_date_on date,
                                                          a_set_date_from boolean, a_date_from date)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_type smallint := case when a_set_type and a_type is not null then a_type
                          else coalesce((select def_notific_type from jt_client_debts_options where id = 1), 0) end;
  v_on   date := case when a_set_date_on and a_date_on is not null then a_date_on else current_date end;
  v_from date := case when a_set_date_from then a_date_from end;
  v_cl   bigint;
  v_made bigint := 0;
  d      jt_client_debts%rowtype;
begin
  perform bvx_rights.check('jt_client_debts', 'C');
  if v_type not in (0, 1) then
    perform raise_application_error(-20893, 'Не задан тип уведомления');
  end if;
  for v_cl in select distinct c.client_id from clients c where c.client_id = any(a_client_ids) order by 1 loop
    continue when exists (select 1 from jt_client_debts where client_id = v_cl);
    insert into jt_client_debts (client_id, phones, mails, address, date_on, date_from, date_disconnect, debt, type,
                                 owner)
    select v_cl, get_client_notify_refs(v_cl, 0), get_client_notify_refs(v_cl, 1), left(bvx_fmt.address(c.legal_address_str, null, 0, 0, 0), 512),
           v_on, v_from, bvx_debtors.disconnect_date(v_cl, v_on, v_from), bvx_debt_recalc.client_debt(v_cl, v_on, v_from),
           v_type, bvx_current_personal_id()
      from clients c where c.client_id = v_cl
    returning * into d;
    perform bvx_debtors.add_event(d, 0, 'Добавлен в список пользователем');
    call bvx_debtors.refresh_details(d.jt_client_debts_id);
    v_made := v_made + 1;
  end loop;
  return v_made;
end
$$;

revoke execute on function get_client_notify_refs(bigint, bigint), bvx_debt_recalc.client_debt(bigint, date, date),
  bvx_debtors.disconnect_date(bigint, date, date), bvx_debtors.debt_start(bigint, date, date),
  bvx_debtors.disconnection_candidates(date, bigint),
  bvx_debt_recalc.create_for_clients(bigint[], boolean, bigint, boolean, date, boolean, date),
  bvx_debtors.clear_before(timestamp) from public;
revoke execute on procedure recreate_jt_client_debts(date, date, bigint, bigint, bigint, bigint),
  bvx_debtors.set_state(bigint[], bigint), bvx_debtors.delete_debtors(bigint[]) from public;
grant execute on function get_client_notify_refs(bigint, bigint), bvx_debt_recalc.client_debt(bigint, date, date),
  bvx_debtors.disconnect_date(bigint, date, date), bvx_debtors.debt_start(bigint, date, date),
  bvx_debtors.disconnection_candidates(date, bigint),
  bvx_debt_recalc.create_for_clients(bigint[], boolean, bigint, boolean, date, boolean, date),
  bvx_debtors.clear_before(timestamp) to brovix_staff;
grant execute on procedure recreate_jt_client_debts(date, date, bigint, bigint, bigint, bigint),
  bvx_debtors.set_state(bigint[], bigint), bvx_debtors.delete_debtors(bigint[]) to brovix_staff;
