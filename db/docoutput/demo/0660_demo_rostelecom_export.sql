-- The national operator's export in the demo: its file prefix, the counter at 1, the keyword and
-- sender code, and the right to create and delete exports for both groups.
insert into operators (oper_code, name, bill_prefix) values ('ROSTELE', 'Ростелеком (выгрузка абонентов)', 'RT')
on conflict (oper_code) do update set bill_prefix = excluded.bill_prefix;
insert into global_params (param_code, value)
select v.code, v.value
  from (values ('ROSTELE_SEQ', '1'), ('rostele_keyword', 'BROVIX'), ('rostele_sent_from', '7701')) as v(code, value)
 where not exists (select 1 from global_params g where g.param_code = v.code);

insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null and o.obj_code = 'rostelecom_exps'
on conflict do nothing;
