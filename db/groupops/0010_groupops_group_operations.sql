-- Group operations on services: bulk creation in many service groups, bulk change of the chosen
-- fields, and bulk delete of what nothing uses. Each runs in the caller's transaction, so that
-- the screen adds its locks and the re-billing question before its one commit, and each returns
-- a result per row.

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Групповые операции с услугами', 'service_group_operations', 'BCED', 'Клиенты'
 where not exists (select 1 from app_sec_objects where application_id is null
                      and obj_code = 'service_group_operations');

-- The kind of plan a service type takes: the plan table of its accounting type (TARIFF_PLANS,
-- CHARGE_PLANS, DISCOUNT_PLANS, MINPAYMT_PLANS), null when the type has none.
create or replace function bvx_groupops.plan_kind(a_service_type_id bigint)
returns varchar
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select upper(btrim(a.table_name))::varchar
    from brovix.service_types st
    join brovix.accounting_types a on a.accounting_type = st.accounting_type
   where st.service_type_id = a_service_type_id
$$;

-- The plan groups of a kind that a service of class a_class may take (a group without a class
-- fits every class), as the plan choice of a service's card lists them.
create or replace function bvx_groupops.kind_plan_groups(a_kind varchar, a_class char)
returns table (plan_group_id bigint, name varchar, currency varchar, service_class char)
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select g.id, g.name, g.currency, g.service_class
    from (select t.tariff_plan_group_id as id, t.name, t.currency, t.service_class, 'TARIFF_PLANS' as kind
            from brovix.tariff_plan_groups t
          union all
          select c.charge_plan_group_id, c.name, c.currency, c.service_class, 'CHARGE_PLANS'
            from brovix.charge_plan_groups c
          union all
          select d.discount_plan_group_id, d.name, d.currency, null, 'DISCOUNT_PLANS'
            from brovix.discount_plan_groups d
          union all
          select m.minpaymt_plan_group_id, m.name, m.currency, null, 'MINPAYMT_PLANS'
            from brovix.minpaymt_plan_groups m) g
   where g.kind = a_kind
     and (g.service_class is null or a_class is null or g.service_class = a_class)
$$;

-- Why a service of type a_service_type_id in a group of class a_class cannot take the plan
-- (a_table_id, a_subtable_id): a group of another kind, of another class, or a plan outside the
-- group. Null when it can.
create or replace function bvx_groupops.plan_fault(a_service_type_id bigint, a_class char,
                                                   a_table_id bigint, a_subtable_id bigint)
returns varchar
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_kind varchar := bvx_groupops.plan_kind(a_service_type_id);
  v_in_group boolean;
begin
  if v_kind is null then
    return 'Неизвестная таблица планов';
  end if;
  if not exists (select 1 from bvx_groupops.kind_plan_groups(v_kind, null) g where g.plan_group_id = a_table_id) then
    return 'Группа планов не того вида, что у услуги';
  end if;
  if not exists (select 1 from bvx_groupops.kind_plan_groups(v_kind, a_class) g where g.plan_group_id = a_table_id) then
    return 'Класс услуги в группе услуг и группе планов не совпадают';
  end if;
  if a_subtable_id is null then
    return null;
  end if;
  v_in_group := case v_kind
    when 'TARIFF_PLANS' then exists (select 1 from brovix.tariff_groups x
                                      where x.tariff_plan_group_id = a_table_id and x.tariff_plan_id = a_subtable_id)
    when 'CHARGE_PLANS' then exists (select 1 from brovix.charge_plans x
                                      where x.charge_plan_group_id = a_table_id and x.charge_plan_id = a_subtable_id)
    when 'MINPAYMT_PLANS' then exists (select 1 from brovix.minpaymt_plans x
                                        where x.minpaymt_plan_group_id = a_table_id and x.minpaymt_plan_id = a_subtable_id)
    else false end;
  if not v_in_group then
    return 'План не входит в группу планов';
  end if;
  return null;
end
$$;

