-- The rating in batches that several sessions run at once. A record's bucket is a hash of its
-- resource's name (hashtext(wire) & 63, as the indexes of the waiting records have it): a session
-- holds the buckets it works for its transaction, so that the records of a resource, and the
-- statistics rows they add to, are worked by one session at a time; each batch commits on its own
-- when the job runs in the background (bvx_jobs.run), so that no session waits on another for
-- longer than a batch.

-- Records per batch for a run of a_total waiting records: a batch's fixed work (the plans' rows
-- cut into slices, the codes of their schemes, its statements planned) is small beside half a
-- million records, so one session takes them in batches of up to 500,000; sessions working
-- together (bvx.rating_sessions of the session, else the setting job_sessions) take a third of
-- their share each, so that they end together, or, where that would make batches of fewer than
-- 20,000 records (whose fixed work costs them half as much again per record), the same number of
-- batches for each session, down to one: a small run still spreads over every session. Never
-- fewer than 1,000, below which the fixed work would outweigh the records. A session may fix its
-- own size (bvx.rating_batch_size, at least 100).
create or replace function bvx_billing.batch_size(a_total bigint)
returns bigint
language sql stable
as $$
  select case when f ~ '^\d{3,9}$' then f::bigint
              when n <= 1 then 500000
              else least(500000, greatest(1000, ceil(t / (n * greatest(1, least(3, floor(t / (20000.0 * n))))))::bigint))
         end
    from coalesce(current_setting('bvx.rating_batch_size', true), '') f,
         coalesce(brovix.bvx_to_int(nullif(current_setting('bvx.rating_sessions', true), ''), null),
                  brovix.bvx_to_int(brovix.get_global_param('job_sessions'), 1)) n,
         coalesce(a_total, 0) t
$$;
revoke execute on function bvx_billing.batch_size(bigint) from public, brovix_staff;

-- The month partitions that a rating will write to, made before it and outside it: the current
-- and the next month, and the months from the first to the last of the waiting records (of the
-- class, every class with null) and of the records in the default partitions, which move into
-- theirs. A partition is made with the default partition's exclusive lock: a rating that holds
-- the default partition is not waited for longer than a_wait; its month is then made by a later
-- run, and until then its records wait in the default partition. A caller that waits (a_wait
-- above 0) must hold nothing a rating may wait for. With a_file_ids, only those
-- files' waiting records are looked at. Nothing is locked when no month is missing.
create or replace procedure bvx_billing.prepare_months(a_class char default null, a_wait interval default '2 seconds',
                                                       a_file_ids bigint[] default null)
language plpgsql
as $$
declare
  v_m timestamp;
  v_months timestamp[];
  v_timeout text := current_setting('lock_timeout');
  v_nowait boolean := coalesce(a_wait, '0') <= interval '0';
  t text;
