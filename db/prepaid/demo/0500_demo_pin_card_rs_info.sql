-- The call statistics of demo card 100001: this month so far and the two months before.

insert into client_wire_rs_info (wire_id, last_call_dt, calling_station_id, called_station_id, tariff, max_seconds,
                                 duration, st_dur, st_val, st_start_dt, st_end_dt, st_cnt)
select w.wire_id, current_date + time '08:40', '74951234567', '74953334455', 1.5000, 18600, 600, 2087, 52.18,
       date_trunc('month', current_date), null, 4
  from client_wires w
 where w.name = '100001' and w.wire_type = 'K'
on conflict do nothing;

insert into client_wire_rs_info_done (wire_id, last_call_dt, calling_station_id, called_station_id, tariff, max_seconds,
                                      duration, st_dur, st_val, st_start_dt, st_end_dt, st_cnt)
select w.wire_id, m.last_dt, '74951234567', m.called, 1.5000, null, m.dur, m.st_dur, m.st_val, m.start_dt,
       m.start_dt + interval '1 month' - interval '1 second', m.cnt
  from client_wires w
 cross join (values
   (date_trunc('month', current_date) - interval '2 months', date_trunc('month', current_date) - interval '2 months' + interval '20 days 14 hours', '78122345566', 310, 1240, 31.00, 5),
   (date_trunc('month', current_date) - interval '1 month', date_trunc('month', current_date) - interval '3 days 10 hours', '74957654321', 95, 3110, 77.75, 9)
 ) as m(start_dt, last_dt, called, dur, st_dur, st_val, cnt)
 where w.name = '100001' and w.wire_type = 'K'
   and not exists (select 1 from client_wire_rs_info_done d where d.wire_id = w.wire_id);
