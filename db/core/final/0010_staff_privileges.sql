-- The objects of the tables that only a granted right writes, as the programs check them for
-- their containers.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, 'CBED', v.area
  from (values ('Глобальные параметры', 'global_params', 'Администрирование'),
               ('Счета', 'bills', 'Счета'),
               ('Группы тарифных планов', 'tariff_plan_groups', 'Тарифы'),
               ('Тарифные планы', 'tariff_plans', 'Тарифы'),
               ('Тарифные планы группы', 'tariff_groups', 'Тарифы'),
               ('Строки тарифов', 'tariff_tables', 'Тарифы'),
               ('Коды строк тарифов', 'tariff_tables_phone_codes', 'Тарифы'),
               ('Группы планов начислений', 'charge_plan_groups', 'Тарифы'),
               ('Планы начислений', 'charge_plans', 'Тарифы'),
               ('Группы планов скидок', 'discount_plan_groups', 'Тарифы'),
               ('Планы скидок', 'discount_plans', 'Тарифы'),
               ('Группы планов минимального платежа', 'minpaymt_plan_groups', 'Тарифы'),
               ('Планы минимального платежа', 'minpaymt_plans', 'Тарифы')) as v(obj_name, obj_code, area)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);

-- Whatever earlier files granted the staff on tables, only this file's rules give writes.
do $$
declare
  t record;
begin
  for t in select c.relname from pg_class c
            where c.relnamespace = 'brovix'::regnamespace and c.relkind in ('r', 'p') loop
    execute format('revoke insert, update, delete, truncate on brovix.%I from brovix_staff', t.relname);
  end loop;
end
$$;
-- Rights administration is decided by the rights, not by membership of brovix_admin.
revoke insert, update, delete
  on personal, personal_groups, personal_groups_belongs, applications, user_app_belong_to,
     personal_group_apps, app_sec_verbs, app_sec_objects, app_sec, app_sec_cols, view_cols_access
  from brovix_admin;

