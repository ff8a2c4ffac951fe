-- Final deletion is a right of its own.
update app_sec_objects set verbs = 'ED'
 where application_id is null and obj_code = 'zntrs_clients' and verbs not like '%D%';

-- The city and 8800 numbers that are free now (not in a group, not in quarantine, not ended).
create or replace view zntrs_avail_wires as
select cw.wire_id, cw.name as wire_name, cw.wire_type, wt.name as wire_type_name, cw.wire_subtype_id,
       ws.code as wire_subtype_code, ws.name as wire_subtype_name, cw.begin_dt, cw.end_dt
  from client_wires cw
  join wire_types wt on wt.wire_type = cw.wire_type
  join wire_subtypes ws on ws.wire_subtype_id = cw.wire_subtype_id
 where ws.code in ('CITYPHONE', 'FREEPHONE')
   and cw.service_group_id is null and cw.reserved_client_id is null
   and coalesce(cw.hidden_until, '-infinity') <= localtimestamp(0)
   and (cw.end_dt is null or cw.end_dt > localtimestamp(0));
