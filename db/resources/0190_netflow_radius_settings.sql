-- How the NetFlow collector's files are searched and how a RADIUS session is disconnected: the
-- settings the owner writes (the searches and the disconnection are the billing's and the
-- prepaid's).
set role brovix_owner;

-- How a protocol's flow files are searched. Written by the owner only.
create table if not exists protocol_search_settings (
  protocol           char(1) primary key references protocols,
  cdr_path           varchar(512) not null,   -- folder of processed files
  data_path          varchar(512),            -- folder of unknown and ignored files
  search_script      varchar(1024) not null,  -- template for processed files
  data_search_script varchar(1024),           -- template for the others (else search_script)
  cdr_file_ext       varchar(16),             -- appended for a second attempt (".gz")
  collector_ip       varchar(40),             -- when the source names none
  use_last_dt        boolean not null default false,
  check (cdr_path ~ '^/' and (data_path is null or data_path ~ '^/')),
  check (cdr_file_ext is null or cdr_file_ext ~ '^\.[A-Za-z0-9]{1,8}$')
);
revoke insert, update, delete on protocol_search_settings from brovix_staff;
grant select on protocol_search_settings to brovix_staff;

insert into parameter_categories (category_type, name, code)
select 'G', 'Источники', 'SOURCES' where not exists (select 1 from parameter_categories where code = 'SOURCES');
insert into parameter_types (param_code, param_category_id, name, value_type, is_hidden, position, remark)
select v.code, c.param_category_id, v.name, 'C', v.hidden, v.position, v.remark
  from (values
  ('collector_ip', 'IP-адрес сборщика NetFlow', 0, 1, 'Подставляется в сценарий поиска вместо {COLLECTOR_IP}'),
  ('nas_ip', 'IP-адрес NAS источника NetFlow', 0, 3, 'Сессии RADIUS этого NAS отбирают файлы NetFlow'),
  ('SOURCE_KEYS', 'Пароли серверов RADIUS', 1, 2, 'Пары "адрес NAS=пароль" через пробел'))
       as v(code, name, hidden, position, remark)
  join parameter_categories c on c.code = 'SOURCES'
 where not exists (select 1 from parameter_types t where t.param_code = v.code);

-- The disconnect template of a source. Written by the owner only: it is a command of the host.
create table if not exists radius_disconnect_scripts (
  source_id  bigint primary key references sources on delete cascade,
  run_string varchar(1024) not null
);
revoke insert, update, delete on radius_disconnect_scripts from brovix_staff;
grant select on radius_disconnect_scripts to brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Сессии RADIUS: отключение и завершение', 'radius_sessions', 'E', 'Статистика'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'radius_sessions');
