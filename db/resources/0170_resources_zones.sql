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
