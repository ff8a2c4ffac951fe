-- Marks the calls of service selectors (service, zone or null, lo, hi), and the unknown records
-- of the resources of their service groups over the same time. The number marked now.
create or replace function auto_rebill.mark_services(a_srv jsonb, a_calls boolean default true,
                                                     a_unknowns boolean default true)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  n bigint := 0;
  v_wires jsonb;
begin
  if a_srv is null or jsonb_array_length(a_srv) = 0 then
    return 0;
  end if;
  if a_unknowns then
    select jsonb_agg(auto_rebill.wire_selector(w.source_id, w.name, k.r)) into v_wires
      from (select distinct x.service_group_id, auto_rebill.span(x.lo, x.hi) as r
              from jsonb_to_recordset(a_srv) as x(service_group_id bigint, lo timestamp, hi timestamp)
             where x.service_group_id is not null) s
      join brovix.client_wires w on w.service_group_id = s.service_group_id and w.source_id is not null
     cross join lateral (select s.r * auto_rebill.span(w.begin_dt, w.end_dt) as r) k
     where not isempty(k.r);
    n := n + auto_rebill.mark_unknown_recs(v_wires);
  end if;
  if a_calls then
    n := n + auto_rebill.mark_calls(a_srv);
  end if;
  return n;
end
$$;

-- What a change's trigger makes of service selectors (service, zone or null, lo, hi): the unknown
-- records as mark_services marks them, and for the rated calls a span per service and period,
-- which the re-rating run expands (auto_rebill.expand_spans). A span this transaction already
-- noted that holds the new one is not noted again. The number of spans noted.
create or replace function auto_rebill.note_services(a_srv jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v xid8;
  n bigint;
begin
  if a_srv is null or jsonb_array_length(a_srv) = 0 then
    return 0;
  end if;
  -- The loader's own changes (the demo's) mark their calls at once, as it clears or keeps them.
  if pg_catalog.current_setting('brovix.loading', true) = 'on' then
    return auto_rebill.mark_services(a_srv);
  end if;
  perform auto_rebill.mark_services(a_srv, false, true);
  v := auto_rebill.xact();
  insert into auto_rebill.spans (service_id, service_class, zone_id, lo, hi, xact)
  select distinct x.service_id, coalesce(st.service_class, 'T'), x.zone_id, x.lo, x.hi, v
    from (select distinct y.service_id, y.zone_id, coalesce(y.lo, '-infinity'::timestamp) as lo,
                 coalesce(y.hi, 'infinity'::timestamp) as hi
            from jsonb_to_recordset(a_srv) as y(service_id bigint, zone_id bigint, lo timestamp, hi timestamp)
           where y.service_id is not null) x
    left join brovix.services s on s.service_id = x.service_id
    left join brovix.service_types st on st.service_type_id = s.service_type_id
   where x.lo < x.hi
     and not exists (select 1 from auto_rebill.spans p
                      where p.xact = v and not p.settled and p.service_id = x.service_id
                        and (p.zone_id is null or p.zone_id = x.zone_id) and p.lo <= x.lo and p.hi >= x.hi);
  get diagnostics n = row_count;
  return n;
end
$$;
revoke execute on function auto_rebill.note_services(jsonb) from public, brovix_staff;

-- Queues the calls of the committed spans of a class for the re-rating, the oldest spans first,
-- at most about a_limit calls looked at (all with null), a span with none counting as one: a
-- price list loaded at once notes hundreds of thousands of spans, most without a call, and a
-- step that walked them one by one ran for minutes in one statement. The spans are taken a chunk
-- at a time (bvx.rebill_span_chunk, 1000 unless set) and each chunk's calls are found and queued
-- by a few statements, not a few a span. In a chunk, the spans of a service and zone become one,
-- and the zones of a service over the same period one look at its calls, by the latest commit
-- among them (a call priced before any is queued). A span cut short keeps the rest of its period
-- for the next call. Only calls priced before the change was committed are its own: a pricing
-- transaction that began after it saw the new prices (rated_dt is its start, to the second, so a
-- second more is taken). A span is taken bvx.rebill_span_grace seconds (10 unless set) after its
-- commit, not before: a rating that priced calls by the old prices before the commit has
-- committed them by then, else the span would be gone before they were seen. The transaction's
-- own spans are taken at once. The calls are queued for the run (jt_rebill_calls), none is locked
-- or written; a span of a service another session is expanding is skipped. Called by the
-- re-rating run in its own transaction, so that what it queues is rated with the prices committed
-- by then. Returns the calls queued and the spans taken.
create or replace function auto_rebill.expand_span_parts(a_class char, a_limit bigint, out queued bigint,
                                                         out spans bigint)
