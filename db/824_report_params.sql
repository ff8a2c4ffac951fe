-- Parameters that report templates ask the user before payment documents are printed, exported
-- or mailed: the variable name in the templates, its type letter and the value offered first.
-- Values travel as text; a "$" or "F" value is read as an exact decimal, never as a float.

create table if not exists report_params (
  var_name      varchar(64) primary key,
  var_type      char(1) not null default 'C',
  description   varchar(256),
  default_value varchar(4000)
);
comment on table report_params is 'Параметры отчетов';

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, is_readonly, position, remark)
select v.code, c.param_category_id, v.name, 'B', '0', 0, v.position, v.remark
  from (values
  ('ask_print_parameters', 'Спрашивать значения параметров отчетов', 20,
   '1 - перед печатью документов показывать параметры отчетов'),
  ('ask_print_copies', 'Спрашивать количество копий документов', 21,
   '1 - перед печатью документов спрашивать количество копий'))
       as v(code, name, position, remark)
  join parameter_categories c on c.code = 'SYSTEM'
on conflict do nothing;
