-- What of the history of the listed services, service groups and contracts (with the groups and
-- services they own) still needs them: the kinds with their counts, as "периодические начисления
-- (2), тарифицированные звонки (1)", or null when nothing does. A delete never takes history along.
create or replace function bvx_history_holders(a_service_ids bigint[], a_group_ids bigint[], a_contract_ids bigint[])
returns varchar
language plpgsql stable
as $$
declare
  cntr bigint[] := coalesce(a_contract_ids, '{}');
  grp bigint[];
  srv bigint[];
  parts varchar[] := '{}';
  n bigint;
begin
  grp := array(select service_group_id from service_groups
                where service_group_id = any (coalesce(a_group_ids, '{}')) or contract_id = any (cntr));
  srv := array(select service_id from services
                where service_id = any (coalesce(a_service_ids, '{}')) or service_group_id = any (grp));
  select count(*) into n from soper where service_id = any (srv);
  if n > 0 then
    parts := parts || ('периодические начисления (' || n || ')')::varchar;
  end if;
  select count(*) into n from billing_calls where service_id = any (srv);
  if n > 0 then
    parts := parts || ('тарифицированные звонки (' || n || ')')::varchar;
  end if;
  select count(*) into n from bills where service_group_id = any (grp) or contract_id = any (cntr);
  if n > 0 then
    parts := parts || ('счета (' || n || ')')::varchar;
  end if;
  select count(*) into n from doc_entries where service_group_id = any (grp) or service_id = any (srv);
  if n > 0 then
    parts := parts || ('начисления в документах (' || n || ')')::varchar;
  end if;
  select count(*) into n from joper j join accounts a on a.account_id = j.account_id
   where a.contract_id = any (cntr) and j.payment_doc_id is not null;
  if n > 0 then
    parts := parts || ('платежи (' || n || ')')::varchar;
  end if;
  return nullif(array_to_string(parts, ', '), '');
end
$$;

-- Why the listed objects cannot be deleted ('c' contracts with their sub-contracts, 'g' service
-- groups, 's' services): a message with one line per object and what holds it, or null when all
-- may go. A group holds while it has sub-groups that are not in the list too.
create or replace function bvx_delete_refusal(a_kind char, a_ids bigint[])
returns varchar
language plpgsql stable
as $$
declare
  ids bigint[] := coalesce(a_ids, '{}');
  id bigint;
  tree bigint[];
  what varchar;
  lines varchar[] := '{}';
  n bigint;
  obj varchar;
begin
  if a_kind not in ('c', 'g', 's') then
    perform raise_application_error(-20273, 'Неизвестный вид объекта: ' || coalesce(a_kind, 'null'));
  end if;
  foreach id in array ids loop
    what := null;
    if a_kind = 'c' then
      with recursive t (contract_id) as (
        select id
        union all
        select c.contract_id from client_contracts c join t on c.par_contract_id = t.contract_id
      ) cycle contract_id set is_cycle using path
      select array_agg(distinct contract_id) into tree from t where not is_cycle;
      what := bvx_history_holders(null, null, tree);
      select 'договор "' || ident || '"' into obj from client_contracts where contract_id = id;
    elsif a_kind = 'g' then
      select count(*) into n from service_groups
       where inner_par_service_group_id = id and not (service_group_id = any (ids));
      what := bvx_history_holders(null, array[id], null);
      if n > 0 then
        what := 'подгруппы (' || n || ')' || coalesce(', ' || what, '');
      end if;
      select 'группа услуг "' || coalesce(name, '#' || service_group_id) || '"' into obj
        from service_groups where service_group_id = id;
    else
      what := bvx_history_holders(array[id], null, null);
      select 'услуга "' || coalesce(t.name, '') || '" (' || s.service_id || ')' into obj
        from services s left join service_types t on t.service_type_id = s.service_type_id
       where s.service_id = id;
    end if;
    if what is not null then
      lines := lines || (coalesce(obj, id::text) || ': ' || what)::varchar;
    end if;
  end loop;
  if cardinality(lines) = 0 then
    return null;
  end if;
  return 'Удаление отменено, ничего не удалено. Удаляемые объекты связаны с историей:' || chr(13) || chr(10)
         || array_to_string(lines[1:10], chr(13) || chr(10))
         || case when cardinality(lines) > 10 then chr(13) || chr(10) || '... (' || cardinality(lines) || ' шт.)' else '' end;
