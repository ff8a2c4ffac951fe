call brovix.bvx_make_param_table('account_params', 'account_id', 'dt', 'account_param_id', 'accounts');
call brovix.bvx_make_param_table('contract_params', 'contract_id', 'date', 'contract_param_id', 'client_contracts');
call brovix.bvx_make_param_table('client_params', 'client_id', 'date', 'client_param_id', 'clients');
call brovix.bvx_make_param_table('client_contacts', 'client_id', 'date', 'client_contact_id', 'clients');
call brovix.bvx_make_param_table('person_contacts', 'person_id', 'date', 'person_contact_id', 'contact_persons');
call brovix.bvx_make_param_table('client_group_params', 'client_group_id', 'date', 'client_group_param_id', 'client_groups');
call brovix.bvx_make_param_table('client_wire_params', 'wire_id', 'date', 'client_wire_param_id', 'client_wires');
call brovix.bvx_make_param_table('company_info_params', 'company_info_id', 'date', 'company_info_param_id', 'company_info');
call brovix.bvx_make_param_table('known_building_params', 'known_building_id', 'dt', 'known_building_param_id', 'known_buildings');
call brovix.bvx_make_param_table('service_params', 'service_id', 'date', 'service_param_id', 'services');
call brovix.bvx_make_param_table('service_group_params', 'service_group_id', 'date', 'service_group_param_id', 'service_groups');
alter table client_params
  add column if not exists create_dt timestamp(0) default localtimestamp(0),
  add column if not exists owner     bigint,
  add column if not exists changed   timestamp(0),
  add column if not exists changer   bigint;
alter table client_contacts
  add column if not exists official           smallint not null default 0,
  add column if not exists contact_surname    varchar(128),
  add column if not exists contact_patronymic varchar(128),
  add column if not exists contact_name       varchar(128);

do $$
declare
  t text;
begin
  foreach t in array array['parameter_types', 'global_params', 'client_params', 'notification_params',
                           'i147_gateway_params'] loop
    execute format('drop trigger if exists %I on %I', t || '_stamp', t);
    execute format('create trigger %I before insert or update on %I for each row execute function bvx_stamp_history()',
                   t || '_stamp', t);
  end loop;
end
$$;

-- The global parameters are offered by the category type of the global ones.
insert into category_type_tables (category_type, table_name) values ('G', 'global_params')
  on conflict do nothing;
