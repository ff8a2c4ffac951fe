-- The tree of the custom parameters of the client entities that the parameter filter panel
-- shows: one row per category type tied to a parameters table ('T'), the categories under it
-- ('C') and their visible parameter types ('P'). A category is reached only from the root of its
-- category type, so a loop in the parent links shows each category once and a category that
-- hangs in a loop with no root not at all. Service classes, when given, keep the types of those
-- classes and the types of every class. The category types come as one letter each.
create or replace function client_entity_params(a_category_types varchar, a_service_classes varchar)
returns table (id varchar, parent_id varchar, param_entity char(1), category_type char(1), name varchar,
               value_type char(1), value_type_code varchar)
language sql stable as $$
  with recursive kinds as (
    select ct.category_type, ct.name
      from category_types ct
     where strpos(a_category_types, ct.category_type) > 0
       and exists (select 1 from category_type_tables t where t.category_type = ct.category_type)
  ), cats(param_category_id, parent_id, category_type, name) as (
    select pc.param_category_id, ('T_' || pc.category_type)::varchar, pc.category_type, pc.name
      from parameter_categories pc
      join kinds k on k.category_type = pc.category_type
     where pc.par_category_id is null
    union all
    select pc.param_category_id, ('C_' || c.param_category_id)::varchar, pc.category_type, pc.name
      from parameter_categories pc
      join cats c on pc.par_category_id = c.param_category_id
     where strpos(a_category_types, pc.category_type) > 0
  ) cycle param_category_id set is_cycle using path,
  reached as (
    select distinct on (param_category_id) param_category_id, parent_id, category_type, name
      from cats
     where not is_cycle
     order by param_category_id
  )
  select ('T_' || k.category_type)::varchar, null::varchar, 'T'::char(1), k.category_type, k.name::varchar,
         null::char(1), null::varchar
    from kinds k
  union all
  select ('C_' || r.param_category_id)::varchar, r.parent_id, 'C'::char(1), r.category_type, r.name::varchar,
         null::char(1), null::varchar
    from reached r
  union all
  select pt.param_code::varchar, ('C_' || pt.param_category_id)::varchar, 'P'::char(1), r.category_type,
         coalesce(pt.name, pt.param_code)::varchar, pt.value_type, pt.value_type_code::varchar
    from parameter_types pt
    join reached r on r.param_category_id = pt.param_category_id
   where pt.is_hidden = 0
     and (coalesce(a_service_classes, '') = ''
          or pt.service_class is null
          or strpos(a_service_classes, pt.service_class) > 0)
$$;
