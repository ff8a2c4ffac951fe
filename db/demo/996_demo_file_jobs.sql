-- Demo of the mailing jobs: the first three clients take their bills by e-mail, and the service
-- groups of the first take their call listings by e-mail.
insert into client_params (client_id, param_code, value)
select c.client_id, 'DOC_TYPES', '201'
  from clients c
 where c.client_id in (1, 2, 3)
   and not exists (select 1 from client_params p where p.client_id = c.client_id and p.param_code = 'DOC_TYPES');

insert into service_group_params (service_group_id, param_code, value)
select g.service_group_id, 'LE_EMAIL', '1'
  from service_groups g join client_contracts k on k.contract_id = g.contract_id
 where k.client_id = 1
   and not exists (select 1 from service_group_params p
                    where p.service_group_id = g.service_group_id and p.param_code = 'LE_EMAIL');

-- The kinds of listings the demo mails.
insert into call_list_types (list_type, name, service_class) values
  ('calls', 'Распечатка звонков', 'T'), ('traffic', 'Распечатка трафика', 'I'), ('all', 'Все записи', null)
on conflict do nothing;
