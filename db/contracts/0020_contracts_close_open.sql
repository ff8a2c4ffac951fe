-- Whether an object of this period is taken: 'all' every one; 'active' those in force at the
-- action date; a date "dd.mm.yyyy" those in force at it (closing) or closed at it (opening).
create or replace function bvx_serv_wires.is_selected(a_begin timestamp, a_end timestamp, a_at timestamp,
                                                      a_type varchar, a_closing boolean)
returns boolean
language plpgsql stable
as $$
declare
  d timestamp;
begin
  if a_type is null or a_type = 'all' then
    return true;
  elsif a_type = 'active' then
    d := coalesce(a_at, localtimestamp(0)::date);
    return a_begin <= d and (a_end is null or a_end >= d);
  elsif a_type ~ '^\d{2}\.\d{2}\.\d{4}$' then
    d := to_date(a_type, 'DD.MM.YYYY');
    if a_closing then
      return a_begin <= d and (a_end is null or a_end >= d);
    end if;
    return a_end is not null and a_end::date = d::date;
  end if;
  perform raise_application_error(-20001, format('Неизвестное условие отбора: %s', a_type));
  return false;
end
$$;

-- The reason a new period is refused, or null: the end before the begin.
create or replace function bvx_serv_wires.period_error(a_begin timestamp, a_end timestamp)
returns varchar
language sql immutable
as $$
  select case when a_end is not null and a_begin is not null and a_end < a_begin
              then format('Дата окончания (%s) раньше даты начала действия (%s)',
                          to_char(a_end, 'DD.MM.YYYY'), to_char(a_begin, 'DD.MM.YYYY')) end
$$;

-- Resources: their own period, their state and hiding from the free list, their links to services.
create or replace function bvx_serv_wires.do_wires(a_closing boolean, a_dt timestamp, a_switch bigint,
                                                   a_hidden timestamp, a_state varchar, a_type varchar,
                                                   a_erase bigint)
returns bigint
language plpgsql
as $$
declare
  r record;
  w record;
  new_begin timestamp;
  new_end timestamp;
  msg varchar;
  errs bigint := 0;
begin
  for r in select t.wire_id from wires_open_close_tmp t where coalesce(t.processed, 0) = 0 order by t.wire_id loop
    msg := null;
    select * into w from client_wires where wire_id = r.wire_id;
    if not found then
      msg := 'Ресурс не найден';
    elsif not bvx_serv_wires.is_selected(w.begin_dt, w.end_dt, a_dt, a_type, a_closing) then
      update wires_open_close_tmp set processed = 1, result = 0 where wire_id = r.wire_id;
      continue;
    else
      new_begin := case when a_closing then w.begin_dt else coalesce(a_dt, w.begin_dt) end;
      new_end := case when a_closing then a_dt when a_erase = 1 then null else w.end_dt end;
      msg := bvx_serv_wires.period_error(new_begin, new_end);
    end if;
    if msg is null then
      begin
        update client_wires
           set begin_dt = new_begin, end_dt = new_end,
               state_id = case when a_switch = 1 and a_state is not null then a_state else state_id end,
               state_begin_dt = case when a_switch = 1 and a_state is not null and a_state <> state_id
                                     then localtimestamp(0) else state_begin_dt end,
               is_hidden = case when a_closing and a_hidden is not null then 1
                                when not a_closing then 0 else is_hidden end,
               hidden_until = case when a_closing and a_hidden is not null then a_hidden
                                   when not a_closing then null else hidden_until end,
               changed = localtimestamp(0)
         where wire_id = r.wire_id;
        if a_closing then
          update service_client_wires set end_dt = a_dt
           where wire_id = r.wire_id and begin_dt <= a_dt and (end_dt is null or end_dt > a_dt);
        elsif w.end_dt is not null and new_end is null then
          update service_client_wires set end_dt = null where wire_id = r.wire_id and end_dt = w.end_dt;
        end if;
      exception when others then
        msg := sqlerrm;
      end;
    end if;
    update wires_open_close_tmp set processed = 1, result = case when msg is null then 1 else -1 end,
                                    err_msg = left(msg, 512)
     where wire_id = r.wire_id;
    if msg is not null then
      errs := errs + 1;
    end if;
  end loop;
  return errs;
end
$$;

