-- Copying a numerator is granted like writing one.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Нумераторы', 'numerators', 'CBED', 'Счета'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'numerators');
update numerators set name = 'Нумератор ' || numerator_id where name is null;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'numerators'::regclass and k.conname = 'numerators_number_source_ck') then
    alter table numerators add constraint numerators_number_source_ck check (not (base_numerator_id is not null and base_doc_type_id is not null) and not (use_child_number = 1 and (base_numerator_id is not null or base_doc_type_id is not null)) and base_numerator_id is distinct from numerator_id);
  end if;
end
$$;
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Шаблоны экспорта', 'export_templates', 'CBED', 'Отчёты'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'export_templates');