returns record
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
set jit = off
-- The queue's statistics are often of a queue a fraction of its size (it swells and empties in
-- minutes): its look-ups by key are never a scan of the whole queue for each call.
set enable_seqscan = off
as $$
declare
  v_own xid8 := pg_current_xact_id_if_assigned();
  v_grace text := coalesce(current_setting('bvx.rebill_span_grace', true), '');
  v_ripe timestamp := clock_timestamp()::timestamp
                      - make_interval(secs => case when v_grace ~ '^\d{1,6}$' then v_grace::int else 10 end);
  v_chunk_text text := coalesce(current_setting('bvx.rebill_span_chunk', true), '');
  v_chunk int := case when v_chunk_text ~ '^[1-9]\d{0,5}$' then v_chunk_text::int else 1000 end;
  v_after bigint := 0;
  v_last bigint;
  v_seen bigint := 0;
  v_from bigint;
  v_cap bigint;
  v_ids bigint[];
  v_pieces jsonb;
  v_rest jsonb;
  v_rem bigint;
  v_to timestamp;
  r record;
  k bigint;
  q bigint;
begin
  queued := 0;
  spans := 0;
  loop
    exit when a_limit is not null and v_seen >= a_limit;
    -- One session at a time queues a service's calls: two spans of it taken by two sessions
    -- queued the same calls, and the second waited on the first's queue rows to its commit. The
    -- lock is asked of the chunk only, in the spans' order, never of every span.
    with c as materialized (
      select p.span_id, p.service_id from auto_rebill.spans p
       where p.service_class = a_class and p.span_id > v_after and (p.xact = v_own or p.noted_dt <= v_ripe)
       order by p.span_id
       limit case when a_limit is null then v_chunk else least(v_chunk, a_limit - v_seen) end
         for update skip locked
    )
    select max(c.span_id),
           array_agg(c.span_id) filter (where pg_try_advisory_xact_lock(hashtext('auto_rebill.expand_spans'),
                                                                        hashtext(c.service_id::text)))
      into v_last, v_ids
      from c;
    exit when v_last is null;
    v_after := v_last;
    continue when v_ids is null;
    spans := spans + cardinality(v_ids);
    v_from := v_seen;
    -- The chunk's periods: per service and zone merged, then the zones of a service over the
    -- same period together (null: every zone).
    select jsonb_agg(jsonb_build_object('s', z.service_id, 'lo', z.lo, 'hi', z.hi, 'f', z.first_id, 't', z.noted_dt,
                                        'x', z.xact, 'z', z.zones) order by z.first_id, z.lo)
      into v_pieces
      from (select m.service_id, lower(pr) as lo, upper(pr) as hi, min(m.first_id) as first_id,
                   max(m.noted_dt) as noted_dt, max(m.xact) as xact,
                   case when bool_or(m.zone_id is null) then null else array_agg(distinct m.zone_id) end as zones
              from (select p.service_id, p.zone_id, min(p.span_id) as first_id, max(p.noted_dt) as noted_dt,
                           max(p.xact::text::numeric) as xact, range_agg(tsrange(p.lo, p.hi)) as rs
                      from auto_rebill.spans p
                     where p.span_id = any (v_ids)
                     group by p.service_id, p.zone_id) m
             cross join lateral unnest(m.rs) pr
             group by m.service_id, lower(pr), upper(pr)) z;
    -- Each period's calls counted up to a share of what the batch has left: those under it are
    -- queued together; a period with more is cut where the batch ends, in the spans' order.
    if a_limit is not null then
      v_cap := (a_limit - v_seen) / jsonb_array_length(v_pieces) + 1;
      select jsonb_agg(u.e || jsonb_build_object('n', n.n) order by u.i)
        into v_pieces
        from jsonb_array_elements(v_pieces) with ordinality u (e, i)
       cross join lateral (
         select count(*) as n
           from (select 1 from brovix.billing_calls c
                  where c.service_id = (u.e ->> 's')::bigint and c.call_dt >= (u.e ->> 'lo')::timestamp
                    and c.call_dt < (u.e ->> 'hi')::timestamp
                  limit v_cap) y) n;
    end if;
    with u as materialized (
      select * from jsonb_to_recordset(v_pieces) as u (s bigint, lo timestamp, hi timestamp, t timestamp, z bigint[], n bigint)
       where v_cap is null or u.n < v_cap
    ), part as materialized (
      select distinct c.call_id, c.call_dt, c.wire
        from u
       cross join lateral (select c.call_id, c.call_dt, c.wire, c.need_rebill, c.rated_dt, c.zone_id
                             from brovix.billing_calls c
                            where c.service_id = u.s and c.call_dt >= u.lo and c.call_dt < u.hi) c
       where c.need_rebill = 0 and (u.z is null or c.zone_id = any (u.z))
         and (c.rated_dt is null or c.rated_dt <= u.t + interval '1 second')
    ), queued as (
      -- The queue row carries the call's bucket, so that a batch finds its own by the index;
      -- each call is asked of the queue by its key (an anti-join was planned for a queue of one row).
      insert into brovix.jt_rebill_calls (company_id, call_id, call_dt, bucket)
      select 0, c.call_id, c.call_dt, hashtext(c.wire::text) & 63 from part c
       where (select j.call_id from brovix.jt_rebill_calls j where j.call_id = c.call_id and j.call_dt = c.call_dt) is null
      on conflict do nothing
      returning 1
    )
    select count(*) into q from queued;
    queued := queued + q;
    v_rest := '[]';
    if v_cap is not null then
      select v_seen + coalesce(sum(greatest((e ->> 'n')::bigint, 1)), 0) into v_seen
        from jsonb_array_elements(v_pieces) e
       where (e ->> 'n')::bigint < v_cap;
      for r in select u.s, u.lo, u.hi, u.t, u.x, u.z, u.n
                 from jsonb_array_elements(v_pieces) with ordinality e (v, i)
                cross join lateral jsonb_to_record(e.v)
                  as u (s bigint, lo timestamp, hi timestamp, t timestamp, x numeric, z bigint[], n bigint)
                where u.n >= v_cap
                order by e.i loop
        v_rem := a_limit - v_seen;
        if v_rem <= 0 then
          v_rest := v_rest || jsonb_build_object('s', r.s, 'lo', r.lo, 'hi', r.hi, 't', r.t, 'x', r.x, 'z', r.z);
          continue;
        end if;
        -- The end of the part that holds the rest of the batch: the time of the first call after
        -- it; none: the whole period; more calls in its first second than the batch holds: that second.
        v_to := null;
        select c.call_dt into v_to from brovix.billing_calls c
         where c.service_id = r.s and c.call_dt >= r.lo and c.call_dt < r.hi
         order by c.call_dt
        offset v_rem limit 1;
        v_to := case when v_to is null then r.hi when v_to = r.lo then r.lo + interval '1 second' else v_to end;
        with part as materialized (
          select c.call_id, c.call_dt, c.need_rebill, c.rated_dt, c.wire, c.zone_id from brovix.billing_calls c
           where c.service_id = r.s and c.call_dt >= r.lo and c.call_dt < v_to
        ), queued as (
          insert into brovix.jt_rebill_calls (company_id, call_id, call_dt, bucket)
          select 0, c.call_id, c.call_dt, hashtext(c.wire::text) & 63 from part c
           where c.need_rebill = 0 and (r.z is null or c.zone_id = any (r.z))
             and (c.rated_dt is null or c.rated_dt <= r.t + interval '1 second')
             and (select j.call_id from brovix.jt_rebill_calls j
                   where j.call_id = c.call_id and j.call_dt = c.call_dt) is null
          on conflict do nothing
          returning 1
        )
        select (select count(*) from part), (select count(*) from queued) into k, q;
        v_seen := v_seen + greatest(k, 1);
        queued := queued + q;
        if v_to < r.hi then
          v_rest := v_rest || jsonb_build_object('s', r.s, 'lo', v_to, 'hi', r.hi, 't', r.t, 'x', r.x, 'z', r.z);
        end if;
      end loop;
    end if;
    v_seen := greatest(v_seen, v_from + cardinality(v_ids));
    -- The chunk's spans are done; what is left of their periods is noted again, for the next call.
    delete from auto_rebill.spans p where p.span_id = any (v_ids);
    insert into auto_rebill.spans (service_id, service_class, zone_id, lo, hi, xact, settled, noted_dt)
    select u.s, a_class, z.zone_id, u.lo, u.hi, u.x::text::xid8, true, u.t
      from jsonb_to_recordset(v_rest) as u (s bigint, lo timestamp, hi timestamp, t timestamp, x numeric, z bigint[])
     cross join lateral unnest(coalesce(u.z, array[null::bigint])) z (zone_id);
  end loop;