-- Services: their period, their active flag and their links to resources.
create or replace function bvx_serv_wires.do_services(a_closing boolean, a_dt timestamp, a_switch bigint,
                                                      a_type varchar, a_erase bigint)
returns bigint
language plpgsql
as $$
declare
  r record;
  s record;
  new_begin timestamp;
  new_end timestamp;
  msg varchar;
  errs bigint := 0;
begin
  for r in select t.service_id from services_open_close_tmp t where coalesce(t.processed, 0) = 0
            order by t.service_id loop
    msg := null;
    select * into s from services where service_id = r.service_id;
    if not found then
      msg := 'Услуга не найдена';
    elsif not bvx_serv_wires.is_selected(s.begin_dt, s.end_dt, a_dt, a_type, a_closing) then
      update services_open_close_tmp set processed = 1, result = 0 where service_id = r.service_id;
      continue;
    else
      new_begin := case when a_closing then s.begin_dt else coalesce(a_dt, s.begin_dt) end;
      new_end := case when a_closing then a_dt when a_erase = 1 then null else s.end_dt end;
      msg := bvx_serv_wires.period_error(new_begin, new_end);
    end if;
    if msg is null then
      begin
        update services
           set begin_dt = new_begin, end_dt = new_end,
               is_active = case when a_switch = 1 then case when a_closing then 0 else 1 end else is_active end,
               changed = localtimestamp(0)
         where service_id = r.service_id;
        if a_closing then
          update service_client_wires set end_dt = a_dt
           where service_id = r.service_id and begin_dt <= a_dt and (end_dt is null or end_dt > a_dt);
        elsif s.end_dt is not null and new_end is null then
          update service_client_wires set end_dt = null where service_id = r.service_id and end_dt = s.end_dt;
        end if;
      exception when others then
        msg := sqlerrm;
      end;
    end if;
    update services_open_close_tmp set processed = 1, result = case when msg is null then 1 else -1 end,
                                       err_msg = left(msg, 512)
     where service_id = r.service_id;
    if msg is not null then
      errs := errs + 1;
    end if;
  end loop;
  return errs;
end
$$;

-- Why a service group may not take its new period, judged after everything under it was handled:
-- an object under it was refused, or (closing) one stays in force after the group's end.
create or replace function bvx_serv_wires.group_children_error(a_group bigint, a_closing boolean, a_end timestamp)
returns varchar
language plpgsql stable
as $$
begin
  return case
    when exists (select 1 from services s join services_open_close_tmp t on t.service_id = s.service_id
                  where s.service_group_id = a_group and t.result = -1)
      or exists (select 1 from client_wires w join wires_open_close_tmp t on t.wire_id = w.wire_id
                  where w.service_group_id = a_group and t.result = -1)
      or exists (select 1 from service_groups sg join service_group_open_close_tmp t on t.service_group_id = sg.service_group_id
                  where sg.inner_par_service_group_id = a_group and t.result = -1)
      then 'Не все услуги и ресурсы группы обработаны'
    when a_closing and a_end is not null
     and (exists (select 1 from services s where s.service_group_id = a_group and (s.end_dt is null or s.end_dt > a_end))
          or exists (select 1 from client_wires w where w.service_group_id = a_group and (w.end_dt is null or w.end_dt > a_end))
          or exists (select 1 from service_groups sg where sg.inner_par_service_group_id = a_group
                        and sg.service_group_id <> a_group and (sg.end_dt is null or sg.end_dt > a_end)))
      then format('Услуги, ресурсы или вложенные группы действуют после даты закрытия группы (%s)',
                  to_char(a_end, 'DD.MM.YYYY'))
  end;
end
$$;

-- The walk of closing and opening over a tree: of service groups by their inner groups or, with
-- a_contracts, of contracts by their additional agreements. The given objects and all under them
-- (a cycle ends the walk), each with its depth in the whole tree (itself and those above it), so
-- that ordered by it inner objects come before the ones they lie in.
create or replace function bvx_serv_wires.tree_walk(a_contracts boolean, a_ids bigint[])
returns table (id bigint, depth bigint)
language sql stable
as $$
  with recursive down (id) as (
    select unnest(a_ids)
    union all
    select e.id
      from down
     cross join lateral (select sg.service_group_id from service_groups sg
                          where not a_contracts and sg.inner_par_service_group_id = down.id
                         union all
                         select cc.contract_id from client_contracts cc
                          where a_contracts and cc.par_contract_id = down.id) e (id)
  ) cycle id set is_cycle using path,
  up (id, anc) as (
    select d.id, d.id from (select distinct down.id from down where not down.is_cycle) d
    union all
    select up.id, p.parent
      from up
     cross join lateral (select sg.inner_par_service_group_id from service_groups sg
                          where not a_contracts and sg.service_group_id = up.anc
                         union all
                         select cc.par_contract_id from client_contracts cc
                          where a_contracts and cc.contract_id = up.anc) p (parent)
     where p.parent is not null
  ) cycle anc set is_cycle using path
  select up.id, count(*) from up where not up.is_cycle group by up.id