begin
  begin
    -- The months are looked for under the lock that makes them: a session that read the tables
    -- before waiting for it would hold what the maker waits for.
    -- Another session making months is waited for to the end (as long as this session's own
    -- lock_timeout allows): it waits at most a_wait for the tables itself, and a session that went on
    -- rating while it still makes them would route its records by the partitions of before.
    if v_nowait then
      if not pg_try_advisory_xact_lock(hashtext('bvx_billing.ensure_months')) then
        raise lock_not_available;
      end if;
    else
      perform pg_advisory_xact_lock(hashtext('bvx_billing.ensure_months'));
      perform set_config('lock_timeout', (extract(epoch from a_wait) * 1000)::bigint::text, true);
    end if;
    select array_agg(x.m order by x.m) into v_months
      from (select date_trunc('month', localtimestamp(0)) as m
            union select date_trunc('month', localtimestamp(0)) + interval '1 month'
            union select g.m
                    from (select min(s.call_dt) as lo, max(s.call_dt) as hi from brovix.staged_calls s
                           where (a_class is null or s.service_class = a_class)
                             and (a_file_ids is null or s.file_id = any (a_file_ids))
                          union all
                          select min(u.call_dt), max(u.call_dt) from brovix.unknown_calls u
                           where u.is_marked = 1 and (a_class is null or u.service_class = a_class)
                             and (a_file_ids is null or u.file_id = any (a_file_ids))
                          union all
                          select min(c.call_dt), max(c.call_dt) from brovix.billing_calls_default c
                          union all
                          select min(d.call_dt), max(d.call_dt) from brovix.unknown_calls_default d) r
                    cross join lateral generate_series(date_trunc('month', r.lo), r.hi, interval '1 month') g(m)
                   where r.lo is not null) x
     where to_regclass('brovix.billing_calls_p' || to_char(x.m, 'YYYYMM')) is null
        or to_regclass('brovix.unknown_calls_p' || to_char(x.m, 'YYYYMM')) is null
        or (x.m >= date_trunc('month', localtimestamp(0)) and x.m <= localtimestamp(0) + interval '1 month'
            and to_regclass('brovix.broken_calls_p' || to_char(x.m, 'YYYYMM')) is null);
    if v_months is null then
      perform set_config('lock_timeout', v_timeout, true);
      return;
    end if;
    -- Every lock the partitions need is taken here, waiting at most a_wait (not at all with 0):
    -- a session that already holds rows a rating waits for never waits on that rating.
    foreach t in array array['billing_calls', 'unknown_calls', 'broken_calls'] loop
      execute format('lock table brovix.%I in share update exclusive mode%s', t, case when v_nowait then ' nowait' end);
      execute format('lock table brovix.%I in access exclusive mode%s', t || '_default',
                     case when v_nowait then ' nowait' end);
    end loop;
    foreach v_m in array v_months loop
      call bvx_billing.ensure_months('billing_calls', v_m, v_m);
      call bvx_billing.ensure_months('unknown_calls', v_m, v_m);
      -- Broken lines go by the time of loading: only this month's and the next.
      if v_m >= date_trunc('month', localtimestamp(0)) and v_m <= localtimestamp(0) + interval '1 month' then
        call bvx_billing.ensure_months('broken_calls', v_m, v_m);
      end if;
    end loop;
    perform set_config('lock_timeout', v_timeout, true);
  exception when lock_not_available then
    perform set_config('lock_timeout', v_timeout, true);
    raise notice 'Разделы месяцев не созданы: таблицы заняты тарификацией';
  end;
end
$$;
revoke execute on procedure bvx_billing.prepare_months(char, interval, bigint[]) from public, brovix_staff;

-- The calls of a class waiting for REBILL (of the sources a_src and the files a_file_ids, when
-- given): the marked calls by their partial index, and the queue by itself: as a join of both
-- with the calls, the count was planned as a hash join over every call of every month, half a
-- minute a step once the month grew. It sizes the batches only: a queued call is looked up by
-- its key only when sources or files narrow the count; without them the queue counts whole, as
-- a bucket's look-up takes it. In PL/pgSQL, each count planned for its own case: as one SQL
-- function of sub-selects, which the planner cannot inline, REBILL in four sessions of a test
-- took 75 s instead of 3 and worked 9,820 calls of 8,000.
create or replace function bvx_billing.rebill_waiting(a_class char, a_src bigint[], a_file_ids bigint[])
returns bigint
language plpgsql stable
as $$
begin
  if a_src is null and a_file_ids is null then
    return (select count(*) from brovix.billing_calls m
             where m.need_rebill = 1 and m.service_class = a_class and m.source_id is not null)
           + (select count(*) from brovix.jt_rebill_calls);
  end if;
  return (select count(*) from brovix.billing_calls m
           where m.need_rebill = 1 and m.service_class = a_class and m.source_id is not null
             and (a_src is null or m.source_id = any (a_src)) and (a_file_ids is null or m.file_id = any (a_file_ids)))
         + (select count(*) from brovix.jt_rebill_calls j
             where (select c.need_rebill = 0 and c.service_class = a_class and c.source_id is not null
                           and (a_src is null or c.source_id = any (a_src)) and (a_file_ids is null or c.file_id = any (a_file_ids))
                      from brovix.billing_calls c
                     where c.call_id = j.call_id and c.call_dt = j.call_dt));
