-- Document imports in the demo: the standard method making bills in roubles, the feature on, and
-- the right to load, process and delete files for both groups.
insert into client_side_features (name, value) values ('IMPORT_BILLS', '1') on conflict do nothing;
insert into imp_bill_codes (name, code, currency, remark, p_method, doc_type_id)
select 'Счета партнёров (стандартный)', 'STD', 'RUB', 'Клиент по коду, договор по номеру', 'standard', 201
 where not exists (select 1 from imp_bill_codes where code = 'STD');
insert into imp_bill_codes (name, code, currency, remark, p_method, doc_type_id)
select 'Без обработки', 'NONE', 'RUB', 'Процедура не назначена', null, 201
 where not exists (select 1 from imp_bill_codes where code = 'NONE');

insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null and o.obj_code = 'imp_bill_files'
on conflict do nothing;
