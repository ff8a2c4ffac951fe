-- Work on whole tariff plans: copying a plan with its rows (and its child plans), the mass
-- change of row costs from a date, the group change of rows, the copy of rows into another plan
-- or zone, and the rows of plans for export with their destination codes per validity interval.
--
-- Costs are numeric throughout: round(cost * multiplier + addition, precision), never through a
-- float or a formatted text. A row is valid in [start_dt, end_dt): a row "closed the day before"
-- a date D ends at D, so that its last day is D - 1 and the new row takes over at D without a gap.

-- The session tables through which the programs hand ids to these routines.
insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('tariff_plans_temp', 'tariff_plan_id bigint not null, cause bigint not null default 0, error varchar(4000)',
   'preserve rows'),
  ('zones_temp', 'zone_id bigint not null, cause bigint not null default 0, error varchar(4000)', 'preserve rows'),
  ('tariff_plans_tmp', 'tariff_plan_id bigint primary key', 'preserve rows'),
  -- The joined codes run to megabytes per export: lz4 packs them several times faster than the default.
  ('tt_fpcs_tmp', 'tariff_table_id bigint not null, begin_dt timestamp(0), end_dt timestamp(0), fpcs text compression lz4',
   'preserve rows')
on conflict (table_name) do nothing;

create schema if not exists bvx_fpc authorization brovix_owner;
grant usage on schema bvx_fpc to brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, v.verbs, 'Тарифы'
  from (values ('Тарифные планы', 'tariff_plans', 'CBED'),
               ('Изменение стоимости тарифных планов', 'change_cost_tp', 'C')) v(obj_name, obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);

-- Copies of rows ---------------------------------------------------------------------------------

-- The columns of a row that a copy takes over as they are: all but the key, the values a copy
-- sets itself, the bookkeeping and the derived readings (so that columns added later are copied
-- too).
create or replace function bvx_tariff.row_copy_columns()
returns text
language sql stable
as $$
  select string_agg(quote_ident(a.attname::text), ', ' order by a.attnum)
    from pg_attribute a
   where a.attrelid = 'brovix.tariff_tables'::regclass and a.attnum > 0 and not a.attisdropped
     and a.attname::text not in ('tariff_table_id', 'tariff_plan_id', 'zone_id', 'start_dt', 'end_dt', 'qty_units',
                                 'is_active', 'phone_code_id', 'create_dt', 'owner', 'changed', 'changer')
     and a.attname::text not like 'tt\_%'
$$;

-- The copies a transaction writes (bvx_tariff.write_row_copies), its own rows seen through
-- the view: a table of the owner's, as a temporary one by name would be the caller's.
create table if not exists bvx_tariff.tt_copy_rows (
  xact xid8 not null default pg_current_xact_id(),
  old_id bigint not null, new_id bigint not null, tariff_plan_id bigint not null, zone_id bigint,
  start_dt timestamp(0), end_dt timestamp(0), qty_units numeric, keep_codes boolean not null default true,
  has_extras boolean not null default false,
  primary key (xact, old_id)
);
create or replace view bvx_tariff.tt_copy as
  select r.old_id, r.new_id, r.tariff_plan_id, r.zone_id, r.start_dt, r.end_dt, r.qty_units, r.keep_codes, r.has_extras
    from bvx_tariff.tt_copy_rows r where r.xact = pg_current_xact_id();
revoke all on bvx_tariff.tt_copy_rows, bvx_tariff.tt_copy from public, brovix_staff;

-- Writes the copies listed in the transaction's list bvx_tariff.tt_copy (old_id, new_id and the new
-- plan, zone, period and cost): the rows, then their codes (only where the zone stays, codes
-- belong to a zone) and masks. A copy with codes or masks comes in inactive and takes the
-- source's flag once they are in place, so the overlap rule sees it as it will price.
create or replace function bvx_tariff.write_row_copies()
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_cols text := bvx_tariff.row_copy_columns();
  v_me bigint := bvx_current_personal_id();
  v_n bigint;
