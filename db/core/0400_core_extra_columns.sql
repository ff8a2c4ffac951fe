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

-- The classifier columns of the entities the lists and the extra columns show; a link table not
-- loaded gives null (entity_classifiers checks it).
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
