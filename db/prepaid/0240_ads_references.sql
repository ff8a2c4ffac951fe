-- The references of the advertising actions (action types, bonus unit types and the bonus types
-- each action type allows) are kept in the reference browser after rights of their own.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, 'CBED', 'Тарифы'
  from (values ('Типы рекламных акций', 'ads_action_types'), ('Типы единиц бонуса', 'bonus_types'),
               ('Типы бонусов по типам акций', 'ads_action_types_bonus_types')) v (obj_name, obj_code)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);

insert into rights_tables (table_name, obj_code, verbs, when_unset)
select t, t, 'CED', 1
  from unnest(array['ads_action_types', 'bonus_types', 'ads_action_types_bonus_types']) t
 where not exists (select 1 from rights_tables r where r.table_name = t);
