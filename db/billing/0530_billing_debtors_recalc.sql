
-- Recalculates the debtor list for a debt date (today when null) over the clients of the
-- filters (null: any) and of the branches of company_info_temp (cause 0; no rows: any): a
-- client who owes gets a row for the date or has its sum brought up to
-- date; a row of a client who no longer owes is deleted when the options say so (bit 2 of
-- calc_debt_options, which needs the delete right), else its sum becomes 0. The disconnection
-- date is that of the bills owed (bvx_debtors.disconnect_date) when they give one, else the one
-- the row was given while something is owed, else none. Each change leaves a history row, and
-- every row kept gets its details anew. The caller commits. All the clients at once: what each
-- owes and what becomes of its row in one statement, then a statement per kind of change and
-- the details of every row kept.
create or replace procedure recreate_jt_client_debts(a_date date, a_date_from date, a_client_group_id bigint,
                                                     a_physical bigint, a_client_id bigint, a_client_type_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_on     date := coalesce(a_date, current_date);
  v_day    pg_catalog.date := v_on::pg_catalog.date;
  v_end    timestamp := (v_on::pg_catalog.date + 1)::timestamp;
  v_delete boolean := coalesce((select calc_debt_options & 4 <> 0 from jt_client_debts_options where id = 1), false);
  v_type   smallint := coalesce((select def_notific_type from jt_client_debts_options where id = 1), 0);
  v_mode   smallint := coalesce((select calc_debt_mode from jt_client_debts_options where id = 1), 0);
  v_base   varchar := coalesce(nullif(get_global_param('home_currency'), ''), 'RUB');
  v_me     bigint;
  v_ci     bigint[];
  v_cls    bigint[];
  v_new    bigint[];
  -- Per client with something to do, by client: its row on the date (null: none yet), what
  -- becomes of it (I made, U changed, K kept as it is, D deleted), its debt and disconnection date.
  v_cl     bigint[];
  v_id     bigint[];
  v_act    text[];
  v_debt   numeric[];
  v_off    pg_catalog.date[];
  v_kept   bigint[];
begin
  perform bvx_rights.check('jt_client_debts', case when v_delete then 'D' else 'E' end);
  if to_regclass('pg_temp.company_info_temp') is not null then
    execute 'select array_agg(distinct company_info_id) from pg_temp.company_info_temp where cause = 0' into v_ci;
  end if;
  if a_date_from is not null and a_date_from > v_on then
    perform raise_application_error(-20997, 'Дата начала задолженности позже даты задолженности');
  end if;
  v_me := bvx_current_personal_id();

  -- Each statement planned for its own arrays and filters (execute): a plan kept for the
  -- session would take the arrays for a few rows, and a recalculation of one client reads its
  -- bills by the index, one of everybody reads them whole.
  execute $q$
    select array_agg(c.client_id)
      from brovix.clients c
     where ($1::bigint is null or c.client_id = $1)
       and ($2::bigint is null or c.physical = $2)
       and ($3::bigint is null or c.client_type_id = $3)
       and ($4::bigint is null or brovix.is_client_in_group(c.client_id, $4) = 1)
       and ($5::bigint[] is null or c.company_info_id = any($5))$q$
    into v_cls using a_client_id, a_physical, a_client_type_id, a_client_group_id, v_ci;
  if v_cls is null then
    return;
  end if;
  -- The debt as bvx_debt_recalc.client_debt sums it (the bills begun from a_date_from); the
  -- disconnection date as bvx_debtors.disconnect_date gives it, from the start date the row
  -- will have.
  execute $q$
  with cl as materialized (
    select u.id client_id from unnest($1::bigint[]) u(id)
  ),
  ex as materialized (
    select d.jt_client_debts_id, d.client_id, d.debt, d.date_from, d.date_disconnect
      from brovix.jt_client_debts d
      join cl on cl.client_id = d.client_id
     where d.date_on = $2
  ),
  bd as (
    select o.client_id,
           sum(case when o.currency is null or o.currency = $4 then o.rest_sum
                    else bvx_agent_fees.convert(o.rest_sum, o.currency, $4, $5 - interval '1 second') end)
             filter (where $3 is null or o.begin_date >= $3) debt,
           min(o.disconnect_dt) filter (where coalesce($3, ex.date_from) is null
                                           or o.begin_date >= coalesce($3, ex.date_from)) off
      from bvx_debtors.owed_bills($1, $7) o
      left join ex on ex.client_id = o.client_id
     group by o.client_id
  ),
  ad as (
    select s.client_id,
           case when $6 = 1 then greatest(-coalesce(sum(s.balance), 0), 0)
                else coalesce(sum(greatest(-s.balance, 0)), 0) end debt
      from (select a.client_id,
                   case when a.currency is null or a.currency = $4 then p.acc_balance_end
                        else bvx_agent_fees.convert(p.acc_balance_end, a.currency, $4, $5 - interval '1 second') end balance
              from cl
              join brovix.accounts a on a.client_id = cl.client_id
              join brovix.account_cats ac on ac.account_cat = a.account_cat and ac.is_hidden = 0
              join bvx_balances.period_balances(array(select a2.account_id from cl c2 join brovix.accounts a2 on a2.client_id = c2.client_id
                                                  where $6 in (1, 2)),
                                           null, $5) p on p.account_id = a.account_id
             where $6 in (1, 2)) s
     group by s.client_id
  ),
  r as (
    select cl.client_id, ex.jt_client_debts_id id, ex.debt old_debt, ex.date_from old_from, ex.date_disconnect old_off,
           round(coalesce(case when $6 = 0 then bd.debt else ad.debt end, 0), 2) debt, bd.off
      from cl
      left join ex on ex.client_id = cl.client_id
      left join bd on bd.client_id = cl.client_id
      left join ad on ad.client_id = cl.client_id
  ),
  f as (
    select r.*, case when r.debt > 0 then case when r.id is null then r.off else coalesce(r.off, r.old_off) end end new_off
      from r
  ),
  x as (
    select f.client_id, f.id, f.debt, f.new_off,
           case when f.id is null then case when f.debt > 0 then 'I' end
                when f.debt > 0 or not $8 then
                  case when f.old_debt is distinct from f.debt or f.old_from is distinct from coalesce($3, f.old_from)
                         or f.old_off is distinct from f.new_off then 'U' else 'K' end
                else 'D' end act
      from f
  )
  select array_agg(x.client_id order by x.client_id), array_agg(x.id order by x.client_id),
         array_agg(x.act order by x.client_id), array_agg(x.debt order by x.client_id),
         array_agg(x.new_off order by x.client_id)
    from x where x.act is not null$q$
    into v_cl, v_id, v_act, v_debt, v_off
    using v_cls, v_on, a_date_from, v_base, v_end, v_mode, v_day, v_delete;
  if v_cl is null then
    return;
  end if;

  -- Gone: the history row keeps the row's last values, no longer tied to it.
  if 'D' = any(v_act) then
    execute $q$
    with gone as (
      delete from brovix.jt_client_debts d
       using unnest($1::bigint[], $2::text[]) u(id, act)
       where u.act = 'D' and d.jt_client_debts_id = u.id
      returning d.*
    )
    insert into brovix.jt_client_debts_history (jt_client_debts_id, client_id, date_on, notification_state, description,
                                                notification_type, date_from, date_disconnect, debt, changer)
    select null, g.client_id, g.date_on, 2, 'Удалён при пересчёте: долга нет', g.type, g.date_from, g.date_disconnect,
           g.debt, $3
      from gone g order by g.client_id$q$
      using v_id, v_act, v_me;
  end if;

  if 'U' = any(v_act) then
    execute $q$
    with changed as (
      update brovix.jt_client_debts d
         set debt = u.debt, date_from = coalesce($5, d.date_from), date_disconnect = u.off,
             changed = localtimestamp(0), changer = $6
        from unnest($1::bigint[], $2::text[], $3::numeric[], $4::pg_catalog.date[]) u(id, act, debt, off)
       where u.act = 'U' and d.jt_client_debts_id = u.id
      returning d.*
    )
    insert into brovix.jt_client_debts_history (jt_client_debts_id, client_id, date_on, notification_state, description,
                                                notification_type, date_from, date_disconnect, debt, changer)
    select c.jt_client_debts_id, c.client_id, c.date_on, 8, 'Пересчитана сумма долга', c.type, c.date_from,
           c.date_disconnect, c.debt, $6
      from changed c order by c.client_id$q$
      using v_id, v_act, v_debt, v_off, a_date_from, v_me;
  end if;

  v_new := array(select u.cl from unnest(v_cl, v_act) u(cl, act) where u.act = 'I');
  if cardinality(v_new) > 0 then
    -- The details of the new rows are written here: the edit right they need is not the delete
    -- right checked above.
    if v_delete then
      perform bvx_rights.check('jt_client_debts', 'E');
    end if;
    execute $q$
    with n as (
      select u.cl, u.debt, u.off from unnest($1::bigint[], $2::text[], $3::numeric[], $4::pg_catalog.date[]) u(cl, act, debt, off)
       where u.act = 'I'
    ),
    made as (
      insert into brovix.jt_client_debts (client_id, phones, mails, address, date_on, date_from, date_disconnect, debt, type,
                                          owner)
      select n.cl, nr.phones, nr.mails,
             case when nullif(c.legal_address_str, '') is not null
                  then left(bvx_fmt.address(c.legal_address_str, null, 0, 0, 0), 512) end,
             $6, $7, n.off, n.debt, $8, $9
        from n
        join brovix.clients c on c.client_id = n.cl
        left join bvx_debtors.notify_refs($5) nr on nr.client_id = n.cl
       order by n.cl
      returning *
    ),
    hist as (
      insert into brovix.jt_client_debts_history (jt_client_debts_id, client_id, date_on, notification_state, description,
                                                  notification_type, date_from, date_disconnect, debt, changer)
      select m.jt_client_debts_id, m.client_id, m.date_on, 0, 'Добавлен в список при пересчёте', m.type, m.date_from,
             m.date_disconnect, m.debt, $9
        from made m order by m.client_id
    )
    -- A new row's details, as bvx_debtors.refresh_details_on would make them.
    insert into brovix.jt_client_debts_details (jt_client_debts_id, account_id, bill_id, currency, debt, owner)
    select m.jt_client_debts_id, o.account_id, o.bill_id, o.currency, o.debt, $9
      from made m
      join bvx_debtors.owed_details($5, $10, $11) o on o.client_id = m.client_id
     where m.date_from is null or o.begin_date is null or o.begin_date >= m.date_from
     order by m.jt_client_debts_id, o.account_id, o.bill_id$q$
      using v_cl, v_act, v_debt, v_off, v_new, v_on, a_date_from, v_type, v_me, v_day, v_mode;
  end if;

  -- Every row kept gets its details anew.
  v_kept := array(select u.id from unnest(v_id, v_act) u(id, act) where u.act in ('U', 'K'));
  call bvx_debtors.refresh_details_on(v_kept, v_day);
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
