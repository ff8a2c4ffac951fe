-- Zone schemes, tariff zones, destination codes with their tree, the links of codes to zones for
-- periods, and the marks of rated calls that a change of any of them sends back to rating.

create sequence if not exists phone_code_groups_seq start 100000;
create sequence if not exists zone_groups_seq start 100000;
create sequence if not exists zones_seq start 100000;
create sequence if not exists phone_codes_seq start 100000;
create sequence if not exists zones_phone_codes_seq;
create sequence if not exists phone_code_types_seq start 100000;

-- Code grids: a numbering plan that zone schemes and codes belong to.
create table if not exists phone_code_groups (
  phone_code_group_id bigint primary key default nextval('phone_code_groups_seq'),
  service_class       char(1) default 'T' references service_classes,
  name                varchar(256) not null,
  use_pc_tree         smallint not null default 1 check (use_pc_tree in (0, 1))
);

create table if not exists phone_code_types (
  code_type_id bigint primary key default nextval('phone_code_types_seq'),
  name         varchar(256) not null
);

alter table zone_groups
  alter column zone_group_id set default nextval('zone_groups_seq'),
  add column if not exists phone_code_group_id bigint references phone_code_groups,
  add column if not exists oper_code           varchar(16) references operators,
  add column if not exists company_id          bigint references companies;

-- A zone: a node of its scheme's tree, with the call type and source its calls are rated by.
alter table zones
  alter column zone_id set default nextval('zones_seq'),
  add column if not exists par_zone_id   bigint references zones,
  add column if not exists service_class char(1) references service_classes,
  add column if not exists call_type     char(1),
  add column if not exists zone_num      varchar(16),
  add column if not exists source_id     bigint references sources,
  add column if not exists begin_dt      timestamp(0),
  add column if not exists end_dt        timestamp(0),
  add column if not exists company_id    bigint references companies;
create index if not exists zones_par_ix on zones (par_zone_id);
create index if not exists zones_zg_ix on zones (zone_group_id);
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'zones_call_type_fk') then
    alter table zones add constraint zones_call_type_fk
      foreign key (service_class, call_type) references call_types;
  end if;
  if not exists (select 1 from pg_constraint where conname = 'zones_period_ck') then
    alter table zones add constraint zones_period_ck check (end_dt is null or begin_dt is null or begin_dt <= end_dt);
  end if;
end $$;

-- A destination code. full_phone_code is built from the parents' codes and phone_code (the own
-- part); a row written with a full code only keeps it as written.
alter table phone_codes
  alter column phone_code_id set default nextval('phone_codes_seq'),
  add column if not exists phone_code_group_id  bigint references phone_code_groups,
  add column if not exists zone_group_id        bigint references zone_groups,
  add column if not exists service_class        char(1) references service_classes,
  add column if not exists call_type            char(1),
  add column if not exists can_change_call_type smallint not null default 0 check (can_change_call_type in (0, 1)),
  add column if not exists source_id            bigint references sources,
  add column if not exists code_type_id         bigint references phone_code_types,
  add column if not exists wire_type            char(1) references wire_types,
  add column if not exists country_id           bigint references countries,
  add column if not exists region_id            bigint,
  add column if not exists city_id              bigint references cities,
  add column if not exists begin_dt             timestamp(0),
  add column if not exists end_dt               timestamp(0),
  add column if not exists max_phone_len        bigint check (max_phone_len > 0),
  add column if not exists min_phone_len        bigint check (min_phone_len > 0),
  add column if not exists gmt_offset           bigint;
create index if not exists phone_codes_full_ix on phone_codes (full_phone_code text_pattern_ops);
create index if not exists phone_codes_full_trgm_ix on phone_codes using gin (upper(full_phone_code) gin_trgm_ops);
create index if not exists phone_codes_name_trgm_ix on phone_codes using gin (upper(phone_code_name) gin_trgm_ops);
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'phone_codes_call_type_fk') then
    alter table phone_codes add constraint phone_codes_call_type_fk
      foreign key (service_class, call_type) references call_types;
  end if;
  if not exists (select 1 from pg_constraint where conname = 'phone_codes_period_ck') then
    alter table phone_codes add constraint phone_codes_period_ck
      check (end_dt is null or begin_dt is null or begin_dt <= end_dt);
  end if;
  if not exists (select 1 from pg_constraint where conname = 'phone_codes_len_ck') then
    alter table phone_codes add constraint phone_codes_len_ck
      check (min_phone_len is null or max_phone_len is null or min_phone_len <= max_phone_len);
  end if;
end $$;

