do $$
declare
  t text;
begin
  foreach t in array array['parameter_types', 'global_params', 'ads_action_params', 'account_params',
                           'classifier_params', 'contract_params', 'client_params', 'client_contacts',
                           'person_contacts', 'client_group_params', 'client_wire_params', 'company_info_params',
                           'known_building_params', 'doc_templ_params', 'personal_params', 'personal_group_params',
                           'protocol_params', 'service_params', 'service_group_params', 'source_params',
                           'tariff_package_params', 'notification_params', 'i147_gateway_params'] loop
    if to_regclass(t) is not null then
      execute format('drop trigger if exists %I on %I', t || '_secret', t);
      execute format('create trigger %I before insert or update on %I for each row '
                     || 'execute function bvx_params_protect()', t || '_secret', t);
      if t = 'parameter_types' then
        update parameter_types set def_value = def_value where value_type = '*' and def_value is not null;
      else
        execute format('update %I set value = value where bvx_param_is_secret(param_code)', t);
      end if;
    end if;
  end loop;
end
$$;
