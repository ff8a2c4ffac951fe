-- The priced records of a rating batch stored: the rated calls with their keys checked per
-- batch, the unpriced ones as unknown records, the statistics and the files' counts.

-- Whether a statement of event a_event ('INSERT' or 'UPDATE') on billing_calls may leave out its
-- row-level key checks for the set-based ones of bvx_billing.hold_keys: false when the table's
-- foreign keys are not the ones known there or it has triggers of its own beside the guard of
-- direct writes that the event fires (the statement must then run with its triggers): a delete's
-- trigger does not see an insert.
create or replace function bvx_billing.call_keys_checkable(a_event text)
returns boolean
language sql stable
as $$
  select not ((select string_agg(a.attname || '>' || n.nspname || '.' || t.relname || '.' || r.attname, ',' order by a.attname)
      from pg_catalog.pg_constraint c
      join pg_catalog.pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
      join pg_catalog.pg_attribute r on r.attrelid = c.confrelid and r.attnum = c.confkey[1]
      join pg_catalog.pg_class t on t.oid = c.confrelid
      join pg_catalog.pg_namespace n on n.oid = t.relnamespace
     where c.conrelid = 'brovix.billing_calls'::regclass and c.contype = 'f')
   is distinct from
   'curr_ext>brovix.currencies.currency,currency>brovix.currencies.currency,'
   'ext_service_id>brovix.services.service_id,phone_code_id>brovix.phone_codes.phone_code_id,'
   'service_id>brovix.services.service_id,zone_id>brovix.zones.zone_id'
   or exists (select 1 from pg_catalog.pg_constraint c
               where c.conrelid = 'brovix.billing_calls'::regclass and c.contype = 'f' and cardinality(c.conkey) > 1)
   or exists (select 1 from pg_catalog.pg_trigger t
               where t.tgrelid in (select 'brovix.billing_calls'::regclass
                                   union all
                                   select i.inhrelid from pg_catalog.pg_inherits i
                                    where i.inhparent = 'brovix.billing_calls'::regclass)
                 -- The month marks' note of the inserted: the storing writes the statistics row
                 -- of each record it stores, which the marks read instead (bvx_periodic.month_groups_due).
                 and not t.tgisinternal and t.tgname not in ('billing_calls_direct_write', 'billing_calls_month_insert')
                 and t.tgtype & case a_event when 'INSERT' then 4 when 'UPDATE' then 16 else 255 end <> 0))
$$;
revoke execute on function bvx_billing.call_keys_checkable(text) from public, brovix_staff;

-- The keys that priced records give billing_calls, checked once per distinct value (each array
-- without repeats) instead of once per row. Each referenced row is held FOR KEY SHARE, as the
-- row-level checks hold it, so that nobody deletes it or changes its key before the calls are
-- committed; a key without its row fails with the error of the constraint. ext_service_id and
-- curr_ext stay null in the calls the jobs store.
create or replace procedure bvx_billing.hold_keys(a_srv bigint[], a_pc bigint[], a_zone bigint[], a_cur varchar[])
language plpgsql
as $$
declare
  v_n bigint;
  v_col text;
  v_key text;
begin
  select count(*) into v_n from (select 1 from brovix.services r where r.service_id = any (a_srv) for key share of r) x;
  if v_n < cardinality(a_srv) then
    v_col := 'service_id';
    select x::text into v_key from unnest(a_srv) x where not exists (select 1 from brovix.services r where r.service_id = x) limit 1;
  end if;
  select count(*) into v_n
    from (select 1 from brovix.phone_codes r where r.phone_code_id = any (a_pc) for key share of r) x;
  if v_col is null and v_n < cardinality(a_pc) then
    v_col := 'phone_code_id';
    select x::text into v_key from unnest(a_pc) x
     where not exists (select 1 from brovix.phone_codes r where r.phone_code_id = x) limit 1;
  end if;
  select count(*) into v_n from (select 1 from brovix.zones r where r.zone_id = any (a_zone) for key share of r) x;
  if v_col is null and v_n < cardinality(a_zone) then
    v_col := 'zone_id';
    select x::text into v_key from unnest(a_zone) x where not exists (select 1 from brovix.zones r where r.zone_id = x) limit 1;
  end if;
  select count(*) into v_n from (select 1 from brovix.currencies r where r.currency = any (a_cur) for key share of r) x;
  if v_col is null and v_n < cardinality(a_cur) then
    v_col := 'currency';
    select x into v_key from unnest(a_cur) x where not exists (select 1 from brovix.currencies r where r.currency = x) limit 1;
  end if;
  if v_col is not null then
    raise exception using errcode = 'foreign_key_violation',
      message = format('insert or update on table "billing_calls" violates foreign key constraint "%s"',
                       (select c.conname from pg_catalog.pg_constraint c
                          join pg_catalog.pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
                         where c.conrelid = 'brovix.billing_calls'::regclass and c.contype = 'f' and a.attname = v_col)),
      detail = format('Key (%s)=(%s) is not present in table "%s".', v_col, v_key,
                      case v_col when 'service_id' then 'services' when 'phone_code_id' then 'phone_codes'
                                 when 'zone_id' then 'zones' else 'currencies' end);
  end if;