-- A code linked to a zone for a period of whole days (null ends are open), unbound
-- (service_group_id 0) or for one service group. zone_group_id is the zone's scheme, kept here
-- so that the constraint can refuse one code in two zones of a scheme at the same time.
create table if not exists zones_phone_codes (
  zpc_id           bigint primary key default nextval('zones_phone_codes_seq'),
  phone_code_id    bigint not null references phone_codes,
  zone_id          bigint not null references zones,
  service_group_id bigint not null default 0,
  zone_group_id    bigint,
  begin_dt         timestamp(0),
  end_dt           timestamp(0),
  check (end_dt is null or begin_dt is null or begin_dt <= end_dt),
  constraint zones_phone_codes_overlap_ex exclude using gist (
    zone_group_id with =, phone_code_id with =, service_group_id with =,
    tsrange(begin_dt, end_dt, '[]') with &&)
);
create index if not exists zones_phone_codes_zone_ix on zones_phone_codes (zone_id);
create index if not exists zones_phone_codes_pc_ix on zones_phone_codes (phone_code_id);

create or replace function bvx_zpc_link_scheme()
returns trigger
language plpgsql
as $$
begin
  select z.zone_group_id into new.zone_group_id from zones z where z.zone_id = new.zone_id;
  -- A zone without a scheme still gets one key value, so that its links are checked as well.
  new.zone_group_id := coalesce(new.zone_group_id, 0);
  -- A period of whole days, the end day included.
  new.begin_dt := date_trunc('day', new.begin_dt);
  new.end_dt := date_trunc('day', new.end_dt);
  return new;
end
$$;
drop trigger if exists zones_phone_codes_scheme_t on zones_phone_codes;
create or replace trigger zones_phone_codes_scheme_t before insert or update of zone_id, zone_group_id, begin_dt, end_dt on zones_phone_codes
  for each row execute function bvx_zpc_link_scheme();
create index if not exists billing_calls_phone_dt_ix on billing_calls ((phone collate "C"), call_dt);
create index if not exists billing_calls_zone_dt_ix on billing_calls (zone_id, call_dt);
create index if not exists billing_calls_pc_ix on billing_calls (phone_code_id);
create index if not exists billing_calls_rebill_ix on billing_calls (call_id) where need_rebill = 1;

create schema if not exists bvx_zpc authorization brovix_owner;
grant usage on schema bvx_zpc to brovix_staff;
create schema if not exists auto_rebill authorization brovix_owner;
grant usage on schema auto_rebill to brovix_staff;

-- The first text after every text that starts with a_prefix ("749" -> "74:"), for a range scan.
create or replace function bvx_zpc.prefix_end(a_prefix text)
returns text
language sql immutable strict
as $$
  select case when a_prefix = '' then null
              else left(a_prefix, -1) || chr(ascii(right(a_prefix, 1)) + 1) end
$$;

-- Marks the rated calls that a change may rate differently, each once: the calls whose number
-- starts with a prefix, that were rated to a zone, to a service (within a zone when one is
-- given), or that came from a source under a resource name or inside a number block
-- [wire_lo, wire_hi], within each change's period [lo, hi) (null: open). A call held by a
-- running job is queued for the next run instead of waiting for it. Only calls not yet marked
-- or queued are touched. Returns the number of calls marked now.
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
  n bigint;
begin
  if a_changes is null or jsonb_typeof(a_changes) <> 'array' or jsonb_array_length(a_changes) = 0 then
    return 0;
  end if;
  v_xact := auto_rebill.xact();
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

-- Start and end (exclusive) of a period of whole days, null for an open end.
create or replace function bvx_zpc.day_lo(a_dt timestamp) returns timestamp language sql immutable
as $$ select date_trunc('day', a_dt) $$;
create or replace function bvx_zpc.day_hi(a_dt timestamp) returns timestamp language sql immutable
as $$ select date_trunc('day', a_dt) + interval '1 day' $$;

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
drop trigger if exists zones_phone_codes_rebill_i on zones_phone_codes;
drop trigger if exists zones_phone_codes_rebill_u on zones_phone_codes;
drop trigger if exists zones_phone_codes_rebill_d on zones_phone_codes;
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
drop trigger if exists zones_rebill_u on zones;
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
drop trigger if exists phone_codes_rebill_i on phone_codes;
drop trigger if exists phone_codes_rebill_u on phone_codes;
drop trigger if exists phone_codes_rebill_d on phone_codes;
create or replace trigger phone_codes_rebill_i after insert on phone_codes
  referencing new table as new_rows for each statement execute function bvx_zpc_codes_rebill();
create or replace trigger phone_codes_rebill_u after update on phone_codes
  referencing old table as old_rows new table as new_rows for each statement execute function bvx_zpc_codes_rebill();
