-- Requests of the demo: the methods, the type "ticket" with its states and routes, and two
-- requests of the first demo client. Administrators and operators work with requests.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join (values ('B'), ('C'), ('E'), ('D')) v (verb)
 where o.obj_code in ('iz36_cmplnts', 'iz36_cmplnt_remarks', 'iz36_cmplnt_files') and o.application_id is null
on conflict do nothing;

insert into iz36_cmplnt_methods (cmplnt_method_id, name, value_name, code) values
  (6001, 'Звонок', 'Телефон', 'i.call'),
  (6002, 'Ответ', 'Заявка', 'reply'),
  (6003, 'Электронная почта', 'email', 'i.email')
on conflict do nothing;

insert into iz36_cmplnt_types (cmplnt_type_id, name, code, is_public, strict_subj) values
  (6011, 'Заявка', 'ticket', 1, 0)
on conflict do nothing;

insert into iz36_cmplnt_states (cmplnt_state_id, cmplnt_type_id, name, code, position, color, bkcolor, readonly,
                                is_public, is_closed) values
  (6021, 6011, 'Новая', 'new', 1, null, null, 0, 0, 0),
  (6022, 6011, 'В работе', 'work', 2, 8388608, null, 0, 0, 0),
  (6023, 6011, 'Закрыта', 'closed', 3, 8421504, null, 1, 0, 1),
  (6024, 6011, 'Принята', 'w.accepted', 1, null, null, 0, 1, 0),
  (6025, 6011, 'Решена', 'w.done', 2, null, null, 0, 1, 0)
on conflict do nothing;

insert into iz36_cmplnt_subjs (cmplnt_subj_id, cmplnt_type_id, subject) values
  (6031, 6011, 'Нет связи'), (6032, 6011, 'Вопрос по счёту'), (6033, 6011, 'Смена тарифа')
on conflict do nothing;

insert into iz36_cmplnt_routes (cmplnt_route_id, cmplnt_type_id, cmplnt_state_id, new_cmplnt_state_id,
                                cmplnt_action_id, name, color, position) values
  (6041, 6011, 6021, 6022, 6, 'В работу', 32768, 1),
  (6042, 6011, null, null, 1, 'Комментарий', null, 2),
  (6043, 6011, 6022, null, 3, 'Ответить', null, 3),
  (6044, 6011, 6022, null, 7, 'Запланировать', null, 4),
  (6045, 6011, 6022, 6023, 1, 'Закрыть', 255, 5),
  (6046, 6011, 6023, 6022, 1, 'Открыть снова', null, 6)
on conflict do nothing;

insert into iz36_cmplnts (cmplnt_id, cmplnt_type_id, cmplnt_state_id, public_cmplnt_state_id, cmplnt_method_id,
                          method_value, it_name, client_id, subject, message, manager_id)
select v.id, 6011, v.st, 6024, 6001, '+7 (495) 123-45-67', 'Петров П.П.', c.client_id, v.subj, v.msg, p.personal_id
  from (values (6051, 6021, 'Нет связи', 'Нет интернета с утра'),
               (6052, 6022, 'Вопрос по счёту', 'Просит пояснить начисление за ноябрь')) v (id, st, subj, msg)
  cross join lateral (select client_id from clients order by client_id limit 1) c
  cross join lateral (select personal_id from personal where user_login = 'PETROV') p
on conflict do nothing;
select setval('iz36_cmplnts_seq', greatest(6100, (select max(cmplnt_id) from iz36_cmplnts)));
