revoke insert, update, delete on lg_history from brovix_staff;

-- Each change of a resource's state: the state it left (state_id, held since begin_dt) and the
-- one it entered (new_state_id) at change_dt.
create table if not exists wire_state_log (
  wire_id      bigint not null references client_wires on delete cascade,
  state_id     char(1) not null,
  new_state_id char(1),
  begin_dt     timestamp(0),
  change_dt    timestamp(0) not null default localtimestamp(0),
  changer      bigint,
  primary key (wire_id, state_id, change_dt)
);
revoke insert, update, delete on wire_state_log from brovix_staff;

-- One row per creation run of the resource card.
create sequence if not exists wire_gen_log_seq;
create table if not exists wire_gen_log (
  gen_id           bigint primary key default nextval('wire_gen_log_seq'),
  gen_dt           timestamp(0) not null default localtimestamp(0),
  wire_type        char(1) references wire_types,
  state_id         char(1),
  start_wire_name  varchar(256),
  wire_qty         numeric,
  mode_account     char(1),
  nominal_name     varchar(256),
  card_number_fmt  varchar(256),
  pin_length       bigint,
  expired_period   varchar(4),
  expired_qty      bigint,
  qty_units        numeric,
  currency         varchar(3),
  session_id       bigint,
  max_sessions     bigint,
  note             varchar(128),
  account_id       bigint,
  service_group_id bigint
);

-- The history of a resource row: its group and reservation in lg_history, its state in
-- wire_state_log. A new row with a group logs the group as put in (pre_value null).
create or replace function bvx_client_wires_history()
returns trigger
language plpgsql security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_session bigint := bvx_session.audsid();
  v_person  bigint := bvx_current_personal_id();
begin
  if tg_op = 'INSERT' or new.service_group_id is distinct from old.service_group_id then
    if not (tg_op = 'INSERT' and new.service_group_id is null) then
      insert into lg_history (table_name, pk_ids, table_field_name, session_id, personal_id, field_name, data_type,
                              pre_value, new_value)
      values ('CLIENT_WIRES', new.wire_id::text, 'CLIENT_WIRES.SERVICE_GROUP_ID', v_session, v_person,
              'SERVICE_GROUP_ID', 'NUMBER',
              case when tg_op = 'UPDATE' then old.service_group_id::text end, new.service_group_id::text);
    end if;
  end if;
  if tg_op = 'INSERT' and new.reserved_client_id is not null
     or tg_op = 'UPDATE' and new.reserved_client_id is distinct from old.reserved_client_id then
    insert into lg_history (table_name, pk_ids, table_field_name, session_id, personal_id, field_name, data_type,
                            pre_value, new_value)
    values ('CLIENT_WIRES', new.wire_id::text, 'CLIENT_WIRES.RESERVED_CLIENT_ID', v_session, v_person,
            'RESERVED_CLIENT_ID', 'NUMBER',
            case when tg_op = 'UPDATE' then old.reserved_client_id::text end, new.reserved_client_id::text);
  end if;
  if tg_op = 'UPDATE' and new.state_id is distinct from old.state_id then
    insert into wire_state_log (wire_id, state_id, new_state_id, begin_dt, change_dt, changer)
    values (new.wire_id, old.state_id, new.state_id, old.state_begin_dt, localtimestamp(0), v_person)
    on conflict (wire_id, state_id, change_dt) do update set new_state_id = excluded.new_state_id;
  end if;
  return null;
end
$$;
drop trigger if exists client_wires_history on client_wires;
create or replace trigger client_wires_history after insert or update on client_wires
  for each row execute function bvx_client_wires_history();

-- A state change restarts the count of days in the state.
create or replace function bvx_client_wires_state_begin()
returns trigger
language plpgsql
as $$
begin
  if new.state_id is distinct from old.state_id and new.state_begin_dt is not distinct from old.state_begin_dt then
    new.state_begin_dt := localtimestamp(0);
  end if;
  return new;
end
$$;
drop trigger if exists client_wires_state_begin on client_wires;
create or replace trigger client_wires_state_begin before update on client_wires
  for each row execute function bvx_client_wires_state_begin();