create or replace trigger phone_codes_rebill_d after delete on phone_codes
  referencing old table as old_rows for each statement execute function bvx_zpc_codes_rebill();

-- The tree of codes: a parent of the same grid, never one of the code's own descendants; the
-- full code from the parents' when the resource type asks so; a changed full code, call type
-- or source reaches every descendant (each child's own update carries it further down).
create or replace function bvx_zpc_code_tree()
returns trigger
language plpgsql
as $$
declare
  par phone_codes%rowtype;
  add_parent boolean;
begin
  if new.par_phone_code_id is not null then
    if new.par_phone_code_id = new.phone_code_id
       or (tg_op = 'UPDATE' and new.par_phone_code_id is distinct from old.par_phone_code_id
           and exists (select 1 from bvx_phone_code_path(new.par_phone_code_id) p
                        where p.phone_code_id = new.phone_code_id)) then
      perform raise_application_error(-20450, 'Код направления не может быть подчинён самому себе или своему потомку');
    end if;
    select * into par from phone_codes where phone_code_id = new.par_phone_code_id;
  end if;
  if new.phone_code is not null then
    select coalesce(w.search_type_pc, 'D') = 'D' into add_parent from (select new.wire_type) t(wt)
      left join wire_types w on w.wire_type = t.wt;
    new.full_phone_code := case when add_parent and par.phone_code_id is not null
                                then coalesce(par.full_phone_code, '') else '' end || new.phone_code;
  end if;
  if new.full_phone_code is null or new.full_phone_code = '' then
    perform raise_application_error(-20451, 'Не задан код направления');
  end if;
  return new;
end
$$;
drop trigger if exists phone_codes_tree_t on phone_codes;
create or replace trigger phone_codes_tree_t before insert or update of par_phone_code_id, phone_code, full_phone_code, wire_type
  on phone_codes for each row execute function bvx_zpc_code_tree();

create or replace function bvx_zpc_code_down()
returns trigger
language plpgsql
as $$
begin
  if new.full_phone_code is distinct from old.full_phone_code then
    -- Touching the own code rebuilds the child's full code under the new parent's.
    update phone_codes c set phone_code = c.phone_code
     where c.par_phone_code_id = new.phone_code_id and c.phone_code is not null;
  end if;
  if (new.service_class, new.call_type) is distinct from (old.service_class, old.call_type) then
    update phone_codes c set service_class = new.service_class, call_type = new.call_type
     where c.par_phone_code_id = new.phone_code_id
       and (c.service_class, c.call_type) is distinct from (new.service_class, new.call_type);
  end if;
  if new.source_id is distinct from old.source_id then
    update phone_codes c set source_id = new.source_id
     where c.par_phone_code_id = new.phone_code_id and c.source_id is distinct from new.source_id;
  end if;
  return null;
end
$$;
drop trigger if exists phone_codes_down_t on phone_codes;
-- Without a column list: a full code rebuilt by the tree trigger is no column of the statement.
create or replace trigger phone_codes_down_t after update on phone_codes
  for each row execute function bvx_zpc_code_down();

-- The tree of zones: a parent of the same scheme, no cycle; call type and source go down.
create or replace function bvx_zpc_zone_tree()
returns trigger
language plpgsql
as $$
begin
  if new.par_zone_id is not null then
    if not exists (select 1 from zones p where p.zone_id = new.par_zone_id
                    and p.zone_group_id is not distinct from new.zone_group_id) then
      perform raise_application_error(-20452, 'Родительская зона должна быть из той же схемы зон');
    end if;
    if tg_op = 'UPDATE' and exists (
         with recursive up (zone_id, par_zone_id) as (
           select z.zone_id, z.par_zone_id from zones z where z.zone_id = new.par_zone_id
           union
           select z.zone_id, z.par_zone_id from up join zones z on z.zone_id = up.par_zone_id
         ) select 1 from up where up.zone_id = new.zone_id) then
      perform raise_application_error(-20453, 'Зона не может быть подчинена самой себе или своей подчинённой зоне');
    end if;
  end if;
  return new;
end
$$;
drop trigger if exists zones_tree_t on zones;
create or replace trigger zones_tree_t before insert or update of par_zone_id, zone_group_id on zones
  for each row execute function bvx_zpc_zone_tree();

create or replace function bvx_zpc_zone_down()
returns trigger
language plpgsql
as $$
begin
  if (new.service_class, new.call_type, new.source_id) is distinct from (old.service_class, old.call_type, old.source_id) then
    update zones c set service_class = new.service_class, call_type = new.call_type, source_id = new.source_id
     where c.par_zone_id = new.zone_id
       and (c.service_class, c.call_type, c.source_id) is distinct from (new.service_class, new.call_type, new.source_id);
  end if;
  if new.zone_group_id is distinct from old.zone_group_id then
    update zones_phone_codes l set zone_group_id = new.zone_group_id where l.zone_id = new.zone_id;
  end if;
  return null;
end
$$;
drop trigger if exists zones_down_t on zones;
create or replace trigger zones_down_t after update of service_class, call_type, source_id, zone_group_id on zones
  for each row execute function bvx_zpc_zone_down();

-- Subtrees (the row and all below it), ending at a repeated row.
create or replace function bvx_zpc.zone_subtree(a_ids bigint[])
returns table (zone_id bigint, lvl bigint)
language sql stable
as $$
  with recursive down (zone_id, lvl) as (
    select z.zone_id, 0::bigint from brovix.zones z where z.zone_id = any (a_ids)
    union all
    select z.zone_id, d.lvl + 1 from down d join brovix.zones z on z.par_zone_id = d.zone_id
  ) cycle zone_id set is_cycle using path
  select d.zone_id, max(d.lvl) from down d where not d.is_cycle group by d.zone_id
$$;

create or replace function bvx_zpc.code_subtree(a_ids bigint[])
returns table (phone_code_id bigint, lvl bigint)
language sql stable
as $$
  with recursive down (phone_code_id, lvl) as (
    select p.phone_code_id, 0::bigint from brovix.phone_codes p where p.phone_code_id = any (a_ids)
    union all
    select p.phone_code_id, d.lvl + 1 from down d join brovix.phone_codes p on p.par_phone_code_id = d.phone_code_id
  ) cycle phone_code_id set is_cycle using path
  select d.phone_code_id, max(d.lvl) from down d where not d.is_cycle group by d.phone_code_id
$$;

-- How many codes a deletion of these codes removes, their sub-codes included.
create or replace function bvx_zpc.code_subtree_count(a_ids bigint[])
returns bigint
language sql stable
as $$ select count(*) from bvx_zpc.code_subtree(a_ids) $$;

-- Plans whose tariff rows use the given zones or codes, at most ten names and "..." after them.
create or replace function bvx_zpc.plans_using(a_zone_ids bigint[], a_code_ids bigint[])
returns varchar
language sql stable
as $$
  with p as (
    select distinct tp.tariff_plan_id, tp.name
      from brovix.tariff_tables tt join brovix.tariff_plans tp on tp.tariff_plan_id = tt.tariff_plan_id
     where tt.zone_id = any (coalesce(a_zone_ids, '{}'))
        or tt.phone_code_id = any (coalesce(a_code_ids, '{}'))
        or exists (select 1 from brovix.tariff_tables_phone_codes tpc
                    where tpc.tariff_table_id = tt.tariff_table_id and tpc.phone_code_id = any (coalesce(a_code_ids, '{}')))
  ), top as (select name from p order by name limit 11)
  select case when count(*) = 0 then null
              when count(*) > 10 then string_agg(name, ', ') filter (where rn <= 10) || ', ...'
              else string_agg(name, ', ') end
    from (select name, row_number() over (order by name) rn from top) t
$$;

-- Links ------------------------------------------------------------------------------------

create or replace procedure bvx_zpc.link_code(a_phone_code_id bigint, a_zone_id bigint, a_service_group_id bigint,
                                              a_begin_dt timestamp, a_end_dt timestamp, inout a_zpc_id bigint default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zones_phone_codes', 'C');
  insert into zones_phone_codes (phone_code_id, zone_id, service_group_id, begin_dt, end_dt)
  values (a_phone_code_id, a_zone_id, coalesce(a_service_group_id, 0), a_begin_dt, a_end_dt)
  returning zpc_id into a_zpc_id;
exception when exclusion_violation then
  perform raise_application_error(-20454,
    'Код направления уже связан с другой зоной этой схемы на пересекающийся период');
end
$$;

create or replace procedure bvx_zpc.set_link_period(a_zpc_id bigint, a_begin_dt timestamp, a_end_dt timestamp)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zones_phone_codes', 'E');
  update zones_phone_codes set begin_dt = a_begin_dt, end_dt = a_end_dt where zpc_id = a_zpc_id;
  if not found then
    perform raise_application_error(-20455, 'Связь кода с зоной не найдена');
  end if;
exception when exclusion_violation then
  perform raise_application_error(-20454,
    'Код направления уже связан с другой зоной этой схемы на пересекающийся период');
end
$$;

create or replace procedure bvx_zpc.unlink(a_zpc_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zones_phone_codes', 'D');
  delete from zones_phone_codes where zpc_id = any (a_zpc_ids);
end
$$;

-- The code leaves the old zone at the end of the day before a_new_date and is in the new zone
-- from that day. With a_check_tp the tariff rows narrowed to the code in the old zone's tables
-- are narrowed to it in the same plan's table of the new zone for the same days and hours.
create or replace procedure move_phone_code_to_zone(p_old_pc bigint, p_old_zone bigint, p_new_zone bigint,
                                                    p_new_date timestamp, p_check_tp boolean,
                                                    inout p_new_pc bigint default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  d timestamp := date_trunc('day', p_new_date);
  l zones_phone_codes%rowtype;
  moved bigint := 0;
begin
  perform bvx_rights.check('zones_phone_codes', 'E');
  if p_new_zone is null then
    perform raise_application_error(-20456, 'Не выбрана зона, в которую переносится код');
  end if;
  if d is null then
    perform raise_application_error(-20457, 'Не задана дата переноса');
  end if;
  if p_new_zone = p_old_zone then
    perform raise_application_error(-20458, 'Код уже в этой зоне');
  end if;
  for l in select * from zones_phone_codes
            where phone_code_id = p_old_pc and zone_id = p_old_zone
              and (end_dt is null or end_dt >= d) order by begin_dt nulls first for update loop
    if l.begin_dt is not null and l.begin_dt >= d then
      -- A link that starts on or after the date goes over as it is.
      update zones_phone_codes set zone_id = p_new_zone where zpc_id = l.zpc_id;
    else
      update zones_phone_codes set end_dt = d - interval '1 day' where zpc_id = l.zpc_id;
      insert into zones_phone_codes (phone_code_id, zone_id, service_group_id, begin_dt, end_dt)
      values (p_old_pc, p_new_zone, l.service_group_id, d, l.end_dt);
    end if;
    moved := moved + 1;
  end loop;
  if moved = 0 then
    perform raise_application_error(-20459, 'Код не связан с этой зоной на дату переноса');
  end if;
  if coalesce(p_check_tp, false) then
    update tariff_tables_phone_codes tpc set tariff_table_id = nt.tariff_table_id
      from tariff_tables ot, tariff_tables nt
     where tpc.phone_code_id = p_old_pc and ot.tariff_table_id = tpc.tariff_table_id and ot.zone_id = p_old_zone
       and nt.tariff_plan_id = ot.tariff_plan_id and nt.zone_id = p_new_zone
       and nt.day_group_id is not distinct from ot.day_group_id
       and nt.time_start is not distinct from ot.time_start and nt.time_end is not distinct from ot.time_end
       and not exists (select 1 from tariff_tables_phone_codes x
                        where x.tariff_table_id = nt.tariff_table_id and x.phone_code_id = p_old_pc);
  end if;
  p_new_pc := p_old_pc;
exception when exclusion_violation then
  perform raise_application_error(-20454,
    'Код направления уже связан с другой зоной этой схемы на пересекающийся период');
end
$$;

-- Zones ------------------------------------------------------------------------------------

-- Sets a zone's parent (null: root) and gives the zone and its subtree the parent's call type
-- and source.
create or replace procedure ens_par_zone_id(zone_id bigint, par_zone_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  p zones%rowtype;
begin
  perform bvx_rights.check('zones', 'E');
  update zones z set par_zone_id = ens_par_zone_id.par_zone_id where z.zone_id = ens_par_zone_id.zone_id;
  if not found then
    perform raise_application_error(-20460, 'Зона не найдена');
  end if;
  if ens_par_zone_id.par_zone_id is not null then
    select * into p from zones z where z.zone_id = ens_par_zone_id.par_zone_id;
    update zones z set service_class = p.service_class, call_type = p.call_type, source_id = p.source_id
     where z.zone_id = ens_par_zone_id.zone_id;
  end if;
end
$$;

-- Deletes zones with their sub-zones and links. Refused while tariff rows use one of them, with
-- the plans named: their rows are not silently removed. Calls rated to a deleted zone lose the
-- zone and are marked for rating again.
create or replace procedure delete_zones(a_zone_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  ids bigint[];
  plans varchar;
begin
  perform bvx_rights.check('zones', 'D');
  select array_agg(s.zone_id) into ids from bvx_zpc.zone_subtree(a_zone_ids) s;
  if ids is null then
    return;
  end if;
  plans := bvx_zpc.plans_using(ids, null);
  if plans is not null then
    perform raise_application_error(-20461,
      format('Зона используется в тарифных планах: %s. Закройте зону датой окончания действия.', plans));
  end if;
  update billing_calls set zone_id = null, need_rebill = 1 where zone_id = any (ids);
  delete from zones_phone_codes where zone_id = any (ids);
  -- One statement for the whole subtree: the parent references are checked at its end.
  delete from zones where zone_id = any (ids);
end
$$;

create or replace procedure delete_zone(a_zone_id bigint)
language sql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ call brovix.delete_zones(array[a_zone_id]) $$;

-- Copies the zones of one scheme (all, or those of one service class / call type) into another
-- with new ids, their tree and their links.
create or replace procedure cpy_zone_groups(zg_id_from bigint, zg_id_to bigint, call_type varchar, service_class varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zones', 'C');
  if zg_id_from is null or zg_id_to is null then
    perform raise_application_error(-20462, 'Выберите схему зон');
  end if;
  if zg_id_from = zg_id_to then
    perform raise_application_error(-20463, 'Зоны копируются в другую схему');
  end if;
  if to_regclass('pg_temp.zpc_copy_map') is null then
    create temp table zpc_copy_map (old_id bigint primary key, new_id bigint) on commit drop;
  end if;
  delete from zpc_copy_map;
  insert into zpc_copy_map (old_id, new_id)
  select z.zone_id, nextval('zones_seq') from zones z
   where z.zone_group_id = zg_id_from
     and (cpy_zone_groups.call_type is null or z.call_type = cpy_zone_groups.call_type)
     and (cpy_zone_groups.service_class is null or z.service_class = cpy_zone_groups.service_class);
  -- Parents first, so that each row finds its parent's copy.
  insert into zones (zone_id, zone_group_id, zone_name, par_zone_id, service_class, call_type, zone_num,
                     source_id, begin_dt, end_dt, company_id)
  select m.new_id, zg_id_to, z.zone_name, pm.new_id, z.service_class, z.call_type, z.zone_num,
         z.source_id, z.begin_dt, z.end_dt, z.company_id
    from zpc_copy_map m join zones z on z.zone_id = m.old_id
    join bvx_zpc.zone_subtree(array(select zr.zone_id from zones zr where zr.zone_group_id = zg_id_from
                                       and zr.par_zone_id is null)) s on s.zone_id = z.zone_id
    left join zpc_copy_map pm on pm.old_id = z.par_zone_id
   order by s.lvl;
  insert into zones_phone_codes (phone_code_id, zone_id, service_group_id, begin_dt, end_dt)
  select l.phone_code_id, m.new_id, l.service_group_id, l.begin_dt, l.end_dt
    from zones_phone_codes l join zpc_copy_map m on m.old_id = l.zone_id;
end
$$;

-- Codes ------------------------------------------------------------------------------------

-- Deletes codes with their sub-codes and links. Refused while tariff rows are narrowed to one of
-- them (the rows would widen to the whole zone). Calls rated to them lose the code and are
-- marked for rating again.
create or replace procedure delete_phone_codes(a_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  ids bigint[];
  plans varchar;
begin
  perform bvx_rights.check('phone_codes', 'D');
  select array_agg(s.phone_code_id) into ids from bvx_zpc.code_subtree(a_ids) s;
  if ids is null then
    return;
  end if;
  plans := bvx_zpc.plans_using(null, ids);
  if plans is not null then
    perform raise_application_error(-20464,
      format('Код направления используется в тарифных планах: %s', plans));
  end if;
  update billing_calls set phone_code_id = null, need_rebill = 1 where phone_code_id = any (ids);
  delete from zones_phone_codes where phone_code_id = any (ids);
  update call_types set phone_code_id = null where phone_code_id = any (ids);
  delete from phone_codes where phone_code_id = any (ids);
end
$$;

create or replace procedure delete_phone_code(phone_code_id bigint)
language sql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ call brovix.delete_phone_codes(array[phone_code_id]) $$;

-- Copies a code with its sub-codes into a zone scheme (null: the common codes), with new ids.
create or replace procedure cpy_phone_code(phone_code_id bigint, zone_group_id bigint, inout a_new_id bigint default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('phone_codes', 'C');
  if to_regclass('pg_temp.zpc_copy_map') is null then
    create temp table zpc_copy_map (old_id bigint primary key, new_id bigint) on commit drop;
  end if;
  delete from zpc_copy_map;
  insert into zpc_copy_map (old_id, new_id)
  select s.phone_code_id, nextval('phone_codes_seq') from bvx_zpc.code_subtree(array[cpy_phone_code.phone_code_id]) s;
  insert into phone_codes (phone_code_id, par_phone_code_id, full_phone_code, phone_code_name, phone_code,
                           phone_code_group_id, zone_group_id, service_class, call_type, can_change_call_type,
                           source_id, code_type_id, wire_type, country_id, region_id, city_id, begin_dt, end_dt,
                           max_phone_len, min_phone_len, gmt_offset)
  select m.new_id, coalesce(pm.new_id, p.par_phone_code_id), p.full_phone_code, p.phone_code_name, p.phone_code,
         p.phone_code_group_id, cpy_phone_code.zone_group_id, p.service_class, p.call_type, p.can_change_call_type,
         p.source_id, p.code_type_id, p.wire_type, p.country_id, p.region_id, p.city_id, p.begin_dt, p.end_dt,
         p.max_phone_len, p.min_phone_len, p.gmt_offset
    from zpc_copy_map m join phone_codes p on p.phone_code_id = m.old_id
    join bvx_zpc.code_subtree(array[cpy_phone_code.phone_code_id]) s on s.phone_code_id = p.phone_code_id
    left join zpc_copy_map pm on pm.old_id = p.par_phone_code_id
   order by s.lvl;
  select m.new_id into a_new_id from zpc_copy_map m where m.old_id = cpy_phone_code.phone_code_id;
end
$$;

-- Search -----------------------------------------------------------------------------------

-- A search text as a LIKE pattern: * any text, ? one character, a trailing \ for an exact
-- match (otherwise the text may go on); LIKE's own characters are taken as they stand.
create or replace function bvx_zpc.mask_pattern(a_mask text)
returns text
language sql immutable
as $$
  select case when a_mask is null or a_mask = '' then null
              else replace(replace(replace(replace(replace(
                     case when right(a_mask, 1) = '\' then left(a_mask, -1) else a_mask end,
                     '\', '\\'), '%', '\%'), '_', '\_'), '*', '%'), '?', '_')
                   || case when right(a_mask, 1) = '\' then '' else '%' end end
$$;

create or replace function bvx_zpc.find_phone_codes(a_mask varchar, a_field char, a_phone_code_group_id bigint,
                                                    a_zone_group_id bigint, a_service_class char,
                                                    a_call_types varchar[], a_source_id bigint,
                                                    a_on_dt timestamp, a_with_parents boolean, a_with_children boolean)
returns table (phone_code_id bigint, flag_m integer)
language sql stable
as $$
  select * from bvx_zpc.find_phone_codes(a_mask, a_field, a_phone_code_group_id, a_zone_group_id, a_service_class,
                                         a_call_types, a_source_id, a_on_dt, a_with_parents, a_with_children,
                                         null::varchar, null::varchar)
$$;

create or replace function bvx_zpc.find_phone_codes(a_mask varchar, a_field char, a_phone_code_group_id bigint,
                                                    a_zone_group_id bigint, a_service_class char,
                                                    a_call_types varchar[], a_source_id bigint,
                                                    a_on_dt timestamp, a_with_parents boolean, a_with_children boolean,
                                                    a_oper_code varchar, a_not_set varchar)
returns table (phone_code_id bigint, flag_m integer)
language sql stable
as $$
  select * from bvx_zpc.find_phone_codes(a_mask, a_field, a_phone_code_group_id, a_zone_group_id, a_service_class,
                                         a_call_types, a_source_id, a_on_dt, a_with_parents, a_with_children,
                                         a_oper_code, a_not_set, null::bigint)
$$;

-- Codes found by a search text in one field and the filters, with their ancestors (flag -1)
-- and descendants (flag 1) when asked; the matches have flag 0.
create or replace function bvx_zpc.find_phone_codes(a_mask varchar, a_field char, a_phone_code_group_id bigint,
                                                    a_zone_group_id bigint, a_service_class char,
                                                    a_call_types varchar[], a_source_id bigint,
                                                    a_on_dt timestamp, a_with_parents boolean, a_with_children boolean,
                                                    a_oper_code varchar, a_not_set varchar, a_can_change_call_type bigint)
returns table (phone_code_id bigint, flag_m integer)
language sql stable
as $$
  with t as materialized (
    select * from bvx_zpc.find_phone_code_sets(a_mask, a_field, a_phone_code_group_id, a_zone_group_id,
                                               a_service_class, a_call_types, a_source_id, a_on_dt,
                                               a_with_parents, a_with_children, a_oper_code, a_not_set,
                                               a_can_change_call_type))
  select h, 0 from t, unnest(t.o_hits) h
  union all select u, -1 from t, unnest(t.o_ups) u
  union all select d, 1 from t, unnest(t.o_downs) d
$$;

-- The codes whose key (grid, scheme, service class, source, full code; null parts equal) is
-- met more than once, from one pass over the table: a key of two codes names both by its least
-- and greatest id, and only the few keys of more go back to the table, by the full code's index.
create or replace function bvx_zpc.dup_candidates()
returns setof bigint
language plpgsql stable
rows 5000
set search_path = brovix, oracle, pg_catalog, pg_temp
set jit = off
set enable_hashjoin = off
set enable_mergejoin = off
as $$
begin
  return query
  with dk as materialized (
    select p.phone_code_group_id g, p.zone_group_id z, p.service_class s, p.source_id src, p.full_phone_code f,
           count(*) n, min(p.phone_code_id) lo, max(p.phone_code_id) hi
      from phone_codes p where p.full_phone_code is not null
     group by p.phone_code_group_id, p.zone_group_id, p.service_class, p.source_id, p.full_phone_code
    having count(*) > 1
  )
  select dk.lo from dk
  union all select dk.hi from dk
  union all
  select pc.phone_code_id
    from dk join phone_codes pc on pc.full_phone_code = dk.f
         and pc.phone_code_group_id is not distinct from dk.g and pc.zone_group_id is not distinct from dk.z
         and pc.service_class is not distinct from dk.s and pc.source_id is not distinct from dk.src
   where dk.n > 2 and pc.phone_code_id <> dk.lo and pc.phone_code_id <> dk.hi;
end
$$;

-- Duplicates: codes of one grid, scheme, service class, direction and source with the same
-- full code whose periods overlap; one row per run of overlapping periods, with the period
-- they cover and the ids of the codes. Keys met once are left out before the periods are
-- ordered, so that the ordering sees the few candidates only. Null parts of a key are equal.
create or replace view dup_phone_codes as
with cand as (
  select pc.phone_code_id, pc.phone_code_group_id, pc.zone_group_id, pc.service_class, ct.direction,
         pc.source_id, pc.full_phone_code,
         coalesce(pc.begin_dt, '-infinity'::timestamp) b, coalesce(pc.end_dt, 'infinity'::timestamp) e
    from bvx_zpc.dup_candidates() d (id) join phone_codes pc on pc.phone_code_id = d.id
    left join call_types ct on ct.service_class = pc.service_class and ct.call_type = pc.call_type
), runs as (
  select c.*,
         max(c.e) over (partition by c.phone_code_group_id, c.zone_group_id, c.service_class, c.direction,
                                     c.source_id, c.full_phone_code
                        order by c.b, c.phone_code_id rows between unbounded preceding and 1 preceding) prev_e
    from cand c
), grp as (
  select r.*,
         sum(case when r.prev_e is null or r.prev_e < r.b then 1 else 0 end)
           over (partition by r.phone_code_group_id, r.zone_group_id, r.service_class, r.direction,
                              r.source_id, r.full_phone_code order by r.b, r.phone_code_id) run_no
    from runs r
)
select g.phone_code_group_id, pcg.name phone_code_group_name, g.zone_group_id, zg.name zone_group_name,
       g.service_class, sc.name service_class_name, g.direction, g.source_id, s.name source_name,
       g.full_phone_code, nullif(min(g.b), '-infinity') begin_dt, nullif(max(g.e), 'infinity') end_dt,
       count(*) cnt, array_agg(g.phone_code_id order by g.phone_code_id) pcids
  from grp g
  left join phone_code_groups pcg on pcg.phone_code_group_id = g.phone_code_group_id
  left join zone_groups zg on zg.zone_group_id = g.zone_group_id
  left join service_classes sc on sc.service_class = g.service_class
  left join sources s on s.source_id = g.source_id
 group by g.phone_code_group_id, pcg.name, g.zone_group_id, zg.name, g.service_class, sc.name, g.direction,
          g.source_id, s.name, g.full_phone_code, g.run_no
having count(*) > 1;

-- Rights -----------------------------------------------------------------------------------
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, x.obj_name, x.obj_code, x.verbs, 'Коды направлений и схемы зон'
  from (values ('Тарифные зоны', 'zones', 'BCED'),
               ('Коды направлений', 'phone_codes', 'BCED'),
               ('Связи кодов с зонами', 'zones_phone_codes', 'BCED')) x (obj_name, obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = x.obj_code);

revoke execute on procedure bvx_zpc.link_code(bigint, bigint, bigint, timestamp, timestamp, bigint) from public;
revoke execute on procedure bvx_zpc.set_link_period(bigint, timestamp, timestamp) from public;
revoke execute on procedure bvx_zpc.unlink(bigint[]) from public;
grant execute on procedure bvx_zpc.link_code(bigint, bigint, bigint, timestamp, timestamp, bigint) to brovix_staff;
grant execute on procedure bvx_zpc.set_link_period(bigint, timestamp, timestamp) to brovix_staff;
grant execute on procedure bvx_zpc.unlink(bigint[]) to brovix_staff;
