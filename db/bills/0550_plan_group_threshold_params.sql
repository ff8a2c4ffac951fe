-- Whether a plan group's card offers the way its switching threshold is counted, and whether
-- the ways that count resources are among the choices.
insert into parameter_categories (category_type, name, code)
select 'G', 'Биллинг', 'BILLING' where not exists (select 1 from parameter_categories where code = 'BILLING');
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, 'B', '0', v.position, v.remark
  from (values ('SHOW_GTP_SRV_CFT_USAGE', 'Способ расчёта порога переключения в группах тарифных планов', 20,
                'Карточка группы тарифных планов показывает, как считается порог переключения'),
               ('SHOW_GTP_SRV_CFT_USAGE2', 'Порог переключения по количеству ресурсов', 21,
                'В способах расчёта порога переключения есть и учёт количества ресурсов')) v(code, name, position, remark)
  join parameter_categories c on c.code = 'BILLING'
on conflict (param_code) do nothing;