begin
  -- Only the copies with codes or masks are touched (most rows have neither).
  update bvx_tariff.tt_copy c
     set has_extras = true
   where c.old_id in (select m.tariff_table_id from tariff_table_phone_masks m)
      or (c.keep_codes and c.old_id in (select l.tariff_table_id from tariff_tables_phone_codes l));
  execute format(
    'insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, start_dt, end_dt, qty_units, is_active, '
    '                           phone_code_id, create_dt, owner, %1$s) '
    'select c.new_id, c.tariff_plan_id, c.zone_id, c.start_dt, c.end_dt, c.qty_units, '
    '       case when c.has_extras then 0 else t.is_active end, case when c.keep_codes then t.phone_code_id end, '
    '       localtimestamp(0), $1, %2$s '
    '  from bvx_tariff.tt_copy c join tariff_tables t on t.tariff_table_id = c.old_id',
    v_cols, (select string_agg('t.' || x, ', ') from regexp_split_to_table(v_cols, ', ') x))
  using v_me;
  get diagnostics v_n = row_count;

  insert into tariff_tables_phone_codes (tariff_table_id, phone_code_id)
  select c.new_id, l.phone_code_id
    from bvx_tariff.tt_copy c join tariff_tables_phone_codes l on l.tariff_table_id = c.old_id
   where c.keep_codes and c.has_extras;
  insert into tariff_table_phone_masks (tariff_table_id, phone_mask)
  select c.new_id, m.phone_mask
    from bvx_tariff.tt_copy c join tariff_table_phone_masks m on m.tariff_table_id = c.old_id
   where c.has_extras;
  update tariff_tables n
     set is_active = t.is_active
    from bvx_tariff.tt_copy c join tariff_tables t on t.tariff_table_id = c.old_id
   where c.has_extras and n.tariff_table_id = c.new_id and n.is_active <> t.is_active;
  -- The list is done with once its copies are written.
  delete from bvx_tariff.tt_copy;
  return v_n;
end
$$;
revoke execute on function bvx_tariff.write_row_copies() from public, brovix_staff;

create or replace function bvx_tariff.open_copy_list()
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  delete from bvx_tariff.tt_copy;
  -- Rows a finished transaction left (the writing of the copies clears its own).
  delete from bvx_tariff.tt_copy_rows r
   where r.ctid = any (array(select o.ctid from bvx_tariff.tt_copy_rows o
                              where o.xact <> pg_current_xact_id()
                                and coalesce(pg_xact_status(o.xact), 'gone') <> 'in progress'
                                for update skip locked));
end
$$;
revoke execute on function bvx_tariff.open_copy_list() from public, brovix_staff;

-- round(cost * multiplier + addition, precision); a null multiplier or addition leaves that step
-- out, a precision outside 0..10 is refused.
create or replace function bvx_tariff.recalc_cost(a_cost numeric, a_multiplier numeric, a_add numeric, a_precision bigint)
returns numeric
language sql immutable
as $$
  select case when a_cost is null then null
              else round(a_cost * coalesce(a_multiplier, 1) + coalesce(a_add, 0), coalesce(a_precision, 4)::integer) end
$$;

create or replace function bvx_tariff.check_precision(a_precision bigint)
returns integer
language plpgsql immutable
as $$
begin
  if a_precision is null then
    return 4;
  end if;
  if a_precision not between 0 and 10 then
    perform raise_application_error(-20530, format('Точность округления должна быть от 0 до 10 (%s)', a_precision));
  end if;
  return a_precision;
end
$$;

-- Copying plans ---------------------------------------------------------------------------------

