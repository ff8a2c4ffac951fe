-- The formatters of a module's own rows left bvx_fmt and the core's other schemas for schemas of
-- their modules (bvx_client_fmt, bvx_bill_fmt, bvx_notif_fmt, ...), and the upgrade drops the old
-- names. A stored report template that still calls one would fail when printed: its text takes
-- the new names, and its size, hash and date are made anew so that every client fetches it again.
-- A template whose bytes are no UTF-8 text is left as it is.
do $step$
declare
  v_map constant text[] := array[
    ['bvx_fmt.client_group_names_by_client', 'bvx_client_fmt.client_group_names_by_client'],
    ['bvx_fmt.contract_name', 'bvx_client_fmt.contract_name'],
    ['bvx_fmt.srv_gr_params', 'bvx_client_fmt.srv_gr_params'],
    ['bvx_fmt.contract_param', 'bvx_client_fmt.contract_param'],
    ['bvx_fmt.company_param', 'bvx_client_fmt.company_param'],
    ['bvx_fmt.c_cc_sg_name', 'bvx_client_fmt.c_cc_sg_name'],
    ['bvx_fmt.account_param', 'brovix.get_account_param'],
    ['bvx_fmt.bill_name', 'bvx_bill_fmt.bill_name'],
    ['bvx_fmt.bill_company_info_id', 'bvx_bill_fmt.bill_company_info_id'],
    ['bvx_fmt.bill_sg_params', 'bvx_bill_fmt.bill_sg_params'],
    ['bvx_fmt.bill_sg_classifier', 'bvx_bill_fmt.bill_sg_classifier'],
    ['bvx_params.get_nds', 'bvx_bill.get_nds'],
    ['bvx_params.l_get_curr_rate', 'bvx_export_rates.curr_rate'],
    ['bvx_params.l_get_nds', 'bvx_export_rates.home_nds'],
    ['bvx_fmt.notification_param', 'bvx_notif_fmt.notification_param'],
    ['bvx_fmt.notification_schedule_descr', 'bvx_notif_fmt.notification_schedule_descr'],
    ['bvx_fmt.phone_code_names_by_notif', 'bvx_notif_fmt.phone_code_names_by_notif'],
    ['bvx_fmt.tar_pack_gr_path', 'bvx_tariff_fmt.tar_pack_gr_path'],
    ['bvx_fmt.phone_code_names_by_tt', 'bvx_tariff_fmt.phone_code_names_by_tt'],
    ['bvx_dbtools.find_events', 'bvx_log_search.find_events'],
    ['lg.find_history', 'bvx_log_search.find_history'],
    ['bvx_admin.set_personal_cities', 'bvx_staff_place.set_personal_cities'],
    ['bvx_admin.set_personal_place', 'bvx_staff_place.set_personal_place']];
  r record;
  v_text text;
  v_new text;
  v_bytes bytea;
  i integer;
begin
  for r in select p.report_id, p.rawdata from brovix.reports p where p.rawdata is not null order by p.report_id loop
    begin
      v_text := convert_from(r.rawdata, 'UTF8');
    exception when character_not_in_repertoire or untranslatable_character then
      continue;
    end;
    v_new := v_text;
    for i in 1 .. array_length(v_map, 1) loop
      v_new := regexp_replace(v_new, '\m' || replace(v_map[i][1], '.', '\.') || '\M', v_map[i][2], 'gi');
    end loop;
    if v_new is distinct from v_text then
      v_bytes := convert_to(v_new, 'UTF8');
      update brovix.reports p
         set rawdata = v_bytes,
             rawsize = length(v_bytes),
             rawhash = encode(sha256(v_bytes), 'hex'),
             modified_dt = greatest(date_trunc('second', localtimestamp),
                                    coalesce(p.modified_dt + interval '1 second', '-infinity'))
       where p.report_id = r.report_id;
    end if;
  end loop;
end
$step$;
