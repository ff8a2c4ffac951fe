create schema if not exists bvx_zpc authorization brovix_owner;
grant usage on schema bvx_zpc to brovix_staff;

-- The first text after every text that starts with a_prefix ("749" -> "74:"), for a range scan.
create or replace function bvx_zpc.prefix_end(a_prefix text)
returns text
language sql immutable strict
as $$
  select case when a_prefix = '' then null
              else left(a_prefix, -1) || chr(ascii(right(a_prefix, 1)) + 1) end
$$;

-- Start and end (exclusive) of a period of whole days, null for an open end.
create or replace function bvx_zpc.day_lo(a_dt timestamp) returns timestamp language sql immutable
as $$ select date_trunc('day', a_dt) $$;

create or replace function bvx_zpc.day_hi(a_dt timestamp) returns timestamp language sql immutable
as $$ select date_trunc('day', a_dt) + interval '1 day' $$;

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

-- Zone schemes -----------------------------------------------------------------------------

-- Creates (a null id) or changes a zone scheme; the new id is returned.
create or replace function bvx_zpc.save_zone_group(a_zone_group_id bigint, a_name varchar,
                                                   a_phone_code_group_id bigint, a_oper_code varchar,
                                                   a_service_class char)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if nullif(btrim(a_name), '') is null then
    perform raise_application_error(-20479, 'Не указано название схемы');
  end if;
  if a_zone_group_id is null then
    perform bvx_rights.check('zones', 'C');
    insert into brovix.zone_groups (zone_group_id, name, phone_code_group_id, oper_code, service_class)
    values (nextval('brovix.zone_groups_seq'), btrim(a_name), a_phone_code_group_id, nullif(a_oper_code, ''),
            nullif(a_service_class, ''))
    returning zone_group_id into a_zone_group_id;
  else
    perform bvx_rights.check('zones', 'E');
    update brovix.zone_groups
       set name = btrim(a_name), phone_code_group_id = a_phone_code_group_id,
           oper_code = nullif(a_oper_code, ''), service_class = nullif(a_service_class, '')
     where zone_group_id = a_zone_group_id;
    if not found then
      perform raise_application_error(-20480, 'Схема зон не найдена');
    end if;
  end if;
  return a_zone_group_id;
end
$$;

revoke execute on function bvx_zpc.save_zone_group(bigint, varchar, bigint, varchar, char) from public;

grant execute on function bvx_zpc.save_zone_group(bigint, varchar, bigint, varchar, char) to brovix_staff;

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

revoke execute on procedure bvx_zpc.link_code(bigint, bigint, bigint, timestamp, timestamp, bigint) from public;

revoke execute on procedure bvx_zpc.set_link_period(bigint, timestamp, timestamp) from public;

revoke execute on procedure bvx_zpc.unlink(bigint[]) from public;

grant execute on procedure bvx_zpc.link_code(bigint, bigint, bigint, timestamp, timestamp, bigint) to brovix_staff;

grant execute on procedure bvx_zpc.set_link_period(bigint, timestamp, timestamp) to brovix_staff;

grant execute on procedure bvx_zpc.unlink(bigint[]) to brovix_staff;
