-- The interfaces of a source's equipment as the SNMP poll reads them: two session temporary
-- tables and the poll procedure.

insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('snmp_src_info_temp',
   'port bigint, if_name varchar(256), if_desc varchar(256), if_alias varchar(256), '
   || 'if_operstatus varchar(32), if_adminstatus varchar(32), remark varchar(1000), in_oct bigint, out_oct bigint',
   'preserve rows'),
  ('snmp_out_temp', 'source_id bigint, line varchar(4000)', 'preserve rows')
on conflict do nothing;

create schema if not exists bvx_snmp authorization brovix_owner;
grant usage on schema bvx_snmp to brovix_staff;

-- Reads the interface list of the source's equipment into snmp_src_info_temp (replacing what the
-- session had there). This server has no SNMP reader, so after emptying the tables the poll
-- refuses with an error rather than report an empty list of interfaces as the answer.
create or replace procedure bvx_snmp.get_source_wire_list(a_source_id bigint)
language plpgsql
as $$
begin
  if a_source_id is null or not exists (select 1 from brovix.sources s where s.source_id = a_source_id) then
    perform raise_application_error(-20262, 'Нет источника ' || coalesce(a_source_id::text, 'null'));
  end if;
  delete from snmp_src_info_temp;
  delete from snmp_out_temp;
  perform raise_application_error(-20263,
    'Опрос оборудования по SNMP на этом сервере не настроен (источник ' || a_source_id || ')');
end
$$;
