/*
 * Supplies three X-macro lists that turn one set of names into whatever code the including source
 * needs. The caller passes a one-argument macro as X, and the list expands it once for each name,
 * in the order written, with no separator between the expansions. X therefore has to bring its own
 * semicolon or comma, and it can use the name both as an identifier and, through the # operator,
 * as text. Pairs such as client_contacts and _client_contacts are separate entries, so a dropped
 * underscore selects another container. Inside a list a backslash must end every line but the
 * last.
 */
#pragma once
// The containers, stored procedures and stored functions the finance program binds from its
// metadata at start-up, each to a data-module member of the same name. A name the metadata lacks
// stops the start-up. Other objects of the metadata are reached by name.

#define BVX_POS_CONTAINERS(X) \
    X(_account_balance_type) X(account_cats) X(account_info_for_wire) X(account_params) X(account_types) \
    X(accounting_types) X(accounts) X(accounts_services) X(accounts_services2) X(accounts_services_log) \
    X(accounts_tbl) X(addr_fias_search) X(addr_fias_search_tmp) X(addr_obj_types) X(addr_obj_types_sn) \
    X(addresses) X(ads_action_params) X(all_account_balance) X(all_bills) X(all_bills_sums) X(all_charges) \
    X(all_claims) X(all_client_balance) X(all_client_debts_notifications) X(all_client_prepayments) \
    X(all_debts_by_periods) X(all_payment_docs) X(all_payment_docs_sums) X(all_payments_by_bills) \
    X(all_payments_by_periods) X(aoper) X(app_sec) X(app_sec_objects) X(app_sec_verbs) X(applications) \
    X(_auto_date_calc_types) X(b_charge_types) X(balance) X(banks) X(_bill_debt_ids) X(bill_entries) \
    X(bill_groups) X(bill_state_types) X(bill_states) X(bills) X(_bills_debts) X(bills_report_tmp) \
    X(bills_tmp) X(brovix_roles) X(building_types) X(bw_group_types) X(bw_tariff_tables) X(bx_rev_accts) \
    X(bx_territory_codes) X(bxclients_custom_filter) X(c_departments) X(c_econ_stuff) X(c_officies) X(c_stuff) \
    X(_cahs_register) X(call_types) X(can_pay_doc_types) X(_cash_register_payments_info) \
    X(category_type_tables) X(category_types) X(cc_debts_info) X(cci_client_wires) X(cci_linked_clients) \
    X(cci_service_groups) X(cci_services) X(_charge_methods) X(charge_plan_groups) X(charge_plans) \
    X(charge_service_types) X(_charge_types) X(__check_objects_exists) X(ci_sendbot_attachment) X(cities) \
    X(_cities_streets) X(city_types) X(claim_types) X(claims_bills) X(claims_history) X(_classifier_entities) \
    X(classifier_incompatibilities) X(classifier_induction) X(classifier_params) X(classifiers) \
    X(_classifiers_expanded) X(classifiers_tmp) X(client_activity_types) X(client_all_contacts) \
    X(client_and_email) X(client_balance) X(client_billing_calls) X(client_bills) X(client_calls_by_zones) \
    X(client_claims) X(client_classifiers) X(client_classifiers_uc) X(client_contacts) X(_client_contacts) \
    X(client_contract_info) X(client_contracts) X(client_contracts_tbl) X(client_contracts_temp) \
    X(client_debts_file_lines) X(client_debts_files) X(client_entity) X(client_entity_params) \
    X(client_entity_tmp) X(client_form_groups) X(client_forms) X(client_group_classifiers) \
    X(client_group_classifiers_uc) X(client_group_params) X(client_groups) X(client_inet_by_zones) \
    X(client_params) X(client_payments) X(_client_ph_type) X(client_state_types) X(client_types) \
    X(client_wire_classifiers) X(client_wire_classifiers_uc) X(client_wire_opt_packages) X(client_wire_params) \
    X(client_wires) X(client_wires1) X(client_wires_deps) X(client_wires_link) X(client_wires_temp) X(clients) \
    X(clients_balans) X(clients_groups_belongs) X(clients_groups_belongs_tbl) X(clients_tbl) X(clients_temp) \
    X(codecs) X(companies) X(company_info) X(company_info_params) X(company_info_temp) X(conn_pnts) \
    X(_constraint_types) X(_contact_persons) X(contact_types) X(contract_activity_types) \
    X(contract_classifiers) X(contract_classifiers_uc) X(contract_open_close_tmp) X(contract_params) \
    X(contract_state_types) X(contract_types) X(countries) X(cs_list_temp) X(currencies) \
    X(custom_param_filters) X(custom_param_tables) X(_custom_params_editor) X(_custom_params_entities) \
    X(_custom_params_expanded) X(data_for_send_tmp) X(day_groups) X(dbg_tbl_tmp) X(debitors) X(def_call_types) \
    X(directions) X(discount_details) X(discount_funcs) X(discount_methods) X(_discount_methods_types) \
    X(discount_plan_groups) X(discount_plans) X(discount_service_types) X(discount_ufunc_params) X(doc_groups) \
    X(doc_templ_params) X(doc_type_refs) X(doc_types) X(doc_types_for_make_bills) X(dub_phone_codes_tmp) \
    X(dup_phone_codes) X(_event_levels) X(event_log) X(event_log_bills) X(event_log_bills_rebill) \
    X(event_log_temp) X(event_types) X(_exp_4_1) X(_exp_4_3) X(_expired_periods) X(_export_lurvanet_gorod) \
    X(_export_sberbank_7) X(export_template_fields) X(export_templates) X(features) \
    X(_file_auto_generate_options) X(fiscal_docs) X(global_params) X(group_funcs) X(house_types) \
    X(house_types_sn) X(houses) X(i031_renew_cntr_params) X(i147_actions) X(i147_gateway_params) \
    X(i147_gateway_types) X(i147_gateways) X(i147_graph) X(i147_payment_states) X(i147_payments) \
    X(i147_states_actions) X(imp_4_5_detail) X(_imp_r4_5_detail) X(_imp_r4_5_header) X(_import_states) \
    X(import_template_fields) X(import_templates) X(in_call_types) X(_incl_mode) X(induction_paths) \
    X(ip_pool_name_classifiers) X(isg_service_dets) X(isg_services) X(iz47_payments_log) X(_job_states) \
    X(_job_types) X(joper) X(jt_categories) X(jt_client_debts) X(jt_client_debts_details) \
    X(_jt_client_debts_group_settings) X(jt_client_debts_history) X(jt_client_debts_options) X(jt_codes) \
    X(jt_status) X(jt_status_view) X(k4_dd_columns) X(k4_dd_permissions) X(k4_dd_view_cols_access) \
    X(k4_dd_views) X(known_building_classifiers) X(known_building_classifiers_uc) X(known_building_params) \
    X(known_buildings) X(lang_obj_groups) X(lang_obj_values) X(lang_objs) X(langs) X(lg_history) \
    X(lg_tables_fields_usage) X(lg_tables_usage) X(list_type_code_values) X(list_type_codes) \
    X(lists_report_for_insert) X(lists_report_tmp) X(minpaymt_plan_groups) X(minpaymt_plans) \
    X(minpaymt_service_types) X(notification_call_types) X(notification_client_groups) \
    X(notification_error_types) X(notification_files) X(notification_files_temp) \
    X(notification_monitor_options) X(notification_monitor_types) X(_notification_objects) \
    X(notification_params) X(notification_params_temp) X(notification_process_options) \
    X(notification_schedule) X(notification_schedule_temp) X(notification_severities) X(notification_states) \
    X(notification_subscribing_types) X(notification_templates) X(notification_types) X(notifications) \
    X(notifications_client_groups) X(notifications_history) X(notifications_phone_codes) X(null_container) \
    X(obj_tmp) X(objects_features) X(_oper_formats) X(oper_formats) X(oper_types) X(operators) \
    X(operators_all) X(outer_sgroups) X(p_empls) X(p_states) X(package_linked_info) X(parameter_categories) \
    X(parameter_types) X(parameters_tmp) X(params_tmp) X(payment_codes) X(payment_docs) X(payment_docs_temp) \
    X(payment_file_lines) X(payment_files) X(payment_plan_classifiers) X(payment_types) X(_periods) \
    X(person_contacts) X(personal) X(personal_cities) X(personal_client_groups) X(personal_clients) \
    X(personal_ftempl) X(personal_group_apps) X(personal_group_params) X(personal_groups) \
    X(personal_groups_belongs) X(personal_groups_roles) X(personal_params) X(personal_tmp) \
    X(phone_code_groups) X(phone_code_tmp) X(phone_code_types) X(phone_codes) X(pincodes) X(place_types) \
    X(plan_categories) X(protocol_params) X(protocol_scripts) X(protocol_scripts_sources) X(protocols) \
    X(qnt_types) X(rc_codes) X(references) X(reg_payment_doc) X(regions) X(rep_abonent_calls) X(rep_add_sum) \
    X(rep_client_contracts_services_wires_info) X(rep_client_info) X(rep_client_pril2) X(rep_client_pril_inet) \
    X(rep_client_pril_Mgor_Mnar) X(rep_client_send_bills) X(rep_client_summary) X(rep_end_done_dt) \
    X(rep_free_unfree_wire) X(rep_load) X(rep_load_2) X(rep_phone_state) X(rep_service_list) X(rep_traffic) \
    X(rep_wire_sale) X(report_apps) X(report_codes) X(report_groups) X(report_links) X(report_params) \
    X(_report_params) X(report_states) X(reports) X(roaming_countries) X(saved_filters) \
    X(schedule_repeat_qnt_types) X(schedule_repeat_qnt_types_period) X(search_filter) X(search_result) \
    X(select_account) X(select_account_2) X(select_client_contract) X(_send_by_balance_options) \
    X(service_activity_types) X(service_classes) X(service_classes_usage) X(service_classifiers) \
    X(service_classifiers_uc) X(service_group_classifiers) X(service_group_classifiers_uc) \
    X(_service_group_name) X(service_group_open_close_tmp) X(service_group_pack_opts) \
    X(service_group_packages) X(service_group_packages_temp) X(service_group_params) X(service_group_types) \
    X(service_groups) X(service_groups_bd) X(service_groups_link) X(service_groups_temp) X(service_params) \
    X(service_types) X(services) X(services1) X(services_link) X(services_lv) X(services_temp) \
    X(_side_def_call_types) X(side_types) X(sign_codes) X(sign_doc_classifiers) X(sign_docs) X(signers) \
    X(soper) X(source_classifiers) X(source_classifiers_uc) X(source_params) X(sources) X(special_days) \
    X(stat_types) X(stat_types_ex) X(street_types) X(streets) X(system_alarms) X(tar_pack_usage) \
    X(tariff_groups) X(tariff_package_allowed_opts) X(tariff_package_classifiers) \
    X(tariff_package_classifiers_uc) X(tariff_package_contents) X(tariff_package_details) \
    X(tariff_package_details_group_settings) X(tariff_package_groups) X(tariff_package_groups_route) \
    X(tariff_package_params) X(tariff_package_round_periods) X(tariff_package_types) X(tariff_packages) \
    X(tariff_plan_groups) X(tariff_plan_types) X(tariff_plans) X(tariff_plans_temp) X(tariff_plans_tmp) \
    X(tariff_table_phone_masks) X(tariff_tables) X(tariff_tables_for_export) X(tariff_tables_phone_codes) \
    X(technologies) X(tgroup_service_types) X(_thres_modes) X(today_signers_tmp) X(_tpg_use_srv_cft_names) \
    X(tt_fpcs_tmp) X(unknown_payment_docs) X(user_app_belong_to) X(user_permissions) X(value_types) \
    X(_value_types) X(wire_codecs) X(wire_gen_log) X(wire_nominals) X(wire_operators) X(wire_state_log) \
    X(wire_subtypes) X(_wire_type_not_avail_states) X(wire_type_states) X(wire_types) X(www_user_types) \
    X(www_users) X(www_users_remind) X(zntrs_acc_qty_lmt) X(zntrs_actual_wires_view) X(zntrs_avail_wires) \
    X(zntrs_client_services) X(zntrs_clients_view) X(zntrs_cmpr_params_tmp) X(zntrs_cmpr_trunks) \
    X(zntrs_cmpr_wide) X(zntrs_login_quarantine) X(zntrs_payment_schemes) X(zntrs_pending_reg) \
    X(zntrs_service_wires) X(zntrs_trunks) X(zntrs_wire_status_codes) X(zone_groups) X(zones) \
    X(zones_phone_codes) X(zones_temp) X(zones_tmp)