$$;

-- Service groups with their inner groups (a cycle ends the walk), then their services and
-- resources. Inner groups are judged before the groups they lie in; a group whose own period is
-- refused, or whose objects keep it from taking the new one, reports it and keeps its period.
create or replace function bvx_serv_wires.do_service_groups(a_closing boolean, a_dt timestamp, a_switch bigint,
                                                            a_hidden timestamp, a_state varchar, a_type varchar,
                                                            a_erase bigint)
returns bigint
language plpgsql
as $$
declare
  r record;
  g record;
  new_begin timestamp;
  new_end timestamp;
  msg varchar;
  errs bigint := 0;
begin
  -- The levels below start empty: what they hold comes from this call.
  delete from services_open_close_tmp;
  delete from wires_open_close_tmp;
  insert into service_group_open_close_tmp (service_group_id, processed)
  select w.id, 0
    from bvx_serv_wires.tree_walk(false, array(select t.service_group_id from service_group_open_close_tmp t
                                                where coalesce(t.processed, 0) = 0)) w
  on conflict do nothing;

  insert into services_open_close_tmp (service_id, processed)
  select s.service_id, 0
    from services s join service_group_open_close_tmp t on t.service_group_id = s.service_group_id
   where coalesce(t.processed, 0) = 0
  on conflict do nothing;
  insert into wires_open_close_tmp (wire_id, processed)
  select w.wire_id, 0
    from client_wires w join service_group_open_close_tmp t on t.service_group_id = w.service_group_id
   where coalesce(t.processed, 0) = 0
  on conflict do nothing;
  errs := bvx_serv_wires.do_services(a_closing, a_dt, a_switch, a_type, a_erase)
        + bvx_serv_wires.do_wires(a_closing, a_dt, a_switch, a_hidden, a_state, a_type, a_erase);

  for r in
    select w.id as service_group_id, w.depth
      from bvx_serv_wires.tree_walk(false, array(select t.service_group_id from service_group_open_close_tmp t
                                                  where coalesce(t.processed, 0) = 0)) w
      join service_group_open_close_tmp t on t.service_group_id = w.id
     where coalesce(t.processed, 0) = 0
     order by w.depth desc, w.id
  loop
    msg := null;
    select * into g from service_groups where service_group_id = r.service_group_id;
    if not found then
      msg := 'Группа услуг не найдена';
    elsif bvx_serv_wires.is_selected(g.begin_dt, g.end_dt, a_dt, a_type, a_closing) then
      new_begin := case when a_closing then g.begin_dt else coalesce(a_dt, g.begin_dt) end;
      new_end := case when a_closing then a_dt when a_erase = 1 then null else g.end_dt end;
      msg := coalesce(bvx_serv_wires.period_error(new_begin, new_end),
                      bvx_serv_wires.group_children_error(r.service_group_id, a_closing, new_end));
      if msg is null then
        begin
          update service_groups set begin_dt = new_begin, end_dt = new_end, changed = localtimestamp(0)
           where service_group_id = r.service_group_id;
        exception when others then
          msg := sqlerrm;
        end;
      end if;
    else
      update service_group_open_close_tmp set processed = 1, result = 0 where service_group_id = r.service_group_id;
      continue;
    end if;
    update service_group_open_close_tmp set processed = 1, result = case when msg is null then 1 else -1 end,
                                            err_msg = msg
     where service_group_id = r.service_group_id;
    if msg is not null then
      errs := errs + 1;
    end if;
  end loop;
  return errs;
end
$$;