end
$$;
revoke execute on function bvx_billing.rebill_waiting(char, bigint[], bigint[]) from public, brovix_staff;

-- Whether bucket a_bucket has records waiting of a rating kind (of the class when given), by the
-- indexes of the waiting records: asked before the bucket is taken, as a bucket taken is held to
-- the end of the transaction, and a batch that took the empty buckets too held every bucket and
-- left the other sessions nothing. True when it cannot tell cheaply (staged records of every class).
create or replace function bvx_billing.bucket_waits(a_kind text, a_class char, a_bucket bigint)
returns boolean
language plpgsql
stable
as $$
begin
  if a_kind = 'staged' then
    if a_class is null then
      return true;
    end if;
    -- From the newest record back: the batches take a bucket's oldest first, and the index keeps
    -- their entries until a vacuum, so a look from the oldest walked every record taken before
    -- it found one waiting.
    perform 1 from brovix.staged_calls x
      where x.service_class = a_class and (hashtext(x.wire::text) & 63) = a_bucket
      order by x.staged_id desc limit 1;
    return found;
  elsif a_kind = 'unknown' then
    return exists (select 1 from brovix.unknown_calls u
                    where u.is_marked = 1 and u.service_class = a_class and (hashtext(u.wire::text) & 63) = a_bucket);
  end if;
  return exists (select 1 from brovix.billing_calls c
                  where c.need_rebill = 1 and (hashtext(c.wire::text) & 63) = a_bucket
                    and (a_class is null or c.service_class = a_class))
         or exists (select 1 from brovix.jt_rebill_calls j where j.bucket = a_bucket)
         or exists (select 1 from brovix.jt_rebill_calls j where j.bucket is null);
end
$$;
revoke execute on function bvx_billing.bucket_waits(text, char, bigint) from public, brovix_staff;

-- One batch of a rating run: 'staged' (BILLING), 'unknown' (UNKNOWN) or 'rebill' (REBILL) records
-- of the class of the company's sources (of the files a_file_ids only, when given). The session
-- takes the buckets no other holds that have records waiting, from a place in their circle of its
-- own, as many as hold about a_limit records (a batch, bvx_billing.batch_size, with null), and
-- rates at most that many. Returns their number; null when no bucket it could take had any left.
create or replace function bvx_billing.rate_in_buckets(a_kind text, a_class char, a_company_id bigint,
                                                       a_file_ids bigint[], a_limit bigint, a_first boolean default true)
returns bigint
language plpgsql
as $$
declare
  v_cache text := 'bvx.rating_total_' || a_kind;
  v_src bigint[] := bvx_billing.company_sources(a_company_id);
  v_key integer := hashtext('bvx_billing.rate_in_buckets:' || a_kind || ':' || coalesce(a_class, '*'));
  v_start integer := pg_backend_pid() & 63;
  v_pos integer := 0;
  v_total bigint;
  v_limit bigint;
  v_want integer;
  v_claimed integer[];
  v_from integer;
  v_n bigint;
  v_empty bigint;
  b integer;