// Names that are bound as procedures. The kind of routine decides the list, not its family:
// dbms_lock_allocate stands here, while dbms_lock_request and dbms_lock_release, which give back a
// result, stand in the functions' list. A search for the users of one family therefore has to look
// through both. A new entry goes in as X(name) before the last line, or after it once that line
// has been given a backslash. A // comment between the entries would swallow the rest of the list,
// because continued lines are joined before comments are removed.
#define BVX_POS_PROCEDURES(X) \
    X(add_tariff_opt) X(change_cost_tp) X(dbms_lock_allocate) X(ens_par_zone_id) X(get_address_id) \
    X(get_address_id_fias) X(i147_add_gateway) X(i147_add_gateway_param) X(i147_add_gateway_type) \
    X(i147_add_graph_edge) X(i147_add_payment_state) X(i147_add_state_actions) X(i147_chng_gateway) \
    X(i147_chng_gateway_param) X(i147_chng_gateway_type) X(i147_chng_graph_edge) X(i147_chng_payment_state) \
    X(i147_chng_state_actions) X(i147_del_gateway) X(i147_del_gateway_param) X(i147_del_gateway_type) \
    X(i147_del_graph_edge) X(i147_del_payment_state) X(i147_del_state_actions) X(import_payments_analize_proc) \
    X(import_payments_upload_proc) X(iz47_init_payment) X(make_bill) X(make_rebill) X(make_ref_bills) \
    X(numerate_ref_bills) X(payment_doc_reg_fiscal) X(reg_debit_bill) X(reg_payment) X(remake_bill) \
    X(replace_storno_bill) X(start_job) X(sync_house_field) X(tm_asof) X(www_remind_password) \
    X(zntrs_cancel_switch_payment_scheme) X(zntrs_cgp_listaccounts) X(zntrs_cgp_trunks) \
    X(zntrs_clnt_wzrd_create_oper_client) X(zntrs_clnt_wzrd_create_oper_trunk) X(zntrs_delete_cgp_wire) \
    X(zntrs_disable_client_wire) X(zntrs_mark_hbd) X(zntrs_mark_wbd) X(zntrs_switch_payment_scheme) \
    X(zntrs_unmark_hbd) X(zntrs_unmark_wbd)

// Names that are bound as functions, kept apart so that a caller can give them another X than the
// procedures get. For example, with a macro D(n) defined as "int n;", BVX_POS_FUNCTIONS(D) yields
// nine declarations, from "int bvx_deprecated_jt_bc_row_id;" to "int use_ext_reg_call;". A name
// entered twice would be expanded twice, which in a class body is a redeclaration and does not
// compile. The lists do not check each other, so a name present in two of them shows up only where
// both are expanded into one scope.
#define BVX_POS_FUNCTIONS(X) \
    X(bvx_deprecated_jt_bc_row_id) X(bvx_deprecated_jt_ist_row_id) X(dbms_lock_release) X(dbms_lock_request) \
    X(get_cost_by_period) X(get_max_thres_mode) X(get_traffic_by_last_days) X(get_traffic_by_period_ex) \
    X(use_ext_reg_call)
