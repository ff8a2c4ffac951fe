-- Which services use a plan or plan group of any of the four kinds, directly or through a
-- package of their service group, and the deletes of tariff plans, tariff plan groups and plans
-- of a group that clear every reference to what they delete in the same transaction.
--
-- A plan reference is the pair (table_id, subtable_id) of a service, a package detail or a
-- service template line: the plan group of the kind that the accounting type names, and
-- optionally one plan of it. No foreign key can hold them, so these routines keep them.

create schema if not exists bvx_plan_links authorization brovix_owner;
grant usage on schema bvx_plan_links to brovix_staff;

-- A plan and every plan below it (children are deleted with their parent); a loop ends it.
create or replace function bvx_plan_links.plan_subtree(a_tariff_plan_id bigint)
returns bigint[]
language sql stable
as $$
  with recursive t (id) as (
    select p.tariff_plan_id from tariff_plans p where p.tariff_plan_id = a_tariff_plan_id
    union all
    select p.tariff_plan_id from tariff_plans p join t on p.par_tariff_plan_id = t.id
  ) cycle id set is_cycle using path
  select coalesce(array_agg(distinct id), '{}') from t where not is_cycle
$$;

-- When a service last got this group or plan, by its change history.
create or replace function bvx_plan_links.link_changed(a_service_id bigint, a_group bigint, a_plan bigint)
returns timestamp
language sql stable
as $$
  select max(h.date_change)
    from lg_history h
   where h.pk_ids = a_service_id::text
     and ((h.table_field_name in ('SERVICES.TABLE_ID', 'SERVICES_TBL.TABLE_ID') and h.new_value = a_group::text)
          or (a_plan is not null and h.table_field_name in ('SERVICES.SUBTABLE_ID', 'SERVICES_TBL.SUBTABLE_ID')
              and h.new_value = a_plan::text))
$$;