-- Takes a free resource into a service group from a_date; with a_with_deps its dependents go
-- along. The row is locked first, so two sessions cannot take one resource: the second finds it
-- taken and is refused. A resource that belongs to no group moves into the group; one whose
-- period in a group ended before a_date is copied into the group from a_date. Returns the id of
-- the resource now in the group.
create or replace function trans_client_wire_from_free(a_wire_id bigint, a_service_group_id bigint, a_date timestamp,
                                                       a_dummy bigint, a_flag bigint, a_with_deps boolean)
returns bigint
language plpgsql
as $$
declare
  w       client_wires%rowtype;
  v_date  timestamp(0) := coalesce(a_date, localtimestamp(0)::date);
  v_client bigint;
  v_id    bigint;
  dep     bigint;
  v_dep   bigint;
begin
  select cc.client_id into v_client
    from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
   where sg.service_group_id = a_service_group_id;
  if not found then
    perform raise_application_error(-20320, 'Группа услуг ' || a_service_group_id || ' не найдена');
  end if;
  select * into w from client_wires where wire_id = a_wire_id for update;
  if not found then
    perform raise_application_error(-20321, 'Ресурс ' || a_wire_id || ' не найден');
  end if;
  -- Another record of the name busy on the date (taken by someone else meanwhile) refuses too.
  if (w.service_group_id is not null and coalesce(w.end_dt, 'infinity'::timestamp) >= v_date)
     or exists (select 1 from client_wires b
                 where b.name = w.name and b.wire_type = w.wire_type and b.source_id = w.source_id
                   and b.wire_id <> w.wire_id and b.service_group_id is not null
                   and coalesce(b.end_dt, 'infinity'::timestamp) >= v_date) then
    perform raise_application_error(-20322, 'Ресурс ' || w.name || ' уже не свободен');
  end if;
  if w.reserved_client_id is not null and w.reserved_client_id <> v_client then
    perform raise_application_error(-20323, 'Ресурс ' || w.name || ' зарезервирован за другим клиентом');
  end if;
  if w.service_group_id is null then
    update client_wires
       set service_group_id = a_service_group_id, begin_dt = v_date, end_dt = null, reserved_client_id = null,
           changed = localtimestamp(0)
     where wire_id = w.wire_id;
    v_id := w.wire_id;
  else
    insert into client_wires (service_group_id, begin_dt, no_ext, remark, hrdw_link, name, wire_type, wire_subtype_id,
                              source_id, state_id, wire_operator_id, wire_qty, account_id)
    values (a_service_group_id, v_date, w.no_ext, w.remark, w.hrdw_link, w.name, w.wire_type, w.wire_subtype_id,
            w.source_id, w.state_id, w.wire_operator_id, w.wire_qty, w.account_id)
    returning wire_id into v_id;
  end if;
  delete from client_wire_params where wire_id = w.wire_id and param_code = 'FREE_WIRE_REMARK';
  if w.account_id is not null then
    update accounts set client_id = v_client where account_id = w.account_id and client_id is null;
  end if;
  if a_with_deps then
    for dep in select d.wire_id from client_wires_deps d where d.par_wire_id = w.wire_id order by d.wire_id loop
      v_dep := trans_client_wire_from_free(dep, a_service_group_id, v_date, null, a_flag, false);
      -- Copies in the group depend on each other as their originals did.
      if v_dep <> dep or v_id <> w.wire_id then
        insert into client_wires_deps (wire_id, par_wire_id) values (v_dep, v_id) on conflict do nothing;
      end if;
    end loop;
  end if;
  return v_id;
end
$$;

-- The parameters the resource screens read: the remark of a free resource, and the text that
-- joins a group's route to a resource name in the clash test.
insert into parameter_categories (category_type, name, code)
select 'G', 'Ресурсы', 'WIRES' where not exists (select 1 from parameter_categories where code = 'WIRES');
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, 'C', v.def_value, v.position, v.remark
  from (values
  ('FREE_WIRE_REMARK', 'Примечание свободного ресурса', null, 1, 'Удаляется при переносе ресурса в группу услуг'),
  ('ext_delimiter', 'Разделитель маршрута и имени ресурса', '#', 2, null))
       as v(code, name, def_value, position, remark)
  join parameter_categories c on c.code = 'WIRES'
