do $$
declare
  r record;
begin
  for r in select * from (values
      ('personal', array['personal_id']), ('personal_groups', array['personal_group_id']),
      ('personal_params', array['personal_id', 'param_code']),
      ('personal_group_params', array['personal_group_id', 'param_code']))
    as t(tbl, cols) loop
    if to_regclass(r.tbl) is null then
      continue;
    end if;
    execute format('drop trigger if exists %I on %I', r.tbl || '_lg', r.tbl);
    execute format('create trigger %I after insert or update or delete on %I for each row '
                   || 'execute function bvx_lg_track(%s)', r.tbl || '_lg', r.tbl,
                   (select string_agg(quote_literal(c), ', ') from unnest(r.cols) c));
  end loop;
end
$$;
