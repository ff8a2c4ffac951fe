-- The group change of staged code or tariff lines: the fields given (a json object; a key given
-- as null clears the field) are set on every line named, in one statement; a line the values
-- leave as it was is not written. Answers how many lines changed.
create or replace function bvx_imp.change_lines(a_kind bigint, a_line_ids bigint[], a_values jsonb)
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_allowed text[] := case a_kind
    when 0 then array['date_on', 'call_type', 'zone', 'phone_code', 'country_code', 'new_codes', 'old_codes',
                      'par_phone_code']
    else array['date_on', 'call_type', 'zone', 'phone_code', 'currency', 'tariff', 'day_group_name', 'time_start',
               'time_end', 'par_phone_code'] end;
  v_key text;
  v_n integer;
begin
  perform bvx_rights.check('tariff_codes_files', 'E');
  if a_values is null or jsonb_typeof(a_values) <> 'object' then
    perform raise_application_error(-20940, 'Не выбрано ни одного изменяемого поля');
  end if;
  for v_key in select jsonb_object_keys(a_values) loop
    if not v_key = any (v_allowed) then
      perform raise_application_error(-20941, 'Поле ' || v_key || ' не меняется групповым изменением');
    end if;
  end loop;
  if a_kind = 0 then
    with n as (
      select l.line_id,
             case when a_values ? 'date_on' then r.date_on else l.date_on end date_on,
             case when a_values ? 'call_type' then r.call_type else l.call_type end call_type,
             case when a_values ? 'zone' then r.zone else l.zone end zone,
             case when a_values ? 'phone_code' then r.phone_code else l.phone_code end phone_code,
             case when a_values ? 'country_code' then r.country_code else l.country_code end country_code,
             case when a_values ? 'new_codes' then r.new_codes else l.new_codes end new_codes,
             case when a_values ? 'old_codes' then r.old_codes else l.old_codes end old_codes,
             case when a_values ? 'par_phone_code' then r.par_phone_code else l.par_phone_code end par_phone_code
        from tariff_codes_file_lines l, jsonb_populate_record(null::tariff_codes_file_lines, a_values) r
       where l.line_id = any (a_line_ids)
    ), u as (
      update tariff_codes_file_lines l
         set date_on = n.date_on, call_type = n.call_type, zone = n.zone, phone_code = n.phone_code,
             country_code = n.country_code, new_codes = n.new_codes, old_codes = n.old_codes,
             par_phone_code = n.par_phone_code
        from n
       where l.line_id = n.line_id
         and (l.date_on, l.call_type, l.zone, l.phone_code, l.country_code, l.new_codes, l.old_codes, l.par_phone_code)
             is distinct from
             (n.date_on, n.call_type, n.zone, n.phone_code, n.country_code, n.new_codes, n.old_codes, n.par_phone_code)
      returning l.line_id
    )
    select count(*) into v_n from u;
  else
    with n as (
      select l.line_id,
             case when a_values ? 'date_on' then r.date_on else l.date_on end date_on,
             case when a_values ? 'call_type' then r.call_type else l.call_type end call_type,
             case when a_values ? 'zone' then r.zone else l.zone end zone,
             case when a_values ? 'phone_code' then r.phone_code else l.phone_code end phone_code,
             case when a_values ? 'currency' then r.currency else l.currency end currency,
             case when a_values ? 'tariff' then r.tariff else l.tariff end tariff,
             case when a_values ? 'day_group_name' then r.day_group_name else l.day_group_name end day_group_name,
             case when a_values ? 'time_start' then r.time_start else l.time_start end time_start,
             case when a_values ? 'time_end' then r.time_end else l.time_end end time_end,
             case when a_values ? 'par_phone_code' then r.par_phone_code else l.par_phone_code end par_phone_code
        from tariffs_file_lines l, jsonb_populate_record(null::tariffs_file_lines, a_values) r
       where l.line_id = any (a_line_ids)
    ), u as (
      update tariffs_file_lines l
         set date_on = n.date_on, call_type = n.call_type, zone = n.zone, phone_code = n.phone_code,
             currency = n.currency, tariff = n.tariff, day_group_name = n.day_group_name, time_start = n.time_start,
             time_end = n.time_end, par_phone_code = n.par_phone_code
        from n
       where l.line_id = n.line_id
         and (l.date_on, l.call_type, l.zone, l.phone_code, l.currency, l.tariff, l.day_group_name, l.time_start,
              l.time_end, l.par_phone_code)
             is distinct from
             (n.date_on, n.call_type, n.zone, n.phone_code, n.currency, n.tariff, n.day_group_name, n.time_start,
              n.time_end, n.par_phone_code)
      returning l.line_id
    )
    select count(*) into v_n from u;
  end if;
  return v_n;
end
$$;

revoke execute on function bvx_imp.change_lines(bigint, bigint[], jsonb) from public;

grant execute on function bvx_imp.change_lines(bigint, bigint[], jsonb) to brovix_staff;