-- Tables of the containers, each after the object of its own name.
insert into rights_tables (table_name, obj_code, verbs, when_unset)
select t, t, 'CED', 1 from unnest(array[
  'abonement_type_duration_periods', 'abonement_types', 'account_cats', 'account_params', 'account_types', 'accounting_types',
  'accounts_services', 'acl_templates', 'addresses', 'ads_action_params', 'banks',
  'bill_entry_type_cats', 'bill_entry_types', 'bill_groups', 'building_types', 'bw_group_types', 'call_types',
  'category_type_tables', 'category_types', 'cities', 'city_types', 'classifier_incompatibilities', 'classifier_induction',
  'classifier_params', 'classifiers', 'client_activity_types', 'client_classifiers', 'client_contacts', 'client_contracts',
  'client_doc_lists', 'client_docs', 'client_form_groups', 'client_forms', 'client_group_classifiers', 'client_group_params',
  'client_groups', 'client_groups_sources', 'client_params', 'client_side_features', 'client_state_types', 'client_types',
  'client_wire_classifiers', 'client_wire_opt_packages', 'client_wire_params', 'client_wires', 'client_wires_control_list', 'client_wires_deps',
  'client_wires_ext', 'client_wires_ignore', 'client_wires_trf_ctrl_list', 'clients', 'clients_groups_belongs', 'comp_departments',
  'comp_stuff', 'companies', 'company_info', 'company_info_params', 'complaints', 'conn_pnts',
  'contact_persons', 'contact_types', 'contract_activity_types', 'contract_classifiers', 'contract_conn_pnts', 'contract_params',
  'contract_state_types', 'contract_types', 'countries', 'currencies', 'currency_rates', 'custom_param_filters',
  'custom_param_tables', 'day_groups', 'def_call_types', 'directions', 'doc_entry_groups',
  'doc_entry_type_details', 'doc_entry_types', 'doc_groups', 'doc_print_types', 'doc_templ_params', 'doc_templates',
  'doc_types', 'event_types', 'free_phones', 'house_types', 'i147_gateway_params', 'in_call_types',
  'induction_paths', 'ip_pool_name_classifiers', 'ip_pool_names', 'ip_pool_types', 'isg_service_dets', 'isg_services',
  'jt_agency_fees', 'jt_agency_fees_oper_refbook', 'jt_codes', 'jt_count_agent_fees', 'jt_rperiodic_keep', 'jt_rperiodic_services',
  'known_building_classifiers', 'known_building_params', 'known_buildings', 'lang_obj_groups', 'lang_obj_values',
  'lang_objs', 'langs', 'lg_table_fields', 'list_type_code_values', 'list_type_codes', 'lock_types',
  'locked_client_wires', 'locked_services', 'note_categories', 'notes',
  'notification_call_types', 'notification_error_types', 'notification_outbox', 'notification_params', 'notification_schedule', 'notification_severities',
  'notification_states', 'notification_subscribing_types', 'notification_templates', 'notification_types', 'notifications', 'notifications_client_groups',
  'notifications_phone_codes', 'ntfctn_hndlrs', 'ntfctn_type_hndlrs', 'ntfctn_types', 'numerators', 'oper_formats',
  'operators', 'outer_sgroups', 'parameter_categories', 'parameter_types', 'part_groups', 'payment_plan_classifiers',
  'person_contacts', 'personal_client_groups', 'personal_clients', 'personal_group_params', 'personal_params', 'phone_codes',
  'phone_prefix_rules', 'place_types', 'plan_categories', 'protocol_params', 'protocols', 'qnt_types',
  'radius_log', 'radius_log_result_codes', 'radius_pool_ip_addresses', 'radius_ready_to_assign', 'regions',
  'saved_filters', 'schedule_repeat_qnt_types', 'service_activity_types', 'service_classes', 'service_classifiers', 'service_client_wires',
  'service_conn_pnts', 'service_group_classifiers', 'service_group_packages', 'service_group_params', 'service_group_types', 'service_groups',
  'service_params', 'service_tariff_methods', 'service_types', 'service_types_wire_types', 'service_wires', 'services',
  'sign_doc_classifiers', 'source_classifiers', 'source_params', 'sources', 'sources_ip_pool_names', 'stat_periods',
  'stat_types', 'street_types', 'streets', 'tariff_package_classifiers', 'tariff_package_details', 'tariff_package_groups',
  'tariff_package_groups_route', 'tariff_package_params', 'tariff_packages', 'tgroup_stats', 'tmpl_details', 'tmpl_headers',
  'tmpl_sg_names', 'tv_channels', 'tv_pack_chnls', 'tv_packs', 'unlock_conditions', 'value_types',
  'win_srv_queue_mails', 'wire_gen_log', 'wire_operators', 'wire_subtypes', 'wire_type_states', 'wire_types',
  'www_remind_requests', 'www_user_types', 'www_users', 'zones', 'zones_phone_codes',
  'phone_code_groups', 'phone_code_types', 'houses', 'c_econ_stuff', 'p_empls', 'p_states'
]) as t
on conflict do nothing;


-- Mails are queued through bvx_mail_queue, after the right "mail_queue" (C), which no row gives
-- by default.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Отправка почты', 'mail_queue', 'C', 'Администрирование'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'mail_queue');

-- Tariff rows and plans, charge, discount and minimum-payment plans, the value-calculation
-- methods, the zone schemes and the rights administration (app_sec and its objects, groups,
-- memberships, programs, staff) have no row: their routines write them (bvx_tariff, bvx_charge,
-- bvx_discount, bvx_minpay, bvx_plan_links, bvx_zpc, bvx_admin, bvx_user), each after its right,
-- which no row of the rights gives by default. Earlier loads may have mapped them.
delete from rights_tables
 where table_name in ('tariff_plan_groups', 'tariff_plans', 'tariff_groups', 'tariff_tables', 'tariff_tables_phone_codes',
                      'zone_groups',
                      'charge_plan_groups', 'charge_plans', 'discount_plan_groups', 'discount_plans',
                      'discount_methods', 'minpaymt_plan_groups', 'minpaymt_plans',
                      'personal', 'personal_groups', 'personal_groups_belongs', 'personal_group_apps',
                      'user_app_belong_to', 'applications', 'app_sec_objects', 'app_sec', 'app_sec_cols',
                      'view_cols_access', 'global_params',
                      'mail_queue', 'mail_queue_files',
                      -- which job the agent's step runs, with what arguments and for whom: start_job
                      'jt_status');

-- A table the rights no longer map keeps no guard of the mapping an earlier load gave it.
do $$
declare
  v_rel regclass;