-- Copies one plan (and, with a_with_children, its child plans under the copy, as deep as they
-- go) with its rows, codes and masks. a_target_id 0: the copy is a new plan made from the source
-- (currency and name from the arguments, an empty one keeps the source's currency and gives the
-- first free "name (n)"); otherwise the rows go into that plan, which the card has already
-- written. The costs are recalculated when the currency changes or a_no_currency_check is 1.
-- a_zone_group_id 0 keeps the source's scheme; another scheme is refused while there are rows
-- to copy (their zones belong to the source's scheme). Returns the id of the copy.
create or replace function bvx_tariff.copy_plan(
  a_source_id bigint, a_target_id bigint, a_currency varchar, a_name varchar, a_multiplier numeric, a_add numeric,
  a_with_children bigint, a_parent_id bigint, a_no_currency_check bigint, a_precision bigint,
  a_zone_group_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  src tariff_plans%rowtype;
  v_new bigint;
  v_currency varchar;
  v_name varchar;
  v_prec integer := bvx_tariff.check_precision(a_precision);
  v_recalc boolean;
  v_zone_group bigint;
  v_n integer;
  v_child bigint;
begin
  perform bvx_rights.check('tariff_plans', 'C');
  perform bvx_rights.check('tariff_tables', 'C');
  select * into src from tariff_plans p where p.tariff_plan_id = a_source_id;
  if not found then
    perform raise_application_error(-20531, format('Тарифный план #%s не найден', a_source_id));
  end if;
  v_currency := coalesce(nullif(btrim(a_currency), ''), src.currency);
  v_recalc := coalesce(a_no_currency_check, 0) = 1 or v_currency is distinct from src.currency;
  v_zone_group := case when coalesce(a_zone_group_id, 0) = 0 then src.zone_group_id else a_zone_group_id end;

  if coalesce(a_target_id, 0) = 0 then
    v_name := nullif(btrim(a_name), '');
    if v_name is null then
      v_n := 1;
      while exists (select 1 from tariff_plans p where p.name = format('%s (%s)', src.name, v_n)) loop
        v_n := v_n + 1;
      end loop;
      v_name := format('%s (%s)', src.name, v_n);
    end if;
    v_new := nextval('tariff_plans_seq');
    src.tariff_plan_id := v_new;
    src.name := v_name;
    src.currency := v_currency;
    src.par_tariff_plan_id := nullif(a_parent_id, 0);
    src.zone_group_id := v_zone_group;
    src.create_dt := localtimestamp(0);
    src.owner := bvx_current_personal_id();
    src.changed := null;
    src.changer := null;
    insert into tariff_plans select src.*;
  else
    v_new := a_target_id;
    select p.zone_group_id into v_zone_group from tariff_plans p where p.tariff_plan_id = a_target_id;
    if not found then
      perform raise_application_error(-20531, format('Тарифный план #%s не найден', a_target_id));
    end if;
  end if;

  if v_zone_group is distinct from (select p.zone_group_id from tariff_plans p where p.tariff_plan_id = a_source_id)
     and exists (select 1 from tariff_tables t where t.tariff_plan_id = a_source_id) then
    perform raise_application_error(-20532,
      'Строки тарифа не копируются в план другой схемы тарифных зон: их зоны принадлежат схеме исходного плана');
  end if;

  perform bvx_tariff.open_copy_list();
  insert into bvx_tariff.tt_copy (old_id, new_id, tariff_plan_id, zone_id, start_dt, end_dt, qty_units)
  select t.tariff_table_id, nextval('tariff_tables_seq'), v_new, t.zone_id, t.start_dt, t.end_dt,
         case when v_recalc then bvx_tariff.recalc_cost(t.qty_units, a_multiplier, a_add, v_prec) else t.qty_units end
    from tariff_tables t
   where t.tariff_plan_id = a_source_id;
  perform bvx_tariff.write_row_copies();

  if coalesce(a_with_children, 0) = 1 then
    for v_child in select p.tariff_plan_id from tariff_plans p
                    where p.par_tariff_plan_id = a_source_id and p.tariff_plan_id <> v_new
                    order by p.tariff_plan_id loop
      perform bvx_tariff.copy_plan_child(v_child, v_new, v_currency, a_multiplier, a_add, v_recalc, v_prec,
                                         array[a_source_id, v_new]);
    end loop;
  end if;
  return v_new;
end
$$;

-- A child plan copied under a copy: same name, the copy's currency and recalculation. a_seen
-- stops at a plan met before (the parent links have no cycle, but a copy is never copied again).
create or replace function bvx_tariff.copy_plan_child(
  a_source_id bigint, a_parent_id bigint, a_currency varchar, a_multiplier numeric, a_add numeric,
  a_recalc boolean, a_precision bigint, a_seen bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  src tariff_plans%rowtype;
  v_new bigint := nextval('tariff_plans_seq');
  v_child bigint;
begin
  select * into src from tariff_plans p where p.tariff_plan_id = a_source_id;
  src.tariff_plan_id := v_new;
  src.currency := a_currency;
  src.par_tariff_plan_id := a_parent_id;
  src.create_dt := localtimestamp(0);
  src.owner := bvx_current_personal_id();
  src.changed := null;
  src.changer := null;
  insert into tariff_plans select src.*;

  perform bvx_tariff.open_copy_list();
  insert into bvx_tariff.tt_copy (old_id, new_id, tariff_plan_id, zone_id, start_dt, end_dt, qty_units)
  select t.tariff_table_id, nextval('tariff_tables_seq'), v_new, t.zone_id, t.start_dt, t.end_dt,
         case when a_recalc then bvx_tariff.recalc_cost(t.qty_units, a_multiplier, a_add, a_precision)
              else t.qty_units end
    from tariff_tables t
   where t.tariff_plan_id = a_source_id;
  perform bvx_tariff.write_row_copies();

  for v_child in select p.tariff_plan_id from tariff_plans p
                  where p.par_tariff_plan_id = a_source_id and p.tariff_plan_id <> all (a_seen || v_new)
                  order by p.tariff_plan_id loop
    perform bvx_tariff.copy_plan_child(v_child, v_new, a_currency, a_multiplier, a_add, a_recalc, a_precision,
                                       a_seen || array[a_source_id, v_new]);
  end loop;
  return v_new;
end
$$;
revoke execute on function bvx_tariff.copy_plan_child(bigint, bigint, varchar, numeric, numeric, boolean, bigint, bigint[])
  from public, brovix_staff;

-- The programs' call, in the order of their arguments (the tenth is unused and kept for them).
create or replace procedure cpy_tariff_plan(
  a_source_id bigint, a_target_id bigint, a_currency varchar, a_name varchar, a_multiplier numeric, a_add numeric,
  a_with_children bigint, a_parent_id bigint, a_no_currency_check bigint, a_unused bigint, a_precision bigint,
  a_zone_group_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_tariff.copy_plan(a_source_id, a_target_id, a_currency, a_name, a_multiplier, a_add, a_with_children,
                               a_parent_id, a_no_currency_check, a_precision, a_zone_group_id);
end
$$;

-- Mass change of costs --------------------------------------------------------------------------

-- The new cost of a row: a fixed cost when given; else the cost times the multiplier when given,
-- else raised (sign 0) or lowered (sign 1) by the percentage; plus the offset; rounded to the
-- precision. A null input is left out (the programs send null for a disabled one).
create or replace function bvx_tariff.changed_cost(a_cost numeric, a_percent numeric, a_percent_sign bigint,
                                                   a_multiplier numeric, a_add numeric, a_certain_cost numeric,
                                                   a_precision bigint)
returns numeric
language sql immutable
as $$
  select case when a_certain_cost is not null then round(a_certain_cost, a_precision::integer)
              when a_cost is null then null
              else round(a_cost * coalesce(a_multiplier,
                                           1 + case when coalesce(a_percent_sign, 0) = 1 then -1 else 1 end
                                               * coalesce(a_percent, 0) / 100)
                         + coalesce(a_add, 0), a_precision::integer) end
$$;

-- Changes the costs of the rows of the plans in tariff_plans_temp (cause 0) that are in force at
-- a_begin_date, only in the zones of zones_temp (cause 1) and their sub-zones when any are
-- listed: each such row is closed the day before (ends at the date) and a new row with the new
-- cost, its codes and masks starts at the date and ends where the old one did; a row that
-- starts at the date itself takes the new cost in place. Returns the number of rows changed.
create or replace function bvx_tariff.change_cost(
  a_percent numeric, a_percent_sign bigint, a_multiplier numeric, a_add numeric, a_certain_cost numeric,
  a_begin_date timestamp, a_precision bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_prec integer := bvx_tariff.check_precision(a_precision);
  v_date timestamp(0) := date_trunc('day', a_begin_date);
  v_n bigint;
  v_m bigint;
begin
  perform bvx_rights.check('change_cost_tp', 'C');
  perform bvx_rights.check('tariff_tables', 'E');
  if v_date is null then
    perform raise_application_error(-20533, 'Укажите дату нового тарифа');
  end if;
  if a_certain_cost is null and a_multiplier is null and coalesce(a_percent, 0) = 0 and coalesce(a_add, 0) = 0 then
    perform raise_application_error(-20534, 'Не задано изменение стоимости');
  end if;
  if a_certain_cost is not null and a_certain_cost < 0 then
    perform raise_application_error(-20535, 'Стоимость не может быть отрицательной');
  end if;

  perform bvx_tariff.open_copy_list();
  with recursive chosen_zones(zone_id) as (
    select z.zone_id from zones_temp z where z.cause = 1
    union
    select z.zone_id from zones z join chosen_zones c on z.par_zone_id = c.zone_id
  )
  insert into bvx_tariff.tt_copy (old_id, new_id, tariff_plan_id, zone_id, start_dt, end_dt, qty_units)
  select t.tariff_table_id, case when t.start_dt = v_date then t.tariff_table_id else nextval('tariff_tables_seq') end,
         t.tariff_plan_id, t.zone_id, v_date, t.end_dt,
         bvx_tariff.changed_cost(t.qty_units, a_percent, a_percent_sign, a_multiplier, a_add, a_certain_cost, v_prec)
    from tariff_tables t
   where t.tariff_plan_id in (select p.tariff_plan_id from tariff_plans_temp p where p.cause = 0)
     and (t.start_dt is null or t.start_dt <= v_date) and (t.end_dt is null or t.end_dt > v_date)
     and (not exists (select 1 from zones_temp z where z.cause = 1)
          or t.zone_id in (select zone_id from chosen_zones))
  for update of t;

  -- Rows that start at the date change in place.
  update tariff_tables t
     set qty_units = c.qty_units, changed = localtimestamp(0), changer = bvx_current_personal_id()
    from bvx_tariff.tt_copy c
   where c.old_id = c.new_id and t.tariff_table_id = c.old_id and t.qty_units is distinct from c.qty_units;
  get diagnostics v_m = row_count;
  delete from bvx_tariff.tt_copy c where c.old_id = c.new_id;

  update tariff_tables t
     set end_dt = v_date, changed = localtimestamp(0), changer = bvx_current_personal_id()
    from bvx_tariff.tt_copy c
   where t.tariff_table_id = c.old_id;
  v_n := bvx_tariff.write_row_copies();
  return v_n + v_m;
end
$$;

create or replace procedure change_cost_tp(
  percent_ numeric, percent_sign_ bigint, multiplier_ numeric, add_ numeric, certain_cost_ numeric,
  tariff_begin_date_ timestamp, precision_ bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_tariff.change_cost(percent_, percent_sign_, multiplier_, add_, certain_cost_, tariff_begin_date_,
                                 precision_);
end
$$;

-- Group change of rows ---------------------------------------------------------------------------

-- Changes the start, the end and the cost of the rows given, each only when its a_set_* flag is
-- true, and adds the masks given to each row (with a_replace_masks, a row's masks not given are
-- removed). Every mask must be a number, checked before anything is written. Returns the number
-- of rows whose fields or masks changed; a row that would compete with another one is refused
-- with the overlap message and nothing is changed.
create or replace function bvx_tariff.change_rows(
  a_ids bigint[], a_set_start boolean, a_start_dt timestamp, a_set_end boolean, a_end_dt timestamp,
  a_set_cost boolean, a_cost numeric, a_set_masks boolean, a_masks varchar[], a_replace_masks boolean)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_masks varchar[];
  v_bad varchar;
  v_id bigint;
  v_changed bigint := 0;
  v_row boolean;
  v_n bigint;
begin
  perform bvx_rights.check('tariff_tables', 'E');
  if a_set_start and a_start_dt is null then
    perform raise_application_error(-20473, 'Укажите "Начало действия"');
  end if;
  if a_set_cost and a_cost is null then
    perform raise_application_error(-20473, 'Укажите "Стоимость"');
  end if;
  if coalesce(a_set_masks, false) then
    select btrim(m) into v_bad from unnest(coalesce(a_masks, '{}')) m where btrim(m) !~ '^[0-9]+$' and btrim(m) <> '' limit 1;
    if v_bad is not null then
      perform raise_application_error(-20472, format('Ошибка ввода индивидуального кода: нечисловое значение (%s)', v_bad));
    end if;
    v_masks := array(select distinct btrim(m) from unnest(coalesce(a_masks, '{}')) m where btrim(m) <> '' order by 1);
  end if;

  begin
    foreach v_id in array coalesce(a_ids, '{}') loop
      if not bvx_tariff.take_row(v_id) then
        continue;
      end if;
      update tariff_tables t
         set start_dt = case when a_set_start then a_start_dt else t.start_dt end,
             end_dt = case when a_set_end then a_end_dt else t.end_dt end,
             qty_units = case when a_set_cost then a_cost else t.qty_units end,
             changed = localtimestamp(0), changer = bvx_current_personal_id()
       where t.tariff_table_id = v_id
         and ((a_set_start and t.start_dt is distinct from a_start_dt)
              or (a_set_end and t.end_dt is distinct from a_end_dt)
              or (a_set_cost and t.qty_units is distinct from a_cost));
      get diagnostics v_n = row_count;
      v_row := v_n > 0;
      if coalesce(a_set_masks, false) then
        if a_replace_masks then
          delete from tariff_table_phone_masks m where m.tariff_table_id = v_id and m.phone_mask <> all (v_masks);
          get diagnostics v_n = row_count;
          v_row := v_row or v_n > 0;
        end if;
        insert into tariff_table_phone_masks (tariff_table_id, phone_mask)
        select v_id, x from unnest(v_masks) x on conflict do nothing;
        get diagnostics v_n = row_count;
        v_row := v_row or v_n > 0;
      end if;
      if v_row then
        v_changed := v_changed + 1;
      end if;
    end loop;
  exception
    when exclusion_violation then
      perform raise_application_error(-20476,
        'Строка тарифа пересекается с другой строкой этого плана и зоны (период, дни, время, значения и коды)');
    when check_violation then
      perform raise_application_error(-20477,
        'Неправильная строка тарифа: проверьте период, время [hhmm] и диапазон значений');
  end;
  return v_changed;
end
$$;

-- Copy of rows into another plan or zone ------------------------------------------------------------

-- Copies the rows given into the plan a_target_plan_id (same service class and zone scheme as
-- the rows' plan, another plan), or, with a_target_plan_id null, into the zone a_target_zone_id
-- of their own plan. Codes go with a row only while its zone stays (they are codes of the
-- zone); masks always. A copy that would price the same usage as a row already there is not
-- written: the rules are those of every row (tariff_tables_no_overlap). Returns one line per
-- source row: its copy's id, or null and the reason it was skipped.
create or replace function bvx_tariff.copy_rows(a_ids bigint[], a_target_plan_id bigint, a_target_zone_id bigint)
returns table (source_id bigint, new_id bigint, note varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
  v_src_plan bigint;
  v_new bigint;
  v_zone bigint;
begin
  perform bvx_rights.check('tariff_tables', 'C');
  select min(t.tariff_plan_id) into v_src_plan from tariff_tables t where t.tariff_table_id = any (a_ids);
  if (select count(distinct t.tariff_plan_id) from tariff_tables t where t.tariff_table_id = any (a_ids)) > 1 then
    perform raise_application_error(-20536, 'Строки для копирования должны быть строками одного плана');
  end if;
  if a_target_plan_id is not null then
    if a_target_plan_id = v_src_plan then
      perform raise_application_error(-20536, 'Выберите тарифный план');
    end if;
    if not exists (select 1 from tariff_plans d join tariff_plans s on s.tariff_plan_id = v_src_plan
                    where d.tariff_plan_id = a_target_plan_id and d.service_class is not distinct from s.service_class
                      and d.zone_group_id is not distinct from s.zone_group_id) then
      perform raise_application_error(-20536,
        'Строки копируются только в план того же класса услуг и той же схемы тарифных зон');
    end if;
  elsif a_target_zone_id is null then
    perform raise_application_error(-20536, 'Выберите зону');
  elsif not exists (select 1 from zones z join tariff_plans p on p.tariff_plan_id = v_src_plan
                     where z.zone_id = a_target_zone_id and z.zone_group_id is not distinct from p.zone_group_id) then
    perform raise_application_error(-20536, 'Зона не относится к схеме тарифных зон плана');
  end if;

  foreach v_id in array coalesce(a_ids, '{}') loop
    source_id := v_id;
    select case when a_target_plan_id is null then a_target_zone_id else t.zone_id end into v_zone
      from tariff_tables t where t.tariff_table_id = v_id;
    if not found then
      new_id := null;
      note := 'Строка тарифа удалена другим пользователем';
      return next;
      continue;
    end if;
    begin
      perform bvx_tariff.open_copy_list();
      v_new := nextval('tariff_tables_seq');
      insert into bvx_tariff.tt_copy (old_id, new_id, tariff_plan_id, zone_id, start_dt, end_dt, qty_units, keep_codes)
      select t.tariff_table_id, v_new, coalesce(a_target_plan_id, t.tariff_plan_id), v_zone, t.start_dt, t.end_dt,
             t.qty_units, v_zone = t.zone_id
        from tariff_tables t where t.tariff_table_id = v_id;
      perform bvx_tariff.write_row_copies();
      new_id := v_new;
      note := case when v_zone <> (select t.zone_id from tariff_tables t where t.tariff_table_id = v_id)
                        and exists (select 1 from tariff_tables_phone_codes l where l.tariff_table_id = v_id)
                   then 'Скопирована без кодов направлений: они относятся к другой зоне' end;
    exception when exclusion_violation then
      new_id := null;
      note := 'Пересекается со строкой тарифа, которая уже есть';
    end;
    return next;
  end loop;
end
$$;

-- Rows for export ----------------------------------------------------------------------------------

-- Fills tt_fpcs_tmp with the rows of the plans in tariff_plans_tmp valid in [a_from_dt, a_to_dt]
-- (a null bound is open; a_is_active_flag 1 takes active rows of active plans only): one line
-- per row and interval in which the set of its destination codes stays the same, with the codes
-- joined by ", " in fpcs. A row's codes are its own codes, else the codes of its zone, each while
-- its link to the zone is valid. An interval without codes gives no line.
--
-- Most rows lie in zones none of whose code links has dates: there a row's codes hold for its
-- whole span, and every row of a zone without codes of its own has the zone's codes, so those
-- are joined once per zone instead of once per row. Only the rows of zones with dated links
-- are cut where their codes change.
create or replace procedure bvx_fpc.make_tt_fpcs_by_tp(a_from_dt timestamp, a_to_dt timestamp, a_is_active_flag bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
-- The estimates of the dated rows' steps run far above what they find, and compiling the
-- statement's few hundred expressions took ten times the export itself.
set jit = off
as $$
declare
  v_span tsrange := tsrange(a_from_dt, case when a_to_dt is not null then date_trunc('day', a_to_dt) + interval '1 day' end, '[)');
begin
  delete from tt_fpcs_tmp;
  insert into tt_fpcs_tmp (tariff_table_id, begin_dt, end_dt, fpcs)
  with rows_ as (
    select t.tariff_table_id, t.zone_id, t.phone_code_id, t.tt_period * v_span as span,
           exists (select 1 from tariff_tables_phone_codes l where l.tariff_table_id = t.tariff_table_id) as own_links,
           coalesce(t.zone_id in (select d.zone_id from zones_phone_codes d
                                   where d.begin_dt is not null or d.end_dt is not null), false) as dated_zone
      from tariff_tables t
      join tariff_plans p on p.tariff_plan_id = t.tariff_plan_id
     where t.tariff_plan_id in (select x.tariff_plan_id from tariff_plans_tmp x)
       and t.tt_period && v_span
       and (coalesce(a_is_active_flag, 0) <> 1 or (t.is_active = 1 and p.is_active = 1))
  ),
  zone_codes as (
    select z.zone_id, string_agg(distinct pc.full_phone_code, ', ' order by pc.full_phone_code) as fpcs
      from zones_phone_codes z
      join phone_codes pc on pc.phone_code_id = z.phone_code_id
     where z.zone_id in (select r.zone_id from rows_ r
                          where not r.dated_zone and not r.own_links and r.phone_code_id is null)
     group by z.zone_id
  ),
  own_codes as (
    -- Undated rows with codes of their own: their links, else the one code a row of the older
    -- kind names.
    select o.tariff_table_id, string_agg(distinct pc.full_phone_code, ', ' order by pc.full_phone_code) as fpcs
      from (select l.tariff_table_id, l.phone_code_id from rows_ r
              join tariff_tables_phone_codes l on l.tariff_table_id = r.tariff_table_id
             where not r.dated_zone and r.own_links
            union all
            select r.tariff_table_id, r.phone_code_id from rows_ r
             where not r.dated_zone and not r.own_links and r.phone_code_id is not null) o
      join phone_codes pc on pc.phone_code_id = o.phone_code_id
     group by o.tariff_table_id
  ),
  drows as (
    select r.* from rows_ r where r.dated_zone
  ),
  own as (
    select r.tariff_table_id, l.phone_code_id from drows r
      join tariff_tables_phone_codes l on l.tariff_table_id = r.tariff_table_id
     where r.own_links
    union all
    select r.tariff_table_id, r.phone_code_id from drows r where not r.own_links and r.phone_code_id is not null
  ),
  codes as (
    -- Each code of a row with the part of the row's span in which it belongs to the row's zone;
    -- dated: its link to the zone has a start or an end.
    select r.tariff_table_id, pc.full_phone_code, r.span * tsrange(z.begin_dt, z.end_dt, '[)') as span,
           (z.begin_dt is not null or z.end_dt is not null) as dated
      from drows r
      join zones_phone_codes z on z.zone_id = r.zone_id
      join phone_codes pc on pc.phone_code_id = z.phone_code_id
     where not r.own_links and r.phone_code_id is null
    union all
    select r.tariff_table_id, pc.full_phone_code, r.span * tsrange(z.begin_dt, z.end_dt, '[)'),
           (z.begin_dt is not null or z.end_dt is not null)
      from own o
      join drows r on r.tariff_table_id = o.tariff_table_id
      join phone_codes pc on pc.phone_code_id = o.phone_code_id
      left join zones_phone_codes z on z.zone_id = r.zone_id and z.phone_code_id = o.phone_code_id
  ),
  per_row as (
    -- A row all of whose codes hold for its whole span is one line; only the others are cut
    -- where their codes change.
    select tariff_table_id, bool_or(dated) as dated,
           string_agg(distinct full_phone_code, ', ' order by full_phone_code) as fpcs
      from codes
     where not isempty(span)
     group by tariff_table_id
  ),
  live as (
    select c.tariff_table_id, c.full_phone_code, coalesce(lower(c.span), '-infinity') as lo,
           coalesce(upper(c.span), 'infinity') as hi
      from codes c
     where not isempty(c.span)
       and c.tariff_table_id in (select p.tariff_table_id from per_row p where p.dated)
  ),
  points as (
    select tariff_table_id, lo as p from live
    union
    select tariff_table_id, hi from live
  ),
  bounds as (
    -- The intervals between neighbouring bounds: inside one, every code is in or out throughout.
    select tariff_table_id, p as lo, lead(p) over (partition by tariff_table_id order by p) as hi from points
  ),
  slices as (
    select s.tariff_table_id, s.lo, s.hi,
           string_agg(distinct l.full_phone_code, ', ' order by l.full_phone_code) as fpcs
      from bounds s
      join live l on l.tariff_table_id = s.tariff_table_id and l.lo < s.hi and l.hi > s.lo
     where s.hi is not null
     group by s.tariff_table_id, s.lo, s.hi
  ),
  islands as (
    select s.*, sum(case when s.fpcs is not distinct from s.prev and s.lo = s.prev_hi then 0 else 1 end)
                  over (partition by s.tariff_table_id order by s.lo) as island
      from (select sl.*, lag(sl.fpcs) over w as prev, lag(sl.hi) over w as prev_hi
              from slices sl window w as (partition by sl.tariff_table_id order by sl.lo)) s
  )
  select r.tariff_table_id, lower(r.span), upper(r.span), c.fpcs
    from rows_ r join zone_codes c on c.zone_id = r.zone_id
   where not r.dated_zone and not r.own_links and r.phone_code_id is null
  union all
  select r.tariff_table_id, lower(r.span), upper(r.span), o.fpcs
    from rows_ r join own_codes o on o.tariff_table_id = r.tariff_table_id
  union all
  select p.tariff_table_id, lower(r.span), upper(r.span), p.fpcs
    from per_row p join drows r on r.tariff_table_id = p.tariff_table_id
   where not p.dated
  union all
  select tariff_table_id, nullif(min(lo), '-infinity'), nullif(max(hi), 'infinity'), fpcs
    from islands
   where fpcs is not null
   group by tariff_table_id, island, fpcs;
end
$$;

-- The rows of tt_fpcs_tmp as the export list shows them, in one select (codes as text of any
-- length).
create or replace function bvx_fpc.tt_fpcs_rows()
returns table (tariff_table_id bigint, tariff_plan_id bigint, tariff_plan_name varchar, zone_id bigint,
               zone_name varchar, call_type char, call_type_name varchar, day_group_id bigint,
               day_group_name varchar, time_start varchar, time_end varchar, qty_units numeric, currency varchar,
               begin_dt timestamp, end_dt timestamp, fpcs text)
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
#variable_conflict use_column
begin
  return query
  select tt.tariff_table_id, tt.tariff_plan_id, tp.name::varchar, tt.zone_id, z.zone_name::varchar, z.call_type,
         ct.name::varchar, tt.day_group_id, dg.name::varchar, tt.time_start::varchar, tt.time_end::varchar,
         tt.qty_units, tp.currency::varchar, t.begin_dt, t.end_dt, t.fpcs
    from tt_fpcs_tmp t
    join tariff_tables tt on tt.tariff_table_id = t.tariff_table_id
    join tariff_plans tp on tp.tariff_plan_id = tt.tariff_plan_id
    join zones z on z.zone_id = tt.zone_id
    left join call_types ct on ct.call_type = z.call_type
    left join day_groups dg on dg.day_group_id = tt.day_group_id
   order by tp.name, tp.tariff_plan_id, z.zone_name, tt.tariff_table_id, t.begin_dt nulls first;
end
$$;
