-- The demo VoIP operator's service names contract, two registrations that wait and a deleted
-- subscriber whose login is in quarantine; the rights of the demo staff.
insert into global_params (param_code, value) values ('31.SERVICE_NAMES', '97301');
insert into www_users (login, password, mail, fio)
select v.login, md5(v.login), v.mail, v.fio
  from (values ('newbie1', 'newbie1@example.com', 'Новиков Н.'), ('newbie2', 'newbie2@example.com', 'Новикова Н.'))
       v(login, mail, fio)
 where not exists (select 1 from www_users u where u.login = v.login);
insert into zntrs_registrations (www_user_id, from_dt, till_dt, state_code)
select u.www_user_id, '2026-12-27 10:00', '2026-12-30 10:00', case u.login when 'newbie1' then 1 else 2 end
  from www_users u where u.login in ('newbie1', 'newbie2')
on conflict do nothing;

insert into clients (client_id, code, name, begin_dt) values (97401, 'VOIP-2', 'Сидоров Сидор', '2026-06-01')
on conflict do nothing;
insert into www_users (login, password, mail, fio, client_id)
select 'sidorov', md5('sidorov'), 'sidorov@example.com', 'Сидоров С.', 97401
 where not exists (select 1 from www_users u where u.login = 'sidorov');
insert into zntrs_deleted_clients (client_id, delete_dt, quarantine_till)
values (97401, '2026-12-01', '2027-03-01') on conflict do nothing;

insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 cross join (values ('E'), ('D')) v(verb)
 where o.application_id is null and o.obj_code = 'zntrs_web_logins'
on conflict do nothing;

-- The demo subscribers: the VoIP subscriber of the comparison (activated, idle for long) and the
-- deleted one; the life-cycle rights of the demo staff.
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (97401, 97401, 'V-97401', '2026-06-01')
on conflict do nothing;
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class)
values (97401, 97401, 'Телефония', '2026-06-01', 'T')
on conflict do nothing;
insert into clients (client_id, code, name, begin_dt) values (97402, 'VOIP-3', 'Кузнецов Кузьма', '2026-12-01')
on conflict do nothing;
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (97402, 97402, 'V-97402', '2026-12-01')
on conflict do nothing;
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class)
values (97402, 97402, 'Телефония', '2026-12-01', 'T')
on conflict do nothing;
insert into zntrs_subscribers (client_id, is_abonent, is_activated, payment_scheme_id, last_activity_dt, can_be_deleted_dt)
values (97301, 1, 1, 1, '2026-06-01', '2026-09-01'), (97401, 1, 1, 2, '2026-05-01', '2026-08-01'),
       (97402, 1, 0, 1, '2026-12-20', '2026-09-01')
on conflict do nothing;
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'E', 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null and o.obj_code = 'zntrs_clients'
on conflict do nothing;
