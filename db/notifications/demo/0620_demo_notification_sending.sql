set role brovix_owner;
-- Demo rights for manual sending and the sending options, and a gateway on the local stand-in
-- (tools/smsgw) so that "make run" can send SMS.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join lateral unnest(string_to_array(o.verbs, null)) v(verb)
 where o.application_id is null and o.obj_code = 'notification_send'
on conflict do nothing;
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'E', 1
  from app_sec_objects o join personal_groups g on g.name = 'Администраторы'
 where o.application_id is null and o.obj_code = 'notification_process_options'
on conflict do nothing;

update notification_process_options
   set login = 'brovix', smpt_server_address = 'http://127.0.0.1:8925', sms_protocol = 1,
       send_req_template = '%HTTP%%GATEWAY%/send?login=%LOGIN%&psw=%PASSWORD%&from=%SRC_ADDRESS%&phones=%DST_ADDRESS%&mes=%TEXT%',
       state_req_template = '%HTTP%%GATEWAY%/status?login=%LOGIN%&psw=%PASSWORD%&id=%SMS_ID%'
 where options_id = 1 and smpt_server_address is null;
update bvx_sms_gateway.secrets set password = 'demo-secret' where options_id = 1 and password is null;