-- Why a contract may not take its new period, judged after its groups and additional agreements
-- were handled: one of them was refused, or (closing) one stays in force after the contract's end.
create or replace function bvx_serv_wires.contract_children_error(a_contract bigint, a_closing boolean, a_end timestamp)
returns varchar
language plpgsql stable
as $$
begin
  return case
    when exists (select 1 from service_groups sg join service_group_open_close_tmp t on t.service_group_id = sg.service_group_id
                  where sg.contract_id = a_contract and t.result = -1)
      then 'Не все группы услуг договора обработаны'
    when exists (select 1 from client_contracts cc join contract_open_close_tmp t on t.contract_id = cc.contract_id
                  where cc.par_contract_id = a_contract and t.result = -1)
      then 'Не все доп. соглашения договора обработаны'
    when a_closing and a_end is not null
     and (exists (select 1 from service_groups sg where sg.contract_id = a_contract and (sg.end_dt is null or sg.end_dt > a_end))
          or exists (select 1 from client_contracts cc where cc.par_contract_id = a_contract
                        and cc.contract_id <> a_contract and (cc.end_dt is null or cc.end_dt > a_end)))
      then format('Группы услуг или доп. соглашения действуют после даты закрытия договора (%s)',
                  to_char(a_end, 'DD.MM.YYYY'))
  end;
end
$$;

-- Contracts with their sub-contracts (a cycle ends the walk) and their service groups.
-- Sub-contracts are judged before their main contracts; a refused contract keeps its period.
create or replace function bvx_serv_wires.do_contracts(a_closing boolean, a_dt timestamp, a_switch bigint,
                                                       a_hidden timestamp, a_state varchar, a_type varchar,
                                                       a_erase bigint)
returns bigint
language plpgsql
as $$
declare
  r record;
  c record;
  new_begin timestamp;
  new_end timestamp;
  msg varchar;
  errs bigint := 0;
begin
  delete from service_group_open_close_tmp;
  insert into contract_open_close_tmp (contract_id, processed)
  select w.id, 0
    from bvx_serv_wires.tree_walk(true, array(select t.contract_id from contract_open_close_tmp t
                                               where coalesce(t.processed, 0) = 0)) w
  on conflict do nothing;

  insert into service_group_open_close_tmp (service_group_id, processed)
  select sg.service_group_id, 0
    from service_groups sg join contract_open_close_tmp t on t.contract_id = sg.contract_id
   where coalesce(t.processed, 0) = 0 and sg.inner_par_service_group_id is null
  on conflict do nothing;
  errs := bvx_serv_wires.do_service_groups(a_closing, a_dt, a_switch, a_hidden, a_state, a_type, a_erase);

  for r in
    select w.id as contract_id, w.depth
      from bvx_serv_wires.tree_walk(true, array(select t.contract_id from contract_open_close_tmp t
                                                 where coalesce(t.processed, 0) = 0)) w
      join contract_open_close_tmp t on t.contract_id = w.id
     where coalesce(t.processed, 0) = 0
     order by w.depth desc, w.id
  loop
    msg := null;
    select * into c from client_contracts where contract_id = r.contract_id;
    if not found then
      msg := 'Договор не найден';
    elsif bvx_serv_wires.is_selected(c.begin_dt, c.end_dt, a_dt, a_type, a_closing) then
      new_begin := case when a_closing then c.begin_dt else coalesce(a_dt, c.begin_dt) end;
      new_end := case when a_closing then a_dt when a_erase = 1 then null else c.end_dt end;
      msg := coalesce(bvx_serv_wires.period_error(new_begin, new_end),
                      bvx_serv_wires.contract_children_error(r.contract_id, a_closing, new_end));
      if msg is null then
        begin
          update client_contracts set begin_dt = new_begin, end_dt = new_end, changed = localtimestamp(0)
           where contract_id = r.contract_id;
        exception when others then
          msg := sqlerrm;
        end;
      end if;
    else
      update contract_open_close_tmp set processed = 1, result = 0 where contract_id = r.contract_id;
      continue;
    end if;
    update contract_open_close_tmp set processed = 1, result = case when msg is null then 1 else -1 end,
                                       err_msg = msg
     where contract_id = r.contract_id;
    if msg is not null then
      errs := errs + 1;
    end if;
  end loop;
  return errs;
end
$$;