end
$$;
revoke execute on procedure bvx_billing.hold_keys(bigint[], bigint[], bigint[], varchar[]) from public, brovix_staff;

-- The records of pg_temp.billing_rate_recs found by bvx_billing.find_recs, stored as they are
-- priced: the rated calls go straight from the records, their look-ups and prices into
-- billing_calls, with no work rows between; what the later steps need is summed in the same pass
-- (pg_temp.billing_rate_sums), the few records without a price kept aside
-- (pg_temp.billing_rate_unpriced). a_from is the state the records leave, 'staged' or 'unknown':
-- an unknown record priced leaves unknown_calls, one still without a price keeps its row with the
-- new reason and loses its mark.
create or replace procedure bvx_billing.store_priced(a_from text)
language plpgsql
-- The pricing's result, the insert's sort and the sums of a whole batch stay in memory.
set jit = off
set work_mem = '256MB'
as $$
declare
  f bigint[];
  t text[];
  q bigint[];
  v_g bigint[];
  v_m timestamp[];
  v_set_checked boolean;
  v_srv bigint[];
  v_pc bigint[];
  v_zone bigint[];
  v_cur varchar[];
  a record;
begin
  if a_from is null or a_from not in ('staged', 'unknown') then
    perform raise_application_error(-20553, 'Неизвестный вид тарификации ' || coalesce(a_from, ''));
  end if;
  if not brovix.bvx_open_temp_table('billing_rate_sums') then
    truncate pg_temp.billing_rate_sums;
  end if;
  if not brovix.bvx_open_temp_table('billing_rate_unpriced') then
    truncate pg_temp.billing_rate_unpriced;
  end if;
  -- The keys are checked set-based after the insert, in its transaction (bvx_billing.hold_keys):
  -- a key without its row then fails the batch as the row-level check would. They are left out
  -- only where the session may switch them off, and only for this statement (the guard of direct
  -- writes lets such a session through anyway).
  v_set_checked := current_setting('session_replication_role') = 'origin'
                   and has_parameter_privilege('session_replication_role', 'SET')
                   and bvx_billing.call_keys_checkable('INSERT');
  if v_set_checked then
    perform set_config('session_replication_role', 'replica', true);
  end if;
  -- No partition is made here: that takes the default partition's exclusive lock inside a
  -- transaction that holds statistics rows other sessions wait for. The months are made ahead
  -- (bvx_billing.prepare_months); a record of a month without one waits in the default partition.
  with w as materialized (
    select w.rec_id, w.file_id, w.line_no, w.source_id, w.service_class, w.wire, w.phone, w.call_dt, w.value,
           w.call_type, coalesce(n.wire_id, f.wire_id) as wire_id, coalesce(n.service_id, f.service_id) as service_id,
           coalesce(n.currency, f.currency) as currency, coalesce(n.tariff_plan_id, f.tariff_plan_id) as tariff_plan_id,
           f.plan_group_id, f.stat_from_dt,
           r.tariff_plan_id as rated_plan_id, r.tariff_table_id, r.zone_id, r.phone_code_id, r.rated_value, r.cost,
           w.ext_in, w.ext_out, w.hwa, w.flags, w.duration,
           coalesce(f.reason, case when r.rec_id is not null and r.cost is null
                                   then coalesce(r.unknown_reason, 'Нет цены') end) as reason
      from pg_temp.billing_rate_recs w
      -- Found by the resource's name (most records), else by the record (bvx_billing.find_recs).
      left join pg_temp.billing_rate_names n
             on n.source_id = w.source_id and n.wire = w.wire and n.service_class = w.service_class
      left join pg_temp.billing_rate_found f on f.rec_id = w.rec_id
      left join bvx_tariff.rate_recs() r on r.rec_id = w.rec_id
     where n.source_id is not null or f.rec_id is not null),
  calls as (
    insert into brovix.billing_calls (call_dt, service_id, wire_id, wire, call_type, phone, phone_code_id, zone_id,
                                      value, cost, currency, service_class, source_id, file_id, line_no,
                                      tariff_plan_id, tariff_table_id, rated_value, rated_dt, full_cost, ext_in,
                                      ext_out, hwa, flags, duration)
    select w.call_dt, w.service_id, w.wire_id, w.wire, w.call_type, w.phone, w.phone_code_id, w.zone_id, w.value,
           w.cost, w.currency, w.service_class, w.source_id, w.file_id, w.line_no, w.rated_plan_id, w.tariff_table_id,
           w.rated_value, localtimestamp(0), w.cost, w.ext_in, w.ext_out, w.hwa, w.flags, w.duration
      from w
     where w.cost is not null
     -- A month's partition at a time, so that only its indexes need to stay in memory; in it by
     -- service, then time: the service's and the resource's indexes take the rows in runs (the
     -- phone's cannot), where time order gave only the time index runs.
     order by date_trunc('month', w.call_dt), w.service_id, w.call_dt),
  unpriced as (
    insert into pg_temp.billing_rate_unpriced (rec_id, file_id, line_no, source_id, service_class, wire, phone,
                                               call_dt, value, call_type, service_id, reason, ext_in, ext_out, hwa,
                                               flags, duration, wire_id, tariff_plan_id, phone_code_id)
    select w.rec_id, w.file_id, w.line_no, w.source_id, w.service_class, w.wire, w.phone, w.call_dt, w.value,
           w.call_type, w.service_id, w.reason, w.ext_in, w.ext_out, w.hwa, w.flags, w.duration, w.wire_id,
           w.tariff_plan_id, w.phone_code_id
      from w
     where w.cost is null),
  -- Numeric sums only where they are read: each aggregate of a grouping runs for every set.
  stat as (
    insert into pg_temp.billing_rate_sums (kind, priced, service_id, month, wire_id, qty, value_sum, cost_sum)
    select 'stat', x.priced, x.service_id, x.month, x.stat_wire, count(*), sum(x.value), sum(x.cost)
      from (select w.cost is not null as priced, w.service_id, date_trunc('month', w.call_dt) as month,
                   coalesce(w.wire_id, 0) as stat_wire, w.value, w.cost
              from w) x
     group by 1, 2, 3, 4, 5),
  tg as (
    insert into pg_temp.billing_rate_sums (kind, priced, plan_group_id, service_id, stat_from_dt, qty, value_sum,
                                           plan_id)
    select 'group', true, w.plan_group_id, w.service_id, w.stat_from_dt, count(*), sum(w.value), max(w.tariff_plan_id)
      from w
     where w.cost is not null and w.stat_from_dt is not null
     group by 1, 2, 3, 4, 5)
  -- The files' counts and the calls' keys, priced or not.
  insert into pg_temp.billing_rate_sums (kind, priced, file_id, phone_code_id, zone_id, currency, qty)
  select case when grouping(x.file_id) = 0 then 'file' when grouping(x.phone_code_id) = 0 then 'code'
              when grouping(x.zone_id) = 0 then 'zone' else 'currency' end,
         x.priced, x.file_id, x.phone_code_id, x.zone_id, x.currency, count(*)
    from (select w.cost is not null as priced, w.file_id, w.phone_code_id, w.zone_id, w.currency from w) x
   group by grouping sets ((x.priced, x.file_id), (x.priced, x.phone_code_id), (x.priced, x.zone_id),
                           (x.priced, x.currency));
  if v_set_checked then
    perform set_config('session_replication_role', 'origin', true);
    select coalesce(array_agg(distinct x.service_id) filter (where x.kind = 'stat' and x.service_id is not null), '{}'),
           coalesce(array_agg(x.phone_code_id) filter (where x.kind = 'code' and x.phone_code_id is not null), '{}'),
           coalesce(array_agg(x.zone_id) filter (where x.kind = 'zone' and x.zone_id is not null), '{}'),
           coalesce(array_agg(x.currency) filter (where x.kind = 'currency' and x.currency is not null), '{}')
      into v_srv, v_pc, v_zone, v_cur
      from pg_temp.billing_rate_sums x
     where x.priced;
    call bvx_billing.hold_keys(v_srv, v_pc, v_zone, v_cur);
  end if;
  if a_from = 'staged' then
    insert into brovix.unknown_calls (call_dt, file_id, line_no, source_id, service_class, wire, phone, value,
                                      call_type, service_id, reason, ext_in, ext_out, hwa, flags, duration, wire_id,
                                      tariff_plan_id, phone_code_id)
    select p.call_dt, p.file_id, p.line_no, p.source_id, p.service_class, p.wire, p.phone, p.value, p.call_type,
           p.service_id, p.reason, p.ext_in, p.ext_out, p.hwa, p.flags, p.duration, p.wire_id, p.tariff_plan_id,
           p.phone_code_id
      from pg_temp.billing_rate_unpriced p;
  else
    -- Planned for the records left without a price, often most of a batch.
    analyze pg_temp.billing_rate_unpriced;
    update brovix.unknown_calls u
       set reason = p.reason, service_id = p.service_id, is_marked = 0, tries = u.tries + 1,
           last_dt = localtimestamp(0)
      from pg_temp.billing_rate_unpriced p
     where u.unknown_id = p.rec_id and u.call_dt = p.call_dt;
    -- The records priced are found among the session's own first: joined to unknown_calls before,
    -- the join was estimated at a row and the records without a price walked once for each.
    delete from brovix.unknown_calls u
     using (select r.rec_id, r.call_dt from pg_temp.billing_rate_recs r
             where not exists (select 1 from pg_temp.billing_rate_unpriced p where p.rec_id = r.rec_id)
            offset 0) r
     where u.unknown_id = r.rec_id and u.call_dt = r.call_dt;
  end if;
  -- The included traffic first: it holds its service groups before any statistics row is
  -- written, so that a session rating another resource of such a group waits before it holds
  -- one too. The costs it changes and the batch's own add up in either order.
  select array_agg(k.g), array_agg(k.m) into v_g, v_m
    from (select distinct s.service_group_id as g, x.month as m
            from pg_temp.billing_rate_sums x
            join brovix.services s on s.service_id = x.service_id
           where x.kind = 'stat') k;
  perform bvx_periodic.apply_prepaid(v_g, v_m);
  insert into brovix.billing_stat as b (service_id, call_dt, wire_id, call_qty, value_sum, cost_sum)
  select x.service_id, x.month, x.wire_id, x.qty, x.value_sum, x.cost_sum
    from pg_temp.billing_rate_sums x
   where x.kind = 'stat' and x.priced
   -- In the order of the keys, as every session takes them (bvx_billing.add_stat).
   order by 1, 2, 3
  on conflict (service_id, call_dt, wire_id) do update
     set call_qty = b.call_qty + excluded.call_qty, value_sum = b.value_sum + excluded.value_sum,
         cost_sum = b.cost_sum + excluded.cost_sum;
  for a in select x.plan_group_id, s.service_group_id, x.stat_from_dt, g.period, sum(x.value_sum) as v,
                  max(x.plan_id) as plan_id
             from pg_temp.billing_rate_sums x
             join brovix.services s on s.service_id = x.service_id
             join brovix.tariff_plan_groups g on g.tariff_plan_group_id = x.plan_group_id
            where x.kind = 'group' and x.priced and x.stat_from_dt is not null
            group by 1, 2, 3, 4
            order by 1, 2, 3 loop
    call bvx_billing.add_tg_value(a.plan_group_id, a.service_group_id, a.stat_from_dt, a.period, a.v, a.plan_id);
  end loop;
  select array_agg(x.file_id), array_agg(case when x.priced then 'rated' else 'unknown' end), array_agg(x.qty)
    into f, t, q
    from pg_temp.billing_rate_sums x
   where x.kind = 'file' and x.file_id is not null;
  call bvx_billing.move_counts(f, array_fill(a_from, array[coalesce(array_length(f, 1), 0)]), t, q);
end
$$;
revoke execute on procedure bvx_billing.store_priced(text) from public, brovix_staff;
