-- Making listings is the right of the print frame.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Распечатки', '$prints', 'B', 'Клиенты'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = '$prints');

-- The listing of one service group: one line per rated call from a_begin to the end of the day
-- a_end, oldest first, then the count, duration and cost totals (exact). a_call_types, when not
-- empty, keeps the calls of those types. The type FULL lists every call, TOTAL the totals only.
-- No call: the error "[#101] Нет данных".
-- a_sql_logging sends the statement of the calls and its arguments to the session as a notice (the
-- program's debug window).
drop function if exists bvx_listing.make_listing(bigint, varchar, timestamp, timestamp, varchar, varchar);
create or replace function bvx_listing.make_listing(a_srv_grp_id bigint, a_list_type varchar, a_begin timestamp,
                                                    a_end timestamp, a_call_types varchar, a_out_format varchar,
                                                    a_sql_logging boolean default false)
returns text
language plpgsql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r record;
  v_out text := '';
  v_csv boolean := lower(a_out_format) = 'csv';
  v_count bigint := 0;
  v_value numeric := 0;
  v_cost numeric := 0;
  v_group record;
  v_detail boolean := upper(coalesce(a_list_type, '')) <> 'TOTAL';
begin
  perform bvx_rights.check('$prints', 'B');
  if lower(coalesce(a_out_format, '')) not in ('txt', 'csv', 'pdf') then
    raise exception 'Неизвестный формат распечатки: %', a_out_format;
  end if;
  if a_begin is null or a_end is null or a_end < a_begin then
    raise exception 'Укажите диапазон дат';
  end if;
  select sg.name, c.code, c.name as client_name into v_group
    from brovix.service_groups sg
    join brovix.client_contracts cc on cc.contract_id = sg.contract_id
    join brovix.clients c on c.client_id = cc.client_id
   where sg.service_group_id = a_srv_grp_id;
  if not found then
    raise exception 'Группа услуг % не найдена', a_srv_grp_id;
  end if;
  if v_csv then
    v_out := 'Дата;Номер;Тип;Длительность;Стоимость' || chr(13) || chr(10);
  else
    v_out := format('Распечатка звонков: %s (%s), %s', v_group.client_name, v_group.code, v_group.name) || chr(13) || chr(10)
          || format('Период: %s - %s', to_char(a_begin, 'DD.MM.YYYY'), to_char(a_end, 'DD.MM.YYYY')) || chr(13) || chr(10)
          || chr(13) || chr(10);
    if v_detail then
      v_out := v_out || rpad('Дата', 20) || rpad('Номер', 20) || rpad('Тип', 5) || lpad('Длит.', 10) || lpad('Стоимость', 14)
            || chr(13) || chr(10);
    end if;
  end if;
  if coalesce(a_sql_logging, false) then
    raise notice 'SQL: select b.call_dt, b.phone, b.call_type, b.value, coalesce(b.cost, 0) from brovix.billing_calls b '
                 'join brovix.services s on s.service_id = b.service_id where s.service_group_id = $1 '
                 'and b.call_dt >= $2 and b.call_dt < date_trunc(''day'', $3) + interval ''1 day'' '
                 'and (coalesce($4, '''') = '''' or strpos($4, b.call_type) > 0) order by b.call_dt, b.call_id; '
                 '$1 = %, $2 = %, $3 = %, $4 = %',
                 a_srv_grp_id, a_begin, a_end, quote_literal(coalesce(a_call_types, ''));
  end if;
  for r in select b.call_dt, b.phone, b.call_type, b.value, coalesce(b.cost, 0) as cost
             from brovix.billing_calls b
             join brovix.services s on s.service_id = b.service_id
            where s.service_group_id = a_srv_grp_id
              and b.call_dt >= a_begin and b.call_dt < date_trunc('day', a_end) + interval '1 day'
              and (coalesce(a_call_types, '') = '' or strpos(a_call_types, b.call_type) > 0)
            order by b.call_dt, b.call_id loop
    v_count := v_count + 1;
    v_value := v_value + r.value;
    v_cost := v_cost + r.cost;
    if v_csv then
      v_out := v_out || to_char(r.call_dt, 'DD.MM.YYYY HH24:MI:SS') || ';' || coalesce(r.phone, '') || ';'
            || coalesce(r.call_type, '') || ';' || r.value::text || ';' || r.cost::text || chr(13) || chr(10);
    elsif v_detail then
      v_out := v_out || rpad(to_char(r.call_dt, 'DD.MM.YYYY HH24:MI:SS'), 20) || rpad(coalesce(r.phone, ''), 20)
            || rpad(coalesce(r.call_type, ''), 5) || lpad(r.value::text, 10) || lpad(r.cost::text, 14) || chr(13) || chr(10);
    end if;
  end loop;
  if v_count = 0 then
    raise exception '[#101] Нет данных';
  end if;
  if v_csv then
    v_out := v_out || 'Итого;' || v_count || ';;' || v_value::text || ';' || v_cost::text || chr(13) || chr(10);
  else
    v_out := v_out || chr(13) || chr(10) || format('Итого звонков: %s, длительность: %s, стоимость: %s', v_count, v_value, v_cost)
          || chr(13) || chr(10);
  end if;
  return v_out;
end
$$;
revoke execute on function bvx_listing.make_listing(bigint, varchar, timestamp, timestamp, varchar, varchar, boolean)
  from public, brovix_staff;
grant execute on function bvx_listing.make_listing(bigint, varchar, timestamp, timestamp, varchar, varchar, boolean)
  to brovix_staff;

-- Listings queued for mailing (the table jt_clist_send_mail comes with the file jobs, which send
-- it): staff queue them directly, under the table's own right.
insert into rights_tables (table_name, obj_code, verbs, when_unset)
values ('jt_clist_send_mail', 'jt_clist_send_mail', 'CED', 1)
on conflict do nothing;
select bvx_rights.sync_privileges();