begin
  for v_rel in select tg.tgrelid::regclass
                 from pg_catalog.pg_trigger tg
                 join pg_catalog.pg_class c on c.oid = tg.tgrelid
                where tg.tgname = 'rights_write_guard' and c.relnamespace = 'brovix'::regnamespace
                  and c.relname not in (select t.table_name from brovix.rights_tables t) loop
    execute format('drop trigger rights_write_guard on %s', v_rel);
  end loop;
end
$$;

-- A new account after the right, and its delete (the server refuses one with operations); its
-- balance only through the journal.
insert into rights_tables (table_name, obj_code, verbs, when_unset) values ('accounts', 'accounts', 'CD', 1)
on conflict do nothing;
do $$
declare
  v_cols text;
begin
  select string_agg(quote_ident(a.attname), ', ' order by a.attnum) into v_cols
    from pg_attribute a
   where a.attrelid = 'brovix.accounts'::regclass and a.attnum > 0 and not a.attisdropped
     and a.attname <> 'balance';
  execute format('grant update (%s) on brovix.accounts to brovix_staff', v_cols);
end
$$;

-- The tables only routines write refuse a staff login's own statement and log it (see
-- db/core/0590_direct_write_refusals.sql); so does the balance of an account.
select bvx_rights.guard_writes(t) from unnest(array[
  'joper', 'soper', 'bills', 'doc_entries', 'bill_states', 'payment_docs', 'payment_bill_links',
  'account_promises', 'account_promises_payment_docs', 'zntrs_acc_qty_lmt', 'agency_fees', 'agency_fees_opers',
  'billing_calls', 'tariff_plan_groups', 'tariff_plans', 'tariff_groups', 'tariff_tables',
  'tariff_tables_phone_codes', 'tariff_table_phone_masks', 'charge_plan_groups', 'charge_plans',
  'discount_plan_groups', 'discount_plans', 'discount_methods', 'discount_details', 'minpaymt_plan_groups', 'minpaymt_plans',
  'zone_groups', 'app_sec', 'app_sec_objects', 'app_sec_verbs', 'app_sec_cols', 'view_cols_access', 'applications',
  'user_app_belong_to', 'personal', 'personal_groups', 'personal_groups_belongs', 'personal_group_apps',
  'personal_groups_roles', 'personal_granted_roles', 'rights_tables', 'rep_app_sec', 'event_log'
]::name[]) as t;
select bvx_rights.guard_writes('accounts', 'balance');
-- Global parameters: a direct write after the right, as the session's program decides it, denied
-- while no row grants it (the values of the security parameters are the administrators' besides,
-- see db/core/0240_admin_rights.sql). The generic parameters editor writes them.
select bvx_rights.guard_writes('global_params', null, 'global_params');

-- Secrets: no staff role reads them. The web users' passwords and the ISG password are columns:
-- every other column of their tables stays readable.
revoke select on personal_passwords, bvx_private_settings from brovix_staff;
do $$
declare
  r record;
  v_cols text;
begin
  for r in select * from (values ('www_users', array['password', 'plain_password']),
                                 ('isg_services', array['passwd'])) as v(tbl, secret) loop
    select string_agg(quote_ident(a.attname), ', ' order by a.attnum) into v_cols
      from pg_attribute a
     where a.attrelid = ('brovix.' || r.tbl)::regclass and a.attnum > 0 and not a.attisdropped
       and a.attname <> all (r.secret);
    execute format('revoke select on brovix.%I from brovix_staff', r.tbl);
    execute format('grant select (%s) on brovix.%I to brovix_staff', v_cols, r.tbl);
  end loop;
end
$$;

-- Routines behind the server's jobs and inside other routines: not for staff to call.
revoke execute on function bvx_periodic.create_charges(bigint, timestamp, timestamp),
                           bvx_periodic.delete_charges(bigint, timestamp, timestamp),
                           bvx_periodic.create_month_charges(timestamp, bigint, bigint),
                           bvx_bill.clone_bill(bigint, bigint, timestamp, bigint[], bigint, varchar),
                           bvx_plan_links.clear_tariff_links(bigint, bigint[]),
                           auto_rebill.mark_calls(jsonb),
                           bvx_activity.check_activity(timestamp)
  from public, brovix_staff;
revoke execute on procedure bvx_make_bill.drop_bill(bigint),
                            bvx_periodic.recount(char, timestamp, timestamp, bigint, bigint)
  from public, brovix_staff;

select bvx_rights.sync_privileges();