on conflict (param_code) do nothing;

-- The value of a global parameter in force now, else the schema's default.
create or replace function bvx_wire_global_param(a_code varchar)
returns varchar
language sql
stable
as $$
  select coalesce((select g.value from brovix.global_params g
                    where g.param_code = a_code
                      and (g.begin_date is null or g.begin_date <= localtimestamp(0))
                      and (g.end_date is null or g.end_date >= localtimestamp(0))
                    order by g.begin_date desc nulls last limit 1),
                  (select d.def_value from brovix.global_param_defaults d where d.param_code = a_code))
$$;

-- A name of a source and type is in force for one client at a time: the card tests the names
-- against the other clients' resources before it writes, and two operators can pass that test
-- together, so the database checks again at the commit, one session at a time per name (the
-- second waits for the first and then sees its rows). Resources of one client may share a name
-- (the move of resources reckons with such a group), and a free resource belongs to no client.
-- Raises -20330. A generation run that checked its whole series in this transaction
-- (wire_gen_checked, written by the owner's generation only) is not checked again row by row.
create table if not exists wire_gen_checked (
  gen_id bigint primary key,
  xact   xid8 not null
);
-- Read by the commit's check in the staff's session; written by the generation only.
revoke insert, update, delete, truncate on wire_gen_checked from brovix_staff;
grant select on wire_gen_checked to brovix_staff;

create or replace function bvx_client_wires_name_check()
returns trigger
language plpgsql
as $$
declare
  w       record;
  v_other bigint;
begin
  if new.gen_log_id is not null
     and exists (select 1 from wire_gen_checked g where g.gen_id = new.gen_log_id and g.xact = pg_current_xact_id()) then
    return null;
  end if;
  select cw.wire_id, cw.name, cw.wire_type, cw.source_id, cw.begin_dt, cw.end_dt, cc.client_id
    into w
    from client_wires cw
    join service_groups sg on sg.service_group_id = cw.service_group_id
    join client_contracts cc on cc.contract_id = sg.contract_id
   where cw.wire_id = new.wire_id;
  if not found then
    return null; -- gone since, or free
  end if;
  -- One of 1,024 locks by the name's hash: a transaction writing any number of resources holds
  -- at most that many till its commit, within the server's lock table.
  perform pg_advisory_xact_lock(hashtext('client_wires.name'),
                                hashtext(w.source_id::text || '/' || w.wire_type || '/' || w.name) & 1023);
  select o.wire_id into v_other
    from client_wires o
    join service_groups og on og.service_group_id = o.service_group_id
    join client_contracts oc on oc.contract_id = og.contract_id
   where o.name = w.name and o.wire_type = w.wire_type and o.source_id = w.source_id and o.wire_id <> w.wire_id
     and oc.client_id is distinct from w.client_id
     and o.begin_dt <= coalesce(w.end_dt, 'infinity'::timestamp)
     and coalesce(o.end_dt, 'infinity'::timestamp) >= w.begin_dt
   limit 1;
  if found then
    perform raise_application_error(-20330, 'Ресурс ' || w.name
                                            || ' в этот период уже действует у другого клиента');
  end if;
  return null;
end
$$;
drop trigger if exists client_wires_name_check on client_wires;
drop trigger if exists client_wires_name_check on client_wires;
create constraint trigger client_wires_name_check
  after insert or update of name, wire_type, source_id, begin_dt, end_dt, service_group_id on client_wires
  deferrable initially deferred
  for each row execute function bvx_client_wires_name_check();

-- Runs the check of the names for what the transaction wrote so far; later writes are checked
-- at the commit again.
create or replace procedure bvx_check_wire_names()
language plpgsql
as $$
begin
  set constraints client_wires_name_check immediate;
  set constraints client_wires_name_check deferred;
end
$$;
