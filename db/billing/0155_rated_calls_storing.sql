-- The priced records of a rating batch stored: the rated calls with their keys checked per
-- batch, the unpriced ones as unknown records, the statistics and the files' counts.

-- The keys a batch's priced records give billing_calls, checked once per distinct value instead
-- of once per row. Each referenced row is held FOR KEY SHARE, as the row-level checks hold it, so
-- that nobody deletes it or changes its key before the calls are committed; a key without its row
-- fails with the error of the constraint. Returns false, having checked nothing, when the
-- table's foreign keys are not the ones known here or it has triggers of its own beside the
-- guard of direct writes that the statement's event a_event ('INSERT' or 'UPDATE') fires (the
-- statement must then run with its triggers): a delete's trigger does not see an insert.
create or replace function bvx_billing.hold_call_keys(a_batch_id bigint, a_event text)
returns boolean
language plpgsql
as $$
declare
  v_srv bigint[];
  v_pc bigint[];
  v_zone bigint[];
  v_cur varchar[];
  v_n bigint;
  v_col text;
  v_key text;
begin
  if (select string_agg(a.attname || '>' || n.nspname || '.' || t.relname || '.' || r.attname, ',' order by a.attname)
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
                   and not t.tgisinternal and t.tgname <> 'billing_calls_direct_write'
                   and t.tgtype & case a_event when 'INSERT' then 4 when 'UPDATE' then 16 else 255 end <> 0)
  then
    return false;
  end if;
  -- ext_service_id and curr_ext stay null in the calls the jobs store. The four sets of values
  -- in one pass over the batch, each hashed (a distinct aggregate sorted the batch four times).
  select coalesce(array_agg(x.service_id) filter (where x.g = 7 and x.service_id is not null), '{}'),
         coalesce(array_agg(x.phone_code_id) filter (where x.g = 11 and x.phone_code_id is not null), '{}'),
         coalesce(array_agg(x.zone_id) filter (where x.g = 13 and x.zone_id is not null), '{}'),
         coalesce(array_agg(x.currency) filter (where x.g = 14 and x.currency is not null), '{}')
    into v_srv, v_pc, v_zone, v_cur
    from (select w.service_id, w.phone_code_id, w.zone_id, w.currency,
                 grouping(w.service_id, w.phone_code_id, w.zone_id, w.currency) as g
            from brovix.billing_rate_work w
           where w.batch_id = a_batch_id and w.cost is not null
           group by grouping sets ((w.service_id), (w.phone_code_id), (w.zone_id), (w.currency))) x;
  select count(*) into v_n from (select 1 from brovix.services r where r.service_id = any (v_srv) for key share of r) x;
  if v_n < cardinality(v_srv) then
    v_col := 'service_id';
    select x::text into v_key from unnest(v_srv) x where not exists (select 1 from brovix.services r where r.service_id = x) limit 1;
  end if;
  select count(*) into v_n
    from (select 1 from brovix.phone_codes r where r.phone_code_id = any (v_pc) for key share of r) x;
  if v_col is null and v_n < cardinality(v_pc) then
    v_col := 'phone_code_id';
    select x::text into v_key from unnest(v_pc) x
     where not exists (select 1 from brovix.phone_codes r where r.phone_code_id = x) limit 1;
  end if;
  select count(*) into v_n from (select 1 from brovix.zones r where r.zone_id = any (v_zone) for key share of r) x;
  if v_col is null and v_n < cardinality(v_zone) then
    v_col := 'zone_id';
    select x::text into v_key from unnest(v_zone) x where not exists (select 1 from brovix.zones r where r.zone_id = x) limit 1;
  end if;
  select count(*) into v_n from (select 1 from brovix.currencies r where r.currency = any (v_cur) for key share of r) x;
  if v_col is null and v_n < cardinality(v_cur) then
    v_col := 'currency';
    select x into v_key from unnest(v_cur) x where not exists (select 1 from brovix.currencies r where r.currency = x) limit 1;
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
  return true;
end
$$;
revoke execute on function bvx_billing.hold_call_keys(bigint, text) from public, brovix_staff;