end
$$;

-- Deletes a contract with its sub-contracts (to any depth; a cycle ends the walk), their
-- service groups with sub-groups, services, locks and links; their resources return to the
-- free list. What has history (periodic charges, rated calls, bills, document entries,
-- payments) is refused before anything is deleted, with the objects and what holds them.
create or replace procedure delete_client_contract(a_contract_id bigint)
language plpgsql
as $$
declare
  ids bigint[];
  why varchar;
begin
  if not exists (select 1 from client_contracts where contract_id = a_contract_id) then
    perform raise_application_error(-20102, 'Договор ' || coalesce(a_contract_id::text, 'null') || ' не найден');
  end if;
  why := bvx_delete_refusal('c', array[a_contract_id]);
  if why is not null then
    perform raise_application_error(-20270, why);
  end if;
  with recursive tree (contract_id) as (
    select a_contract_id
    union all
    select c.contract_id from client_contracts c join tree t on c.par_contract_id = t.contract_id
  ) cycle contract_id set is_cycle using path
  select array_agg(distinct contract_id) into ids from tree where not is_cycle;
  delete from www_users where contract_id = any (ids);
  delete from service_groups where contract_id = any (ids);
  delete from client_contracts where contract_id = any (ids);
end
$$;

-- Deletes the listed service groups with their services, locks and links in one statement;
-- their resources return to the free list. A group with history, or with sub-groups that are
-- not listed too, refuses the whole delete before anything is deleted.
create or replace procedure delete_service_groups(a_ids bigint[])
language plpgsql
as $$
declare
  why varchar := bvx_delete_refusal('g', a_ids);
begin
  if why is not null then
    perform raise_application_error(-20271, why);
  end if;
  delete from service_groups where service_group_id = any (coalesce(a_ids, '{}'));
end
$$;

-- Deletes the listed services with their locks and links; a service with history refuses the
-- whole delete before anything is deleted.
create or replace procedure delete_services(a_ids bigint[])
language plpgsql
as $$
declare
  why varchar := bvx_delete_refusal('s', a_ids);
begin
  if why is not null then
    perform raise_application_error(-20272, why);
  end if;
  delete from services where service_id = any (coalesce(a_ids, '{}'));
end
$$;

-- Copies a service group with its sub-groups and services into a contract (see the copy
-- dialog): the copies' names get the suffix; with a_check_exists a group of that name already
-- in the target contract refuses the copy; with a_close_srv the source services end on the close
-- date and the copies begin the day after; a_move_wires moves the resources (with their links)
-- to the copy; a_move_cdrs moves the usage records of the group, where its class's usage table
-- records the group, from the day after the close date (all of them without a close date); the
-- login suffixes make web users of the copy from those of the source.
create or replace procedure cpy_service_groups(a_service_group_id bigint, a_contract_id bigint, a_close_srv boolean,
                                    a_move_wires boolean, a_close_dt timestamp, a_move_cdrs boolean,
                                    a_only_active boolean, a_name_suffix varchar, a_check_exists boolean,
                                    a_reserved varchar, a_options bigint, a_sg_login_suffix varchar,
                                    a_wires_login_suffix varchar)
language plpgsql
as $$
declare
  src service_groups%rowtype;
  g record;
  s record;
  new_sg bigint;
  new_srv bigint;
  close_day timestamp(0) := coalesce(a_close_dt, bvx_session.work_date())::pg_catalog.date;
  start_day timestamp(0);
  usage_tbl varchar;
