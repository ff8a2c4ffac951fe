do $$
declare
  r record;
begin
  for r in select * from (values
      ('service_groups', array['service_group_id']), ('services', array['service_id']),
      ('client_wires', array['wire_id']), ('contact_persons', array['person_id']),
      -- The program knows a web user by the login.
      ('www_users', array['login']),
      ('service_params', array['service_id', 'param_code']), ('client_wire_params', array['wire_id', 'param_code']),
      ('person_contacts', array['person_id', 'param_code']))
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