-- The plan groups the services a_ids may all take: those of their one plan kind that fit the
-- class of each. Services of different plan kinds share none.
create or replace function bvx_groupops.plan_groups(a_ids bigint[])
returns table (plan_group_id bigint, name varchar, currency varchar)
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with s as (
    select distinct bvx_groupops.plan_kind(x.service_type_id) as kind, sg.service_class
      from brovix.services x
      join brovix.service_groups sg on sg.service_group_id = x.service_group_id
     where x.service_id = any (a_ids)
  ), k as (
    select min(s.kind) as kind from s having count(distinct s.kind) = 1 and count(*) = count(s.kind)
  )
  select g.plan_group_id, g.name, g.currency
    from k
    cross join lateral bvx_groupops.kind_plan_groups(k.kind, null) g
   where not exists (select 1 from s where s.service_class is not null and g.service_class is not null
                                     and g.service_class <> s.service_class)
   order by g.name, g.plan_group_id
$$;

-- The plan kind the services a_ids share, null when they differ or one has none.
create or replace function bvx_groupops.plan_kind_of(a_ids bigint[])
returns varchar
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select min(k) from (select bvx_groupops.plan_kind(x.service_type_id) as k
                        from brovix.services x where x.service_id = any (a_ids)) s
  having count(distinct k) = 1 and count(*) = count(k)
$$;

-- One new service of type a_service_type_id on plan (a_table_id, a_subtable_id) in each group of
-- a_groups. A group that already has a service of that type in an overlapping period, or whose
-- class differs from the type's, gets none and says why (service_id null).
create or replace function bvx_groupops.create_services(a_groups bigint[], a_service_type_id bigint,
                                                        a_table_id bigint, a_subtable_id bigint,
                                                        a_currency varchar, a_begin_dt timestamp,
                                                        a_end_dt timestamp, a_is_active bigint,
                                                        a_qty numeric, a_add_qty numeric, a_service_no bigint)
