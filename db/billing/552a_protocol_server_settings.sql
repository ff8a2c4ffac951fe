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
  update protocols
     set run_file = nullif(btrim(a_run_file), ''), data_path = nullif(btrim(a_data_path), ''),
         cdr_path = nullif(btrim(a_cdr_path), ''), cdr_file_ext = nullif(btrim(a_cdr_file_ext), ''),
         search_script = nullif(btrim(a_search_script), ''),
         data_search_script = nullif(btrim(a_data_search_script), ''),
         collector_path = case when a_with_collector then nullif(btrim(a_collector_path), '') else collector_path end,
         collector_ip = case when a_with_collector then nullif(btrim(a_collector_ip), '') else collector_ip end
   where protocol = a_protocol;
  if not found then
    perform raise_application_error(-20587, 'Протокол ' || coalesce(a_protocol, '') || ' не найден');
  end if;
end
$$;
revoke execute on procedure bvx_billing.save_protocol_server(varchar, varchar, varchar, varchar, varchar, varchar,
                                                              varchar, boolean, varchar, varchar) from public, brovix_staff;
grant execute on procedure bvx_billing.save_protocol_server(varchar, varchar, varchar, varchar, varchar, varchar,
                                                             varchar, boolean, varchar, varchar) to brovix_staff;