begin
  if a_kind not in ('staged', 'unknown', 'rebill') then
    perform raise_application_error(-20553, 'Неизвестный вид тарификации ' || coalesce(a_kind, ''));
  end if;
  -- The records waiting when a run began: the later batches of the run take as many buckets as
  -- its first, without counting again.
  v_total := case when not a_first then nullif(current_setting(v_cache, true), '')::bigint end;
  if v_total is null then
  v_total := case a_kind
    when 'staged' then
      (select count(*) from brovix.staged_calls x
        where (a_class is null or x.service_class = a_class)
          and (v_src is null or x.source_id = any (v_src)) and (a_file_ids is null or x.file_id = any (a_file_ids)))
    when 'unknown' then
      (select count(*) from brovix.unknown_calls u
        where u.is_marked = 1 and u.service_class = a_class
          and (v_src is null or u.source_id = any (v_src)) and (a_file_ids is null or u.file_id = any (a_file_ids)))
    else bvx_billing.rebill_waiting(a_class, v_src, a_file_ids)
  end;
    perform set_config(v_cache, v_total::text, false);
  end if;
  if v_total = 0 then
    return null;
  end if;
  v_limit := coalesce(a_limit, bvx_billing.batch_size(v_total));
  -- The records spread evenly over the buckets: as many buckets as hold a batch.
  v_want := least(64, greatest(1, ceil(64.0 * v_limit / v_total)::integer));
  -- A later batch of the run goes on where the last one ended: the buckets it emptied are not
  -- looked through again (their index still holds the taken records until a vacuum).
  if not a_first then
    v_start := v_start + coalesce(bvx_to_int(current_setting(v_cache || '_at', true), 0), 0);
  end if;
  -- The buckets found empty earlier in the run (a bit each) are not looked into again: the look
  -- walks every record the run took from the bucket until a vacuum, and in several sessions it
  -- did so for each batch. Records staged there meanwhile, or given back by a session that
  -- failed, wait for the next run.
  v_empty := case when not a_first then nullif(current_setting(v_cache || '_empty', true), '')::bigint end;
  v_empty := coalesce(v_empty, 0);
  while v_pos < 64 loop
    v_claimed := '{}';
    v_from := v_pos;
    while v_pos < 64 and cardinality(v_claimed) < v_want loop
      b := (v_start + v_pos) & 63;
      v_pos := v_pos + 1;
      -- A bucket this session already holds is taken again; one with nothing waiting is not taken.
      if v_empty & (1::bigint << b) <> 0 then
        continue;
      elsif not bvx_billing.bucket_waits(a_kind, a_class, b) then
        v_empty := v_empty | (1::bigint << b);
      elsif pg_try_advisory_xact_lock(v_key, b) then
        v_claimed := v_claimed || b;
      end if;
    end loop;
    continue when cardinality(v_claimed) = 0;
    v_n := case a_kind
      when 'staged' then bvx_billing.rate_staged_rows(a_class, v_src, a_file_ids, v_claimed, v_limit)
      when 'unknown' then bvx_billing.rate_unknown_rows(a_class, a_file_ids, v_src, v_claimed, v_limit)
      else bvx_billing.rebill_rows(a_class, a_file_ids, v_src, v_claimed, v_limit)
    end;
    if v_n > 0 then
      perform set_config(v_cache || '_empty', v_empty::text, false);
      -- A full batch may have left records in its buckets: the next one begins with them.
      perform set_config(v_cache || '_at',
                         ((v_start - (pg_backend_pid() & 63) + case when v_n >= v_limit then v_from else v_pos end) & 63)::text,
                         false);
      return v_n;
    end if;
  end loop;
  perform set_config(v_cache || '_empty', v_empty::text, false);
  return null;
end
$$;
revoke execute on function bvx_billing.rate_in_buckets(text, char, bigint, bigint[], bigint, boolean) from public, brovix_staff;

-- The steps of the rating jobs (bvx_jobs.run): step 0 makes the months ahead, each next one
-- rates a batch and returns its records, null when the job is done.
create or replace procedure bvx_billing.rating_step(a_kind text, a_class char, a_company_id bigint, a_step bigint,
                                                    inout a_done bigint)
language plpgsql
as $$
begin
  if a_step = 0 then
    call bvx_billing.prepare_months(a_class);
    a_done := 0;
  else
    a_done := bvx_billing.rate_in_buckets(a_kind, a_class, a_company_id, null, null, a_step <= 1);
  end if;
end
$$;
revoke execute on procedure bvx_billing.rating_step(text, char, bigint, bigint, bigint) from public, brovix_staff;

create or replace procedure bvx_billing.job_billing_step(a_company_id bigint, a_aux_args varchar, a_step bigint,
                                                         inout a_done bigint)
