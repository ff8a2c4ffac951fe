-- Writing tariff table rows: staff create, edit and delete rows only through these routines,
-- which check the right, lock what they change with a bounded wait and name the holder when the
-- row is taken, replace the row's destination codes and masks, and let the database refuse a
-- row that would compete with another one (tariff_tables_no_overlap) before they return.

-- An edit of a row holds, with the row lock, an advisory lock of the row: its holder shows in
-- pg_locks by session even when the row was written inside a subtransaction.
create or replace function bvx_tariff.row_lock_key1(a_tariff_table_id bigint)
returns integer
language sql immutable
as $$ select 4700000 + (a_tariff_table_id / 2147483648)::integer $$;
create or replace function bvx_tariff.row_lock_key2(a_tariff_table_id bigint)
returns integer
language sql immutable
as $$ select (a_tariff_table_id % 2147483648)::integer $$;

-- Who holds a tariff row: the staff member of the holding session, else its login.
create or replace function bvx_tariff.row_lock_holder(a_tariff_table_id bigint)
returns varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with holders as (
    select l.pid
      from pg_locks l
     where l.locktype = 'advisory' and l.granted and l.objsubid = 2 and l.pid <> pg_backend_pid()
       and l.database = (select d.oid from pg_database d where d.datname = current_database())
       and l.classid::bigint = bvx_tariff.row_lock_key1(a_tariff_table_id)
       and l.objid::bigint = bvx_tariff.row_lock_key2(a_tariff_table_id)
    union
    select l.pid
      from pg_locks l
     where l.locktype = 'transactionid' and l.granted and l.mode = 'ExclusiveLock' and l.pid <> pg_backend_pid()
       and l.transactionid::text = (select t.xmax::text from tariff_tables t where t.tariff_table_id = a_tariff_table_id))
  select coalesce(
           (select coalesce(nullif(btrim(concat_ws(' ', p.last_name, p.first_name, p.sec_name)), ''), us.login)
              from holders h
              join user_sessions us on us.pid = h.pid and us.end_dt is null
              left join personal p on p.personal_id = us.personal_id
             order by us.session_id desc limit 1),
           (select a.usename::varchar from holders h join pg_stat_activity a on a.pid = h.pid limit 1),
           'другой сеанс')
$$;

-- Takes a row for an edit: waits at most a few seconds, then fails naming the holder (SQLSTATE
-- 55P03, the "record locked" error of the programs). Returns false for a row that no longer
-- exists.
create or replace function bvx_tariff.take_row(a_tariff_table_id bigint)
returns boolean
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  perform set_config('lock_timeout', '3s', true);
  begin
    perform pg_advisory_xact_lock(bvx_tariff.row_lock_key1(a_tariff_table_id), bvx_tariff.row_lock_key2(a_tariff_table_id));
  exception when lock_not_available then
    raise exception 'Строка тарифа изменяется пользователем "%"', bvx_tariff.row_lock_holder(a_tariff_table_id)
      using errcode = '55P03';
  end;
  select t.tariff_table_id into v_id from tariff_tables t where t.tariff_table_id = a_tariff_table_id for update;
  return v_id is not null;
end
$$;
revoke execute on function bvx_tariff.take_row(bigint) from public, brovix_staff;

create or replace function bvx_tariff.lock_row(a_tariff_table_id bigint)
returns boolean
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('tariff_tables', 'E');
  return bvx_tariff.take_row(a_tariff_table_id);
end
$$;

-- Replaces the codes and masks of one row; the codes must be linked to the row's zone.
create or replace function bvx_tariff.set_row_codes(a_tariff_table_id bigint, a_phone_code_ids bigint[],
                                                    a_masks varchar[])
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_zone bigint;
  v_bad varchar;
begin
  select t.zone_id into v_zone from tariff_tables t where t.tariff_table_id = a_tariff_table_id;
  select string_agg(coalesce(pc.full_phone_code, c::text), ', ') into v_bad
    from unnest(coalesce(a_phone_code_ids, '{}')) c
    left join phone_codes pc on pc.phone_code_id = c
   where not exists (select 1 from zones_phone_codes z where z.phone_code_id = c and z.zone_id = v_zone);
  if v_bad is not null then
    perform raise_application_error(-20471, format('Коды направлений не относятся к зоне строки: %s', v_bad));
  end if;
  delete from tariff_tables_phone_codes l
   where l.tariff_table_id = a_tariff_table_id and l.phone_code_id <> all (coalesce(a_phone_code_ids, '{}'));
  insert into tariff_tables_phone_codes (tariff_table_id, phone_code_id)
  select distinct a_tariff_table_id, c from unnest(coalesce(a_phone_code_ids, '{}')) c
  on conflict do nothing;
  -- The row names its first code, as rows of the older kind did.
  update tariff_tables t
     set phone_code_id = (select min(c) from unnest(coalesce(a_phone_code_ids, '{}')) c)
   where t.tariff_table_id = a_tariff_table_id;

  if exists (select 1 from unnest(coalesce(a_masks, '{}')) m where btrim(m) !~ '^[0-9]+$') then
    perform raise_application_error(-20472,
      format('Ошибка ввода индивидуального кода: нечисловое значение (%s)',
             (select btrim(m) from unnest(a_masks) m where btrim(m) !~ '^[0-9]+$' limit 1)));
  end if;
  delete from tariff_table_phone_masks m
   where m.tariff_table_id = a_tariff_table_id
     and m.phone_mask <> all (array(select btrim(x) from unnest(coalesce(a_masks, '{}')) x));
  insert into tariff_table_phone_masks (tariff_table_id, phone_mask)
  select distinct a_tariff_table_id, btrim(x) from unnest(coalesce(a_masks, '{}')) x
  on conflict do nothing;
