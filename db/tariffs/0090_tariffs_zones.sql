create index if not exists zones_zg_ix on zones (zone_group_id);
create index if not exists phone_codes_full_ix on phone_codes (full_phone_code text_pattern_ops);
create index if not exists phone_codes_full_trgm_ix on phone_codes using gin (upper(full_phone_code) gin_trgm_ops);
create index if not exists phone_codes_name_trgm_ix on phone_codes using gin (upper(phone_code_name) gin_trgm_ops);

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
create or replace trigger zones_phone_codes_scheme_t before insert or update of zone_id, zone_group_id, begin_dt, end_dt on zones_phone_codes
  for each row execute function bvx_zpc_link_scheme();
drop trigger if exists zones_phone_codes_rebill_i on zones_phone_codes;
drop trigger if exists zones_phone_codes_rebill_u on zones_phone_codes;
drop trigger if exists zones_phone_codes_rebill_d on zones_phone_codes;
drop trigger if exists zones_rebill_u on zones;
drop trigger if exists phone_codes_rebill_i on phone_codes;
drop trigger if exists phone_codes_rebill_u on phone_codes;
drop trigger if exists phone_codes_rebill_d on phone_codes;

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

-- Plans whose tariff rows use the given zones or codes, at most ten names and "..." after them.
create or replace function brovix.zone_plans_using(a_zone_ids bigint[], a_code_ids bigint[])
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

-- Zones and codes that tariff rows use are not deleted: the rows would go with them, or widen
-- from a code to its whole zone. The plans are named; these fire before the rated calls' ones.
create or replace function bvx_zpc_zone_delete_plans()
returns trigger
language plpgsql
as $$
declare
  plans varchar := brovix.zone_plans_using(array[old.zone_id], null);
begin
  if plans is not null then
    perform raise_application_error(-20461,
      format('Зона используется в тарифных планах: %s. Закройте зону датой окончания действия.', plans));
  end if;
  return old;
end
$$;
create or replace trigger zones_plans_check_d before delete on zones
  for each row execute function bvx_zpc_zone_delete_plans();

create or replace function bvx_zpc_code_delete_plans()
returns trigger
language plpgsql
as $$
declare
  plans varchar := brovix.zone_plans_using(null, array[old.phone_code_id]);
begin
  if plans is not null then
    perform raise_application_error(-20464, format('Код направления используется в тарифных планах: %s', plans));
  end if;
  return old;
end
$$;
create or replace trigger phone_codes_plans_check_d before delete on phone_codes
  for each row execute function bvx_zpc_code_delete_plans();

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