language plpgsql
as $$ begin call bvx_billing.rating_step('staged', 'T', a_company_id, a_step, a_done); end $$;
create or replace procedure bvx_billing.job_ibilling_step(a_company_id bigint, a_aux_args varchar, a_step bigint,
                                                          inout a_done bigint)
language plpgsql
as $$ begin call bvx_billing.rating_step('staged', 'I', a_company_id, a_step, a_done); end $$;

-- UNKNOWN in steps; with the operator's lock of the unknown records' processing switched on,
-- the whole run is one step under that lock.
create or replace procedure bvx_billing.unknown_step(a_jt_code varchar, a_class char, a_company_id bigint,
                                                     a_step bigint, inout a_done bigint)
language plpgsql
as $$
begin
  if a_step > 0 and coalesce(get_global_param('j_process_unknown_use_lock_table'), '0') in ('1', 'true', 'Y') then
    a_done := case when a_step = 1 then bvx_billing.rate_unknown_under_lock(a_class, a_company_id) end;
  else
    call bvx_billing.rating_step('unknown', a_class, a_company_id, a_step, a_done);
  end if;
end
$$;
revoke execute on procedure bvx_billing.unknown_step(varchar, char, bigint, bigint, bigint) from public, brovix_staff;
create or replace procedure bvx_billing.job_unknown_step(a_company_id bigint, a_aux_args varchar, a_step bigint,
                                                         inout a_done bigint)
language plpgsql
as $$ begin call bvx_billing.unknown_step('UNKNOWN', 'T', a_company_id, a_step, a_done); end $$;
create or replace procedure bvx_billing.job_iunknown_step(a_company_id bigint, a_aux_args varchar, a_step bigint,
                                                          inout a_done bigint)
language plpgsql
as $$ begin call bvx_billing.unknown_step('IUNKNOWN', 'I', a_company_id, a_step, a_done); end $$;

-- The calls a REBILL step rates at most (bvx.rebill_batch_size, at least 100; 200,000 unless set):
-- each step is a transaction of its own in the background, and none holds its calls and the
-- statistics rows they add to for longer than such a batch takes. Within it a step takes a batch
-- of the work waiting (bvx_billing.batch_size), so that sessions working together share a run.
create or replace function bvx_billing.rebill_batch()
returns bigint
language sql stable
as $$
  select case when f ~ '^\d{3,9}$' then f::bigint else 200000 end
    from coalesce(current_setting('bvx.rebill_batch_size', true), '') f
$$;
revoke execute on function bvx_billing.rebill_batch() from public, brovix_staff;

-- The seconds a REBILL run works before it schedules the rest (bvx.rebill_run_seconds, 60).
create or replace function bvx_billing.rebill_run_seconds()
returns int
language sql stable
as $$
  select case when t ~ '^\d{1,6}$' then t::int else 60 end
    from coalesce(current_setting('bvx.rebill_run_seconds', true), '') t
$$;
revoke execute on function bvx_billing.rebill_run_seconds() from public, brovix_staff;

-- The calls a REBILL step takes: the batch size, less after a step that took more than a quarter
-- of the run's seconds, in proportion, so that on a loaded server a run still ends near its
-- share instead of one long batch later (at least 500, or the batch size if smaller).
create or replace function bvx_billing.rebill_step_limit(a_batch bigint, a_prev_limit bigint, a_prev_secs numeric,
                                                         a_run_secs numeric)
returns bigint
language sql immutable
as $$
  select case when a_prev_limit is null or a_prev_secs is null or a_prev_secs <= 0 then a_batch
              else greatest(least(a_batch, floor(a_prev_limit * (a_run_secs / 4) / a_prev_secs)::bigint),
                            least(a_batch, 500)) end
$$;
revoke execute on function bvx_billing.rebill_step_limit(bigint, bigint, numeric, numeric) from public, brovix_staff;

