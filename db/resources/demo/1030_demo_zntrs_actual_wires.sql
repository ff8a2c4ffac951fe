-- City and 8800 numbers of the demo VoIP operator: one in use (disableable, marked), one free,
-- one in quarantine; the service client and the confirmation account.
insert into wire_subtypes (wire_subtype_id, wire_type, name, code) values
  (97501, 'P', 'Городской номер', 'CITYPHONE'), (97502, 'P', 'Номер 8800', 'FREEPHONE')
on conflict do nothing;
update client_wires set wire_subtype_id = 97501 where wire_id = 97304;
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, wire_subtype_id, state_id, begin_dt,
                          is_hidden, hidden_until) values
  (97501, null, '74957000200', 201, 'P', 97501, 'A', '2026-01-01', 0, null),
  (97502, null, '88007000300', 201, 'P', 97502, 'A', '2026-01-01', 1, '2027-02-01'),
  (97503, null, '88007000301', 201, 'P', 97502, 'A', '2026-01-01', 0, null)
on conflict do nothing;
insert into zntrs_wires_to_disable (wire_id) values (97304) on conflict do nothing;
insert into global_params (param_code, value) values ('49.SERVICE_CLIENT_ID', '97201'), ('49.SIP_FOR_ANI', '74957000001');
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values
  (97504, 97201, '74957009999', 201, 'B', 'A', '2026-01-01'),
  (97505, 97201, '74957009998', 201, 'P', 'A', '2025-01-01')
on conflict do nothing;
update client_wires set end_dt = '2025-12-31' where wire_id = 97505;

insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 cross join (values ('E'), ('D')) v(verb)
 where o.application_id is null and o.obj_code = 'zntrs_actual_wires'
on conflict do nothing;
