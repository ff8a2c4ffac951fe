-- The VAT of the grouped statistics: each record's cost takes the rate of its own date and
-- currency, as bvx_bill.get_nds gives it, not one rate for the whole group. The rates change
-- seldom, so they are laid out once as periods in which the rate stays the same, and a statement
-- joins its records to them by currency and date instead of calling get_nds for every record.

-- One row per currency (and '' for records without one) and period [lo, hi): the rate in force
-- then, 0 when none is known (a cost without a known rate has no VAT added).
create or replace function bvx_stat.nds_periods()
returns table (currency varchar, lo timestamp, hi timestamp, nds_rate numeric)
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with cur as (select c.currency::varchar cur from currencies c
               union
               select ''::varchar),
       starts as (select cur.cur, b.lo
                    from cur
                   cross join lateral (select timestamp '-infinity' lo
                                       union
                                       select r.begin_date from nds_rates r
                                        where r.currency is null or r.currency = cur.cur) b)
  select s.cur,
         s.lo,
         coalesce(lead(s.lo) over (partition by s.cur order by s.lo), timestamp 'infinity'),
         coalesce(bvx_bill.get_nds(s.lo, nullif(s.cur, '')), 0)
    from starts s
$$;
grant execute on function bvx_stat.nds_periods() to brovix_staff;
