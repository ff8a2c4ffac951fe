-- Telephone kinds the cash desk reads from a client's parameters and contacts.
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select v.code, c.param_category_id, v.name, 'C', v.position
  from (values ('C_PHONE', 'Телефон клиента', 14), ('WORK.PHONE', 'Рабочий телефон', 15),
               ('PHONE.FAX', 'Телефон/факс', 16)) as v(code, name, position)
  join parameter_categories c on c.code = 'CLIENT_REQUISITES'
on conflict (param_code) do nothing;