begin
  select * into src from service_groups where service_group_id = a_service_group_id;
  if not found then
    perform raise_application_error(-20103, 'Группа услуг ' || coalesce(a_service_group_id::text, 'null') || ' не найдена');
  end if;
  if not exists (select 1 from client_contracts where contract_id = a_contract_id) then
    perform raise_application_error(-20102, 'Договор ' || coalesce(a_contract_id::text, 'null') || ' не найден');
  end if;
  if coalesce(a_check_exists, false)
     and exists (select 1 from service_groups
                  where contract_id = a_contract_id and name = src.name || coalesce(a_name_suffix, '')) then
    perform raise_application_error(-20104, 'В договоре уже есть группа услуг "' || src.name
                                            || coalesce(a_name_suffix, '') || '"');
  end if;
  start_day := case when coalesce(a_close_srv, false) then close_day + interval '1 day' end;

  perform brovix.bvx_open_temp_table('bvx_cpy_sg_map');
  perform brovix.bvx_open_temp_table('bvx_cpy_srv_map');
  delete from bvx_cpy_sg_map;
  delete from bvx_cpy_srv_map;

  -- Parents before children, so that each copy finds its enclosing copy.
  for g in
    with recursive tree (service_group_id, depth) as (
      select a_service_group_id, 0
      union all
      select c.service_group_id, t.depth + 1 from service_groups c join tree t on c.inner_par_service_group_id = t.service_group_id
    ) cycle service_group_id set is_cycle using path
    select sg.*, t.depth from tree t join service_groups sg on sg.service_group_id = t.service_group_id
     where not t.is_cycle order by t.depth, sg.service_group_id
  loop
    insert into service_groups (contract_id, name, par_service_group_id, inner_par_service_group_id, service_class,
                                known_building_id, address_id, zone_group_id, begin_dt, end_dt, service_group_type_id,
                                client_group_id, payment_scheme, remark, account_id, company_id, company_info_id)
    values (a_contract_id, g.name || coalesce(a_name_suffix, ''), g.par_service_group_id,
            case when g.depth = 0 then null else (select new_id from bvx_cpy_sg_map where old_id = g.inner_par_service_group_id) end,
            g.service_class, g.known_building_id, g.address_id, g.zone_group_id,
            greatest(g.begin_dt, coalesce(start_day, g.begin_dt)),
            case when g.end_dt is null or g.end_dt >= greatest(g.begin_dt, coalesce(start_day, g.begin_dt)) then g.end_dt end,
            g.service_group_type_id, g.client_group_id, g.payment_scheme, g.remark, g.account_id, g.company_id,
            g.company_info_id)
    returning service_group_id into new_sg;
    insert into bvx_cpy_sg_map values (g.service_group_id, new_sg);

    for s in select * from services where service_group_id = g.service_group_id
                and (not coalesce(a_only_active, false)
                     or (is_active = 1 and (end_dt is null or end_dt >= bvx_session.work_date()::pg_catalog.date)))
              order by service_id loop
      if start_day is not null and s.end_dt is not null and s.end_dt < start_day then
        continue; -- ended before the copy begins: nothing to carry on
      end if;
      insert into services (service_group_id, service_type_id, begin_dt, end_dt, table_id, subtable_id, is_active,
                            remark, currency, service_no, qty, add_qty, entry_type_id, sort_order,
                            use_bill_entry_name, bill_entry_name, aux_contract_id, price_cft)
      values (new_sg, s.service_type_id, greatest(s.begin_dt, coalesce(start_day, s.begin_dt)), s.end_dt, s.table_id,
              s.subtable_id, s.is_active, s.remark, s.currency, s.service_no, s.qty, s.add_qty, s.entry_type_id,
              s.sort_order, s.use_bill_entry_name, s.bill_entry_name, s.aux_contract_id, s.price_cft)
      returning service_id into new_srv;
      insert into bvx_cpy_srv_map values (s.service_id, new_srv);
    end loop;
    -- Related services point at their copies.
    update services n set dep_service_id = m2.new_id
      from bvx_cpy_srv_map m1 join services o on o.service_id = m1.old_id
           join bvx_cpy_srv_map m2 on m2.old_id = o.dep_service_id
     where n.service_id = m1.new_id;

    if coalesce(a_close_srv, false) then
      update services
         set end_dt = greatest(begin_dt, close_day), changed = localtimestamp(0)
       where service_group_id = g.service_group_id and (end_dt is null or end_dt > close_day);
    end if;

    if coalesce(a_move_wires, false) then
      insert into service_client_wires (wire_id, service_id, qty, begin_dt, end_dt)
      select l.wire_id, m.new_id, l.qty, greatest(l.begin_dt, coalesce(start_day, l.begin_dt)), l.end_dt
        from service_client_wires l join bvx_cpy_srv_map m on m.old_id = l.service_id
       where l.end_dt is null or l.end_dt >= coalesce(start_day, l.begin_dt);
      if coalesce(a_close_srv, false) then
        update service_client_wires l set end_dt = greatest(l.begin_dt, close_day)
          from services o where o.service_id = l.service_id and o.service_group_id = g.service_group_id
           and (l.end_dt is null or l.end_dt > close_day);
      end if;
      update client_wires set service_group_id = new_sg, changed = localtimestamp(0)
       where service_group_id = g.service_group_id;
    end if;

    if coalesce(a_move_cdrs, false) then
      -- By the rule of the resource move: what went before the close date stays with the old group.
      select c.billing_tbl into usage_tbl from service_classes c where c.service_class = g.service_class;
      perform bvx_client_wire.move_group_usage(usage_tbl, g.service_group_id, new_sg,
                                               case when a_close_dt is not null or coalesce(a_close_srv, false)
                                                    then close_day end);
    end if;

    -- The logins carry their password digests, which staff may not read: a routine of its own copies them.
    if coalesce(a_sg_login_suffix, '') <> '' or coalesce(a_wires_login_suffix, '') <> '' then
      call bvx_www_user_copy_logins(g.service_group_id, new_sg, a_contract_id, a_sg_login_suffix, a_wires_login_suffix);
    end if;
  end loop;
  delete from bvx_cpy_sg_map;
  delete from bvx_cpy_srv_map;
