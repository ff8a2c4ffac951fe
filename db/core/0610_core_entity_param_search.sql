-- The search of client entities by their additional parameters compares date parameters as
-- dates. The values are free text typed by staff: one that is no date in DD.MM.YYYY is no date
-- here (null), instead of stopping the whole search.
create or replace function bvx_param_date(a_value varchar)
returns date language plpgsql immutable as $$
begin
  if a_value is null or a_value !~ '^\s*\d{1,2}\.\d{1,2}\.\d{4}\s*$' then
    return null;
  end if;
  return pg_catalog.to_date(trim(a_value), 'DD.MM.YYYY');
exception when others then
  return null;
end;
$$;

-- The entities linked to an excluded classifier element (or one below it): a selector filter
-- that only excludes elements drops these and keeps every other entity.
create or replace function bvx_classifier_ux_ids(a_table varchar, a_key_col varchar)
returns setof bigint
language plpgsql stable
as $$
begin
  return query execute format(
    'with recursive exc(classifier_id) as ('
    '  select -t.classifier_id from classifiers_tmp t where t.classifier_id < 0 '
    '  union select c.classifier_id from classifiers c join exc on c.parent_classifier_id = exc.classifier_id) '
    'select distinct l.%I from %I l where l.classifier_id in (select classifier_id from exc)',
    a_key_col, a_table);
end
$$;
