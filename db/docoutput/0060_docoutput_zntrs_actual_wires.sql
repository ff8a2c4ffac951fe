insert into parameter_types (param_code, param_category_id, name, value_type, position, remark)
select v.code, c.param_category_id, v.name, v.value_type, v.position, v.remark
  from (values ('49.SIP_FOR_ANI', 'SIP ID для подтверждения АОН', 'C', 52,
                'Учётная запись, с которой звонят для подтверждения номера абонента'),
               ('49.SERVICE_CLIENT_ID', 'Служебный клиент', 'I', 53, 'Клиент, номера которого - служебные'))
       as v(code, name, value_type, position, remark)
  join parameter_categories c on c.code = 'SYSTEM'
on conflict (param_code) do nothing;
