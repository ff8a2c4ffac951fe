-- The server jobs of the rating: BILLING rates the staged records, UNKNOWN the unknown ones sent
-- back, REBILL rates calls again, DEL_CALLS deletes calls; the "I" codes do the same for the
-- internet class. Each job is one transaction: the records, their statistics and the job rows
-- change together, so that a job that stops leaves nothing half done and a re-run changes nothing.

-- The class of a job code and the company scope of its rows.
create or replace function bvx_billing.job_class(a_aux_args varchar, a_default char)
returns char
language sql immutable
as $$
  select coalesce(nullif(upper(btrim(split_part(coalesce(a_aux_args, ''), ';', 1))), '')::char(1), a_default)
$$;

create or replace procedure bvx_billing.job_counts(a_jt_code varchar, a_company_id bigint, a_total bigint,
                                                   a_errors bigint default 0)
language sql
as $$
  update brovix.jt_status set total_rec = a_total, processed_rec = a_total, err_rec = a_errors,
                              update_dt = localtimestamp(0)
   where jt_code = a_jt_code and company_id = a_company_id
$$;

-- BILLING: every staged record of the class of the company's sources, in batches.
create or replace procedure bvx_billing.run_billing(a_class char, a_jt_code varchar, a_company_id bigint)
language plpgsql
as $$
declare
  v_total bigint := 0;
  v_n bigint;
begin
  loop
    v_n := bvx_billing.rate_in_buckets('staged', a_class, a_company_id, null, null, v_total = 0);
    exit when v_n is null;
    v_total := v_total + v_n;
  end loop;
  call bvx_billing.job_counts(a_jt_code, a_company_id, v_total);
end
$$;

create or replace procedure bvx_billing.job_billing(a_company_id bigint, a_aux_args varchar)
language sql
as $$ call bvx_billing.run_billing('T', 'BILLING', a_company_id) $$;
create or replace procedure bvx_billing.job_ibilling(a_company_id bigint, a_aux_args varchar)
language sql
as $$ call bvx_billing.run_billing('I', 'IBILLING', a_company_id) $$;

-- UNKNOWN: the marked unknown records of the class (of the files a_file_ids only, when given)
-- of the company's sources.
-- A priced record becomes a rated call; one still without a price keeps its row with the new
-- reason and loses the mark. Rows another run holds are skipped, so no record is rated twice.
create or replace function bvx_billing.rate_unknown(a_class char, a_file_ids bigint[] default null,
                                                    a_company_id bigint default 0)
returns bigint
language sql
as $$
  select bvx_billing.rate_unknown_rows(a_class, a_file_ids, bvx_billing.company_sources(a_company_id), null, null)
$$;
revoke execute on function bvx_billing.rate_unknown(char, bigint[], bigint) from public, brovix_staff;

-- The same for the sources a_src (all with null), of the buckets a_buckets only
-- (bvx_billing.rate_in_buckets) and at most a_limit records when given.
create or replace function bvx_billing.rate_unknown_rows(a_class char, a_file_ids bigint[], a_src bigint[],
                                                         a_buckets integer[], a_limit bigint)
returns bigint
language plpgsql
-- The groupings and sorts of a whole batch stay in memory.
set jit = off
set work_mem = '256MB'
as $$
declare
  v_n bigint;
begin
  call bvx_billing.prepare_rate_recs();
  -- Taken and copied in one pass: the locked rows go straight into the session's records.
  -- Planned for each batch's own buckets and limit (as the staged records are taken).
  execute $q$
  insert into pg_temp.billing_rate_recs (rec_id, file_id, line_no, source_id, service_class, wire, phone, call_dt,
                                         value, call_type, ext_in, ext_out, hwa, flags, duration)
  select u.unknown_id, u.file_id, u.line_no, u.source_id, u.service_class, u.wire, u.phone, u.call_dt, u.value,
         u.call_type, u.ext_in, u.ext_out, u.hwa, u.flags, u.duration
    from brovix.unknown_calls u
   where u.is_marked = 1 and u.service_class = $1
     and ($2 is null or (hashtext(u.wire::text) & 63) = any ($2))
     and ($3 is null or u.file_id = any ($3))
     and ($4 is null or u.source_id = any ($4))
   limit $5
     for update skip locked$q$
  using a_class, a_buckets, a_file_ids, a_src, a_limit;
  get diagnostics v_n = row_count;
  if v_n = 0 then
    return 0;
  end if;
  call bvx_billing.find_recs();
  call bvx_billing.store_priced('unknown');
  return v_n;
