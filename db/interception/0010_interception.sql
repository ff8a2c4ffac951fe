-- Export of subscriber data for the lawful-interception system: the resources it writes, the
-- operator's export code and local prefix, and the history of runs with their outcome.

create schema if not exists bvx_sorm;
grant usage on schema bvx_sorm to brovix_staff;

-- The requisite row's code that names the export files when the global one is not set.
alter table company_info add column if not exists export_code varchar(16);

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, 'C', null, v.position, v.remark
  from (values
  ('SORM_OPER_CODE', 'Код оператора для выгрузки СОРМ', 60, 'Три символа в названии файлов выгрузки'),
  ('LOCAL_PREFIX', 'Местный телефонный префикс', 61, 'Например, 8495')) as v(code, name, position, remark)
  join parameter_categories c on c.code = 'SYSTEM'
 where not exists (select 1 from parameter_types t where t.param_code = v.code);

-- Which resource types the export writes, and as what: 'T' telephone numbers, 'I' IP
-- addresses and ranges, 'E' e-mail addresses.
create table if not exists sorm_wire_kinds (
  wire_type char(1) primary key references wire_types on delete cascade,
  kind      char(1) not null check (kind in ('T', 'I', 'E'))
);
insert into sorm_wire_kinds (wire_type, kind)
select v.wire_type, v.kind
  from (values ('P', 'T'), ('R', 'T'), ('N', 'I'), ('E', 'E')) as v(wire_type, kind)
 where exists (select 1 from wire_types t where t.wire_type = v.wire_type)
on conflict do nothing;

-- The resources of the export with their contract, owner and source protocol.
create or replace view sorm_client_phones as
select sg.service_group_id, w.name as phone, w.wire_id, w.begin_dt, w.end_dt, w.remark, sg.contract_id,
       cc.client_id, k.kind, s.protocol
  from client_wires w
  join sorm_wire_kinds k on k.wire_type = w.wire_type
  join service_groups sg on sg.service_group_id = w.service_group_id
  join client_contracts cc on cc.contract_id = sg.contract_id
  left join sources s on s.source_id = w.source_id;

-- The export code of the files: the global code, else that of the default requisite row.
create or replace function bvx_sorm.export_code()
returns varchar
language sql stable
as $$
  select left(coalesce(nullif(get_global_param('SORM_OPER_CODE'), ''),
                       (select ci.export_code from company_info ci where ci.is_default = 1
                         order by ci.company_info_id limit 1), ''), 3)
$$;

-- One row per run: recorded when the run starts and finished with its outcome. state: 'R'
-- running, 'D' done, 'F' failed, 'C' cancelled by the user.
create sequence if not exists client_export_history_seq;
create table if not exists client_export_history (
  client_export_history_id bigint primary key default nextval('client_export_history_seq'),
  export_date    timestamp(0) not null default localtimestamp(0),
  export_version smallint not null check (export_version between 0 and 3),
  app_version    varchar(128),
  options        bigint not null default 0,
  filter         varchar(2000),
  divider        char(1),
  protocol       char(1),
  changer        bigint,
  state          char(1) not null default 'R' check (state in ('R', 'D', 'F', 'C')),
  clients_qty    bigint not null default 0,
  rows_qty       bigint,
  files          varchar(4000),
  message        varchar(4000),
  finish_date    timestamp(0)
);
create index if not exists client_export_history_date_ix on client_export_history (export_date);

-- The history as the frame lists it, with the author's name (empty when the author is gone).
create or replace view client_export_history_view as
select h.*,
       nullif(trim(concat_ws(' ', p.last_name, p.first_name, p.sec_name)), '') as changer_name,
       case h.export_version when 0 then '1.0' when 1 then '1.1' when 2 then '1.2' when 3 then '2.0' end
         as export_version_name,
       case h.state when 'R' then 'Выполняется' when 'D' then 'Выполнена' when 'F' then 'Ошибка'
                    when 'C' then 'Прервана' end as state_name
  from client_export_history h
  left join personal p on p.personal_id = h.changer;

-- A run starts: its row and the event-log entry, committed by the caller as a unit of their own.
create or replace function bvx_sorm.begin_export(a_export_version bigint, a_app_version varchar, a_options bigint,
                                                 a_filter varchar, a_divider varchar, a_protocol varchar,
                                                 a_clients_qty bigint, a_description varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  perform bvx_rights.check('client_export_history', 'C');
  if a_export_version is null or a_export_version not between 0 and 3 then
    perform raise_application_error(-20860, 'Неизвестная версия выгрузки');
  end if;
  insert into client_export_history (export_version, app_version, options, filter, divider, protocol, changer,
                                     clients_qty)
  values (a_export_version, left(a_app_version, 128), coalesce(a_options, 0), left(a_filter, 2000),
          nullif(left(trim(a_divider), 1), ''), nullif(left(trim(a_protocol), 1), ''), bvx_current_personal_id(),
          coalesce(a_clients_qty, 0))
  returning client_export_history_id into v_id;
  call write_event_log('CLIENT_EXPORT', 2, 'client_export', a_description);
  return v_id;
end
$$;

-- A run ends: its outcome, once; only its author finishes it.
create or replace procedure bvx_sorm.finish_export(a_id bigint, a_state varchar, a_rows_qty bigint, a_files varchar,
                                                   a_message varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('client_export_history', 'C');
  if a_state is null or a_state not in ('D', 'F', 'C') then
    perform raise_application_error(-20861, 'Неизвестный итог выгрузки');
  end if;
  update client_export_history
     set state = a_state, rows_qty = a_rows_qty, files = left(a_files, 4000), message = left(a_message, 4000),
         finish_date = localtimestamp(0)
   where client_export_history_id = a_id and state = 'R'
     and changer is not distinct from bvx_current_personal_id();
  if not found then
    perform raise_application_error(-20862, 'Выгрузка не найдена или уже завершена');
  end if;
end
$$;

grant execute on function bvx_sorm.begin_export(bigint, varchar, bigint, varchar, varchar, varchar, bigint, varchar)
  to brovix_staff;
grant execute on procedure bvx_sorm.finish_export(bigint, varchar, bigint, varchar, varchar) to brovix_staff;
grant execute on function bvx_sorm.export_code() to brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, v.verbs, 'Клиенты'
  from (values ('Экспорт инфо по клиентам', 'sorm_client_phones', 'B'),
               ('История экспорта клиентов', 'client_export_history', 'CB')) as v(obj_name, obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