-- Clients (the rows of cause 5) with their contracts; a chosen client state goes to the client.
create or replace function bvx_serv_wires.do_clients(a_closing boolean, a_dt timestamp, a_switch bigint,
                                                     a_hidden timestamp, a_obj_state bigint, a_state varchar,
                                                     a_type varchar, a_erase bigint)
returns bigint
language plpgsql
as $$
declare
  r record;
  c record;
  new_end timestamp;
  msg varchar;
  errs bigint := 0;
begin
  delete from contract_open_close_tmp;
  insert into contract_open_close_tmp (contract_id, processed)
  select cc.contract_id, 0
    from client_contracts cc join clients_temp t on t.client_id = cc.client_id
   where t.cause = 5 and coalesce(t.processed, 0) = 0 and cc.par_contract_id is null
  on conflict do nothing;
  errs := bvx_serv_wires.do_contracts(a_closing, a_dt, a_switch, a_hidden, a_state, a_type, a_erase);

  for r in select distinct t.client_id from clients_temp t where t.cause = 5 and coalesce(t.processed, 0) = 0
            order by t.client_id loop
    msg := null;
    select * into c from clients where client_id = r.client_id;
    if not found then
      msg := 'Клиент не найден';
    else
      new_end := case when a_closing then a_dt when a_erase = 1 then null else c.end_dt end;
      msg := bvx_serv_wires.period_error(c.begin_dt, new_end);
      -- Its contracts first: a refused client keeps its period and state.
      if msg is null and exists (select 1 from client_contracts cc
                                   join contract_open_close_tmp t on t.contract_id = cc.contract_id
                                  where cc.client_id = r.client_id and t.result = -1) then
        msg := 'Не все договоры клиента обработаны';
      end if;
      if msg is null and a_closing and new_end is not null
         and exists (select 1 from client_contracts cc where cc.client_id = r.client_id
                        and (cc.end_dt is null or cc.end_dt > new_end)) then
        msg := format('Договоры клиента действуют после даты закрытия клиента (%s)', to_char(new_end, 'DD.MM.YYYY'));
      end if;
      if msg is null then
        begin
          update clients set end_dt = new_end, state_id = coalesce(a_obj_state, state_id), changed = localtimestamp(0)
           where client_id = r.client_id;
        exception when others then
          msg := sqlerrm;
        end;
      end if;
    end if;
    update clients_temp set processed = 1, error = msg where client_id = r.client_id and cause = 5;
    if msg is not null then
      errs := errs + 1;
    end if;
  end loop;
  return errs;
end
$$;

-- The count of refused objects of the last call in this transaction.
create or replace function bvx_serv_wires.get_has_err()
returns bigint
language sql stable
as $$
  select coalesce(nullif(current_setting('bvx_serv_wires.has_err', true), ''), '0')::bigint
$$;

create or replace function bvx_serv_wires.set_has_err(a_count bigint)
returns bigint
language sql
as $$
  select set_config('bvx_serv_wires.has_err', a_count::text, true)::bigint
$$;

-- The entry points the close and open dialog calls, one per kind and action; each returns the
-- count of refused objects as has_err_ does.
create or replace function bvx_serv_wires.close_wires(close_dt_ timestamp, switch_active_ bigint, hidden_ timestamp,
                                                      state_id_ varchar, type_ varchar)
returns bigint language sql as $$
  select bvx_serv_wires.set_has_err(bvx_serv_wires.do_wires(true, close_dt_, switch_active_, hidden_, state_id_, type_, 0))
$$;
create or replace function bvx_serv_wires.open_wires(open_dt_ timestamp, switch_active_ bigint, hidden_ timestamp,
                                                     state_id_ varchar, type_ varchar, erase_close_dt_ bigint)
returns bigint language sql as $$
  select bvx_serv_wires.set_has_err(bvx_serv_wires.do_wires(false, open_dt_, switch_active_, null, state_id_, type_,
                                                            erase_close_dt_))
$$;
create or replace function bvx_serv_wires.close_services(close_dt_ timestamp, switch_active_ bigint, type_ varchar)
returns bigint language sql as $$
  select bvx_serv_wires.set_has_err(bvx_serv_wires.do_services(true, close_dt_, switch_active_, type_, 0))
$$;
create or replace function bvx_serv_wires.open_services(open_dt_ timestamp, switch_active_ bigint, type_ varchar,
                                                        erase_close_dt_ bigint)