end
$$;
revoke execute on function bvx_billing.rate_unknown_rows(char, bigint[], bigint[], integer[], bigint) from public, brovix_staff;

create or replace procedure bvx_billing.job_unknown(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
begin
  call bvx_billing.rate_unknown_locked('UNKNOWN', 'T', a_company_id);
end
$$;
create or replace procedure bvx_billing.job_iunknown(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
begin
  call bvx_billing.rate_unknown_locked('IUNKNOWN', 'I', a_company_id);
end
$$;

-- Sends unknown records of a class to the next UNKNOWN run (all of the class with null ids).
create or replace procedure bvx_billing.mark_unknown(a_class char, a_unknown_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('unknown_calls', 'E');
  update unknown_calls set is_marked = 1
   where service_class = a_class and is_marked = 0 and (a_unknown_ids is null or unknown_id = any (a_unknown_ids));
end
$$;

-- Queues calls for REBILL or DEL_CALLS; a call already queued stays queued once.
create or replace procedure bvx_billing.queue_calls(a_job varchar, a_call_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_job = 'REBILL' then
    perform bvx_rights.check('billing_calls', 'E');
    insert into jt_rebill_calls (company_id, call_id, call_dt)
    select 0, c.call_id, c.call_dt from billing_calls c where c.call_id = any (a_call_ids)
    on conflict do nothing;
  elsif a_job = 'DEL_CALLS' then
    perform bvx_rights.check('billing_calls', 'D');
    insert into jt_del_calls (company_id, call_id, call_dt)
    select 0, c.call_id, c.call_dt from billing_calls c where c.call_id = any (a_call_ids)
    on conflict do nothing;
  else
    perform raise_application_error(-20560, 'Неизвестное задание ' || coalesce(a_job, ''));
  end if;
end
$$;

-- REBILL: the queued calls of the class and those marked for rating again (of the files
-- a_file_ids only, when given) of the company's sources. A call whose price is unchanged is left as it is; a changed
-- one takes its old cost out of the statistics and the new one in; one that no longer has a
-- price becomes an unknown record, never a call at zero. The job rows go in the same step.
create or replace function bvx_billing.rebill(a_class char, a_file_ids bigint[] default null,
                                              a_company_id bigint default 0)
returns bigint
language plpgsql
as $$
begin
  -- The noted spans' calls first: a whole run rates every call waiting.
  if a_file_ids is null then
    perform auto_rebill.expand_spans(a_class);
  end if;
  return bvx_billing.rebill_rows(a_class, a_file_ids, bvx_billing.company_sources(a_company_id), null, null);
end
$$;
revoke execute on function bvx_billing.rebill(char, bigint[], bigint) from public, brovix_staff;

-- Takes the calls (a_ids, a_dts) out of the REBILL queue, each found by the queue's key, and
-- returns their number. The queue swells and empties within minutes, so its statistics are often
-- of a queue a fraction of its size: as a join, the plan read the whole queue, or took every
-- call of the batch once for each queued row (minutes a batch). Here no join is left to plan.
create or replace function bvx_billing.unqueue_rebill(a_ids bigint[], a_dts timestamp[])
returns bigint
language sql
set enable_seqscan = off
as $$
  with gone as (
    delete from brovix.jt_rebill_calls j
     where j.ctid = any (array(select (select q.ctid from brovix.jt_rebill_calls q
                                        where q.call_id = u.id and q.call_dt = u.dt)
                                 from unnest(a_ids, a_dts) u (id, dt)))
    returning 1)
  select count(*) from gone
$$;
revoke execute on function bvx_billing.unqueue_rebill(bigint[], timestamp[]) from public, brovix_staff;

-- The calls of a REBILL batch with their price of before, and those whose price changed with both
-- prices: the session's own, written once each, where the shared work table logged and indexed
-- every row twice.
insert into brovix.bvx_temp_table_defs as d (table_name, columns, on_commit) values
  ('billing_rebill_old', 'rec_id bigint not null, call_dt timestamp(0) not null, wire_id bigint, service_id bigint, '
                         'currency varchar(3), rated_plan_id bigint, tariff_table_id bigint, zone_id bigint, '
                         'phone_code_id bigint, rated_value numeric, cost numeric, full_cost numeric', 'drop'),
  ('billing_rebill_new', 'rec_id bigint not null, call_dt timestamp(0) not null, file_id bigint, value numeric, '
                         'old_service_id bigint, old_wire_id bigint, old_cost numeric, wire_id bigint, service_id bigint, '
                         'currency varchar(3), tariff_plan_id bigint, rated_plan_id bigint, tariff_table_id bigint, '
                         'zone_id bigint, phone_code_id bigint, rated_value numeric, cost numeric, reason varchar(256)',
                         'drop'),
  ('billing_rebill_sums', 'service_id bigint not null, month timestamp(0) not null, wire_id bigint not null, '
                          'qty bigint not null, value_sum numeric not null, cost_sum numeric not null', 'drop')
on conflict (table_name) do update set columns = excluded.columns, on_commit = excluded.on_commit
  where (d.columns, d.on_commit) is distinct from (excluded.columns, excluded.on_commit);

-- The same for the sources a_src (all with null), of the buckets a_buckets only
-- (bvx_billing.rate_in_buckets) and at most a_limit calls when given.
create or replace function bvx_billing.rebill_rows(a_class char, a_file_ids bigint[], a_src bigint[],
                                                   a_buckets integer[], a_limit bigint)
returns bigint
language plpgsql
-- The groupings and sorts of a whole batch stay in memory; hash joins over whole batches, whose
-- session tables are analysed only once filled.
set jit = off
set work_mem = '256MB'
as $$
declare
  v_n bigint;
  v_groups bigint[];
  v_months timestamp[];
  f bigint[];
  q bigint[];
  v_set_checked boolean;
  v_ids bigint[];
  v_dts timestamp[];
  v_srv bigint[];
  v_pc bigint[];
  v_zone bigint[];
  v_cur varchar[];
  v_take text;
  v_queued bigint;
  v_queue boolean;
begin
  call bvx_billing.prepare_rate_recs();
  if not brovix.bvx_open_temp_table('billing_rebill_old') then
    truncate pg_temp.billing_rebill_old;
  end if;
  if not brovix.bvx_open_temp_table('billing_rebill_new') then
    truncate pg_temp.billing_rebill_new;
  end if;
  if not brovix.bvx_open_temp_table('billing_rebill_sums') then
    truncate pg_temp.billing_rebill_sums;
  end if;
  -- The locked calls go straight into the session's records to price and, with their price of
  -- before, into its own table: the marked calls by their partial index, then the queued ones not
  -- marked by the queue, so that neither is joined to the other nor a large table read whole for
  -- a few calls. The condition is asked again of the locked row. Planned for each batch's own
  -- buckets and limit (as the staged records are taken).
  v_take := $q$
  with taken as materialized (
    select c.call_id, c.file_id, c.line_no, c.source_id, c.service_class, c.wire, c.phone, c.call_dt, c.value,
           c.call_type, c.ext_in, c.ext_out, c.hwa, c.flags, c.duration, c.wire_id, c.service_id, c.currency,
           c.tariff_plan_id, c.tariff_table_id, c.zone_id, c.phone_code_id, c.rated_value, c.cost,
           coalesce(c.full_cost, c.cost) as full_cost
      from brovix.billing_calls c
     where %s
       and c.service_class = $2 and c.source_id is not null
       and ($1 is null or (hashtext(c.wire::text) & 63) = any ($1))
       and ($3 is null or c.file_id = any ($3))
       and ($4 is null or c.source_id = any ($4))
     limit $5
       for update of c skip locked),
  recs as (
    insert into pg_temp.billing_rate_recs (rec_id, file_id, line_no, source_id, service_class, wire, phone, call_dt,
                                           value, call_type, ext_in, ext_out, hwa, flags, duration)
    select t.call_id, t.file_id, t.line_no, t.source_id, t.service_class, t.wire, t.phone, t.call_dt, t.value,
           t.call_type, t.ext_in, t.ext_out, t.hwa, t.flags, t.duration
      from taken t)
  insert into pg_temp.billing_rebill_old (rec_id, call_dt, wire_id, service_id, currency, rated_plan_id, tariff_table_id,
                                          zone_id, phone_code_id, rated_value, cost, full_cost)
  select t.call_id, t.call_dt, t.wire_id, t.service_id, t.currency, t.tariff_plan_id, t.tariff_table_id, t.zone_id,
         t.phone_code_id, t.rated_value, t.cost, t.full_cost
    from taken t$q$;
  execute format(v_take, 'c.need_rebill = 1') using a_buckets, a_class, a_file_ids, a_src, a_limit;
  get diagnostics v_n = row_count;
  -- A marked call that is queued too was taken above, or is another session's. With the queue
  -- empty now, none of the calls taken is queued: a row queued later stays for the next run.
  v_queue := exists (select 1 from brovix.jt_rebill_calls);
  if (a_limit is null or v_n < a_limit) and v_queue then
    execute format(v_take, $w$(c.call_id, c.call_dt) in (select j.call_id, j.call_dt from brovix.jt_rebill_calls j
                                                          where $1 is null or j.bucket is null or j.bucket = any ($1))
       and c.need_rebill = 0
       and exists (select 1 from brovix.jt_rebill_calls j where j.call_id = c.call_id and j.call_dt = c.call_dt)$w$)
      using a_buckets, a_class, a_file_ids, a_src, a_limit - v_n;
    get diagnostics v_queued = row_count;
    v_n := v_n + v_queued;
  end if;
  if v_n = 0 then
    return 0;
  end if;
  -- The queue rows are taken before the pricing, which then sees the change that queued each of
  -- them; a row queued after this statement stays for the next run. Taken after the pricing, a
  -- row queued in between went with the old price.
  if v_queue then
    select array_agg(o.rec_id), array_agg(o.call_dt) into v_ids, v_dts from pg_temp.billing_rebill_old o;
    perform bvx_billing.unqueue_rebill(v_ids, v_dts);
  end if;
  call bvx_billing.find_recs();
  analyze pg_temp.billing_rebill_old;

  -- Priced once, in one pass: an unchanged call is done and only loses its mark (the rating's
  -- price is compared, not what included traffic left of it); a changed one, or one without a
  -- price now, is kept with both prices for the steps below, which write it once.
  with priced as materialized (
    select w.rec_id, w.call_dt, w.file_id, w.value, o.service_id as old_service_id, o.wire_id as old_wire_id,
           o.cost as old_cost, coalesce(n.wire_id, f.wire_id) as wire_id,
           coalesce(n.service_id, f.service_id) as service_id, coalesce(n.currency, f.currency) as currency,
           coalesce(n.tariff_plan_id, f.tariff_plan_id) as tariff_plan_id, r.tariff_plan_id as rated_plan_id,
           r.tariff_table_id, r.zone_id, r.phone_code_id, r.rated_value, r.cost,
           coalesce(f.reason, case when r.rec_id is not null and r.cost is null
                                   then coalesce(r.unknown_reason, 'Нет цены') end) as reason,
           r.cost is not null
             and (coalesce(n.wire_id, f.wire_id), coalesce(n.service_id, f.service_id),
                  coalesce(n.currency, f.currency), r.tariff_plan_id, r.tariff_table_id, r.zone_id, r.phone_code_id,
                  r.rated_value, r.cost)
                 is not distinct from
                 (o.wire_id, o.service_id, o.currency, o.rated_plan_id, o.tariff_table_id, o.zone_id, o.phone_code_id,
                  o.rated_value, o.full_cost) as same
      from pg_temp.billing_rate_recs w
      -- Found by the resource's name (most calls), else by the record (bvx_billing.find_recs).
      left join pg_temp.billing_rate_names n
             on n.source_id = w.source_id and n.wire = w.wire and n.service_class = w.service_class
      left join pg_temp.billing_rate_found f on f.rec_id = w.rec_id
      join pg_temp.billing_rebill_old o on o.rec_id = w.rec_id
      left join bvx_tariff.rate_recs() r on r.rec_id = w.rec_id
     where n.source_id is not null or f.rec_id is not null),
  changed as (
    insert into pg_temp.billing_rebill_new (rec_id, call_dt, file_id, value, old_service_id, old_wire_id, old_cost,
                                            wire_id, service_id, currency, tariff_plan_id, rated_plan_id,
                                            tariff_table_id, zone_id, phone_code_id, rated_value, cost, reason)
    select p.rec_id, p.call_dt, p.file_id, p.value, p.old_service_id, p.old_wire_id, p.old_cost, p.wire_id,
           p.service_id, p.currency, p.tariff_plan_id, p.rated_plan_id, p.tariff_table_id, p.zone_id, p.phone_code_id,
           p.rated_value, p.cost, p.reason
      from priced p
     where not p.same)
  -- Only the unchanged calls are cleared of their mark here; a changed call is cleared with its
  -- new price, so that no call is written twice.
  update brovix.billing_calls c set need_rebill = 0
    from priced p
   where p.same and c.call_id = p.rec_id and c.call_dt = p.call_dt and c.need_rebill = 1;
  if not exists (select 1 from pg_temp.billing_rebill_new) then
    return v_n;
  end if;
  -- What the changed calls take out of the statistics and bring in, per key, in one pass: a call
  -- that stays in its key gives one row of the difference, and a key both sides share is written once.
  insert into pg_temp.billing_rebill_sums (service_id, month, wire_id, qty, value_sum, cost_sum)
  select x.service_id, date_trunc('month', n.call_dt), coalesce(x.wire_id, 0), sum(x.qty), sum(x.value), sum(x.cost)
    from pg_temp.billing_rebill_new n
    cross join lateral (select n.service_id, n.wire_id, 0, 0, n.cost - n.old_cost
                         where n.cost is not null and n.old_cost is not null
                           and (n.service_id, n.wire_id) is not distinct from (n.old_service_id, n.old_wire_id)
                        union all
                        select n.old_service_id, n.old_wire_id, -1, -n.value, -n.old_cost
                         where n.old_cost is not null
                           and (n.cost is null or (n.service_id, n.wire_id) is distinct from (n.old_service_id, n.old_wire_id))
                        union all
                        select n.service_id, n.wire_id, 1, n.value, n.cost
                         where n.cost is not null
                           and (n.old_cost is null or (n.service_id, n.wire_id) is distinct from (n.old_service_id, n.old_wire_id))
                       ) x(service_id, wire_id, qty, value, cost)
   where x.service_id is not null
   group by 1, 2, 3;
  -- The service groups whose included traffic is shared out below, of the changed calls' services
  -- of before and of now, held before any statistics row, as the rating holds them
  -- (bvx_billing.store_priced); the same keys are shared out below.
  select array_agg(k.g), array_agg(k.m) into v_groups, v_months
    from (select distinct s.service_group_id as g, d.month as m
            from (select distinct x.service_id, x.month from pg_temp.billing_rebill_sums x offset 0) d
            join brovix.services s on s.service_id = d.service_id) k;
  perform bvx_periodic.hold_prepaid_keys(v_groups, v_months);
  -- The old costs out of the statistics and the new ones in; a key whose sums did not move is
  -- left as it is.
  insert into brovix.billing_stat as b (service_id, call_dt, wire_id, call_qty, value_sum, cost_sum)
  select x.service_id, x.month, x.wire_id, x.qty, x.value_sum, x.cost_sum
    from pg_temp.billing_rebill_sums x
   where (x.qty, x.value_sum, x.cost_sum) <> (0, 0, 0)
   order by 1, 2, 3
  on conflict (service_id, call_dt, wire_id) do update
     set call_qty = b.call_qty + excluded.call_qty, value_sum = b.value_sum + excluded.value_sum,
         cost_sum = b.cost_sum + excluded.cost_sum;
  -- The new keys checked once per value where the update may go without its row-level checks
  -- (bvx_billing.call_keys_checkable, bvx_billing.hold_keys).
  v_set_checked := current_setting('session_replication_role') = 'origin'
                   and has_parameter_privilege('session_replication_role', 'SET')
                   and bvx_billing.call_keys_checkable('UPDATE');
  if v_set_checked then
    select coalesce(array_agg(distinct n.service_id) filter (where n.service_id is not null), '{}'),
           coalesce(array_agg(distinct n.phone_code_id) filter (where n.phone_code_id is not null), '{}'),
           coalesce(array_agg(distinct n.zone_id) filter (where n.zone_id is not null), '{}'),
           coalesce(array_agg(distinct n.currency) filter (where n.currency is not null), '{}')
      into v_srv, v_pc, v_zone, v_cur
      from pg_temp.billing_rebill_new n
     where n.cost is not null;
    call bvx_billing.hold_keys(v_srv, v_pc, v_zone, v_cur);
    perform set_config('session_replication_role', 'replica', true);
  end if;
  update brovix.billing_calls c
     set wire_id = n.wire_id, service_id = n.service_id, currency = n.currency, tariff_plan_id = n.rated_plan_id,
         tariff_table_id = n.tariff_table_id, zone_id = n.zone_id, phone_code_id = n.phone_code_id,
         rated_value = n.rated_value, cost = n.cost, full_cost = n.cost, prepaid_value = 0,
         rated_dt = localtimestamp(0), need_rebill = 0
    -- In the order of the calls' ids, the order in which they were stored: each probe lands near the last.
    from (select x.* from pg_temp.billing_rebill_new x where x.cost is not null order by x.rec_id offset 0) n
   where c.call_id = n.rec_id and c.call_dt = n.call_dt;
  if v_set_checked then
    perform set_config('session_replication_role', 'origin', true);
  end if;
  -- Calls without a price now leave the rated ones for the unknown records.
  delete from brovix.billing_calls c using pg_temp.billing_rebill_new n
   where n.cost is null and c.call_id = n.rec_id and c.call_dt = n.call_dt;
  -- No partition is made here (bvx_billing.store_priced): a month without one waits in the default partition.
  insert into brovix.unknown_calls (call_dt, file_id, line_no, source_id, service_class, wire, phone, value,
                                    call_type, service_id, reason, ext_in, ext_out, hwa, flags, duration, wire_id,
                                    tariff_plan_id, phone_code_id)
  select n.call_dt, w.file_id, w.line_no, w.source_id, w.service_class, w.wire, w.phone, w.value, w.call_type,
         n.service_id, n.reason, w.ext_in, w.ext_out, w.hwa, w.flags, w.duration, n.wire_id, n.tariff_plan_id,
         n.phone_code_id
    from pg_temp.billing_rebill_new n
    join pg_temp.billing_rate_recs w on w.rec_id = n.rec_id
   where n.cost is null;
  -- The included traffic is shared out again where calls changed, came or went: once over the
  -- group-months of both sides (a share-out is recounted whole, so twice gave the same).
  perform bvx_periodic.apply_prepaid(v_groups, v_months);
  select array_agg(x.file_id), array_agg(x.n) into f, q
    from (select n.file_id, count(*) as n from pg_temp.billing_rebill_new n
           where n.cost is null and n.file_id is not null group by 1) x;
  call bvx_billing.move_counts(f, array_fill('rated'::text, array[coalesce(array_length(f, 1), 0)]),
                               array_fill('unknown'::text, array[coalesce(array_length(f, 1), 0)]), q);
  return v_n;
end
$$;
revoke execute on function bvx_billing.rebill_rows(char, bigint[], bigint[], integer[], bigint) from public, brovix_staff;

-- Calls without a source cannot be rated again (the rating finds their resource by the source):
-- their marks and queue rows are cleared and counted as the run's errors, and the calls keep
-- their price; else they stayed queued for ever. Only a run for every company sees them, as
-- they belong to no company's sources. Returns their number.
create or replace function bvx_billing.drop_sourceless_rebills(a_class char, a_company_id bigint default 0)
returns bigint
language plpgsql
as $$
declare
  v_n bigint;
begin
  if bvx_billing.company_sources(a_company_id) is not null then
    return 0;
  end if;
  with marked as (
    update brovix.billing_calls c set need_rebill = 0
     where c.need_rebill = 1 and c.service_class = a_class and c.source_id is null
    returning c.call_id, c.call_dt
  ), queued as (
    delete from brovix.jt_rebill_calls j using brovix.billing_calls c
     where c.call_id = j.call_id and c.call_dt = j.call_dt and c.service_class = a_class and c.source_id is null
    returning j.call_id, j.call_dt
  )
  select count(*) into v_n from (select * from marked union select * from queued) x;
  if v_n > 0 then
    call write_event_log('bvx_billing', 1, 'REBILL',
                         format('Вызовы без источника не перетарифицированы: %s (класс %s)', v_n, a_class));
  end if;
  return v_n;
end
$$;
revoke execute on function bvx_billing.drop_sourceless_rebills(char, bigint) from public, brovix_staff;

create or replace procedure bvx_billing.job_rebill(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  v_errors bigint := bvx_billing.drop_sourceless_rebills('T', a_company_id);
begin
  call bvx_billing.job_counts('REBILL', a_company_id, bvx_billing.rebill('T', null, a_company_id) + v_errors, v_errors);
end
$$;
create or replace procedure bvx_billing.job_irebill(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  v_errors bigint := bvx_billing.drop_sourceless_rebills('I', a_company_id);
begin
  call bvx_billing.job_counts('IREBILL', a_company_id, bvx_billing.rebill('I', null, a_company_id) + v_errors, v_errors);
end
$$;

-- DEL_CALLS: the queued calls of the class of the company's sources go, with their part of the statistics and their
-- job rows; their files count them as deleted.
create or replace function bvx_billing.delete_calls(a_class char, a_company_id bigint default 0)
returns bigint
language plpgsql
as $$
declare
  v_src bigint[] := bvx_billing.company_sources(a_company_id);
  v_batch bigint := nextval('brovix.billing_rate_batch_seq');
  v_n bigint;
  f bigint[];
  q bigint[];
begin
  with gone as (
    delete from brovix.billing_calls c using brovix.jt_del_calls j
     where j.call_id = c.call_id and j.call_dt = c.call_dt and c.service_class = a_class
       and (v_src is null or c.source_id = any (v_src))
    returning c.call_id, c.file_id, c.service_id, c.wire_id, c.call_dt, c.value, c.cost)
  insert into brovix.billing_rate_work (batch_id, rec_id, file_id, service_id, wire_id, call_dt, value, cost)
  select v_batch, g.call_id, g.file_id, g.service_id, g.wire_id, g.call_dt, g.value, g.cost from gone g;
  get diagnostics v_n = row_count;
  -- What the deleted calls used of included traffic goes to the calls after them; its groups are
  -- held before the statistics rows, as the rating holds them.
  perform bvx_periodic.apply_prepaid_batch(v_batch);
  call bvx_billing.add_stat(v_batch, -1);
  delete from brovix.jt_del_calls j using brovix.billing_rate_work w
   where w.batch_id = v_batch and j.call_id = w.rec_id and j.call_dt = w.call_dt;
  delete from brovix.jt_rebill_calls j using brovix.billing_rate_work w
   where w.batch_id = v_batch and j.call_id = w.rec_id and j.call_dt = w.call_dt;
  select array_agg(x.file_id), array_agg(x.n) into f, q
    from (select w.file_id, count(*) as n from brovix.billing_rate_work w
           where w.batch_id = v_batch and w.file_id is not null group by 1) x;
  call bvx_billing.move_counts(f, array_fill('rated'::text, array[coalesce(array_length(f, 1), 0)]),
                               array_fill('deleted'::text, array[coalesce(array_length(f, 1), 0)]), q);
  delete from brovix.billing_rate_work where batch_id = v_batch;
  return v_n;
end
$$;
revoke execute on function bvx_billing.delete_calls(char, bigint) from public, brovix_staff;

create or replace procedure bvx_billing.job_del_calls(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
begin
  call bvx_billing.job_counts('DEL_CALLS', a_company_id, bvx_billing.delete_calls('T', a_company_id));
end
$$;
create or replace procedure bvx_billing.job_del_i_calls(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
begin
  call bvx_billing.job_counts('DEL_I_CALLS', a_company_id, bvx_billing.delete_calls('I', a_company_id));
end
$$;

-- File jobs take the file ids as "id,id,..." in the job's extra arguments.
create or replace function bvx_billing.file_ids(a_aux_args varchar)
returns bigint[]
language sql immutable
as $$
  select coalesce(array_agg(x::bigint), '{}')
    from unnest(string_to_array(regexp_replace(coalesce(a_aux_args, ''), '\s', '', 'g'), ',')) x
   where x ~ '^\d{1,18}$'
$$;

-- The jobs over whole files (FUNKNOWN, FREBILL, RELOAD_STAT_NF) and returning broken records
-- are in 0520_billing_file_jobs.sql, beside their job tables.

insert into jt_codes (jt_code, name, table_name, remark, run_wo_task)
values
  ('BILLING', 'Тарификация звонков', 'staged_calls', 'Тарификация загруженных записей телефонии', 1),
  ('IBILLING', 'Тарификация интернет-трафика', 'staged_calls', 'Тарификация загруженных записей интернета', 1),
  ('UNKNOWN', 'Обработка нетарифицированных звонков', 'unknown_calls',
   'Повторная тарификация отмеченных нетарифицированных звонков', 1),
  ('IUNKNOWN', 'Обработка нетарифицированного трафика', 'unknown_calls',
   'Повторная тарификация отмеченных записей интернета', 1),
  ('REBILL', 'Перетарификация звонков', 'jt_rebill_calls', 'Перетарификация выбранных звонков', 1),
  ('IREBILL', 'Перетарификация интернет-трафика', 'jt_rebill_calls', 'Перетарификация выбранных записей интернета', 1),
  ('DEL_CALLS', 'Удаление звонков', 'jt_del_calls', 'Удаление выбранных звонков', 1),
  ('DEL_I_CALLS', 'Удаление интернет-трафика', 'jt_del_calls', 'Удаление выбранных записей интернета', 1)
on conflict (jt_code) do update set table_name = excluded.table_name;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('BILLING', 'bvx_billing.job_billing'),
       ('IBILLING', 'bvx_billing.job_ibilling'),
       ('UNKNOWN', 'bvx_billing.job_unknown'),
       ('IUNKNOWN', 'bvx_billing.job_iunknown'),
       ('REBILL', 'bvx_billing.job_rebill'),
       ('IREBILL', 'bvx_billing.job_irebill'),
       ('DEL_CALLS', 'bvx_billing.job_del_calls'),
       ('DEL_I_CALLS', 'bvx_billing.job_del_i_calls')
on conflict (jt_code) do update set routine_name = excluded.routine_name;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.name, v.code, v.verbs, 'Тарификация'
  from (values ('Тарифицированные записи', 'billing_calls', 'EDB'),
               ('Нетарифицированные записи', 'unknown_calls', 'EDB'),
               ('Некорректные записи', 'broken_calls', 'EDB')) v(name, code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.code);
