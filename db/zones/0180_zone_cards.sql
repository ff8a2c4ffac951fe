-- Saving a zone or a destination code from its card, and the duplicate check of a saved code.
-- A child takes what its parent fixes (scheme, call type, and the source when the parent has
-- one; for a code also the grid and the resource type) whatever the card sent; the triggers of
-- the tree carry changes down the whole subtree and mark the calls to rate again.

create or replace procedure bvx_zpc.save_zone(inout a_zone_id bigint, a_zone_group_id bigint, a_par_zone_id bigint,
  a_zone_name varchar, a_zone_num varchar, a_service_class varchar, a_call_type varchar, a_source_id bigint,
  a_begin_dt timestamp, a_end_dt timestamp, a_company_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  old zones%rowtype;
  par zones%rowtype;
  v_sc varchar := nullif(a_service_class, '');
  v_ct varchar := nullif(a_call_type, '');
  v_src bigint := nullif(a_source_id, 0);
  v_zg bigint := nullif(a_zone_group_id, 0);
begin
  if coalesce(a_zone_id, 0) = 0 then
    perform bvx_rights.check('zones', 'C');
  else
    perform bvx_rights.check('zones', 'E');
    select * into old from zones z where z.zone_id = a_zone_id for update;
    if not found then
      perform raise_application_error(-20460, 'Зона не найдена');
    end if;
    -- Links and tariff rows hang on the scheme: it is chosen once.
    if v_zg is distinct from old.zone_group_id then
      perform raise_application_error(-20462, 'Схему зон можно выбрать только для новой зоны');
    end if;
  end if;
  if coalesce(btrim(a_zone_name), '') = '' then
    perform raise_application_error(-20463, 'Не задано наименование зоны');
  end if;
  if a_begin_dt is not null and a_end_dt is not null and a_end_dt < a_begin_dt then
    perform raise_application_error(-20464, 'Дата окончания действия раньше даты начала');
  end if;
  if nullif(a_par_zone_id, 0) is not null then
    select * into par from zones z where z.zone_id = a_par_zone_id;
    if not found then
      perform raise_application_error(-20460, 'Зона не найдена');
    end if;
    if coalesce(a_zone_id, 0) <> 0 and old.par_zone_id is not distinct from a_par_zone_id then
      -- The same parent: the zone keeps what it had, as the card could not change it.
      v_sc := old.service_class;
      v_ct := old.call_type;
      v_src := case when par.source_id is null then v_src else old.source_id end;
    else
      v_zg := par.zone_group_id;
      v_sc := par.service_class;
      v_ct := par.call_type;
      v_src := coalesce(par.source_id, v_src);
    end if;
  end if;
  if coalesce(a_zone_id, 0) = 0 then
    insert into zones (zone_group_id, par_zone_id, zone_name, zone_num, service_class, call_type, source_id,
                       begin_dt, end_dt, company_id)
    values (v_zg, nullif(a_par_zone_id, 0), btrim(a_zone_name), nullif(btrim(a_zone_num), ''), v_sc, v_ct, v_src,
            a_begin_dt, a_end_dt, nullif(a_company_id, 0))
    returning zone_id into a_zone_id;
  else
    update zones z
       set par_zone_id = nullif(a_par_zone_id, 0), zone_name = btrim(a_zone_name),
           zone_num = nullif(btrim(a_zone_num), ''), service_class = v_sc, call_type = v_ct, source_id = v_src,
           begin_dt = a_begin_dt, end_dt = a_end_dt, company_id = nullif(a_company_id, 0)
     where z.zone_id = a_zone_id;
  end if;
end
$$;

create or replace procedure bvx_zpc.save_phone_code(inout a_phone_code_id bigint, a_par_phone_code_id bigint,
  a_phone_code_group_id bigint, a_zone_group_id bigint, a_phone_code_name varchar, a_phone_code varchar,
  a_service_class varchar, a_call_type varchar, a_can_change_call_type bigint, a_wire_type varchar,
  a_source_id bigint, a_begin_dt timestamp, a_end_dt timestamp, a_min_phone_len bigint, a_max_phone_len bigint,
  a_gmt_offset bigint, a_code_type_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  old phone_codes%rowtype;
  par phone_codes%rowtype;
  v_pcg bigint := nullif(a_phone_code_group_id, 0);
  v_zg bigint := nullif(a_zone_group_id, 0);
  v_sc varchar := nullif(a_service_class, '');
  v_ct varchar := nullif(a_call_type, '');
  v_wt varchar := nullif(a_wire_type, '');
  v_src bigint := nullif(a_source_id, 0);
begin
  if coalesce(a_phone_code_id, 0) = 0 then
    perform bvx_rights.check('phone_codes', 'C');
  else
    perform bvx_rights.check('phone_codes', 'E');
    select * into old from phone_codes p where p.phone_code_id = a_phone_code_id for update;
    if not found then
      perform raise_application_error(-20465, 'Код направления не найден');
    end if;
  end if;
  if coalesce(btrim(a_phone_code_name), '') = '' then
    perform raise_application_error(-20466, 'Не задано направление');
  end if;
  if coalesce(a_phone_code, '') = '' then
    perform raise_application_error(-20451, 'Не задан код направления');
  end if;
  if a_phone_code ~ '[^\x20-\x7e]' then
    perform raise_application_error(-20467, 'Код направления может содержать только латинские буквы, цифры и знаки');
  end if;
  if a_max_phone_len < 0 or a_min_phone_len < 0 then
    perform raise_application_error(-20468, 'Неправильная длина номера');
  end if;
  if a_max_phone_len > 0 and a_min_phone_len > 0 and a_max_phone_len < a_min_phone_len then
    perform raise_application_error(-20469, 'Минимальная длина номера не может быть больше максимальной');
  end if;
  if a_begin_dt is not null and a_end_dt is not null and a_end_dt < a_begin_dt then
    perform raise_application_error(-20464, 'Дата окончания действия раньше даты начала');
  end if;
  if nullif(a_par_phone_code_id, 0) is not null then
    select * into par from phone_codes p where p.phone_code_id = a_par_phone_code_id;
    if not found then
      perform raise_application_error(-20465, 'Код направления не найден');
    end if;
    if coalesce(a_phone_code_id, 0) <> 0 and old.par_phone_code_id is not distinct from a_par_phone_code_id then
      v_pcg := old.phone_code_group_id;
      v_zg := old.zone_group_id;
      v_sc := old.service_class;
      v_ct := old.call_type;
      v_wt := old.wire_type;
      v_src := case when par.source_id is null then v_src else old.source_id end;
    else
      v_pcg := par.phone_code_group_id;
      v_zg := par.zone_group_id;
      v_sc := par.service_class;
      v_ct := par.call_type;
      v_wt := par.wire_type;
      v_src := coalesce(par.source_id, v_src);
    end if;
  end if;
  if coalesce(a_phone_code_id, 0) = 0 then
    insert into phone_codes (par_phone_code_id, phone_code_group_id, zone_group_id, phone_code_name, phone_code,
                             service_class, call_type, can_change_call_type, wire_type, source_id, begin_dt, end_dt,
                             min_phone_len, max_phone_len, gmt_offset, code_type_id)
    values (nullif(a_par_phone_code_id, 0), v_pcg, v_zg, btrim(a_phone_code_name), a_phone_code, v_sc, v_ct,
            coalesce(a_can_change_call_type, 0), v_wt, v_src, a_begin_dt, a_end_dt, nullif(a_min_phone_len, 0),
            nullif(a_max_phone_len, 0), a_gmt_offset, nullif(a_code_type_id, 0))
    returning phone_code_id into a_phone_code_id;
  else
    update phone_codes p
       set par_phone_code_id = nullif(a_par_phone_code_id, 0), phone_code_group_id = v_pcg, zone_group_id = v_zg,
           phone_code_name = btrim(a_phone_code_name), phone_code = a_phone_code, service_class = v_sc,
           call_type = v_ct, can_change_call_type = coalesce(a_can_change_call_type, 0), wire_type = v_wt,
           source_id = v_src, begin_dt = a_begin_dt, end_dt = a_end_dt, min_phone_len = nullif(a_min_phone_len, 0),
           max_phone_len = nullif(a_max_phone_len, 0), gmt_offset = a_gmt_offset,
           code_type_id = nullif(a_code_type_id, 0)
     where p.phone_code_id = a_phone_code_id;
  end if;
end
$$;

revoke execute on procedure bvx_zpc.save_zone(bigint, bigint, bigint, varchar, varchar, varchar, varchar, bigint,
  timestamp, timestamp, bigint) from public;

revoke execute on procedure bvx_zpc.save_phone_code(bigint, bigint, bigint, bigint, varchar, varchar, varchar, varchar,
  bigint, varchar, bigint, timestamp, timestamp, bigint, bigint, bigint, bigint) from public;

grant execute on procedure bvx_zpc.save_zone(bigint, bigint, bigint, varchar, varchar, varchar, varchar, bigint,
  timestamp, timestamp, bigint) to brovix_staff;

grant execute on procedure bvx_zpc.save_phone_code(bigint, bigint, bigint, bigint, varchar, varchar, varchar, varchar,
  bigint, varchar, bigint, timestamp, timestamp, bigint, bigint, bigint, bigint) to brovix_staff;
