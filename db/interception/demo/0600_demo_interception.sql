-- Demo rights for the subscriber-data export and its history, and the operator's export code
-- and local prefix that name and fill its files.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join lateral unnest(string_to_array(o.verbs, null)) v(verb)
 where o.application_id is null
   and o.obj_code in ('sorm_client_phones', 'client_export_history')
on conflict do nothing;

insert into global_params (param_code, value)
select v.code, v.value
  from (values ('SORM_OPER_CODE', '005'), ('LOCAL_PREFIX', '8495')) as v(code, value)
 where not exists (select 1 from global_params g where g.param_code = v.code);

-- The demo's telephone numbers, number blocks and IP addresses are what the export writes.
insert into sorm_wire_kinds (wire_type, kind)
select v.wire_type, v.kind
  from (values ('P', 'T'), ('R', 'T'), ('N', 'I'), ('E', 'E')) as v(wire_type, kind)
 where exists (select 1 from wire_types t where t.wire_type = v.wire_type)
on conflict do nothing;
