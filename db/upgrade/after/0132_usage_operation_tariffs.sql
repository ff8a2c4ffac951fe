-- Usage operations keep their breakdown by tariff row (brovix.soper_tariffs, written by
-- bvx_periodic.post_usage, db/billing/0740_month_usage_charges.sql), which the statistics of
-- operations group by. An operation made before gets it once here from its rated records, when
-- they still add up to its amount, volumes and count exactly; one whose records changed since
-- stays under no tariff (the month job rewrites an unbilled one anyway, a billed one never
-- changes). A storno takes its operation's rows negated. Applied once, after the module files,
-- which make the operations' later columns it reads (and the table itself).
create table if not exists brovix.soper_tariffs (
  soper_id        bigint not null references brovix.soper on delete cascade,
  tariff_table_id bigint,
  amount          numeric not null,
  value_sum       numeric,
  tvalue_sum      numeric,
  p_tvalue_sum    numeric,
  cnt_sum         bigint,
  constraint soper_tariffs_uk unique nulls not distinct (soper_id, tariff_table_id)
);

insert into brovix.soper_tariffs (soper_id, tariff_table_id, amount, value_sum, tvalue_sum, p_tvalue_sum, cnt_sum)
select w.soper_id, w.tariff_table_id, round(w.cum, 2) - round(w.cum - w.cost, 2), w.v, w.tv, w.paid, w.n
  from (select g.*, first_value(g.tariff_table_id) over s is not null as named,
               sum(g.cost) over s as cum, sum(g.cost) over p as s_cost, sum(g.v) over p as s_v,
               sum(g.tv) over p as s_tv, sum(g.paid) over p as s_paid, sum(g.n) over p as s_n
          from (select o.soper_id, c.tariff_table_id, sum(c.cost) cost, sum(c.value) v, sum(c.rated_value) tv,
                       coalesce(sum(c.rated_value) filter (where c.cost <> 0), 0) paid, count(*) n
                  from brovix.soper o
                  join brovix.billing_calls c on c.service_id = o.service_id and c.call_dt >= o.date_from
                                             and c.call_dt < o.date_from + interval '1 month'
                 where o.oper_kind = 'U' and o.oper_subtype is null and o.storno_of is null
                   and not exists (select 1 from brovix.soper_tariffs t where t.soper_id = o.soper_id)
                 group by o.soper_id, c.tariff_table_id) g
        window s as (partition by g.soper_id order by g.tariff_table_id rows unbounded preceding),
               p as (partition by g.soper_id)) w
  join brovix.soper o on o.soper_id = w.soper_id
 where w.named and round(w.s_cost, 2) = o.amount and w.s_n = o.cnt_sum and w.s_v is not distinct from o.value_sum
   and w.s_tv is not distinct from o.tvalue_sum and w.s_paid is not distinct from o.p_tvalue_sum;

insert into brovix.soper_tariffs (soper_id, tariff_table_id, amount, value_sum, tvalue_sum, p_tvalue_sum, cnt_sum)
select s.soper_id, t.tariff_table_id, -t.amount, -t.value_sum, -t.tvalue_sum, -t.p_tvalue_sum, -t.cnt_sum
  from brovix.soper s
  join brovix.soper_tariffs t on t.soper_id = s.storno_of
 where s.oper_kind = 'U' and s.oper_subtype is null
   and not exists (select 1 from brovix.soper_tariffs x where x.soper_id = s.soper_id);