end
$$;
revoke execute on function bvx_tariff.set_row_codes(bigint, bigint[], varchar[]) from public, brovix_staff;

-- Creates a row for each zone given (a_tariff_table_id null) or changes one row (the row id and
-- its one zone). Codes apply to a single zone only. Returns the ids of the rows written. A row
-- that would compete with another active row of its plan and zone is refused with the message
-- "Строка тарифа пересекается с другой строкой ...".
create or replace function bvx_tariff.save_row(
  a_tariff_table_id bigint, a_tariff_plan_id bigint, a_zone_ids bigint[], a_day_group_id bigint,
  a_start_dt timestamp, a_end_dt timestamp, a_time_start varchar, a_time_end varchar, a_qty_units numeric,
  a_no_tariff bigint, a_is_active bigint, a_value_from numeric, a_value_to numeric, a_value_type char,
  a_v_discount_method_id bigint, a_q_discount_method_id bigint, a_no_stat bigint, a_is_flex bigint,
  a_use_tariff_4_b bigint, a_phone_code_ids bigint[], a_masks varchar[])
returns bigint[]
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_ids bigint[] := '{}';
  v_id bigint;
  v_zone bigint;
  v_me bigint := bvx_current_personal_id();
  v_detail text;
begin
  perform bvx_rights.check('tariff_tables', case when a_tariff_table_id is null then 'C' else 'E' end);
  if coalesce(cardinality(a_zone_ids), 0) = 0 then
    perform raise_application_error(-20473, 'Укажите "Зона"');
  end if;
  if a_tariff_table_id is not null and cardinality(a_zone_ids) > 1 then
    perform raise_application_error(-20473, 'Строка тарифа относится к одной зоне');
  end if;
  if cardinality(a_zone_ids) > 1 and coalesce(cardinality(a_phone_code_ids), 0) > 0 then
    perform raise_application_error(-20473, 'Коды направлений задаются для одной зоны');
  end if;
  if a_day_group_id is null then
    perform raise_application_error(-20473, 'Укажите "Группа дней"');
  end if;
  if a_start_dt is null then
    perform raise_application_error(-20473, 'Укажите "Начало действия"');
  end if;
  if a_qty_units is null then
    perform raise_application_error(-20473, 'Укажите "Стоимость"');
  end if;
  if coalesce(a_value_from, 0) > 0 and coalesce(a_value_to, 0) not in (0, -1) and a_value_from >= a_value_to then
    perform raise_application_error(-20474, 'Неправильный диапазон значений!');
  end if;

  if a_tariff_table_id is not null then
    if not bvx_tariff.take_row(a_tariff_table_id) then
      perform raise_application_error(-20475, 'Строка тарифа удалена другим пользователем');
    end if;
  end if;

  begin
    foreach v_zone in array a_zone_ids loop
      if a_tariff_table_id is null then
        insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, end_dt,
                                   time_start, time_end, qty_units, no_tariff, is_active, value_from, value_to,
                                   value_type, v_discount_method_id, q_discount_method_id, no_stat, is_flex,
                                   use_tariff_4_b, create_dt, owner)
        values (nextval('tariff_tables_seq'), a_tariff_plan_id, v_zone, a_day_group_id, a_start_dt, a_end_dt,
                coalesce(a_time_start, '0000'), coalesce(a_time_end, '2400'), a_qty_units, coalesce(a_no_tariff, 0),
                0, a_value_from, a_value_to, a_value_type, a_v_discount_method_id,
                a_q_discount_method_id, coalesce(a_no_stat, 0), coalesce(a_is_flex, 0), coalesce(a_use_tariff_4_b, 0),
                localtimestamp(0), v_me)
        returning tariff_table_id into v_id;
      else
        update tariff_tables
           set zone_id = v_zone, day_group_id = a_day_group_id, start_dt = a_start_dt, end_dt = a_end_dt,
               time_start = coalesce(a_time_start, '0000'), time_end = coalesce(a_time_end, '2400'),
               qty_units = a_qty_units, no_tariff = coalesce(a_no_tariff, 0), is_active = 0,
               value_from = a_value_from, value_to = a_value_to, value_type = a_value_type,
               v_discount_method_id = a_v_discount_method_id, q_discount_method_id = a_q_discount_method_id,
               no_stat = coalesce(a_no_stat, 0), is_flex = coalesce(a_is_flex, 0),
               use_tariff_4_b = coalesce(a_use_tariff_4_b, 0), changed = localtimestamp(0), changer = v_me
         where tariff_table_id = a_tariff_table_id
        returning tariff_table_id into v_id;
      end if;
      -- The row stays out of the overlap rule until its codes and masks are in place; then the
      -- database checks it once, as it will price.
      perform bvx_tariff.set_row_codes(v_id, a_phone_code_ids, a_masks);
      update tariff_tables set is_active = coalesce(a_is_active, 1) where tariff_table_id = v_id;
      v_ids := v_ids || v_id;
    end loop;
  exception
    when exclusion_violation then
      get stacked diagnostics v_detail = pg_exception_detail;
      perform raise_application_error(-20476,
        'Строка тарифа пересекается с другой строкой этого плана и зоны (период, дни, время, значения и коды)');
    when check_violation then
      perform raise_application_error(-20477,
        'Неправильная строка тарифа: проверьте период, время [hhmm] и диапазон значений');
  end;
  return v_ids;
