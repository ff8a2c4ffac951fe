-- Nobody but the owner switches it until an administrator gives the right.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Обработка заданий сервера', 'JOB_PROCESSING', 'E', 'Тарификация'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'JOB_PROCESSING');

-- ---------------------------------------------------------------------------------------------
-- The processing lock of the unrated records: where the installation asks for it (the global
-- parameter "j_process_unknown_use_lock_table"), the UNKNOWN and IUNKNOWN runs hold the lock
-- "J_PROCESS_UNKNOWN" or "J_PROCESS_IUNKNOWN" that the console takes while it marks, unmarks or
-- deletes groups, so that a run never works records half marked. The lock is the session's and
-- is given back however the run ends.
insert into parameter_categories (category_type, name, code)
select 'G', 'Биллинг', 'BILLING' where not exists (select 1 from parameter_categories where code = 'BILLING');
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select 'j_process_unknown_use_lock_table', c.param_category_id, 'Блокировать обработку неизвестных при отметке записей',
       'B', '0', 1, 'Отметка групп неизвестных и задания UNKNOWN, IUNKNOWN не работают одновременно'
  from parameter_categories c where c.code = 'BILLING'
on conflict (param_code) do nothing;
