-- The two work queues through which server jobs switch client resources on the equipment: the
-- state control list (with its change log) and the speed control list, and the package the
-- windows call. No equipment is reached from here: a command or a speed is queued for the jobs,
-- and a query answers what the queue last recorded.

create table if not exists client_wires_control_list (
  wire_id        bigint primary key references client_wires on delete cascade,
  state_code_old varchar(32),
  state_code     varchar(32),
  action_code    varchar(64),
  create_dt      timestamp(0) not null default localtimestamp(0),
  req_exec_dt    timestamp(0),
  exec_dt        timestamp(0),
  exec_result    varchar(4000),
  req_email_dt   timestamp(0),
  email_dt       timestamp(0),
  email_result   varchar(4000)
);

-- One row per change of the list; create_dt is when the change was made.
create sequence if not exists client_wires_control_list_log_seq;
create table if not exists client_wires_control_list_log (
  log_id         bigint primary key default nextval('client_wires_control_list_log_seq'),
  wire_id        bigint not null,
  state_code_old varchar(32),
  state_code     varchar(32),
  action_code    varchar(64),
  create_dt      timestamp(0) not null default localtimestamp(0),
  req_exec_dt    timestamp(0),
  exec_dt        timestamp(0),
  exec_result    varchar(4000),
  req_email_dt   timestamp(0),
  email_dt       timestamp(0),
  email_result   varchar(4000),
  operation      char(1) not null check (operation in ('I', 'U', 'D'))
);
create index if not exists client_wires_control_list_log_ix on client_wires_control_list_log (wire_id, create_dt);
revoke insert, update, delete on client_wires_control_list_log from brovix_staff;

create or replace function bvx_wires_control_list_log()
returns trigger
language plpgsql security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r client_wires_control_list%rowtype;
begin
  if tg_op = 'DELETE' then r := old; else r := new; end if;
  insert into client_wires_control_list_log (wire_id, state_code_old, state_code, action_code, create_dt, req_exec_dt,
                                             exec_dt, exec_result, req_email_dt, email_dt, email_result, operation)
  values (r.wire_id, r.state_code_old, r.state_code, r.action_code, clock_timestamp()::timestamp(0), r.req_exec_dt,
          r.exec_dt, r.exec_result, r.req_email_dt, r.email_dt, r.email_result, left(tg_op, 1));
  return null;
end
$$;
drop trigger if exists client_wires_control_list_log on client_wires_control_list;
create or replace trigger client_wires_control_list_log after insert or update or delete on client_wires_control_list
  for each row execute function bvx_wires_control_list_log();

-- A tariff change of a service group (or of one of its resources when wire_id is not 0) to be
-- applied to the equipment; rev_no counts the requests, rev_no_done the applied ones.
create table if not exists client_wires_trf_ctrl_list (
  service_group_id bigint not null references service_groups on delete cascade,
  wire_id          bigint not null default 0,
  tbl_type         varchar(2) not null check (tbl_type in ('TP', 'TT')),
  change_dt        timestamp(0),
  create_dt        timestamp(0) not null default localtimestamp(0),
  old_id           bigint,
  new_id           bigint,
  rev_no           bigint not null default 0,
  rev_no_done      bigint not null default 0,
  exec_dt          timestamp(0),
  exec_result      varchar(4000),
  has_error        smallint not null default 0 check (has_error in (0, 1)),
  req_speed_in     numeric,
  req_speed_out    numeric,
  primary key (service_group_id, wire_id, tbl_type)
);

create schema if not exists bvx_wire_control authorization brovix_owner;
grant usage on schema bvx_wire_control to brovix_staff;

-- What the state list last recorded for the resource; null when it holds no entry.
create or replace function bvx_wire_control.get_wire_status(a_wire_id bigint)
returns varchar
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select 'Состояние: ' || coalesce(l.state_code, '?')
         || coalesce('; команда: ' || l.action_code, '')
         || case when l.exec_dt is null then '; не выполнено'
                 else '; выполнено ' || to_char(l.exec_dt, 'DD.MM.YYYY HH24:MI:SS') end
         || coalesce('; результат: ' || l.exec_result, '')
    from client_wires_control_list l
   where l.wire_id = a_wire_id
