-- The value columns of the lists: each kind's function reads its own table with a fixed
-- statement (its plan kept for the session), not a dynamic one made anew for every row, and
-- calls bvx_fmt.param only for the values it shows otherwise than stored (yes/no, password).
-- bvx_client_fmt.contract_param comes with the client search.
do $do$
declare
  r record;
begin
  for r in select * from (values
      ('client_param', 'client_params', 'client_id'),
      ('service_group_param', 'service_group_params', 'service_group_id'),
      ('service_param', 'service_params', 'service_id'),
      ('wire_param', 'client_wire_params', 'wire_id'),
      ('client_group_param', 'client_group_params', 'client_group_id'))
    as t(fn, tbl, key_col) loop
    execute format($f$
create or replace function bvx_fmt.%I(a_id bigint, a_code varchar) returns varchar language plpgsql stable as $b$
declare
  v varchar;
begin
  select string_agg(case when (select pt.value_type from parameter_types pt where pt.param_code = a_code) in ('B', '*')
                         then bvx_fmt.param(p.param_code, p.value) else p.value end,
                    ', ' order by p.value)
    into v
    from %I p
   where p.%I = a_id and p.param_code = a_code
     and (p.begin_date is null or p.begin_date <= bvx_session.work_date())
     and (p.end_date is null or p.end_date >= bvx_session.work_date());
  return v;
end
$b$$f$, r.fn, r.tbl, r.key_col);
  end loop;
end
$do$;
