-- The defaults of the global types the schema gave before their trigger existed (a database
-- loaded by an earlier version): taken over once, as the types stand; from then on the
-- trigger of the global types keeps them (db/core/0140_global_params.sql).
insert into global_param_defaults (param_code, def_value)
select t.param_code, t.def_value
  from parameter_types t
  join parameter_categories c on c.param_category_id = t.param_category_id
 where c.category_type = 'G'
   and not exists (select 1 from global_param_defaults d where d.param_code = t.param_code)
on conflict (param_code) do nothing;