$$;

-- Queues a command for the resource (processing requested now); refuses an unknown resource.
create or replace function bvx_wire_control.set_wire_status(a_wire_id bigint, a_command varchar)
returns varchar
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if not exists (select 1 from client_wires where wire_id = a_wire_id) then
    raise exception 'Ресурс % не найден', a_wire_id;
  end if;
  if coalesce(btrim(a_command), '') = '' then
    raise exception 'Не указана команда';
  end if;
  insert into client_wires_control_list (wire_id, action_code, req_exec_dt)
  values (a_wire_id, a_command, localtimestamp(0))
  on conflict (wire_id) do update
    set action_code = excluded.action_code, req_exec_dt = excluded.req_exec_dt, exec_dt = null, exec_result = null;
  return 'Команда "' || a_command || '" поставлена в очередь на выполнение';
end
$$;

-- The speed last applied to the resource, else the limits of its tariff table.
create or replace function bvx_wire_control.get_wire_speed(a_wire_id bigint)
returns varchar
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce(
    (select 'вх. ' || coalesce(l.req_speed_in::text, '-') || ', исх. ' || coalesce(l.req_speed_out::text, '-')
       from client_wires_trf_ctrl_list l join client_wires cw on cw.service_group_id = l.service_group_id
      where cw.wire_id = a_wire_id and l.wire_id in (0, a_wire_id) and l.tbl_type = 'TT'
        and l.exec_dt is not null and l.req_speed_in is not null
      order by l.wire_id desc, l.exec_dt desc limit 1),
    (select 'вх. ' || coalesce(t.speed_limit_in::text, '-') || ', исх. ' || coalesce(t.speed_limit_out::text, '-')
       from client_wires_trf_ctrl_list l join client_wires cw on cw.service_group_id = l.service_group_id
       join tariff_tables t on t.tariff_table_id = l.new_id
      where cw.wire_id = a_wire_id and l.wire_id in (0, a_wire_id) and l.tbl_type = 'TT'
      order by l.wire_id desc limit 1),
    'нет данных')
$$;

-- Queues the speeds for the resource: its own entry of the list gets a new request.
create or replace function bvx_wire_control.set_wire_speed(a_wire_id bigint, a_speed_in numeric, a_speed_out numeric)
returns varchar
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_group bigint;
  v_new   bigint;
begin
  select service_group_id into v_group from client_wires where wire_id = a_wire_id;
  if v_group is null then
    raise exception 'Ресурс % не входит в группу услуг', a_wire_id;
  end if;
  if a_speed_in < 0 or a_speed_out < 0 then
    raise exception 'Скорость не может быть отрицательной';
  end if;
  select new_id into v_new from client_wires_trf_ctrl_list
   where service_group_id = v_group and wire_id in (0, a_wire_id) and tbl_type = 'TT'
   order by wire_id desc limit 1;
  insert into client_wires_trf_ctrl_list (service_group_id, wire_id, tbl_type, change_dt, new_id, rev_no,
                                          req_speed_in, req_speed_out)
  values (v_group, a_wire_id, 'TT', localtimestamp(0), v_new, 1, a_speed_in, a_speed_out)
  on conflict (service_group_id, wire_id, tbl_type) do update
    set rev_no = client_wires_trf_ctrl_list.rev_no + 1, change_dt = excluded.change_dt, exec_dt = null,
        exec_result = null, has_error = 0, req_speed_in = excluded.req_speed_in, req_speed_out = excluded.req_speed_out;
  return 'поставлено в очередь (вх. ' || a_speed_in || ', исх. ' || a_speed_out || ')';
end
$$;
grant execute on all functions in schema bvx_wire_control to brovix_staff;
