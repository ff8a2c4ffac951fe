create index if not exists billing_calls_phone_dt_ix on billing_calls ((phone collate "C"), call_dt);
create index if not exists billing_calls_zone_dt_ix on billing_calls (zone_id, call_dt);
create index if not exists billing_calls_pc_ix on billing_calls (phone_code_id);

-- Marks the rated calls that a change may rate differently, each once: the calls whose number
-- starts with a prefix, that were rated to a zone, to a service (within a zone when one is
-- given), or that came from a source under a resource name or inside a number block
-- [wire_lo, wire_hi], within each change's period [lo, hi) (null: open). A call held by a
-- running job is queued for the next run instead of waiting for it. Only calls not yet marked
-- or queued are touched. Returns the number of calls marked now.
--
-- Mostly no job holds any of them: the calls are marked where each kind of change finds them, in
-- one statement whose marks come from its own RETURNING. Only when that statement would wait for
-- a held call is it undone and the calls taken one by one, skipping the held ones.
create or replace function auto_rebill.mark_calls(a_changes jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
-- Index ranges over a large table: compiling the plan costs more than it saves.
set jit = off
as $$
declare
  v_xact xid8;
  v_wait text := current_setting('lock_timeout');
  n bigint;
begin
  if a_changes is null or jsonb_typeof(a_changes) <> 'array' or jsonb_array_length(a_changes) = 0 then
    return 0;
  end if;
  v_xact := auto_rebill.xact();
  begin
    -- A row lock a job holds is waited for no longer than this.
    perform set_config('lock_timeout', '1ms', true);
    -- The same selection as the candidates below, branch by branch; a call two branches find is
    -- updated and returned once (one statement never updates a row twice).
    with x as materialized (
      select distinct s.prefix, s.zone_id, s.service_id, s.source_id, s.wire, s.wire_lo, s.wire_hi,
             coalesce(s.lo, '-infinity'::timestamp) lo, coalesce(s.hi, 'infinity'::timestamp) hi
        from jsonb_to_recordset(a_changes) as s(prefix text, zone_id bigint, service_id bigint, source_id bigint,
                                                 wire text, wire_lo text, wire_hi text, lo timestamp, hi timestamp)
       where s.lo is null or s.hi is null or s.lo < s.hi
    ), by_prefix as (
      update brovix.billing_calls c set need_rebill = 1
        from x
       where x.prefix <> '' and c.need_rebill = 0
         and (c.phone collate "C") >= (x.prefix collate "C")
         and (c.phone collate "C") < (bvx_zpc.prefix_end(x.prefix) collate "C")
         and c.call_dt >= x.lo and c.call_dt < x.hi
         and not exists (select 1 from brovix.jt_rebill_calls j where j.call_id = c.call_id and j.call_dt = c.call_dt)
      returning c.call_id, c.call_dt, c.service_class, c.service_id, c.wire_id, c.phone_code_id
    ), by_service as (
      update brovix.billing_calls c set need_rebill = 1
        from x
       where x.prefix is null and c.need_rebill = 0
         and c.service_id = x.service_id and c.call_dt >= x.lo and c.call_dt < x.hi
         and (x.zone_id is null or c.zone_id = x.zone_id)
         and not exists (select 1 from brovix.jt_rebill_calls j where j.call_id = c.call_id and j.call_dt = c.call_dt)
      returning c.call_id, c.call_dt, c.service_class, c.service_id, c.wire_id, c.phone_code_id
    ), by_zone as (
      update brovix.billing_calls c set need_rebill = 1
        from x
       where x.prefix is null and x.service_id is null and x.source_id is null and c.need_rebill = 0
         and c.zone_id = x.zone_id and c.call_dt >= x.lo and c.call_dt < x.hi
         and not exists (select 1 from brovix.jt_rebill_calls j where j.call_id = c.call_id and j.call_dt = c.call_dt)
      returning c.call_id, c.call_dt, c.service_class, c.service_id, c.wire_id, c.phone_code_id
    ), by_wire as (
      update brovix.billing_calls c set need_rebill = 1
        from x
       where x.wire is not null and c.need_rebill = 0
         and c.source_id = x.source_id and c.wire = x.wire and c.call_dt >= x.lo and c.call_dt < x.hi
         and not exists (select 1 from brovix.jt_rebill_calls j where j.call_id = c.call_id and j.call_dt = c.call_dt)
      returning c.call_id, c.call_dt, c.service_class, c.service_id, c.wire_id, c.phone_code_id
    ), by_block as (
      update brovix.billing_calls c set need_rebill = 1
        from x
       where x.wire_lo is not null and c.need_rebill = 0
         and c.source_id = x.source_id and c.wire >= x.wire_lo and c.wire <= x.wire_hi
         and c.call_dt >= x.lo and c.call_dt < x.hi
         and length(c.wire) = length(x.wire_lo) and c.wire ~ '^\d+$'
         and not exists (select 1 from brovix.jt_rebill_calls j where j.call_id = c.call_id and j.call_dt = c.call_dt)
      returning c.call_id, c.call_dt, c.service_class, c.service_id, c.wire_id, c.phone_code_id
    )
    insert into auto_rebill.marks (xact, kind, rec_id, rec_dt, service_class, service_id, wire_id, phone_code_id)
    select v_xact, 'C', m.call_id, m.call_dt, m.service_class, m.service_id, m.wire_id, m.phone_code_id
      from (select * from by_prefix union all select * from by_service union all select * from by_zone
            union all select * from by_wire union all select * from by_block) m
    on conflict do nothing;
    get diagnostics n = row_count;
    perform set_config('lock_timeout', v_wait, true);
    return n;
  exception when lock_not_available then
    -- Undone with the timeout: a job holds one of the calls.
    null;
  end;
  with x as materialized (
    select distinct s.prefix, s.zone_id, s.service_id, s.source_id, s.wire, s.wire_lo, s.wire_hi,
           coalesce(s.lo, '-infinity'::timestamp) lo, coalesce(s.hi, 'infinity'::timestamp) hi
      from jsonb_to_recordset(a_changes) as s(prefix text, zone_id bigint, service_id bigint, source_id bigint,
                                               wire text, wire_lo text, wire_hi text, lo timestamp, hi timestamp)
     where s.lo is null or s.hi is null or s.lo < s.hi
  ), cand as materialized (
    select distinct c.call_id, c.call_dt, c.service_class, c.service_id, c.wire_id, c.phone_code_id
      from (select c.call_id, c.call_dt, c.service_class, c.service_id, c.wire_id, c.phone_code_id
              from x join brovix.billing_calls c
                on (c.phone collate "C") >= (x.prefix collate "C")
               and (c.phone collate "C") < (bvx_zpc.prefix_end(x.prefix) collate "C")
               and c.call_dt >= x.lo and c.call_dt < x.hi
             where x.prefix <> '' and c.need_rebill = 0
            union all
            select c.call_id, c.call_dt, c.service_class, c.service_id, c.wire_id, c.phone_code_id
              from x join brovix.billing_calls c on c.service_id = x.service_id and c.call_dt >= x.lo and c.call_dt < x.hi
             where x.prefix is null and (x.zone_id is null or c.zone_id = x.zone_id) and c.need_rebill = 0
            union all
            select c.call_id, c.call_dt, c.service_class, c.service_id, c.wire_id, c.phone_code_id
              from x join brovix.billing_calls c on c.zone_id = x.zone_id and c.call_dt >= x.lo and c.call_dt < x.hi
             where x.prefix is null and x.service_id is null and x.source_id is null and c.need_rebill = 0
            union all
            select c.call_id, c.call_dt, c.service_class, c.service_id, c.wire_id, c.phone_code_id
              from x join brovix.billing_calls c on c.source_id = x.source_id and c.wire = x.wire
                                         and c.call_dt >= x.lo and c.call_dt < x.hi
             where x.wire is not null and c.need_rebill = 0
            union all
            select c.call_id, c.call_dt, c.service_class, c.service_id, c.wire_id, c.phone_code_id
              from x join brovix.billing_calls c on c.source_id = x.source_id and c.wire >= x.wire_lo and c.wire <= x.wire_hi
                                         and c.call_dt >= x.lo and c.call_dt < x.hi
             where x.wire_lo is not null and length(c.wire) = length(x.wire_lo) and c.wire ~ '^\d+$'
               and c.need_rebill = 0) c
     where not exists (select 1 from brovix.jt_rebill_calls j where j.call_id = c.call_id and j.call_dt = c.call_dt)
  ), held as materialized (
    select c.call_id, c.call_dt from brovix.billing_calls c
     where (c.call_id, c.call_dt) in (select k.call_id, k.call_dt from cand k) and c.need_rebill = 0
       for update of c skip locked
  ), marked as (
    update brovix.billing_calls c set need_rebill = 1
      from held h
     where c.call_id = h.call_id and c.call_dt = h.call_dt
    returning c.call_id, c.call_dt
  ), queued as (
    insert into jt_rebill_calls (company_id, call_id, call_dt)
    select 0, k.call_id, k.call_dt from cand k
     where not exists (select 1 from held h where h.call_id = k.call_id and h.call_dt = k.call_dt)
    on conflict do nothing
    returning call_id, call_dt
  )
  insert into auto_rebill.marks (xact, kind, rec_id, rec_dt, service_class, service_id, wire_id, phone_code_id)
  select v_xact, m.kind, k.call_id, k.call_dt, k.service_class, k.service_id, k.wire_id, k.phone_code_id
    from (select 'C'::char(1) as kind, call_id, call_dt from marked
          union all
          select 'Q'::char(1), call_id, call_dt from queued) m
    join cand k on k.call_id = m.call_id and k.call_dt = m.call_dt
  on conflict do nothing;
  get diagnostics n = row_count;
  return n;
end
$$;
revoke execute on function auto_rebill.mark_calls(jsonb) from public;

-- Links added, removed or changed: the calls of the code's numbers in the periods whose zone
-- changed. A re-dated link marks only the days it gained or lost.
create or replace function bvx_zpc_links_rebill()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  ch jsonb;
begin
  if tg_op = 'INSERT' then
    select jsonb_agg(jsonb_build_object('prefix', pc.full_phone_code,
                                        'lo', bvx_zpc.day_lo(n.begin_dt), 'hi', bvx_zpc.day_hi(n.end_dt)))
      into ch from new_rows n join phone_codes pc on pc.phone_code_id = n.phone_code_id;
  elsif tg_op = 'DELETE' then
    select jsonb_agg(jsonb_build_object('prefix', pc.full_phone_code,
                                        'lo', bvx_zpc.day_lo(o.begin_dt), 'hi', bvx_zpc.day_hi(o.end_dt)))
      into ch from old_rows o join phone_codes pc on pc.phone_code_id = o.phone_code_id;
  else
    with pairs as (
      select o.phone_code_id o_pc, n.phone_code_id n_pc, o.zone_id o_z, n.zone_id n_z,
             o.service_group_id o_sg, n.service_group_id n_sg,
             coalesce(o.begin_dt, '-infinity'::timestamp) ob, coalesce(n.begin_dt, '-infinity'::timestamp) nb,
             coalesce(o.end_dt, 'infinity'::timestamp) oe, coalesce(n.end_dt, 'infinity'::timestamp) ne,
             o.begin_dt o_b, o.end_dt o_e, n.begin_dt n_b, n.end_dt n_e
        from old_rows o join new_rows n on n.zpc_id = o.zpc_id
    ), parts as (
      -- Zone or code changed: both whole periods.
      select p.o_pc pc, bvx_zpc.day_lo(p.o_b) lo, bvx_zpc.day_hi(p.o_e) hi from pairs p
       where (p.o_pc, p.o_z, p.o_sg) is distinct from (p.n_pc, p.n_z, p.n_sg)
      union all
      select p.n_pc, bvx_zpc.day_lo(p.n_b), bvx_zpc.day_hi(p.n_e) from pairs p
       where (p.o_pc, p.o_z, p.o_sg) is distinct from (p.n_pc, p.n_z, p.n_sg)
      union all
      -- Only the dates: the days between the old and the new start, and between the ends.
      select p.n_pc, least(p.ob, p.nb), greatest(p.ob, p.nb) from pairs p
       where (p.o_pc, p.o_z, p.o_sg) is not distinct from (p.n_pc, p.n_z, p.n_sg) and p.ob <> p.nb
      union all
      select p.n_pc, least(p.oe, p.ne) + interval '1 day', greatest(p.oe, p.ne) + interval '1 day' from pairs p
       where (p.o_pc, p.o_z, p.o_sg) is not distinct from (p.n_pc, p.n_z, p.n_sg) and p.oe <> p.ne
    )
    select jsonb_agg(jsonb_build_object('prefix', pc.full_phone_code,
                                        'lo', nullif(x.lo, '-infinity'), 'hi', nullif(x.hi, 'infinity')))
      into ch from parts x join phone_codes pc on pc.phone_code_id = x.pc;
  end if;
  if ch is not null then
    perform auto_rebill.mark_calls(ch);
  end if;
  return null;
end
$$;
create or replace trigger zones_phone_codes_rebill_i after insert on zones_phone_codes
  referencing new table as new_rows for each statement execute function bvx_zpc_links_rebill();
create or replace trigger zones_phone_codes_rebill_u after update on zones_phone_codes
  referencing old table as old_rows new table as new_rows for each statement execute function bvx_zpc_links_rebill();
create or replace trigger zones_phone_codes_rebill_d after delete on zones_phone_codes
  referencing old table as old_rows for each statement execute function bvx_zpc_links_rebill();

-- A zone whose rating values changed: the calls rated to it and the numbers of its codes.
create or replace function bvx_zpc_zones_rebill()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  ch jsonb;
begin
  with changed as (
    select n.zone_id from old_rows o join new_rows n on n.zone_id = o.zone_id
     where (o.call_type, o.service_class, o.source_id, o.begin_dt, o.end_dt, o.zone_group_id)
           is distinct from (n.call_type, n.service_class, n.source_id, n.begin_dt, n.end_dt, n.zone_group_id)
  )
  select jsonb_agg(x) into ch from (
    select jsonb_build_object('zone_id', c.zone_id) x from changed c
    union all
    select jsonb_build_object('prefix', pc.full_phone_code, 'lo', bvx_zpc.day_lo(l.begin_dt), 'hi', bvx_zpc.day_hi(l.end_dt))
      from changed c join zones_phone_codes l on l.zone_id = c.zone_id
      join phone_codes pc on pc.phone_code_id = l.phone_code_id
  ) s;
  if ch is not null then
    perform auto_rebill.mark_calls(ch);
  end if;
  return null;
end
$$;
create or replace trigger zones_rebill_u after update on zones
  referencing old table as old_rows new table as new_rows for each statement execute function bvx_zpc_zones_rebill();

-- A code added, removed or changed: the longest prefix of the numbers under its old and new
-- full code may now be another code.
create or replace function bvx_zpc_codes_rebill()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  ch jsonb;
begin
  if tg_op = 'INSERT' then
    select jsonb_agg(jsonb_build_object('prefix', n.full_phone_code,
                                        'lo', bvx_zpc.day_lo(n.begin_dt), 'hi', bvx_zpc.day_hi(n.end_dt)))
      into ch from new_rows n;
  elsif tg_op = 'DELETE' then
    select jsonb_agg(jsonb_build_object('prefix', o.full_phone_code,
                                        'lo', bvx_zpc.day_lo(o.begin_dt), 'hi', bvx_zpc.day_hi(o.end_dt)))
      into ch from old_rows o;
  else
    with changed as (
      select o.full_phone_code o_f, n.full_phone_code n_f, o.begin_dt o_b, o.end_dt o_e, n.begin_dt n_b, n.end_dt n_e
        from old_rows o join new_rows n on n.phone_code_id = o.phone_code_id
       where (o.full_phone_code, o.call_type, o.service_class, o.source_id, o.begin_dt, o.end_dt,
              o.zone_group_id, o.phone_code_group_id, o.can_change_call_type, o.min_phone_len, o.max_phone_len)
             is distinct from
             (n.full_phone_code, n.call_type, n.service_class, n.source_id, n.begin_dt, n.end_dt,
              n.zone_group_id, n.phone_code_group_id, n.can_change_call_type, n.min_phone_len, n.max_phone_len)
    )
    select jsonb_agg(x) into ch from (
      select jsonb_build_object('prefix', c.o_f, 'lo', bvx_zpc.day_lo(c.o_b), 'hi', bvx_zpc.day_hi(c.o_e)) x from changed c
      union all
      select jsonb_build_object('prefix', c.n_f, 'lo', bvx_zpc.day_lo(c.n_b), 'hi', bvx_zpc.day_hi(c.n_e)) from changed c
    ) s;
  end if;
  if ch is not null then
    perform auto_rebill.mark_calls(ch);
  end if;
  return null;
end
$$;
create or replace trigger phone_codes_rebill_i after insert on phone_codes
  referencing new table as new_rows for each statement execute function bvx_zpc_codes_rebill();
create or replace trigger phone_codes_rebill_u after update on phone_codes
  referencing old table as old_rows new table as new_rows for each statement execute function bvx_zpc_codes_rebill();
create or replace trigger phone_codes_rebill_d after delete on phone_codes
  referencing old table as old_rows for each statement execute function bvx_zpc_codes_rebill();
drop trigger if exists phone_codes_tree_t on phone_codes;
create or replace trigger phone_codes_tree_t before insert or update of par_phone_code_id, phone_code, full_phone_code, wire_type
  on phone_codes for each row execute function bvx_zpc_code_tree();
drop trigger if exists phone_codes_down_t on phone_codes;
-- Without a column list: a full code rebuilt by the tree trigger is no column of the statement.
create or replace trigger phone_codes_down_t after update on phone_codes
  for each row execute function bvx_zpc_code_down();
drop trigger if exists zones_tree_t on zones;
create or replace trigger zones_tree_t before insert or update of par_zone_id, zone_group_id on zones
  for each row execute function bvx_zpc_zone_tree();
drop trigger if exists zones_down_t on zones;
create or replace trigger zones_down_t after update of service_class, call_type, source_id, zone_group_id on zones
  for each row execute function bvx_zpc_zone_down();

-- A zone or code deleted (by the zones' deletes): the calls rated to it lose it and are marked
-- for rating again, before the calls' keys would hold the row.
create or replace function bvx_zpc_zone_delete_calls()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  update brovix.billing_calls set zone_id = null, need_rebill = 1 where zone_id = old.zone_id;
  return old;
end
$$;
create or replace trigger zones_rated_calls_d before delete on zones
  for each row execute function bvx_zpc_zone_delete_calls();

create or replace function bvx_zpc_code_delete_calls()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  update brovix.billing_calls set phone_code_id = null, need_rebill = 1 where phone_code_id = old.phone_code_id;
  return old;
end
$$;
create or replace trigger phone_codes_rated_calls_d before delete on phone_codes
  for each row execute function bvx_zpc_code_delete_calls();