-- The services linked to a plan group (a_group; null or 0 for any group), to one plan
-- (a_plan; null or 0 for the whole group), or to one plan inside one group, of the plan kind
-- a_kind ('TARIFF_PLANS', 'CHARGE_PLANS', 'DISCOUNT_PLANS', 'MINPAYMT_PLANS', any case).
-- Kind 0: the service names the group itself; kind 1: it names no plan and a package of its
-- service group does. A plan matches only a service of its currency (tariff plans: the plan's,
-- other kinds: the group's), or when either has none. For a tariff plan, a_with_children takes
-- its child plans along. The period [a_from, a_to] (either end open) keeps the links that meet
-- it; a_active_only keeps active services.
create or replace function bvx_plan_links.linked_services(
  a_kind varchar, a_group bigint, a_plan bigint, a_with_children bigint default 0,
  a_from timestamp default null, a_to timestamp default null, a_active_only bigint default 0)
returns table (service_id bigint, client_name varchar, contract_name varchar, sg_name varchar,
               service_name varchar, lnk_begin_date timestamp, lnk_end_date timestamp, lnk_type_id bigint,
               service_active bigint)
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_kind varchar := upper(coalesce(a_kind, ''));
  v_group bigint := nullif(a_group, 0);
  v_plan bigint := nullif(a_plan, 0);
  v_plans bigint[];
  v_grp_tab text;
  v_plan_tab text;
  v_key text;
begin
  if v_kind not in ('TARIFF_PLANS', 'CHARGE_PLANS', 'DISCOUNT_PLANS', 'MINPAYMT_PLANS') then
    perform raise_application_error(-20733, 'Неизвестный вид плана: ' || coalesce(a_kind, ''));
  end if;
  if v_group is null and v_plan is null then
    return;
  end if;
  if v_kind = 'TARIFF_PLANS' then
    v_plans := case when v_plan is null then null
                    when coalesce(a_with_children, 0) = 1 then bvx_plan_links.plan_subtree(v_plan)
                    else array[v_plan] end;
    return query
    with links as (
      -- the service names the group (and maybe a plan of it)
      select s.service_id, s.service_group_id, st.name as service_name, s.is_active, 0::bigint as lnk_type_id,
             coalesce(bvx_plan_links.link_changed(s.service_id, s.table_id, tg.tariff_plan_id), tg.begin_dt) as b_dt,
             coalesce(tg.end_dt, s.end_dt) as e_dt
        from services s
        join service_types st on st.service_type_id = s.service_type_id
        join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = v_kind
        left join tariff_groups tg on tg.tariff_plan_group_id = s.table_id
                                  and (v_plans is null or tg.tariff_plan_id = any (v_plans))
                                  and coalesce(s.subtable_id, tg.tariff_plan_id) = tg.tariff_plan_id
        left join tariff_plans tp on tp.tariff_plan_id = tg.tariff_plan_id
       where (v_group is null or s.table_id = v_group)
         and s.table_id is not null
         and (v_plans is null
              or (tg.tariff_plan_id is not null
                  and (tp.currency is null or s.currency is null or tp.currency = s.currency)))
      union all
      -- the service names no plan; its group's package does
      select s.service_id, s.service_group_id, st.name, s.is_active, 1::bigint, sgp.begin_dt,
             coalesce(sgp.end_dt, s.end_dt)
        from services s
        join service_types st on st.service_type_id = s.service_type_id
        join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = v_kind
        join service_group_packages sgp on sgp.service_group_id = s.service_group_id
        join tariff_package_details tpd on tpd.tariff_package_id = sgp.tariff_package_id
                                       and tpd.accounting_type = st.accounting_type
                                       and (coalesce(tpd.service_type_id, 0) = 0 or tpd.service_type_id = s.service_type_id)
        left join tariff_groups tg on tg.tariff_plan_group_id = tpd.table_id
                                  and (v_plans is null or tg.tariff_plan_id = any (v_plans))
                                  and coalesce(tpd.subtable_id, tg.tariff_plan_id) = tg.tariff_plan_id
        left join tariff_plans tp on tp.tariff_plan_id = tg.tariff_plan_id
       where coalesce(s.table_id, 0) = 0 and coalesce(s.subtable_id, 0) = 0
         and tpd.table_id is not null
         and (v_group is null or tpd.table_id = v_group)
         and (v_plans is null
              or (tg.tariff_plan_id is not null
                  and (tp.currency is null or s.currency is null or tp.currency = s.currency)))
    )
    select distinct on (l.service_id, l.lnk_type_id, l.b_dt)
           l.service_id, c.code::varchar, cc.ident::varchar, sg.name::varchar, l.service_name::varchar, l.b_dt, l.e_dt,
           l.lnk_type_id, l.is_active::bigint
      from links l
      join service_groups sg on sg.service_group_id = l.service_group_id
      join client_contracts cc on cc.contract_id = sg.contract_id
      join clients c on c.client_id = cc.client_id
     where (a_from is null or l.e_dt is null or l.e_dt >= a_from)
       and (a_to is null or l.b_dt is null or l.b_dt <= a_to)
       and (coalesce(a_active_only, 0) = 0 or l.is_active = 1)
     order by l.service_id, l.lnk_type_id, l.b_dt;
    return;
  end if;

  -- The other kinds: the plan row names its group; the currency is the group's.
  v_grp_tab := lower(replace(v_kind, '_PLANS', '')) || '_plan_groups';
  v_plan_tab := lower(v_kind);
  v_key := lower(replace(v_kind, '_PLANS', '')) || '_plan_group_id';
  return query execute format($q$
    with links as (
      select s.service_id, s.service_group_id, st.name as service_name, s.is_active, 0::bigint as lnk_type_id,
             coalesce(bvx_plan_links.link_changed(s.service_id, s.table_id, p.%3$I), p.begin_dt) as b_dt,
             coalesce(p.end_dt, s.end_dt) as e_dt
        from services s
        join service_types st on st.service_type_id = s.service_type_id
        join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = $1
        join %1$I g on g.%4$I = s.table_id
        left join %2$I p on p.%4$I = g.%4$I and p.%3$I = $3
       where ($2 is null or s.table_id = $2)
         and ($3 is null or (p.%3$I is not null and coalesce(s.subtable_id, $3) = $3
                             and (g.currency is null or s.currency is null or g.currency = s.currency)))
      union all
      select s.service_id, s.service_group_id, st.name, s.is_active, 1::bigint, sgp.begin_dt,
             coalesce(sgp.end_dt, s.end_dt)
        from services s
        join service_types st on st.service_type_id = s.service_type_id
        join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = $1
        join service_group_packages sgp on sgp.service_group_id = s.service_group_id
        join tariff_package_details tpd on tpd.tariff_package_id = sgp.tariff_package_id
                                       and tpd.accounting_type = st.accounting_type
                                       and (coalesce(tpd.service_type_id, 0) = 0 or tpd.service_type_id = s.service_type_id)
        join %1$I g on g.%4$I = tpd.table_id
        left join %2$I p on p.%4$I = g.%4$I and p.%3$I = $3
       where coalesce(s.table_id, 0) = 0 and coalesce(s.subtable_id, 0) = 0
         and ($2 is null or tpd.table_id = $2)
         and ($3 is null or (p.%3$I is not null and coalesce(tpd.subtable_id, $3) = $3
                             and (g.currency is null or s.currency is null or g.currency = s.currency)))
    )
    select distinct on (l.service_id, l.lnk_type_id, l.b_dt)
           l.service_id, c.code::varchar, cc.ident::varchar, sg.name::varchar, l.service_name::varchar, l.b_dt, l.e_dt,
           l.lnk_type_id, l.is_active::bigint
      from links l
      join service_groups sg on sg.service_group_id = l.service_group_id
      join client_contracts cc on cc.contract_id = sg.contract_id
      join clients c on c.client_id = cc.client_id
     where ($4 is null or l.e_dt is null or l.e_dt >= $4)
       and ($5 is null or l.b_dt is null or l.b_dt <= $5)
       and (coalesce($6, 0) = 0 or l.is_active = 1)
     order by l.service_id, l.lnk_type_id, l.b_dt$q$,
    v_grp_tab, v_plan_tab, lower(replace(v_kind, '_PLANS', '')) || '_plan_id', v_key)
  using v_kind, v_group, v_plan, a_from, a_to, a_active_only;
end
$$;

-- Confirms the delete over the listed services: one event-log line per service; refused when
-- there are any and the caller has not confirmed them.
create or replace function bvx_plan_links.confirm_services(a_kind varchar, a_group bigint, a_plan bigint,
                                                           a_with_children bigint, a_confirmed bigint,
                                                           a_what varchar)
returns void
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r record;
  v_names varchar;
  v_count bigint;
begin
  select count(*), string_agg(format('%s / %s / %s / %s', x.client_name, x.contract_name, x.sg_name, x.service_name),
                              E'\n' order by x.client_name, x.contract_name, x.sg_name, x.service_name)
                   filter (where x.rn <= 20)
    into v_count, v_names
    from (select l.*, row_number() over (order by l.client_name, l.contract_name, l.sg_name, l.service_name) rn
            from bvx_plan_links.linked_services(a_kind, a_group, a_plan, a_with_children) l) x;
  if v_count = 0 then
    return;
  end if;
  if coalesce(a_confirmed, 0) = 0 then
    perform raise_application_error(-20734, a_what || ' связан' || case when a_what like 'Эта%' then 'а' else '' end
                                            || ' с услугами, удаление не подтверждено:' || E'\n' || v_names
                                            || case when v_count > 20 then E'\n…' else '' end);
  end if;
  for r in select distinct on (l.service_id) l.client_name, l.contract_name, l.sg_name, l.service_name
             from bvx_plan_links.linked_services(a_kind, a_group, a_plan, a_with_children) l
            order by l.service_id loop
    call write_event_log('bvx_plan_links', 2, 'BILL_INFO',
      format('Подтверждено удаление плана, возможно используемого услугой "%s" в группе услуг "%s", договор "%s", клиент "%s"',
             r.service_name, r.sg_name, r.contract_name, r.client_name));
  end loop;
end
$$;
revoke all on function bvx_plan_links.confirm_services(varchar, bigint, bigint, bigint, bigint, varchar) from public;

-- Clears the references to a tariff plan group (a_plans null) or to plans (a_group null: in
-- any group; else within that group): of services, of every package detail (used or not) and
-- of service templates; the memberships go.
create or replace function bvx_plan_links.clear_tariff_links(a_group bigint, a_plans bigint[])
returns void
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_types char(1)[];
begin
  select coalesce(array_agg(accounting_type), '{}') into v_types
    from accounting_types where upper(table_name) = 'TARIFF_PLANS';
  if a_plans is null then
    update services s set table_id = null, subtable_id = null
      from service_types st
     where st.service_type_id = s.service_type_id and st.accounting_type = any (v_types) and s.table_id = a_group;
    update tariff_package_details set table_id = null, subtable_id = null
     where accounting_type = any (v_types) and table_id = a_group;
    update tmpl_details d set plan_group_id = null, subtable_id = null
      from service_types st
     where st.service_type_id = d.service_type_id and st.accounting_type = any (v_types) and d.plan_group_id = a_group;
    delete from tariff_groups where tariff_plan_group_id = a_group;
  else
    update services s set subtable_id = null
      from service_types st
     where st.service_type_id = s.service_type_id and st.accounting_type = any (v_types)
       and s.subtable_id = any (a_plans) and (a_group is null or s.table_id = a_group);
    update tariff_package_details set subtable_id = null
     where accounting_type = any (v_types) and subtable_id = any (a_plans) and (a_group is null or table_id = a_group);
    update tmpl_details d set subtable_id = null
      from service_types st
     where st.service_type_id = d.service_type_id and st.accounting_type = any (v_types)
       and d.subtable_id = any (a_plans) and (a_group is null or d.plan_group_id = a_group);
    delete from tariff_groups
     where tariff_plan_id = any (a_plans) and (a_group is null or tariff_plan_group_id = a_group);
  end if;
end
$$;
revoke all on function bvx_plan_links.clear_tariff_links(bigint, bigint[]) from public;

-- Takes a plan out of a group: the services and package details that name this group and
-- plan lose the plan (they keep the group).
create or replace procedure bvx_plan_links.delete_tariff_plan_membership(a_tariff_plan_group_id bigint,
                                                                         a_tariff_plan_id bigint,
                                                                         a_links_confirmed bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('tariff_plans', 'D');
  perform 1 from tariff_groups where tariff_plan_group_id = a_tariff_plan_group_id and tariff_plan_id = a_tariff_plan_id
     for update;
  if not found then
    return;
  end if;
  perform bvx_plan_links.confirm_services('TARIFF_PLANS', a_tariff_plan_group_id, a_tariff_plan_id, 0,
                                          a_links_confirmed, 'Этот тарифный план');
  perform bvx_plan_links.clear_tariff_links(a_tariff_plan_group_id, array[a_tariff_plan_id]);
end
$$;