end
$$;

create or replace function bvx_tariff.delete_rows(a_ids bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
  v_n bigint;
begin
  perform bvx_rights.check('tariff_tables', 'D');
  foreach v_id in array coalesce(a_ids, '{}') loop
    perform bvx_tariff.take_row(v_id);
  end loop;
  delete from tariff_tables t where t.tariff_table_id = any (a_ids);
  get diagnostics v_n = row_count;
  return v_n;
end
$$;

-- The older call of the row editor: the codes put into phone_codes_temp with cause 1 become the
-- row's codes (the masks stay).
create or replace procedure create_tar_tab_ph_codes(a_tariff_table_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_active bigint;
begin
  perform bvx_rights.check('tariff_tables', 'E');
  if not bvx_tariff.take_row(a_tariff_table_id) then
    return;
  end if;
  select t.is_active into v_active from tariff_tables t where t.tariff_table_id = a_tariff_table_id;
  begin
    update tariff_tables set is_active = 0 where tariff_table_id = a_tariff_table_id;
    perform bvx_tariff.set_row_codes(
      a_tariff_table_id,
      array(select distinct t.phone_code_id from phone_codes_temp t where t.cause = 1 and t.phone_code_id is not null),
      array(select m.phone_mask from tariff_table_phone_masks m where m.tariff_table_id = a_tariff_table_id));
    update tariff_tables set is_active = v_active where tariff_table_id = a_tariff_table_id;
  exception when exclusion_violation then
    perform raise_application_error(-20476,
      'Строка тарифа пересекается с другой строкой этого плана и зоны (период, дни, время, значения и коды)');
  end;
end
$$;

-- The text of a row's destination codes: "code name" items joined by ", ".
create or replace function bvx_tariff_fmt.phone_code_names_by_tt(a_tariff_table_id bigint, a_mode bigint,
                                                          a_from_temp bigint default 0)
returns varchar
language plpgsql stable
as $$
declare
  v varchar;
begin
  if coalesce(a_from_temp, 0) = 0 then
    select string_agg(pc.full_phone_code || coalesce(' ' || pc.phone_code_name, ''), ', ' order by pc.full_phone_code)
      into v
      from brovix.tariff_tables_phone_codes l join brovix.phone_codes pc on pc.phone_code_id = l.phone_code_id
     where l.tariff_table_id = a_tariff_table_id;
  else
    -- The codes just chosen in the row editor, before they are linked.
    select string_agg(pc.full_phone_code || coalesce(' ' || pc.phone_code_name, ''), ', ' order by pc.full_phone_code)
      into v
      from brovix.phone_codes pc
     where pc.phone_code_id in (select t.phone_code_id from phone_codes_temp t where t.cause = 1);
  end if;
  return v;
end
$$;

-- The start of an edit as a statement of its own (the programs keep its transaction open until
-- the edit ends): takes the row, or fails when it is taken or gone.
create or replace procedure bvx_tariff.begin_row_edit(a_tariff_table_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if not bvx_tariff.lock_row(a_tariff_table_id) then
    perform raise_application_error(-20475, 'Строка тарифа удалена другим пользователем');
  end if;
end
$$;