end
$$;

-- Copies a contract to a client: a new contract with the same terms, then each of its top
-- service groups through cpy_service_groups with the same options.
create or replace procedure cpy_client_contract(a_contract_id bigint, a_client_id bigint, a_close_old boolean,
                                     a_move_wires boolean, a_close_dt timestamp, a_move_cdrs boolean,
                                     a_only_active boolean, a_name_suffix varchar, a_options bigint,
                                     a_sg_login_suffix varchar, a_wires_login_suffix varchar)
language plpgsql
as $$
declare
  c client_contracts%rowtype;
  new_id bigint;
  g bigint;
begin
  select * into c from client_contracts where contract_id = a_contract_id;
  if not found then
    perform raise_application_error(-20102, 'Договор ' || coalesce(a_contract_id::text, 'null') || ' не найден');
  end if;
  if not exists (select 1 from clients where client_id = a_client_id) then
    perform raise_application_error(-20105, 'Клиент ' || coalesce(a_client_id::text, 'null') || ' не найден');
  end if;
  insert into client_contracts (client_id, ident, export_code, begin_dt, end_dt, oper_code, contract_state_id,
                                manager_id, economist_id, remark, contract_no, contract_type_id, known_building_id,
                                city_id, contract_activity_type_id, company_id, company_info_id)
  values (a_client_id, c.ident, c.export_code,
          case when coalesce(a_close_old, false) then greatest(c.begin_dt, coalesce(a_close_dt, bvx_session.work_date())::pg_catalog.date + interval '1 day') else c.begin_dt end,
          c.end_dt, c.oper_code, c.contract_state_id, c.manager_id, c.economist_id, c.remark, c.contract_no,
          c.contract_type_id, c.known_building_id, c.city_id, c.contract_activity_type_id, c.company_id,
          c.company_info_id)
  returning contract_id into new_id;
  update client_contracts set end_dt = null where contract_id = new_id and end_dt < begin_dt;
  for g in select service_group_id from service_groups
            where contract_id = a_contract_id and inner_par_service_group_id is null order by service_group_id loop
    call cpy_service_groups(g, new_id, a_close_old, a_move_wires, a_close_dt, a_move_cdrs, a_only_active,
                            a_name_suffix, false, null, a_options, a_sg_login_suffix, a_wires_login_suffix);
  end loop;
end
$$;
