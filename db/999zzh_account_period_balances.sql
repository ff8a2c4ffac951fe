-- The period balances of many accounts in one call, as bvx_acc.period_balance gives them for
-- one: for the accounts tab, whose select would otherwise be planned anew with the balance
-- query inlined for every account. A plpgsql function keeps the plan of its query. Each
-- account's running totals come from its one row of month arrays: the position of a bound is
-- the number of its months before the bound (width_bucket counts those up to and including
-- it). The journal is read only for a bound inside a month, for all the accounts at once.
create or replace function bvx_acc.period_balances(a_account_ids bigint[], a_from timestamp, a_to timestamp)
returns table (account_id bigint, acc_balance numeric, acc_payment numeric, acc_charge numeric, acc_balance_end numeric)
language plpgsql stable
set search_path = brovix, pg_catalog, pg_temp
as $$
declare
  v_f timestamp := least(coalesce(a_from, '-infinity'), coalesce(a_to, 'infinity'));
  v_t timestamp := coalesce(a_to, 'infinity');
  v_mf timestamp := date_trunc('month', v_f);
  v_mt timestamp := date_trunc('month', v_t);
  v_cut_f boolean := v_mf < v_f;
  v_cut_t boolean := v_mt < v_t;
begin
  return query
  select a.id,
         case when coalesce(b.fpn + b.fcn, 0) + coalesce(jf.total_n, 0) = 0 then 0
              else coalesce(b.fp + b.fc, 0) + coalesce(jf.total, 0) end,
         case when coalesce(b.tpn - b.fpn, 0) + coalesce(jt.payments_n, 0) - coalesce(jf.payments_n, 0) = 0 then 0
              else coalesce(b.tp, 0) - coalesce(b.fp, 0) + coalesce(jt.payments, 0) - coalesce(jf.payments, 0) end,
         case when coalesce(b.tcn - b.fcn, 0) + coalesce(jt.charges_n, 0) - coalesce(jf.charges_n, 0) = 0 then 0
              else coalesce(b.tc, 0) - coalesce(b.fc, 0) + coalesce(jt.charges, 0) - coalesce(jf.charges, 0) end,
         case when coalesce(b.tpn + b.tcn, 0) + coalesce(jt.total_n, 0) = 0 then 0
              else coalesce(b.tp + b.tc, 0) + coalesce(jt.total, 0) end
    from (select distinct u.id from unnest(a_account_ids) u(id) where u.id is not null) a
    left join lateral (
         select coalesce(r.run_payments[i.f], 0) fp, coalesce(r.run_charges[i.f], 0) fc,
                coalesce(r.run_payments_n[i.f], 0) fpn, coalesce(r.run_charges_n[i.f], 0) fcn,
                coalesce(r.run_payments[i.t], 0) tp, coalesce(r.run_charges[i.t], 0) tc,
                coalesce(r.run_payments_n[i.t], 0) tpn, coalesce(r.run_charges_n[i.t], 0) tcn
           from joper_month_runs r
          cross join lateral (select width_bucket(v_mf, r.months) f, width_bucket(v_mt, r.months) t) w
          cross join lateral (select w.f - (r.months[w.f] = v_mf)::integer f, w.t - (r.months[w.t] = v_mt)::integer t) i
          where r.account_id = a.id) b on true
    left join (select j.account_id, coalesce(sum(j.amount), 0) total,
                      coalesce(sum(j.amount) filter (where j.amount > 0), 0) payments,
                      coalesce(sum(j.amount) filter (where j.amount <= 0), 0) charges,
                      count(*) total_n, count(*) filter (where j.amount > 0) payments_n,
                      count(*) filter (where j.amount <= 0) charges_n
                 from joper j
                where v_cut_f and j.account_id = any(a_account_ids) and j.oper_dt >= v_mf and j.oper_dt < v_f
                group by j.account_id) jf on jf.account_id = a.id
    left join (select j.account_id, coalesce(sum(j.amount), 0) total,
                      coalesce(sum(j.amount) filter (where j.amount > 0), 0) payments,
                      coalesce(sum(j.amount) filter (where j.amount <= 0), 0) charges,
                      count(*) total_n, count(*) filter (where j.amount > 0) payments_n,
                      count(*) filter (where j.amount <= 0) charges_n
                 from joper j
                where v_cut_t and j.account_id = any(a_account_ids) and j.oper_dt >= v_mt and j.oper_dt < v_t
                group by j.account_id) jt on jt.account_id = a.id;
end
$$;
