-- Demo sources: the internet access server with its protocol, IP pools, access-list templates
-- and additional parameters.
insert into protocols (protocol, name, service_class, wire_types) values
  ('N', 'NetFlow', 'I', 'LN'), ('D', 'RADIUS-учёт', 'I', 'N')
on conflict do nothing;
update wire_types set can_use_acl_template = 1 where wire_type = 'L';
update sources set protocol = 'N', source = 'bras-north', begin_date = timestamp '2026-01-01 00:00',
                   min_period_alert = 30
 where source_id = 202 and protocol is null;

insert into ip_pool_names (ip_pool_name_id, ip_pool_name, router_ip, subnet_ip, mask, dns_ip, wire_type) values
  (36701, 'Абоненты Север', '10.20.0.1', '10.20.0.0', '255.255.0.0', '10.20.0.2', 'N'),
  (36702, 'Дом 5', '10.20.1.1', '10.20.1.0', '255.255.255.0', '10.20.0.2', 'N'),
  (36703, 'Дом 7', '10.20.2.1', '10.20.2.0', '255.255.255.0', '10.20.0.2', 'N'),
  (36704, 'Серверы', '192.168.10.1', '192.168.10.0', '255.255.255.0', null, 'N'),
  (36705, 'Резерв', '172.16.0.1', '172.16.0.0', '255.255.252.0', null, 'N')
on conflict do nothing;
insert into sources_ip_pool_names (source_id, ip_pool_name_id) values (202, 36701), (202, 36702), (202, 36704)
on conflict do nothing;
insert into acl_templates (acl_template_id, source_id, name, data) values
  (36701, 202, 'Базовый доступ', E'permit ip any any\n'),
  (36702, 202, 'Блокировка должника', E'permit udp any any eq domain\ndeny ip any any\n')
on conflict do nothing;

insert into category_types (category_type, name) values ('S', 'Параметры источников') on conflict do nothing;
insert into category_type_tables (category_type, table_name) values ('S', 'source_params') on conflict do nothing;
insert into parameter_categories (category_type, name, code)
select 'S', 'Оборудование', 'DEMO_SOURCE'
 where not exists (select 1 from parameter_categories where code = 'DEMO_SOURCE');
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select v.code, c.param_category_id, v.name, 'C', v.pos
  from (values ('SRC_SNMP_COMMUNITY', 'Community SNMP', 1), ('SRC_LOCATION', 'Место установки', 2)) v(code, name, pos)
  join parameter_categories c on c.code = 'DEMO_SOURCE'
on conflict do nothing;
insert into source_params (source_id, param_code, value)
select 202, 'SRC_LOCATION', 'Узел связи, ул. Северная, 1'
 where not exists (select 1 from source_params where source_id = 202 and param_code = 'SRC_LOCATION');