-- Whether a REBILL run has done its share: it has run longer than bvx.rebill_run_seconds (60
-- unless set) or rated bvx.rebill_run_limit calls (no limit unless set). A catch-up is then
-- many short runs, not one that works for minutes. Asked in the run's own session only: a
-- further session (bvx_jobs.run_worker) works until nothing is left.
create or replace function bvx_billing.rebill_run_spent(a_jt_code varchar, a_company_id bigint)
returns boolean
language sql stable
as $$
  select coalesce(clock_timestamp()::timestamp - s.start_dt
                    > make_interval(secs => bvx_billing.rebill_run_seconds()), false)
         or coalesce(l ~ '^\d{1,12}$' and s.processed_rec >= l::bigint, false)
    from brovix.jt_status s,
         coalesce(current_setting('bvx.rebill_run_limit', true), '') l
   where s.jt_code = a_jt_code and s.company_id = a_company_id and s.backend_pid = pg_backend_pid()
$$;
revoke execute on function bvx_billing.rebill_run_spent(varchar, bigint) from public, brovix_staff;

-- REBILL in steps: step 0 also clears the calls without a source, counted as the run's errors.
-- Each later step queues the calls of the noted spans first (auto_rebill.expand_span_parts), a
-- batch at most, then rates a batch (bvx_billing.rebill_batch, less after a slow step of the run:
-- rebill_step_limit). A run that has done its share ends;
-- with calls left it schedules the job again, which runs at once.
create or replace procedure bvx_billing.rebill_step(a_jt_code varchar, a_class char, a_company_id bigint,
                                                    a_step bigint, inout a_done bigint)
language plpgsql
as $$
declare
  v_errors bigint;
  v_limit bigint;
  v_total bigint;
  v_marked bigint;
  v_spans bigint;
  v_now numeric := extract(epoch from clock_timestamp());
  v_run text;
  v_prev text[] := string_to_array(coalesce(current_setting('bvx.rebill_step_mark', true), ''), '|');
  v_began text := coalesce(current_setting('bvx.rebill_run_began', true), '');
begin
  if a_step = 0 then
    -- The run's share is counted from here in its own session too: a run of the job started
    -- meanwhile (the agent's beside a caller's) takes the job's row, and by that row alone this
    -- run was a further session's, which works until nothing is left.
    perform set_config('bvx.rebill_run_began', round(v_now, 6)::text, false);
    call bvx_billing.rating_step('rebill', a_class, a_company_id, a_step, a_done);
    v_errors := bvx_billing.drop_sourceless_rebills(a_class, a_company_id);
    update brovix.jt_status set err_rec = v_errors where jt_code = a_jt_code and company_id = a_company_id;
    a_done := v_errors;
    return;
  end if;
  if a_step > 1 and (coalesce(bvx_billing.rebill_run_spent(a_jt_code, a_company_id), false)
                     or (v_began ~ '^\d{1,12}(\.\d{1,9})?$'
                         and v_now - v_began::numeric > bvx_billing.rebill_run_seconds())) then
    perform set_config('bvx.rebill_run_began', '', false);
    if exists (select 1 from auto_rebill.spans p where p.service_class = a_class)
       or exists (select 1 from brovix.billing_calls c where c.need_rebill = 1 and c.service_class = a_class)
       or exists (select 1 from brovix.jt_rebill_calls j) then
      perform auto_rebill.schedule_job(a_jt_code);
    end if;
    a_done := null;
    return;
  end if;
  -- The last step of this run in this session (its start and calls) sizes this one.
  v_run := coalesce((select s.start_dt::text from brovix.jt_status s
                      where s.jt_code = a_jt_code and s.company_id = a_company_id
                        and s.backend_pid = pg_backend_pid()), '-');
  if coalesce(array_length(v_prev, 1), 0) = 4 and v_prev[1] = v_run and v_prev[2] ~ '^\d{1,12}(\.\d{1,9})?$'
     and v_prev[3] ~ '^\d{1,12}$' and v_prev[4] ~ '^\d{1,12}$' then
    v_limit := bvx_billing.rebill_step_limit(bvx_billing.rebill_batch(), v_prev[3]::bigint,
                                             v_now - v_prev[2]::numeric, bvx_billing.rebill_run_seconds());
    -- A count of a step long ago is of another run of this session's.
    if v_now - v_prev[2]::numeric < bvx_billing.rebill_run_seconds() then
      v_total := nullif(v_prev[4]::bigint, 0);
    end if;
  else
    v_limit := bvx_billing.rebill_batch();
  end if;
  -- Within it, a share of the calls waiting when the session's run began, so that sessions
  -- working together end together and a run's last batches are not ever smaller.
  if v_total is null then
    v_total := bvx_billing.rebill_waiting(a_class, null, null);
  end if;
  if v_total > 0 then
    v_limit := least(v_limit, bvx_billing.batch_size(v_total));
  end if;
  perform set_config('bvx.rebill_step_mark',
                     v_run || '|' || round(v_now, 6)::text || '|' || v_limit::text || '|' || v_total::text, false);
  select e.queued, e.spans into v_marked, v_spans from auto_rebill.expand_span_parts(a_class, v_limit) e;
  -- The records waiting are counted again each step: the spans and the plan changes add to them
  -- while the run goes on, and a batch whose buckets were sized for the first count would take
  -- every bucket, so that each batch shared out the included traffic of every group again.
  a_done := bvx_billing.rate_in_buckets('rebill', a_class, a_company_id, null, v_limit, true);
  -- Calls queued that another session's buckets hold, or spans taken that had no call: this run
  -- is not over.
  if a_done is null and (v_marked > 0 or v_spans > 0) then
    a_done := 0;
  end if;
  -- Spans too recent to take yet: a later run takes them.
  if a_done is null and exists (select 1 from auto_rebill.spans p where p.service_class = a_class) then
    perform auto_rebill.schedule_job(a_jt_code);
  end if;
  if a_done is null then
    perform set_config('bvx.rebill_run_began', '', false);
  end if;
