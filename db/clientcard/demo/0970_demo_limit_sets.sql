-- Limit sets of the demo: three limitable parameters with their units, and a published set.
insert into limit_entities (entity, name) values
  ('MONTH_CHARGE', 'Начисления за месяц'), ('CALL_MINUTES', 'Минуты разговоров в месяц'),
  ('TRAFFIC', 'Интернет-трафик в месяц')
on conflict do nothing;
insert into limit_units (units, name) values ('RUB', 'руб.'), ('MIN', 'мин.'), ('MB', 'Мб'), ('GB', 'Гб')
on conflict do nothing;
insert into limit_entity_units (entity, units) values
  ('MONTH_CHARGE', 'RUB'), ('CALL_MINUTES', 'MIN'), ('TRAFFIC', 'MB'), ('TRAFFIC', 'GB')
on conflict do nothing;
insert into limit_sets (limit_set_id, root_limit_set_id, name, row_status, begin_dt, from_dt)
values (9690, 9690, 'Базовый тариф', 'PUB', '2026-01-01', '2026-01-01 00:00:00')
on conflict do nothing;
insert into limits (limit_set_id, entity, units, value)
select 9690, v.e, v.u, v.v from (values ('MONTH_CHARGE', 'RUB', 5000.00), ('CALL_MINUTES', 'MIN', 1200)) v(e, u, v)
 where not exists (select 1 from limits l where l.limit_set_id = 9690);

-- Rights: administrators and operators keep the limit sets.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null and o.obj_code = 'limit_sets'
on conflict do nothing;
