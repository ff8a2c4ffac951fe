do $$
declare
  r record;
begin
  for r in select * from (values
      ('clients', array['client_id']), ('client_contracts', array['contract_id']),
      ('client_params', array['client_id', 'param_code']), ('contract_params', array['contract_id', 'param_code']),
      ('service_group_params', array['service_group_id', 'param_code']), ('global_params', array['param_code']))
    as t(tbl, cols) loop
    execute format('drop trigger if exists %I on %I', r.tbl || '_lg', r.tbl);
    execute format('create trigger %I after insert or update or delete on %I for each row '
                   || 'execute function bvx_lg_track(%s)', r.tbl || '_lg', r.tbl,
                   (select string_agg(quote_literal(c), ', ') from unnest(r.cols) c));
  end loop;
end
$$;
