-- Deletes zones with their sub-zones and links. The tables above the zones guard their rows by
-- triggers on the delete: tariff rows using a zone refuse it with their plans named (they are not
-- silently removed), and calls rated to a deleted zone lose the zone and are marked for rating
-- again.
create or replace procedure delete_zones(a_zone_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  ids bigint[];
begin
  perform bvx_rights.check('zones', 'D');
  select array_agg(s.zone_id) into ids from bvx_zpc.zone_subtree(a_zone_ids) s;
  if ids is null then
    return;
  end if;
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

-- A scheme goes only when it is empty: its zones (and the rated calls on them) are deleted in
-- the manager, where the plans using them are named.
create or replace procedure delete_zone_group(a_zone_group_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zones', 'D');
  if exists (select 1 from brovix.zones where zone_group_id = a_zone_group_id) then
    perform raise_application_error(-20481, 'В схеме есть тарифные зоны: сначала удалите их');
  end if;
  if exists (select 1 from brovix.phone_codes where zone_group_id = a_zone_group_id) then
    perform raise_application_error(-20481, 'В схеме есть свои коды направлений: сначала удалите их');
  end if;
  delete from brovix.zone_groups where zone_group_id = a_zone_group_id;
exception when foreign_key_violation then
  perform raise_application_error(-20481, 'Схема зон используется и не может быть удалена');
end
$$;

revoke execute on procedure delete_zone_group(bigint) from public;
grant execute on procedure delete_zone_group(bigint) to brovix_staff;

-- Copies the zones of one scheme (all, or those of one service class / call type) into another
-- with new ids, their tree and their links.
create or replace procedure cpy_zone_groups(zg_id_from bigint, zg_id_to bigint, call_type varchar, service_class varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_old bigint[];
  v_new bigint[];
begin
  perform bvx_rights.check('zones', 'C');
  if zg_id_from is null or zg_id_to is null then
    perform raise_application_error(-20462, 'Выберите схему зон');
  end if;
  if zg_id_from = zg_id_to then
    perform raise_application_error(-20463, 'Зоны копируются в другую схему');
  end if;
  -- Each zone's copy gets its id up front (old and new side by side), so that a child finds
  -- its parent's copy; kept in arrays, no table of the session's.
  v_old := array(select z.zone_id from zones z
                  where z.zone_group_id = zg_id_from
                    and (cpy_zone_groups.call_type is null or z.call_type = cpy_zone_groups.call_type)
                    and (cpy_zone_groups.service_class is null or z.service_class = cpy_zone_groups.service_class)
                  order by z.zone_id);
  v_new := array(select nextval('zones_seq') from generate_series(1, cardinality(v_old)));
  -- Parents first, so that each row finds its parent's copy.
  insert into zones (zone_id, zone_group_id, zone_name, par_zone_id, service_class, call_type, zone_num,
                     source_id, begin_dt, end_dt, company_id)
  select m.new_id, zg_id_to, z.zone_name, pm.new_id, z.service_class, z.call_type, z.zone_num,
         z.source_id, z.begin_dt, z.end_dt, z.company_id
    from unnest(v_old, v_new) m(old_id, new_id) join zones z on z.zone_id = m.old_id
    join bvx_zpc.zone_subtree(array(select zr.zone_id from zones zr where zr.zone_group_id = zg_id_from
                                       and zr.par_zone_id is null)) s on s.zone_id = z.zone_id
    left join unnest(v_old, v_new) pm(old_id, new_id) on pm.old_id = z.par_zone_id
   order by s.lvl;
  insert into zones_phone_codes (phone_code_id, zone_id, service_group_id, begin_dt, end_dt)
  select l.phone_code_id, m.new_id, l.service_group_id, l.begin_dt, l.end_dt
    from zones_phone_codes l join unnest(v_old, v_new) m(old_id, new_id) on m.old_id = l.zone_id;
end
$$;

-- Codes ------------------------------------------------------------------------------------

-- Deletes codes with their sub-codes and links. As with the zones, triggers above guard the
-- delete: tariff rows narrowed to one of the codes refuse it (the rows would widen to the whole
-- zone), and calls rated to them lose the code and are marked for rating again.
create or replace procedure delete_phone_codes(a_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  ids bigint[];
begin
  perform bvx_rights.check('phone_codes', 'D');
  select array_agg(s.phone_code_id) into ids from bvx_zpc.code_subtree(a_ids) s;
  if ids is null then
    return;
  end if;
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
declare
  v_old bigint[];
  v_new bigint[];
begin
  perform bvx_rights.check('phone_codes', 'C');
  -- The subtree's codes and their copies' ids side by side, no table of the session's.
  v_old := array(select distinct s.phone_code_id from bvx_zpc.code_subtree(array[cpy_phone_code.phone_code_id]) s
                  order by 1);
  v_new := array(select nextval('phone_codes_seq') from generate_series(1, cardinality(v_old)));
  insert into phone_codes (phone_code_id, par_phone_code_id, full_phone_code, phone_code_name, phone_code,
                           phone_code_group_id, zone_group_id, service_class, call_type, can_change_call_type,
                           source_id, code_type_id, wire_type, country_id, region_id, city_id, begin_dt, end_dt,
                           max_phone_len, min_phone_len, gmt_offset)
  select m.new_id, coalesce(pm.new_id, p.par_phone_code_id), p.full_phone_code, p.phone_code_name, p.phone_code,
         p.phone_code_group_id, cpy_phone_code.zone_group_id, p.service_class, p.call_type, p.can_change_call_type,
         p.source_id, p.code_type_id, p.wire_type, p.country_id, p.region_id, p.city_id, p.begin_dt, p.end_dt,
         p.max_phone_len, p.min_phone_len, p.gmt_offset
    from unnest(v_old, v_new) m(old_id, new_id) join phone_codes p on p.phone_code_id = m.old_id
    join bvx_zpc.code_subtree(array[cpy_phone_code.phone_code_id]) s on s.phone_code_id = p.phone_code_id
    left join unnest(v_old, v_new) pm(old_id, new_id) on pm.old_id = p.par_phone_code_id
   order by s.lvl;
  select m.new_id into a_new_id from unnest(v_old, v_new) m(old_id, new_id) where m.old_id = cpy_phone_code.phone_code_id;
end
$$;
