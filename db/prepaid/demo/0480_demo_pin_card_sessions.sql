-- RADIUS sessions of the demo PIN cards: card 100001 talks now and has called for the last
-- week, one call a conference; card 100002 has one internet session behind it.

insert into rad_sessions (user_name, auth_dt, nas_ip_address, calling_station_id, called_station_id, service_class)
select '100001', date_trunc('minute', localtimestamp(0)) - interval '12 minutes', '127.0.0.10', '74951234567',
       '74957654321', 'T'
 where not exists (select 1 from rad_sessions where user_name = '100001');

insert into rad_sessions_done (user_name, auth_dt, stop_dt, nas_ip_address, calling_station_id, called_station_id,
                               duration, amount, disc_cause, service_class, h323_conf_id)
select s.user_name, s.auth_dt, s.auth_dt + make_interval(secs => s.duration), '127.0.0.10', s.calling, s.called,
       s.duration, s.amount, s.cause, s.service_class, s.conf
  from (values
    ('100001', current_date - 6 + time '09:15', 185, 4.63, '1', 'T', '74951234567', '74952223344', null::varchar),
    ('100001', current_date - 3 + time '18:40', 1260, 31.50, '2', 'T', '74951234567', '78122345566', 'A1F0-77C2'),
    ('100001', current_date - 1 + time '11:05', 42, 1.05, null, 'T', '74951234567', '74959990011', null),
    ('100001', current_date + time '08:30', 600, 15.00, '4', 'T', '74951234567', '74953334455', null),
    ('100002', current_date - 2 + time '20:00', 5400, 27.00, '5', 'I', '74957778899', null, null)
  ) as s(user_name, auth_dt, duration, amount, cause, service_class, calling, called, conf)
 where not exists (select 1 from rad_sessions_done d where d.user_name = s.user_name);
