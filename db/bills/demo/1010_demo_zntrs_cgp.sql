-- The demo VoIP subscriber with three SIP accounts, and what the sync adapter last read from the
-- CommuniGate Pro server: one account alike, one with another mail, one the system marks free,
-- one only on the server; the main demo trunk with another host and a server trunk the system
-- lacks.
insert into wire_types (wire_type, name) values ('B', 'SIP ID'), ('S', 'Remote SIP') on conflict do nothing;
insert into clients (client_id, code, name, begin_dt) values (97301, 'VOIP-1', 'Петров Пётр Петрович', '2026-11-01')
on conflict do nothing;
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (97301, 97301, 'V-97301', '2026-11-01')
on conflict do nothing;
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class)
values (97301, 97301, 'Телефония', '2026-11-01', 'T')
on conflict do nothing;
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values
  (97301, 97301, '74957000001', 201, 'B', 'A', '2026-11-01'),
  (97302, 97301, '74957000002', 201, 'B', 'A', '2026-11-02'),
  (97303, 97301, '74957000003', 201, 'B', 'A', '2026-11-03'),
  (97304, 97301, '74957000100', 201, 'P', 'A', '2026-11-01'),
  (97305, 97301, 'rsip.petrov', 201, 'S', 'A', '2026-11-01')
on conflict do nothing;
insert into www_users (login, password, mail, contract_id, service_group_id, wire_id, client_id)
select v.login, md5(v.pass), v.mail, 97301, 97301, v.wire_id, 97301
  from (values ('petrov', 'Petrov-1', 'petrov@example.com', 97301::bigint),
               ('petrov2', 'Petrov-2', 'petrov2@example.com', 97302::bigint),
               ('petrov3', 'Petrov-3', null, 97303::bigint)) v(login, pass, mail, wire_id)
 where not exists (select 1 from www_users u where u.login = v.login);
insert into client_wire_params (wire_id, param_code, begin_date, value)
select v.wire_id, v.code, '2026-11-01', v.value
  from (values (97301::bigint, 'SIP_VM_CMD', 'ring 20; voicemail'), (97301, 'SIP_PREFERED_ANI', '74957000100'),
               (97303, 'SIP_IS_FREE', '1'), (97305, 'RSIP_NAME', 'rsip.petrov'), (97305, 'RSIP_LOGIN', 'petrov'),
               (97305, 'RSIP_DOMAIN', 'sip.example'), (97305, 'RSIP_PASSWORD', 'Rsip-1'), (97305, 'RSIP_PERIOD', '600'))
       v(wire_id, code, value)
 where not exists (select 1 from client_wire_params p where p.wire_id = v.wire_id and p.param_code = v.code);

insert into zntrs_cgp_remote_accounts (sip_id, password_md5, create_dt, status, mail, voicemail_cmd, prefered_ani, alias,
                                       phone, rsip, rsip_auth_name, rsip_domain, rsip_from_name, rsip_password_md5,
                                       rsip_period) values
  ('74957000001', md5('Petrov-1'), '2026-11-01', 'Active', 'petrov@example.com', 'ring 20; voicemail', '74957000100',
   'petrov', '74957000100', 'rsip.petrov', 'petrov', 'sip.example', 'petrov', md5('Rsip-1'), '600'),
  ('74957000002', md5('Petrov-2'), '2026-11-02', 'Active', 'petrov.p@example.com', null, null, 'petrov2', '74957000100',
   'rsip.petrov', 'petrov', 'sip.example', 'petrov', md5('Rsip-1'), '600'),
  ('74957000003', md5('Petrov-3'), '2026-11-03', 'Active', null, null, null, 'petrov3', '74957000100',
   'rsip.petrov', 'petrov', 'sip.example', 'petrov', md5('Rsip-1'), '600'),
  ('74957000009', md5('x'), '2026-11-05', 'Active', 'ghost@example.com', null, null, 'ghost', null, null, null, null,
   null, null, null)
on conflict do nothing;
insert into zntrs_cgp_remote_trunks (trunk, is_brovix_trunk, authname, domain, fromname, password_md5, period) values
  ('TR_SIPNET_MAIN', 1, 'brovix-auth', 'sip2.sipnet.example', 'brovix', md5('Tr-Demo-1'), '600'),
  ('TR_GHOST', 1, 'ghost', 'sip.ghost.example', 'ghost', null, '300')
on conflict do nothing;
insert into zntrs_cgp_sync (kind, synced_dt) values ('ACCOUNTS', '2026-12-27 23:00'), ('TRUNKS', '2026-12-27 23:00')
on conflict do nothing;