returns bigint language sql as $$
  select bvx_serv_wires.set_has_err(bvx_serv_wires.do_services(false, open_dt_, switch_active_, type_, erase_close_dt_))
$$;
create or replace function bvx_serv_wires.close_service_groups(close_dt_ timestamp, switch_active_ bigint,
                                                               hidden_wires_ timestamp, state_id_ varchar, type_ varchar)
returns bigint language sql as $$
  select bvx_serv_wires.set_has_err(bvx_serv_wires.do_service_groups(true, close_dt_, switch_active_, hidden_wires_,
                                                                     state_id_, type_, 0))
$$;
create or replace function bvx_serv_wires.open_service_groups(open_dt_ timestamp, switch_active_ bigint,
                                                              hidden_wires_ timestamp, state_id_ varchar,
                                                              erase_close_dt_ bigint, type_ varchar, w_s_ varchar)
returns bigint language sql as $$
  select bvx_serv_wires.set_has_err(bvx_serv_wires.do_service_groups(false, open_dt_, switch_active_, null,
                                                                     state_id_, type_, erase_close_dt_))
$$;
create or replace function bvx_serv_wires.close_contracts(close_dt_ timestamp, switch_active_ bigint,
                                                          hidden_wires_ timestamp, state_id_ varchar, type_ varchar)
returns bigint language sql as $$
  select bvx_serv_wires.set_has_err(bvx_serv_wires.do_contracts(true, close_dt_, switch_active_, hidden_wires_,
                                                                state_id_, type_, 0))
$$;
create or replace function bvx_serv_wires.open_contracts(open_dt_ timestamp, switch_active_ bigint,
                                                         hidden_wires_ timestamp, state_id_ varchar,
                                                         erase_close_dt_ bigint, type_ varchar, w_s_ varchar)
returns bigint language sql as $$
  select bvx_serv_wires.set_has_err(bvx_serv_wires.do_contracts(false, open_dt_, switch_active_, null, state_id_,
                                                                type_, erase_close_dt_))
$$;
create or replace function bvx_serv_wires.close_clients(close_dt_ timestamp, switch_active_ bigint,
                                                        hidden_wires_ timestamp, obj_state_id_ bigint,
                                                        state_id_ varchar, type_ varchar)
returns bigint language sql as $$
  select bvx_serv_wires.set_has_err(bvx_serv_wires.do_clients(true, close_dt_, switch_active_, hidden_wires_,
                                                              obj_state_id_, state_id_, type_, 0))
$$;
create or replace function bvx_serv_wires.open_clients(open_dt_ timestamp, switch_active_ bigint,
                                                       hidden_wires_ timestamp, obj_state_id_ bigint,
                                                       state_id_ varchar, erase_close_dt_ bigint, type_ varchar,
                                                       w_s_ varchar)
returns bigint language sql as $$
  select bvx_serv_wires.set_has_err(bvx_serv_wires.do_clients(false, open_dt_, switch_active_, null, obj_state_id_,
                                                              state_id_, type_, erase_close_dt_))
$$;

-- Activation of service groups: the state goes to every resource and the active flag to every
-- service of the groups and their inner groups (a cycle ends the walk).
create or replace function bvx_serv_wires.set_groups_active(groups_ bigint[], state_id_ varchar, is_active_ bigint)
returns bigint
language plpgsql
as $$
declare
  n bigint;
begin
  perform brovix.bvx_open_temp_table('bvx_activate_groups');
  delete from bvx_activate_groups;
  insert into bvx_activate_groups
  with recursive tree (service_group_id) as (
    select unnest(groups_)
    union all
    select sg.service_group_id from service_groups sg join tree on sg.inner_par_service_group_id = tree.service_group_id
  ) cycle service_group_id set is_cycle using path
  select distinct service_group_id from tree where not is_cycle
  on conflict do nothing;
  if state_id_ is not null then
    update client_wires set state_id = state_id_,
                            state_begin_dt = case when state_id <> state_id_ then localtimestamp(0) else state_begin_dt end,
                            changed = localtimestamp(0)
     where service_group_id in (select service_group_id from bvx_activate_groups);
  end if;
  update services set is_active = is_active_, changed = localtimestamp(0)
   where service_group_id in (select service_group_id from bvx_activate_groups);
  get diagnostics n = row_count;
  return n;
end
$$;
