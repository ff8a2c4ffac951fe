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

-- bxBill's reference "Параметры отчетов" writes the table after the right on it.
insert into rights_tables (table_name, obj_code, verbs, when_unset) values ('report_params', 'report_params', 'CED', 1)
on conflict do nothing;