end
$$;
revoke execute on procedure bvx_billing.rebill_step(varchar, char, bigint, bigint, bigint) from public, brovix_staff;
create or replace procedure bvx_billing.job_rebill_step(a_company_id bigint, a_aux_args varchar, a_step bigint,
                                                        inout a_done bigint)
language plpgsql
as $$ begin call bvx_billing.rebill_step('REBILL', 'T', a_company_id, a_step, a_done); end $$;
create or replace procedure bvx_billing.job_irebill_step(a_company_id bigint, a_aux_args varchar, a_step bigint,
                                                         inout a_done bigint)
language plpgsql
as $$ begin call bvx_billing.rebill_step('IREBILL', 'I', a_company_id, a_step, a_done); end $$;

revoke execute on procedure bvx_billing.job_billing_step(bigint, varchar, bigint, bigint),
                            bvx_billing.job_ibilling_step(bigint, varchar, bigint, bigint),
                            bvx_billing.job_unknown_step(bigint, varchar, bigint, bigint),
                            bvx_billing.job_iunknown_step(bigint, varchar, bigint, bigint),
                            bvx_billing.job_rebill_step(bigint, varchar, bigint, bigint),
                            bvx_billing.job_irebill_step(bigint, varchar, bigint, bigint) from public, brovix_staff;

-- A worker over the staged records of the files a_file_ids (a file just loaded): batch after
-- batch, each committed, until none it can take is left; several such workers started together
-- share the records. Called at the top level (CALL outside a transaction block) by the loader
-- of usage files; a_done returns the records it rated.
create or replace procedure bvx_billing.rate_files_worker(a_file_ids bigint[], inout a_done bigint default 0)
language plpgsql
as $$
declare
  v_n bigint;
begin
  a_done := 0;
  loop
    v_n := bvx_billing.rate_in_buckets('staged', null, 0, a_file_ids, null, a_done = 0);
    exit when v_n is null;
    a_done := a_done + v_n;
    commit;
  end loop;
end
$$;
revoke execute on procedure bvx_billing.rate_files_worker(bigint[], bigint) from public, brovix_staff;
