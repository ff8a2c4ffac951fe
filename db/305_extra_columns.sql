-- The values of the extra grid columns: a custom parameter of an entity on the work date (list
-- values shown by their captions through bvx_fmt.param), and the elements of a classifier group
-- linked to an entity (the group itself or any element below it), joined by ", ".
create or replace function bvx_fmt.entity_param(a_table varchar, a_key_col varchar, a_dates varchar, a_id bigint,
                                                a_code varchar)
returns varchar
language plpgsql stable
as $$
declare
  t varchar;
begin
  if to_regclass(a_table) is null then
    return null;
  end if;
  execute format('select string_agg(bvx_fmt.param(p.param_code, p.value), '', '' order by p.value) from %I p '
                 ' where p.%I = $1 and p.param_code = $2 '
                 '   and (p.%I is null or p.%I <= bvx_session.work_date()) '
                 '   and (p.%I is null or p.%I >= bvx_session.work_date())',
                 a_table, a_key_col, 'begin_' || a_dates, 'begin_' || a_dates, 'end_' || a_dates, 'end_' || a_dates)
    into t using a_id, a_code;
  return t;
end
$$;

-- The value columns of the lists: each kind's function reads its own table with a fixed
-- statement (its plan kept for the session), not a dynamic one made anew for every row, and
-- calls bvx_fmt.param only for the values it shows otherwise than stored (yes/no, password).
-- bvx_fmt.contract_param comes with the client search.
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

create or replace function bvx_fmt.entity_classifiers(a_table varchar, a_key_col varchar, a_id bigint, a_group_id bigint)
returns varchar
language plpgsql stable
as $$
declare
  t varchar;
begin
  if to_regclass(a_table) is null then
    return null;
  end if;
  execute format('with recursive g(classifier_id) as (select $2::bigint '
                 '  union select c.classifier_id from classifiers c join g on c.parent_classifier_id = g.classifier_id) '
                 'select string_agg(c.name, '', '' order by c.position, c.name) '
                 '  from %I l join classifiers c on c.classifier_id = l.classifier_id '
                 ' where l.%I = $1 and l.classifier_id in (select classifier_id from g)',
                 a_table, a_key_col)
    into t using a_id, a_group_id;
  return t;
end
$$;

create or replace function bvx_fmt.client_classifier(a_id bigint, a_group_id bigint) returns varchar language sql stable as $$
  select bvx_fmt.entity_classifiers('client_classifiers', 'client_id', a_id, a_group_id) $$;
create or replace function bvx_fmt.client_group_classifier(a_id bigint, a_group_id bigint) returns varchar language sql stable as $$
  select bvx_fmt.entity_classifiers('client_group_classifiers', 'client_group_id', a_id, a_group_id) $$;
create or replace function bvx_fmt.contract_classifier(a_id bigint, a_group_id bigint) returns varchar language sql stable as $$
  select bvx_fmt.entity_classifiers('contract_classifiers', 'contract_id', a_id, a_group_id) $$;
create or replace function bvx_fmt.service_group_classifier(a_id bigint, a_group_id bigint) returns varchar language sql stable as $$
  select bvx_fmt.entity_classifiers('service_group_classifiers', 'service_group_id', a_id, a_group_id) $$;
create or replace function bvx_fmt.service_classifier(a_id bigint, a_group_id bigint) returns varchar language sql stable as $$
  select bvx_fmt.entity_classifiers('service_classifiers', 'service_id', a_id, a_group_id) $$;
create or replace function bvx_fmt.wire_classifier(a_id bigint, a_group_id bigint) returns varchar language sql stable as $$
  select bvx_fmt.entity_classifiers('client_wire_classifiers', 'wire_id', a_id, a_group_id) $$;
