-- Custom parameters of advertising actions: which parameter types an action of a type may carry
-- (the filter rows of the ads_actions parameter table, keyed by the action type's id), and the
-- saving of an action's dated values with the action, in the same piece of work.

insert into parameter_categories (category_type, name, code)
select 'G', 'Рекламные акции', 'ADS_ACTIONS' where not exists (select 1 from parameter_categories where code = 'ADS_ACTIONS');

insert into custom_param_tables (data_table, data_table_name, dt_keyfieldname, param_table, filtering_table,
                                 ft_keyfieldname, ft_datafieldname)
select 'ads_actions', 'Рекламные акции', 'ads_action_id', 'ads_action_params', 'ads_action_types', 'ads_action_type_id',
       'ads_action_type_id'
 where not exists (select 1 from custom_param_tables where data_table = 'ads_actions' and param_table = 'ads_action_params');
