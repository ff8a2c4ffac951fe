-- Custom parameters of the demo actions: the actions of the first demo type may ask a minimal
-- top-up and name a partner shop.

insert into parameter_types (param_code, param_category_id, name, value_type, position, remark)
select v.code, c.param_category_id, v.name, 'C', v.position, v.remark
  from (values ('ADS_MIN_TOPUP', 'Минимальное пополнение', 1, 'Сумма пополнения, с которой начисляется бонус'),
               ('ADS_PARTNER', 'Магазин-партнёр', 2, null)) as v(code, name, position, remark)
  join parameter_categories c on c.code = 'ADS_ACTIONS'
on conflict (param_code) do nothing;

insert into custom_param_filters (custom_param_table_id, param_code, ft_value)
select t.custom_param_table_id, p.code, (select min(ads_action_type_id) from ads_action_types)::text
  from custom_param_tables t, (values ('ADS_MIN_TOPUP'), ('ADS_PARTNER')) p(code)
 where t.data_table = 'ads_actions' and t.param_table = 'ads_action_params'
on conflict do nothing;
