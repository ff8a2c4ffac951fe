-- The partner operators' exports of payment documents: the document type of the Sovintel export
-- when its operator names none, the installation's fixed values of the Arctel files, and the
-- catalogue code of the exchange XML.
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, v.value_type, v.def_value, v.position, v.remark
  from (values
  ('SOVIN_DOC_TYPE_ID', 'Тип документов для экспорта в Совинтел', 'I', null, 43,
   'Когда у оператора не задан тип документов для экспорта'),
  ('arctel_oper_contract', 'Договор Арктел с оператором', 'C', null, 44,
   'Номер договора в файле счетов, когда у оператора нет действующего договора'),
  ('arctel_okato_code', 'Код ОКАТО региона для Арктел', 'C', null, 45,
   'Место заключения договора и место оказания услуги в файлах Арктел'),
  ('C1_BROVIX_CATALOG', 'Код каталога услуг Brovix', 'C', null, 46,
   'Каталог статей счетов в файле CommerceML'),
  ('LOCAL_CONTRACT_NAME', 'Внутренний номер договора', 'C', null, 47,
   'Задан - в файле CommerceML внутренний номер договора из одноимённого параметра договора'))
       as v(code, name, value_type, def_value, position, remark)
  join parameter_categories c on c.code = 'SYSTEM'
 where not exists (select 1 from parameter_types t where t.param_code = v.code);

-- The client's contract as a partner operator knows it: its number and date there. The partner
-- files and the accounting export read them from the contract's parameters.
insert into category_types (category_type, name) values ('C', 'Параметры договоров') on conflict do nothing;
insert into category_type_tables (category_type, table_name) values ('C', 'contract_params') on conflict do nothing;
insert into parameter_categories (category_type, name, code)
select 'C', 'Договор с оператором', 'OPER_CONTRACT'
 where not exists (select 1 from parameter_categories where code = 'OPER_CONTRACT');
insert into parameter_types (param_code, param_category_id, name, value_type, position, remark)
select v.code, c.param_category_id, v.name, 'C', v.position, v.remark
  from (values
  ('OPER_CONTRACT_NAME', 'Номер договора у оператора', 1, 'Номер договора клиента в файлах оператора'),
  ('OPER_CONTRACT_DATE', 'Дата договора у оператора', 2, 'ДД.ММ.ГГГГ'))
       as v(code, name, position, remark)
  join parameter_categories c on c.code = 'OPER_CONTRACT'
 where not exists (select 1 from parameter_types t where t.param_code = v.code);
