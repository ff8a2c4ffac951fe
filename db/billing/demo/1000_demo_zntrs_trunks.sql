-- The demo VoIP operator: codecs, the group of partner operators, one operator with a trunk and
-- its settings, and the trunk rights of the demo staff.
insert into wire_types (wire_type, name) values ('T', 'Транк') on conflict do nothing;
insert into codecs (codec_id, name, code, priority, uses_compression, rfc_id) values
  (97201, 'G.711 A-law', 'PCMA', 1, 0, 3551),
  (97202, 'G.711 u-law', 'PCMU', 2, 0, 3551),
  (97203, 'G.729', 'G729', 3, 1, 3555),
  (97204, 'G.722', 'G722', 4, 1, 3551),
  (97205, 'Opus', 'OPUS', 5, 1, 7587)
on conflict do nothing;
select setval('codecs_seq', greatest((select max(codec_id) from codecs), 97205));

insert into client_groups (client_group_id, name) values (97201, 'Операторы связи') on conflict do nothing;
insert into global_params (param_code, value) values ('49.OPER_CLIENT_GROUP', '97201'), ('49.BVX_TR_PREFIX', 'TR_');

insert into clients (client_id, code, name, begin_dt, client_group_id)
values (97201, 'SIPNET', 'ООО "СипНет"', '2026-01-01', 97201) on conflict do nothing;
insert into client_contracts (contract_id, client_id, ident, begin_dt)
values (97201, 97201, 'SIPNET', '2026-01-01') on conflict do nothing;
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class)
values (97201, 97201, 'Транки СипНет', '2026-01-01', 'T') on conflict do nothing;
insert into operators (oper_code, name, client_id, service_group_id)
values ('SIPNET', 'СипНет', 97201, 97201) on conflict do nothing;
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt)
values (97201, 97201, 'TR_SIPNET_MAIN', 201, 'T', 'A', '2026-01-01'),
       (97202, 97201, 'TR_SIPNET_OLD', 201, 'T', 'A', '2025-06-01')
on conflict do nothing;
update client_wires set end_dt = '2025-12-31' where wire_id = 97202;
insert into client_wire_params (wire_id, param_code, begin_date, value)
select 97201, v.code, '2026-01-01', v.value
  from (values ('TR_DISPLAY_NAME', 'SipNet main'), ('TR_REG_EVER', '600'), ('TR_ACCOUNT', 'brovix'),
               ('TR_HOST', 'sip.sipnet.example'), ('TR_AUTH_NAME', 'brovix-auth'), ('TR_PASSWORD', 'Tr-Demo-1')) v(code, value)
 where not exists (select 1 from client_wire_params p where p.wire_id = 97201);
insert into wire_codecs (wire_id, codec_id, priority) values (97201, 97201, 1), (97201, 97203, 2) on conflict do nothing;

insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 cross join (values ('C'), ('E'), ('D')) v(verb)
 where o.application_id is null and o.obj_code = 'zntrs_trunks'
on conflict do nothing;
