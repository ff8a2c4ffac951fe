-- Demo NetFlow collector and RADIUS sessions. The collector is a recorded flow file of one hour
-- (1 December 2026, 07:00-08:00 UTC) played by tools/netflow-demo/nf-search; the disconnects go
-- to tools/radius-demo/disconnect, which asks the NAS stand-in tools/radius-demo/listener
-- (start it for make run: tools/radius-demo/listener 127.0.0.10 3799 demo-secret-10 /tmp/nas.log).
\set tree `pwd`

insert into protocol_search_settings (protocol, cdr_path, data_path, search_script, cdr_file_ext, collector_ip)
values ('N', :'tree' || '/tools/netflow-demo/flows', :'tree' || '/tools/netflow-demo/flows',
        :'tree' || '/tools/netflow-demo/nf-search {METHOD} {START_TIME} {END_TIME} {PATH}{FILENAME} {REGEXP}',
        '.gz', '10.20.0.1')
on conflict (protocol) do nothing;

-- A flow file carries no usage records of its own: only its flow counts.
insert into file_sources (source_id, file_name, file_hash, beg_dt, end_dt, processed, success)
select 202, 'demo-20261201-07.flw', md5('demo-20261201-07.flw'),
       to_timestamp(1796108400)::timestamp, to_timestamp(1796112000)::timestamp, 61, 61
 where not exists (select 1 from file_sources where file_name = 'demo-20261201-07.flw');

insert into source_params (source_id, param_code, value)
select 202, 'nas_ip', '127.0.0.10'
 where not exists (select 1 from source_params where source_id = 202 and param_code = 'nas_ip');

insert into client_side_features (name, value, remark) values
  ('radius_server', '1', 'Сервер RADIUS'), ('rad_sessions_in_netflow', '1', 'Сессии RADIUS в записях NetFlow')
on conflict do nothing;

insert into sources (source_id, name, service_class, source, protocol)
values (871, 'RADIUS Север', 'I', 'radius-north', 'D')
on conflict do nothing;

insert into source_params (source_id, param_code, value)
select 871, 'SOURCE_KEYS', '127.0.0.1=demo-secret-1 127.0.0.10=demo-secret-10'
 where not exists (select 1 from source_params where source_id = 871 and param_code = 'SOURCE_KEYS');

insert into radius_disconnect_scripts (source_id, run_string)
values (871, :'tree' || '/tools/radius-demo/disconnect $NAS-IP-ADDRESS 3799 $User-Name $Acct-Session-ID $Key')
on conflict do nothing;

insert into rad_sessions (user_name, auth_dt, nas_ip_address, framed_ip_address, service_class, nas_port,
                          usession_id, acct_usession_id, source_id, start_dt, alive_dt, max_seconds)
select v.user_name, localtimestamp(0) - v.ago, '127.0.0.10', v.ip, 'I', v.port, v.sid, v.uid, 871,
       localtimestamp(0) - v.ago + interval '2 seconds', localtimestamp(0) - interval '1 minute', 86400
  from (values ('inet-1015', interval '3 hours', '10.20.1.15', '1015', '5A0000F1', 'b8c1a0f1'),
               ('inet-1016', interval '40 minutes', '10.20.1.16', '1016', '5A0000F2', 'b8c1a0f2'),
               ('inet-2007', interval '5 hours', '10.20.2.7', '2007', '5A0000F3', 'b8c1a0f3'))
       as v(user_name, ago, ip, port, sid, uid)
 where not exists (select 1 from rad_sessions r where r.user_name = v.user_name);

insert into rad_sessions_done (user_name, auth_dt, stop_dt, nas_ip_address, framed_ip_address, duration, service_class,
                               nas_port, usession_id, acct_usession_id, source_id, start_dt, disc_cause)
select 'inet-1015', to_timestamp(1796106000)::timestamp, to_timestamp(1796113200)::timestamp, '127.0.0.10',
       '10.20.1.15', 7200, 'I', '1015', '5A0000E9', 'b8c1a0e9', 871, to_timestamp(1796106002)::timestamp, '1'
 where not exists (select 1 from rad_sessions_done where usession_id = '5A0000E9');

insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'E', 1
  from app_sec_objects o join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.obj_code = 'radius_sessions' and o.application_id is null
on conflict do nothing;
reset role;
do $$
begin
  if not pg_has_role('petrov', 'brovix_netflow', 'MEMBER') then
    grant brovix_netflow to petrov;
  end if;
  if not pg_has_role('ivanov', 'brovix_netflow', 'MEMBER') then
    grant brovix_netflow to ivanov;
  end if;
end
$$;