-- The priced records of a batch become rated calls, the others unknown records. a_from is the
-- state the records leave (for the files' counts).
create or replace procedure bvx_billing.store_work(a_batch_id bigint, a_from text)
language plpgsql
-- The sort of the insert and the statistics' grouping of a whole batch stay in memory.
set jit = off
set work_mem = '256MB'
as $$
declare
  f bigint[];
  t text[];
  q bigint[];
  v_set_checked boolean;
  v_unpriced bigint;
begin
  -- The batch's unpriced records and the files' counts in one pass: they do not change below.
  select coalesce(sum(x.n) filter (where x.unpriced), 0),
         array_agg(x.file_id) filter (where x.file_id is not null),
         array_agg(case when x.unpriced then 'unknown' else 'rated' end) filter (where x.file_id is not null),
         array_agg(x.n) filter (where x.file_id is not null)
    into v_unpriced, f, t, q
    from (select w.file_id, w.cost is null as unpriced, count(*) as n
            from brovix.billing_rate_work w where w.batch_id = a_batch_id
           group by 1, 2) x;
  -- No partition is made here: that takes the default partition's exclusive lock inside a
  -- transaction that holds statistics rows other sessions wait for. The months are made ahead
  -- (bvx_billing.prepare_months); a record of a month without one waits in the default partition.
  -- The keys checked set-based (above) make the row-level checks of the insert redundant; they
  -- are left out only where the session may switch them off, and only for this statement (the
  -- guard of direct writes lets such a session through anyway).
  v_set_checked := current_setting('session_replication_role') = 'origin'
                   and has_parameter_privilege('session_replication_role', 'SET')
                   and bvx_billing.hold_call_keys(a_batch_id, 'INSERT');
  if v_set_checked then
    perform set_config('session_replication_role', 'replica', true);
  end if;
  insert into brovix.billing_calls (call_dt, service_id, wire_id, wire, call_type, phone, phone_code_id, zone_id, value, cost,
                                    currency, service_class, source_id, file_id, line_no, tariff_plan_id,
                                    tariff_table_id, rated_value, rated_dt, full_cost, ext_in, ext_out, hwa, flags,
                                    duration)
  select w.call_dt, w.service_id, w.wire_id, w.wire, w.call_type, w.phone, w.phone_code_id, w.zone_id, w.value, w.cost,
         w.currency, w.service_class, w.source_id, w.file_id, w.line_no, w.rated_plan_id, w.tariff_table_id,
         w.rated_value, localtimestamp(0), w.cost, w.ext_in, w.ext_out, w.hwa, w.flags, w.duration
    from brovix.billing_rate_work w
   where w.batch_id = a_batch_id and w.cost is not null
   -- A month's partition at a time, so that only its indexes need to stay in memory; in it by
   -- service, then time: the service's and the resource's indexes take the rows in runs (the
   -- phone's cannot), where time order gave only the time index runs.
   order by date_trunc('month', w.call_dt), w.service_id, w.call_dt;
  if v_set_checked then
    perform set_config('session_replication_role', 'origin', true);
  end if;
  if v_unpriced > 0 then
    insert into brovix.unknown_calls (call_dt, file_id, line_no, source_id, service_class, wire, phone, value,
                                      call_type, service_id, reason, ext_in, ext_out, hwa, flags, duration, wire_id,
                                      tariff_plan_id, phone_code_id)
    select w.call_dt, w.file_id, w.line_no, w.source_id, w.service_class, w.wire, w.phone, w.value, w.call_type,
           w.service_id, w.reason, w.ext_in, w.ext_out, w.hwa, w.flags, w.duration, w.wire_id, w.tariff_plan_id,
           w.phone_code_id
      from brovix.billing_rate_work w
     where w.batch_id = a_batch_id and w.cost is null;
  end if;
  -- The included traffic first: it holds its service groups before any statistics row is
  -- written, so that a session rating another resource of such a group waits before it holds
  -- one too. The costs it changes and the batch's own add up in either order.
  perform bvx_periodic.apply_prepaid_batch(a_batch_id);
  call bvx_billing.add_stat(a_batch_id, 1);
  call bvx_billing.add_tg_stat(a_batch_id);
  call bvx_billing.move_counts(f, array_fill(a_from, array[coalesce(array_length(f, 1), 0)]), t, q);
  delete from brovix.billing_rate_work where batch_id = a_batch_id;
end
$$;
revoke execute on procedure bvx_billing.store_work(bigint, text) from public, brovix_staff;