returns table (service_group_id bigint, service_id bigint, message varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_far constant timestamp := timestamp '3000-01-01';
  v_begin timestamp := coalesce(a_begin_dt, localtimestamp(0)::date);
  v_class char(1);
  g record;
begin
  perform bvx_rights.check('service_group_operations', 'C');
  if a_service_type_id is null then
    perform raise_application_error(-20906, 'Выберите тип услуги');
  end if;
  if a_table_id is null then
    perform raise_application_error(-20906, 'Выберите план');
  end if;
  if coalesce(a_currency, '') = '' then
    perform raise_application_error(-20906, 'Не могу определить валюту для услуги');
  end if;
  if a_end_dt is not null and a_end_dt < v_begin then
    perform raise_application_error(-20906, 'Окончание услуги раньше ее начала');
  end if;
  select t.service_class into v_class from service_types t where t.service_type_id = a_service_type_id;
  for g in select distinct on (x.id) x.id, x.n, sg.service_group_id as found, sg.service_class
             from unnest(a_groups) with ordinality as x(id, n)
             left join service_groups sg on sg.service_group_id = x.id
            order by x.id, x.n loop
    service_group_id := g.id;
    service_id := null;
    message := null;
    if g.found is null then
      message := 'Группа услуг не найдена';
    elsif g.service_class is not null and v_class is not null and g.service_class <> v_class then
      message := 'Класс услуги в группе услуг и типе услуги не совпадают.';
    elsif bvx_groupops.plan_fault(a_service_type_id, coalesce(g.service_class, v_class), a_table_id, a_subtable_id)
          is not null then
      message := bvx_groupops.plan_fault(a_service_type_id, coalesce(g.service_class, v_class), a_table_id, a_subtable_id);
    elsif exists (select 1 from services s
                   where s.service_group_id = g.id and s.service_type_id = a_service_type_id
                     and s.begin_dt < coalesce(a_end_dt, v_far) and coalesce(s.end_dt, v_far) > v_begin) then
      message := 'Услуга этого типа уже есть в группе';
    else
      insert into services (service_group_id, service_type_id, begin_dt, end_dt, table_id, subtable_id,
                            is_active, currency, qty, add_qty, service_no, owner)
      values (g.id, a_service_type_id, v_begin, a_end_dt, a_table_id, a_subtable_id, coalesce(a_is_active, 1),
              a_currency, a_qty, a_add_qty, a_service_no, bvx_current_personal_id())
      returning services.service_id into service_id;
    end if;
    return next;
  end loop;
end
$$;

-- Changes the fields named in a_fields (of begin_dt, end_dt, is_active, qty, add_qty, service_no,
-- plan: table_id with subtable_id and currency) of the services a_ids. A service whose period
-- would end before it begins is refused whole. Returns the number of services changed.
create or replace function bvx_groupops.change_services(a_ids bigint[], a_fields varchar[],
                                                        a_begin_dt timestamp, a_end_dt timestamp,
                                                        a_is_active bigint, a_qty numeric, a_add_qty numeric,
                                                        a_service_no bigint, a_table_id bigint,
                                                        a_subtable_id bigint, a_currency varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
  v_bad bigint;
  v_fault varchar;
  f varchar;
begin
  perform bvx_rights.check('service_group_operations', 'E');
  foreach f in array coalesce(a_fields, '{}') loop
    if f not in ('begin_dt', 'end_dt', 'is_active', 'qty', 'add_qty', 'service_no', 'plan') then
      perform raise_application_error(-20907, format('Поле %s не меняется групповой операцией', f));
    end if;
  end loop;
  if 'begin_dt' = any (a_fields) and a_begin_dt is null then
    perform raise_application_error(-20907, 'Укажите начало услуги');
  end if;
  if 'plan' = any (a_fields) and (a_table_id is null or coalesce(a_currency, '') = '') then
    perform raise_application_error(-20907, 'Выберите план');
  end if;
  -- No key changes: the rows are held against other changes only, not against the rows being
  -- written that refer to them (rated calls, journal operations, bill lines share their key).
  perform 1 from services s where s.service_id = any (a_ids) order by s.service_id for no key update;
  -- A plan of the wrong kind would leave the service with no plan its charges can find.
  if 'plan' = any (a_fields) then
    select s.service_id, bvx_groupops.plan_fault(s.service_type_id, sg.service_class, a_table_id, a_subtable_id)
      into v_bad, v_fault
      from services s
      join service_groups sg on sg.service_group_id = s.service_group_id
     where s.service_id = any (a_ids)
       and bvx_groupops.plan_fault(s.service_type_id, sg.service_class, a_table_id, a_subtable_id) is not null
     order by s.service_id
     limit 1;
    if found then
      perform raise_application_error(-20907, format('Услуга %s: %s', v_bad, v_fault));
    end if;
  end if;
  select s.service_id into v_bad
    from services s
   where s.service_id = any (a_ids)
     and case when 'end_dt' = any (a_fields) then a_end_dt else s.end_dt end
         < case when 'begin_dt' = any (a_fields) then a_begin_dt else s.begin_dt end
   limit 1;
  if found then
    perform raise_application_error(-20907, format('Окончание услуги %s раньше ее начала', v_bad));
  end if;
  update services s
     set begin_dt = case when 'begin_dt' = any (a_fields) then a_begin_dt else s.begin_dt end,
         end_dt = case when 'end_dt' = any (a_fields) then a_end_dt else s.end_dt end,
         is_active = case when 'is_active' = any (a_fields) then coalesce(a_is_active, 1) else s.is_active end,
         qty = case when 'qty' = any (a_fields) then a_qty else s.qty end,
         add_qty = case when 'add_qty' = any (a_fields) then a_add_qty else s.add_qty end,
         service_no = case when 'service_no' = any (a_fields) then a_service_no else s.service_no end,
         table_id = case when 'plan' = any (a_fields) then a_table_id else s.table_id end,
         subtable_id = case when 'plan' = any (a_fields) then a_subtable_id else s.subtable_id end,
         currency = case when 'plan' = any (a_fields) then a_currency else s.currency end,
         changed = localtimestamp(0), changer = bvx_current_personal_id()
   where s.service_id = any (a_ids)
     and (case when 'begin_dt' = any (a_fields) then s.begin_dt is distinct from a_begin_dt else false end
          or case when 'end_dt' = any (a_fields) then s.end_dt is distinct from a_end_dt else false end
          or case when 'is_active' = any (a_fields) then s.is_active is distinct from coalesce(a_is_active, 1) else false end
          or case when 'qty' = any (a_fields) then s.qty is distinct from a_qty else false end
          or case when 'add_qty' = any (a_fields) then s.add_qty is distinct from a_add_qty else false end
          or case when 'service_no' = any (a_fields) then s.service_no is distinct from a_service_no else false end
          or case when 'plan' = any (a_fields) then (s.table_id, s.subtable_id, s.currency)
                                                   is distinct from (a_table_id, a_subtable_id, a_currency)
                  else false end);
  get diagnostics v_n = row_count;
  return v_n;
end
$$;

-- The tables whose rows keep a service from being deleted: those whose key to services neither
-- cascades nor clears (charges, rated records, bill lines), named by their comment or name.
create or replace function bvx_groupops.service_users(a_service_id bigint)
returns varchar
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  k record;
  v_found boolean;
  v_users varchar;
begin
  for k in select c.conrelid, a.attname
             from pg_constraint c
             join pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
            where c.contype = 'f' and c.confrelid = 'brovix.services'::regclass
              and c.confdeltype in ('a', 'r') and cardinality(c.conkey) = 1
            order by c.conrelid::regclass::text loop
    execute format('select exists (select 1 from %s where %I = $1)', k.conrelid::regclass, k.attname)
      into v_found using a_service_id;
    if v_found then
      v_users := concat_ws(', ', v_users, coalesce(obj_description(k.conrelid, 'pg_class'), k.conrelid::regclass::text));
    end if;
  end loop;
  return v_users;
end
$$;

-- Deletes the services a_ids that nothing uses; a used one stays and its row says by what.
create or replace function bvx_groupops.delete_services(a_ids bigint[])
returns table (service_id bigint, deleted boolean, message varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  s record;
  v_users varchar;
begin
  perform bvx_rights.check('service_group_operations', 'D');
  for s in select x.service_id from services x where x.service_id = any (a_ids)
            order by x.service_id for update loop
    service_id := s.service_id;
    v_users := bvx_groupops.service_users(s.service_id);
    if v_users is not null then
      deleted := false;
      message := 'Услуга используется: ' || v_users;
    else
      delete from services x where x.service_id = s.service_id;
      deleted := true;
      message := null;
    end if;
    return next;
  end loop;
end
$$;

-- Locks of the services a_ids by the lock request (a_lock_act 0 create, 1 delete, 2 end at
-- a_end_dt), in the caller's transaction. The session's list is emptied first, so that only
-- these services are locked; each answers whether it was done, or why not. It runs with the
-- caller's own rights on the locks, as the lock request itself does.
create or replace function bvx_groupops.lock_services(a_ids bigint[], a_lock_act bigint, a_begin_dt timestamp,
                                                      a_end_dt timestamp, a_remark varchar, a_chg_remark boolean)
returns table (service_id bigint, done boolean, message varchar)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_end_dt is not null and a_begin_dt is not null and a_end_dt < a_begin_dt then
    perform raise_application_error(-20908, 'Окончание блокировки раньше ее начала');
  end if;
  delete from services_open_close_tmp;
  insert into services_open_close_tmp (service_id) select distinct x from unnest(a_ids) x;
  call bvx_lock_srv_wires.lock_srv_wires(0, a_lock_act, coalesce(a_begin_dt, localtimestamp(0)), a_end_dt,
                                         case when a_chg_remark or a_lock_act = 0 then a_remark end, null,
                                         'default', coalesce(a_chg_remark, false));
  return query select t.service_id, t.result = 1, t.err_msg::varchar from services_open_close_tmp t order by t.service_id;
  delete from services_open_close_tmp;
end
$$;
