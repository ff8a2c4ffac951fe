-- The rate at which a plan converts one unit of a service's currency into the document's at a
-- date: the plan's own fixed rate of that currency from its latest begin date, else the quoted
-- rate raised by the plan's percent and kept at least at its "not below" value; the quoted rate
-- alone when the plan names no such currency; null when no rate is known.
create or replace function bvx_make_bill.plan_rate(a_plan_id bigint, a_from varchar, a_to varchar, a_date timestamp)
returns numeric
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r payment_plan_currs%rowtype;
  v_rate numeric;
begin
  if a_from is null or a_to is null or a_from = a_to then
    return 1;
  end if;
  select * into r from payment_plan_currs
   where payment_plan_id = a_plan_id and currency = a_from and begin_date <= a_date
   order by begin_date desc limit 1;
  if found and r.rate <> -1 then
    return r.rate;
  end if;
  v_rate := bvx_agent_fees.pair_rate(a_from, a_to, a_date::date);
  if v_rate is null or r.payment_plan_id is null then
    return v_rate;
  end if;
  v_rate := v_rate * (1 + coalesce(r.percent, 0) / 100);
  return greatest(v_rate, coalesce(r.rate_or_high, v_rate));
end
$$;
