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
