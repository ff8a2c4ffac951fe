-- The global parameters these tools read and the settings dialog writes.
-- The folder and the billing log's name are the owner's (db/core/0550_core_db_tools.sql): shown read-only.
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark, is_readonly)
select v.code, c.param_category_id, v.name, v.value_type, v.def_value, v.position, v.remark,
       case when v.code in ('logger_path', 'log_file_name') then 1 else 0 end
  from (values
  ('logger_path', 'Каталог протоколов сервера', 'C', null, 20, 'Каталог файлов протоколов на сервере БД'),
  ('log_file_name', 'Файл протокола биллинга', 'C', 'bill.log', 21, 'Имя файла в каталоге протоколов'),
  ('log_level', 'Уровень протоколирования БД', 'I', '0', 22, 'От 0 до 99'),
  ('begin_bill_date', 'Начало расчетного периода', 'D', null, 23,
   'Дата, с которой ведутся расчёты (дд.мм.гггг)'))
       as v(code, name, value_type, def_value, position, remark)
  join parameter_categories c on c.code = 'SYSTEM'
 where not exists (select 1 from parameter_types t where t.param_code = v.code);
