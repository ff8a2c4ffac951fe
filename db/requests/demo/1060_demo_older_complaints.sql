-- Older complaints: states, methods, subjects; the demo complaints get their dates, states and
-- methods, and the first client a thread of a web message with two replies and a remark.
insert into complaint_states (state_code, name, position, color, readonly) values
  ('NEW', 'Новое', 10, 255, 0),          -- red
  ('WORK', 'В работе', 20, 8388608, 0),  -- navy
  ('DONE', 'Закрыто', 30, 8421504, 1)    -- grey
on conflict do nothing;
insert into complaint_methods (method_code, name, value_name) values
  ('phone', 'Телефон', 'Номер телефона'), ('mail', 'Письмо', 'Адрес'), ('web', 'Личный кабинет', 'Логин')
on conflict do nothing;
insert into complaint_subjects (is_web, subject) values (0, 'Нет связи'), (1, 'Вопрос по счёту')
on conflict do nothing;

update complaints c
   set complaint_dt = c.create_dt, state_code = 'WORK', method_code = 'phone', value = '+7 495 100-20-30',
       direction = 'I', message = c.subject,
       owner = (select personal_id from personal where user_login = 'PETROV'),
       manager = (select personal_id from personal where user_login = 'IVANOV')
 where c.parent_complaint_id is null and c.state_code is null;

with cl as (select client_id from clients where export_code = 'EX-2001'),
     me as (select personal_id from personal where user_login = 'PETROV'),
     root as (
       insert into complaints (client_id, create_dt, complaint_dt, subject, message, state_code, method_code, value,
                               direction, owner, person_name)
       select cl.client_id, timestamp '2026-11-12 09:15', timestamp '2026-11-12 09:15', 'Вопрос по счёту',
              'Почему в счёте за ноябрь две абонентские платы?', 'NEW', 'web', 'romashka_lk', 'I', me.personal_id,
              'Смирнова Анна'
         from cl, me
       returning complaint_id, client_id, owner),
     reply as (
       insert into complaints (client_id, create_dt, complaint_dt, subject, message, state_code, method_code, value,
                               direction, owner, manager, parent_complaint_id)
       select root.client_id, timestamp '2026-11-12 11:40', timestamp '2026-11-12 11:40', 'Re: Вопрос по счёту',
              'Вторая плата — за прошлый месяц, перерасчёт сделан.', 'DONE', 'web', 'romashka_lk', 'O', root.owner,
              root.owner, root.complaint_id
         from root
       returning complaint_id, parent_complaint_id, client_id, owner)
insert into complaints (client_id, create_dt, complaint_dt, subject, message, state_code, method_code, value,
                        direction, owner, parent_complaint_id)
select reply.client_id, timestamp '2026-11-13 08:05', timestamp '2026-11-13 08:05', 'Re2: Вопрос по счёту',
       'Спасибо, вижу перерасчёт.', 'NEW', 'web', 'romashka_lk', 'I', reply.owner, reply.parent_complaint_id
  from reply;

insert into complaint_remarks (complaint_id, create_dt, owner, remark)
select c.complaint_id, timestamp '2026-11-12 10:00', c.owner, 'Передано в биллинг'
  from complaints c where c.subject = 'Вопрос по счёту' and c.parent_complaint_id is null;
