-- Where the server's collection and parsing of a protocol's records work: the parser script,
-- the folders of the raw records and of temporary data, the search scripts, and the remote
-- collector's folder and address. Only kept here; the server's processes read them.
alter table protocols
  add column if not exists run_file           varchar(256),
  add column if not exists data_path          varchar(128),
  add column if not exists cdr_path           varchar(128),
  add column if not exists cdr_file_ext       varchar(8),
  add column if not exists search_script      varchar(256),
  add column if not exists data_search_script varchar(256),
  add column if not exists collector_path     varchar(256),
  add column if not exists collector_ip       varchar(16);

-- The server settings of protocol a_protocol (saved by bvx_billing.save_protocol first, in the
-- same unit); the collector's two only when a_with_collector (the installation shows them).
-- Empty texts are kept as null; a text longer than its field is refused by the field's caption.
-- A change of any of them needs the administrator's right of the poll scripts; none, none.
create or replace procedure bvx_billing.save_protocol_server(a_protocol varchar, a_run_file varchar,
                                                             a_data_path varchar, a_cdr_path varchar,
                                                             a_cdr_file_ext varchar, a_search_script varchar,
                                                             a_data_search_script varchar, a_with_collector boolean,
                                                             a_collector_path varchar, a_collector_ip varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_bad text;
  v_old record;
  v_new record;
begin
  perform bvx_rights.check('protocols', 'E');
  select string_agg(format('"%s" длиннее %s знаков', x.caption, x.len), ', ') into v_bad
    from (values ('Сценарий парсера', a_run_file, 256), ('Каталог для временных данных', a_data_path, 128),
                 ('Каталог с Call Data Records', a_cdr_path, 128), ('Доп. расширение CDR-файлов', a_cdr_file_ext, 8),
                 ('Сценарий поиска по CDR', a_search_script, 256),
                 ('Сценарий поиска неизвестных', a_data_search_script, 256),
                 ('Путь к файлам на удаленном сервере (коллекторе)', a_collector_path, 256),
                 ('IP сервера-коллектора по умолчанию', a_collector_ip, 16)) x(caption, v, len)
   where length(btrim(x.v)) > x.len;
  if v_bad is not null then
    perform raise_application_error(-20586, v_bad);
  end if;
  select p.protocol, p.run_file, p.data_path, p.cdr_path, p.cdr_file_ext, p.search_script, p.data_search_script,
         p.collector_path, p.collector_ip
    into v_old from protocols p where p.protocol = a_protocol for update;
  if not found then
    perform raise_application_error(-20587, 'Протокол ' || coalesce(a_protocol, '') || ' не найден');
  end if;
  select nullif(btrim(a_run_file), '') as run_file, nullif(btrim(a_data_path), '') as data_path,
         nullif(btrim(a_cdr_path), '') as cdr_path, nullif(btrim(a_cdr_file_ext), '') as cdr_file_ext,
         nullif(btrim(a_search_script), '') as search_script,
         nullif(btrim(a_data_search_script), '') as data_search_script,
         case when a_with_collector then nullif(btrim(a_collector_path), '') else v_old.collector_path::text end
           as collector_path,
         case when a_with_collector then nullif(btrim(a_collector_ip), '') else v_old.collector_ip::text end
           as collector_ip
    into v_new;
  if v_new.run_file is not distinct from v_old.run_file::text and v_new.data_path is not distinct from v_old.data_path::text
     and v_new.cdr_path is not distinct from v_old.cdr_path::text
     and v_new.cdr_file_ext is not distinct from v_old.cdr_file_ext::text
     and v_new.search_script is not distinct from v_old.search_script::text
     and v_new.data_search_script is not distinct from v_old.data_search_script::text
     and v_new.collector_path is not distinct from v_old.collector_path::text
     and v_new.collector_ip is not distinct from v_old.collector_ip::text then
    return;
  end if;
  -- The server's processes run these scripts and read these folders: only an administrator
  -- changes them, as the poll scripts, and every change is logged.
  perform bvx_hardware.check_script_right();
  update protocols
     set run_file = v_new.run_file, data_path = v_new.data_path, cdr_path = v_new.cdr_path,
         cdr_file_ext = v_new.cdr_file_ext, search_script = v_new.search_script,
         data_search_script = v_new.data_search_script, collector_path = v_new.collector_path,
         collector_ip = v_new.collector_ip
   where protocol = a_protocol;
  call write_event_log('bvx_billing', 2, 'PROTOCOL',
                       format('Протокол %s: сценарий %s, каталоги %s / %s (%s), поиск %s / %s, коллектор %s %s',
                              a_protocol, v_new.run_file, v_new.cdr_path, v_new.data_path, v_new.cdr_file_ext,
                              v_new.search_script, v_new.data_search_script, v_new.collector_path,
                              v_new.collector_ip));
end
$$;
revoke execute on procedure bvx_billing.save_protocol_server(varchar, varchar, varchar, varchar, varchar, varchar,
                                                              varchar, boolean, varchar, varchar) from public, brovix_staff;
grant execute on procedure bvx_billing.save_protocol_server(varchar, varchar, varchar, varchar, varchar, varchar,
                                                             varchar, boolean, varchar, varchar) to brovix_staff;

-- The poll scripts of protocol a_protocol for the resource types a_wire_types (letters) deleted
-- with their links to sources, in the caller's unit (the protocol editor's OK). Only an
-- administrator may, as for writing them. The number deleted.
create or replace function bvx_billing.delete_protocol_scripts(a_protocol varchar, a_wire_types varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
  v_names text;
begin
  perform bvx_hardware.check_script_right();
  with gone as (
    delete from protocol_scripts ps
     where ps.protocol = a_protocol and position(ps.wire_type in coalesce(a_wire_types, '')) > 0
    returning ps.wire_type, ps.name)
  select count(*), string_agg(g.wire_type || ' ' || g.name, ', ') into v_n, v_names from gone g;
  if v_n > 0 then
    call write_event_log('bvx_billing', 2, 'PROTOCOL',
                         format('Протокол %s: удалены сценарии опроса %s', a_protocol, v_names));
  end if;
  return v_n;
end
$$;
revoke execute on function bvx_billing.delete_protocol_scripts(varchar, varchar) from public, brovix_staff;
grant execute on function bvx_billing.delete_protocol_scripts(varchar, varchar) to brovix_staff;