end
$$;
revoke execute on function auto_rebill.expand_span_parts(char, bigint) from public, brovix_staff;

-- The calls expand_span_parts queued.
create or replace function auto_rebill.expand_spans(a_class char, a_limit bigint default null)
returns bigint
language sql
as $$
  select e.queued from auto_rebill.expand_span_parts(a_class, a_limit) e
$$;
revoke execute on function auto_rebill.expand_spans(char, bigint) from public, brovix_staff;

-- Notes the periodic charges of services (service, lo, hi) for the recount: the months from the
-- one the period begins in (the service's begin when open) to the one it ends in, no later than
-- the current month.
create or replace procedure auto_rebill.note_periodic(a_srv jsonb)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v xid8;
begin
  if a_srv is null or jsonb_array_length(a_srv) = 0 then
    return;
  end if;
  v := auto_rebill.xact();
  insert into auto_rebill.marks as m (xact, kind, rec_id, rec_dt, rec_end, service_id)
  select v, 'P', q.service_id, q.m_from, q.m_to + interval '1 month' - interval '1 day', q.service_id
    from (select x.service_id, min(date_trunc('month', coalesce(x.lo, s.begin_dt))) as m_from,
                 max(date_trunc('month', least(coalesce(x.hi - interval '1 second', 'infinity'::timestamp),
                                               localtimestamp(0)))) as m_to
            from jsonb_to_recordset(a_srv) as x(service_id bigint, lo timestamp, hi timestamp)
            join brovix.services s on s.service_id = x.service_id
           group by x.service_id) q
   where q.m_from is not null and q.m_from <= q.m_to
  on conflict (xact, kind, rec_id, rec_dt) do update
     set rec_end = greatest(m.rec_end, excluded.rec_end),
         settled = m.settled and excluded.rec_end <= m.rec_end;
end
$$;

-- What one statement's change of a rating table marks. Columns that alter no price are left out
-- of the comparison of the versions; a version not in force (inactive) prices nothing.
create or replace function auto_rebill.rating_changed()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_old jsonb;
  v_new jsonb;
  v_audit constant text[] := array['create_dt', 'owner', 'changed', 'changer'];
  v_sel jsonb;
begin
  if tg_op <> 'INSERT' then
    select jsonb_agg(to_jsonb(o)) into v_old from old_rows o;
  end if;
  if tg_op <> 'DELETE' then
    select jsonb_agg(to_jsonb(n)) into v_new from new_rows n;
  end if;

  if tg_table_name = 'tariff_tables' then
    -- A row prices the calls of its zone; a row that holds no weekday (a holiday group's) only
    -- those of the special days of its group, whose changes mark for themselves.
    select jsonb_agg(jsonb_build_object('plan_id', (c.version ->> 'tariff_plan_id')::bigint,
                                        'zone_id', (c.version ->> 'zone_id')::bigint, 'lo', lower(r), 'hi', upper(r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'start_dt', 'end_dt', ')',
                                        v_audit || array['tt_period']) c
     cross join lateral (
       select case when isempty(coalesce((c.version ->> 'tt_week_minutes')::int4multirange, '{}'))
                   then c.touched * coalesce((select range_agg(tsrange(d.day_date::timestamp,
                                                                       d.day_date::timestamp + interval '1 day'))
                                                from brovix.special_days d
                                               where d.day_group_id = (c.version ->> 'day_group_id')::bigint),
                                             '{}'::tsmultirange)
                   else c.touched end as m) t
     cross join lateral unnest(t.m) r
     where (c.version ->> 'is_active')::int = 1 and c.version ->> 'zone_id' is not null;
    perform auto_rebill.note_services(auto_rebill.group_services(auto_rebill.plan_groups(v_sel)));

  elsif tg_table_name = 'tariff_plans' then
    select jsonb_agg(jsonb_build_object('plan_id', (c.version ->> 'tariff_plan_id')::bigint,
                                        'lo', lower(r), 'hi', upper(r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', ')',
                                        v_audit || array['name', 'remark', 'company_id', 'company_info_id',
                                                         'plan_category_id', 'rc_code']) c
     cross join lateral unnest(c.touched) r
     where coalesce((c.version ->> 'is_active')::int, 1) = 1;
    perform auto_rebill.note_services(auto_rebill.group_services(auto_rebill.plan_groups(v_sel)));

  elsif tg_table_name = 'tariff_plan_groups' then
    select jsonb_agg(jsonb_build_object('group_id', (c.version ->> 'tariff_plan_group_id')::bigint))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, '', '', ')',
                                        v_audit || array['name', 'remark', 'company_id', 'company_info_id',
                                                         'plan_category_id']) c
     where not isempty(c.touched);
    perform auto_rebill.note_services(auto_rebill.group_services(v_sel));

  elsif tg_table_name = 'tariff_groups' then
    -- A plan's membership of a group: the group's services that take that plan.
    select jsonb_agg(jsonb_build_object('group_id', (c.version ->> 'tariff_plan_group_id')::bigint,
                                        'plan_id', (c.version ->> 'tariff_plan_id')::bigint,
                                        'lo', lower(r), 'hi', upper(r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', ')', array[]::text[]) c
     cross join lateral unnest(c.touched) r;
    perform auto_rebill.note_services(auto_rebill.group_services(v_sel));

  elsif tg_table_name = 'service_group_packages' then
    select jsonb_agg(jsonb_build_object('service_group_id', (c.version ->> 'service_group_id')::bigint,
                                        'package_id', (c.version ->> 'tariff_package_id')::bigint,
                                        'lo', lower(r), 'hi', upper(r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', ']',
                                        array[]::text[]) c
     cross join lateral unnest(c.touched) r;
    perform auto_rebill.note_services(auto_rebill.package_services(v_sel));

  elsif tg_table_name = 'tariff_package_details' then
    select jsonb_agg(jsonb_build_object('package_id', (c.version ->> 'tariff_package_id')::bigint, 'detail', true,
                                        'accounting_type', c.version ->> 'accounting_type',
                                        'service_type_id', (c.version ->> 'service_type_id')::bigint,
                                        'lo', lower(r), 'hi', upper(r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', 'd',
                                        array['_currency']) c
     cross join lateral unnest(c.touched) r;
    perform auto_rebill.note_services(auto_rebill.package_services(v_sel));

  elsif tg_table_name = 'tariff_package_contents' then
    -- A member of a combined package: its details count as the combined package's, over the
    -- member's period (rating takes the package's own detail first).
    select jsonb_agg(jsonb_build_object('package_id', (c.version ->> 'tariff_package_id')::bigint, 'detail', true,
                                        'accounting_type', d.accounting_type, 'service_type_id', d.service_type_id,
                                        'lo', lower(w.r), 'hi', upper(w.r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', 'd', array['tariff_package_content_id']) c
     cross join lateral unnest(c.touched) r
      join brovix.tariff_package_details d on d.tariff_package_id = (c.version ->> 'inc_tariff_package_id')::bigint
     cross join lateral (select r * auto_rebill.span(d.begin_dt, d.end_dt, 'd') as r) w
     where not isempty(w.r);
    perform auto_rebill.note_services(auto_rebill.package_services(v_sel));

  elsif tg_table_name = 'services' then
    -- Which service of its group rates a resource's record depends on every service of the
    -- group: the calls of all of them over the time touched, and the group's unknown records.
    with x as (
      select distinct (c.version ->> 'service_group_id')::bigint as service_group_id,
             (c.version ->> 'service_id')::bigint as own_id, lower(r) as lo, upper(r) as hi
        from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', ']',
                                          v_audit || array['remark', 'currency', 'service_no', 'qty', 'add_qty',
                                                           'dep_service_id', 'entry_type_id', 'sort_order',
                                                           'use_bill_entry_name', 'bill_entry_name',
                                                           'aux_contract_id', 'price_cft']) c
       cross join lateral unnest(c.touched) r
       where (c.version ->> 'is_active')::int = 1
         and (c.version ->> 'service_type_id')::bigint in (select t.service_type_id
                                                             from auto_rebill.types_of('TARIFF_PLANS') t))
    select jsonb_agg(distinct y.sel) into v_sel
      from (select jsonb_build_object('service_id', s.service_id, 'service_group_id', s.service_group_id,
                                      'lo', x.lo, 'hi', x.hi) as sel
              from x join brovix.services s on s.service_group_id = x.service_group_id
            union all
            select jsonb_build_object('service_id', x.own_id, 'service_group_id', x.service_group_id,
                                      'lo', x.lo, 'hi', x.hi)
              from x) y;
    perform auto_rebill.note_services(v_sel);
    -- Charge-plan services: dates give the months gained or lost, anything else counts from this
    -- month on.
    select jsonb_agg(jsonb_build_object('service_id', (c.version ->> 'service_id')::bigint,
                                        'lo', case when c.dates_only then lower(r)
                                                   else greatest(lower(r), date_trunc('month', localtimestamp(0))) end,
                                        'hi', upper(r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', ']',
                                        v_audit || array['remark', 'service_no', 'sort_order', 'entry_type_id',
                                                         'use_bill_entry_name', 'bill_entry_name',
                                                         'aux_contract_id']) c
     cross join lateral unnest(c.touched) r
     where (c.version ->> 'service_type_id')::bigint in (select t.service_type_id
                                                           from auto_rebill.types_of('CHARGE_PLANS') t);
    call auto_rebill.note_periodic(v_sel);

  elsif tg_table_name = 'client_wires' then
    select jsonb_agg(auto_rebill.wire_selector((c.version ->> 'source_id')::bigint, c.version ->> 'name', r))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', ')',
                                        array['wire_id', 'account_id', 'wire_type', 'wire_subtype_id', 'no_ext',
                                              'remark', 'hrdw_link', 'prev_wire_id', 'wire_qty', 'state_id',
                                              'state_begin_dt', 'gen_log_id', 'wire_operator_id', 'is_transit',
                                              'is_hidden', 'hidden_until', 'manager_id', 'is_beautiful',
                                              'reserved_client_id', 'acl_template_id', 'company_id',
                                              'company_info_id'] || v_audit) c
     cross join lateral unnest(c.touched) r
     where c.version ->> 'source_id' is not null and c.version ->> 'service_group_id' is not null;
    perform auto_rebill.mark_unknown_recs(v_sel);
    perform auto_rebill.mark_calls(v_sel);

  elsif tg_table_name = 'locked_services' then
    select jsonb_agg(jsonb_build_object('service_id', (c.version ->> 'service_id')::bigint,
                                        'lo', lower(r), 'hi', upper(r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', ']', v_audit || array['remark']) c
     cross join lateral unnest(c.touched) r;
    call auto_rebill.note_periodic(v_sel);
  end if;
  return null;
end
$$;
revoke execute on function auto_rebill.rating_changed() from public, brovix_staff;

-- The checks of one object. Given a begin date, they mark that object's calls (or unknown
-- records, for the checks of unknowns) over [a_beg_dt, a_end_dt] themselves, which is the right
-- to rate them again; without one they only list what the changes of the transaction marked.
-- With a_check_bill_entry 1 the calls of months already billed keep their bills.
create or replace procedure auto_rebill.finish_check(a_objs bigint[], a_check_bill_entry bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if coalesce(a_check_bill_entry, 0) = 1 then
    call auto_rebill.keep_billed();
  end if;
  if 0 = any (a_objs) then
    perform auto_rebill.list_found(0);
  end if;
  if 1 = any (a_objs) then
    perform auto_rebill.list_found(1);
  end if;
  if 2 = any (a_objs) then
    perform auto_rebill.list_found(2);
  end if;
end
$$;
revoke execute on procedure auto_rebill.finish_check(bigint[], bigint) from public, brovix_staff;

create or replace function auto_rebill.mark_checked(a_srv jsonb, a_calls boolean, a_unknowns boolean)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_calls then
    perform bvx_rights.check('billing_calls', 'E');
  end if;
  if a_unknowns then
    perform bvx_rights.check('unknown_calls', 'E');
  end if;
  return auto_rebill.mark_services(a_srv, a_calls, a_unknowns);
end
$$;
revoke execute on function auto_rebill.mark_checked(jsonb, boolean, boolean) from public, brovix_staff;

create or replace procedure auto_rebill.check_tariff_plan(a_id bigint, a_beg_dt timestamp,
                                                          a_end_dt timestamp default localtimestamp(0),
                                                          a_check_bill_entry bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_beg_dt is not null then
    perform auto_rebill.mark_checked(auto_rebill.group_services(auto_rebill.plan_groups(jsonb_build_array(
              jsonb_build_object('plan_id', a_id, 'lo', a_beg_dt, 'hi', auto_rebill.check_end(a_end_dt))))),
            true, false);
  end if;
  call auto_rebill.finish_check(array[0]::bigint[], a_check_bill_entry);
end
$$;

create or replace procedure auto_rebill.check_tariff_plan_in_unknowns(a_id bigint, a_beg_dt timestamp,
                                                                      a_end_dt timestamp default localtimestamp(0))
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_beg_dt is not null then
    perform auto_rebill.mark_checked(auto_rebill.group_services(auto_rebill.plan_groups(jsonb_build_array(
              jsonb_build_object('plan_id', a_id, 'lo', a_beg_dt, 'hi', auto_rebill.check_end(a_end_dt))))),
            false, true);
  end if;
  call auto_rebill.finish_check(array[1]::bigint[], 0);
end
$$;

-- A plan group and a package: any object, calls and unknown records at once.
create or replace procedure auto_rebill.check_tariff_plan_group(a_id bigint, a_beg_dt timestamp,
                                                                a_end_dt timestamp default localtimestamp(0),
                                                                a_check_bill_entry bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_beg_dt is not null then
    perform auto_rebill.mark_checked(auto_rebill.group_services(jsonb_build_array(
              jsonb_build_object('group_id', a_id, 'lo', a_beg_dt, 'hi', auto_rebill.check_end(a_end_dt)))),
            true, true);
  end if;
  call auto_rebill.finish_check(array[0, 1]::bigint[], a_check_bill_entry);
end
$$;

create or replace procedure auto_rebill.check_tariff_package(a_id bigint, a_beg_dt timestamp,
                                                             a_end_dt timestamp default localtimestamp(0),
                                                             a_check_bill_entry bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_beg_dt is not null then
    perform auto_rebill.mark_checked(auto_rebill.package_services(jsonb_build_array(
              jsonb_build_object('package_id', a_id, 'lo', a_beg_dt, 'hi', auto_rebill.check_end(a_end_dt)))),
            true, true);
  end if;
  call auto_rebill.finish_check(array[0, 1]::bigint[], a_check_bill_entry);
end
$$;

-- A service: the calls rated to it (after its end, say, they belong to another service or none).
create or replace procedure auto_rebill.check_service(a_id bigint, a_beg_dt timestamp,
                                                      a_end_dt timestamp default localtimestamp(0),
                                                      a_check_bill_entry bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_beg_dt is not null then
    perform auto_rebill.mark_checked(jsonb_build_array(jsonb_build_object('service_id', a_id, 'lo', a_beg_dt,
                                                                          'hi', auto_rebill.check_end(a_end_dt))),
                                     true, false);
  end if;
  call auto_rebill.finish_check(array[0]::bigint[], a_check_bill_entry);
end
$$;

-- A service group: the calls of all its services.
create or replace procedure auto_rebill.check_service_group(a_id bigint, a_beg_dt timestamp,
                                                            a_end_dt timestamp default localtimestamp(0),
                                                            a_check_bill_entry bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_beg_dt is not null then
    perform auto_rebill.mark_checked((select jsonb_agg(jsonb_build_object('service_id', s.service_id, 'lo', a_beg_dt,
                                                                          'hi', auto_rebill.check_end(a_end_dt)))
                                        from brovix.services s where s.service_group_id = a_id),
                                     true, false);
  end if;
  call auto_rebill.finish_check(array[0]::bigint[], a_check_bill_entry);
end
$$;

-- A resource: the calls of its source under its name (or inside its number block).
create or replace procedure auto_rebill.check_wire(a_id bigint, a_beg_dt timestamp,
                                                   a_end_dt timestamp default localtimestamp(0),
                                                   a_check_bill_entry bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_beg_dt is not null then
    perform bvx_rights.check('billing_calls', 'E');
    perform auto_rebill.mark_calls((select jsonb_agg(auto_rebill.wire_selector(w.source_id, w.name,
                                                       auto_rebill.span(a_beg_dt, auto_rebill.check_end(a_end_dt))))
                                      from brovix.client_wires w where w.wire_id = a_id and w.source_id is not null));
  end if;
  call auto_rebill.finish_check(array[0]::bigint[], a_check_bill_entry);
end
$$;

-- The checks of what the transaction's changes collected.
create or replace procedure auto_rebill.check_services(a_check_bill_entry bigint default 0)
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call auto_rebill.finish_check(array[0]::bigint[], a_check_bill_entry); end $$;
create or replace procedure auto_rebill.check_service_groups(a_check_bill_entry bigint default 0)
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call auto_rebill.finish_check(array[0]::bigint[], a_check_bill_entry); end $$;
create or replace procedure auto_rebill.check_wires(a_check_bill_entry bigint default 0)
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call auto_rebill.finish_check(array[0]::bigint[], a_check_bill_entry); end $$;
create or replace procedure auto_rebill.check_services_in_unknowns()
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call auto_rebill.finish_check(array[1]::bigint[], 0); end $$;
create or replace procedure auto_rebill.check_srv_groups_in_unknowns()
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call auto_rebill.finish_check(array[1]::bigint[], 0); end $$;
create or replace procedure auto_rebill.check_rperiodic_services()
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call auto_rebill.finish_check(array[2]::bigint[], 0); end $$;
-- Run once per class ('T' telephony, 'I' internet): the unknown records of that class.
create or replace procedure auto_rebill.check_wire_in_unknowns(a_service_class varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform auto_rebill.list_found(1, false, upper(left(a_service_class, 1))::char);
end
$$;

revoke execute on function auto_rebill.span(timestamp, timestamp, char),
  auto_rebill.changed_versions(jsonb, jsonb, text, text, char, text[]), auto_rebill.plan_groups(jsonb),
  auto_rebill.types_of(varchar), auto_rebill.group_services(jsonb), auto_rebill.package_services(jsonb),
  auto_rebill.wire_selector(bigint, text, tsrange), auto_rebill.mark_services(jsonb, boolean, boolean),
  auto_rebill.check_end(timestamp)
  from public, brovix_staff;
revoke execute on procedure auto_rebill.note_periodic(jsonb) from public, brovix_staff;
do $$
declare
  p text;
begin
  foreach p in array array['check_tariff_plan(bigint, timestamp, timestamp, bigint)',
                           'check_tariff_plan_in_unknowns(bigint, timestamp, timestamp)',
                           'check_tariff_plan_group(bigint, timestamp, timestamp, bigint)',
                           'check_tariff_package(bigint, timestamp, timestamp, bigint)',
                           'check_service(bigint, timestamp, timestamp, bigint)',
                           'check_service_group(bigint, timestamp, timestamp, bigint)',
                           'check_wire(bigint, timestamp, timestamp, bigint)',
                           'check_services(bigint)', 'check_service_groups(bigint)', 'check_wires(bigint)',
                           'check_services_in_unknowns()', 'check_srv_groups_in_unknowns()',
                           'check_rperiodic_services()', 'check_wire_in_unknowns(varchar)'] loop
    execute format('revoke execute on procedure auto_rebill.%s from public', p);
    execute format('grant execute on procedure auto_rebill.%s to brovix_staff', p);
  end loop;
end
$$;
