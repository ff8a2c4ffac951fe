-- Demo rated calls of May and June 2028 for the grouped statistics (two services of the
-- central exchange, three zones), and NetFlow summaries of four internet resources for
-- September 2026 by hour, day and month. The calls keep clear of the months that the other demos and
-- their tests count.
call bvx_billing.ensure_months('billing_calls', timestamp '2028-05-01', timestamp '2028-06-30');

insert into billing_calls (call_dt, service_id, wire, call_type, phone, phone_code_id, zone_id, value, rated_value,
                           cost, currency, service_class, source_id, wire_id, tariff_plan_id)
select d + make_interval(hours => 9 + (n * 3) % 10, mins => (n * 17) % 60),
       case when n % 2 = 0 then 51 else 52 end,
       case when n % 2 = 0 then '4957003002' else '4957003003' end,
       'L',
       case z when 0 then '7495' when 1 then '7916' else '7812' end || lpad(((n * 7919) % 10000000)::text, 7, '0'),
       case z when 0 then 4301 when 1 then 4302 else 4504 end,
       case z when 0 then 4301 when 1 then 4302 else 4703 end,
       30 + (n * 37 + extract(month from d)::int * (extract(day from d)::int % 4) * 23) % 300, 60 * ceil((30 + (n * 37 + extract(month from d)::int * (extract(day from d)::int % 4) * 23) % 300) / 60.0),
       round((30 + (n * 37 + extract(month from d)::int * (extract(day from d)::int % 4) * 23) % 300) * case z when 0 then 0.02 when 1 then 0.05 else 0.08 end, 2),
       'RUB', 'T', 201,
       case when n % 2 = 0 then 2 else 3 end,
       4701
  from generate_series(timestamp '2028-05-01', timestamp '2028-06-30', interval '1 day') d
  cross join generate_series(1, 3) n
  cross join lateral (select (extract(day from d)::int + n) % 3 as z) zz
 where not exists (select 1 from billing_calls b where b.call_dt >= '2028-05-01' and b.call_dt < '2028-07-01'
                                                  and b.source_id = 201 and b.file_id is null);

-- Their statistics per service, resource and month, as the rating keeps them.
insert into billing_stat (service_id, call_dt, wire_id, call_qty, value_sum, cost_sum)
select service_id, date_trunc('month', call_dt), coalesce(wire_id, 0), count(*), sum(value), sum(cost)
  from billing_calls
 where call_dt >= '2028-05-01' and call_dt < '2028-07-01' and source_id = 201 and file_id is null and cost is not null
 group by 1, 2, 3
on conflict do nothing;

-- NetFlow: the address ranges of four resources and their summaries.
insert into client_wires_ext (wire_id, range_from, range_to) values
  (31, ip_to_num('10.1.0.0'), ip_to_num('10.1.0.255')),
  (32, ip_to_num('10.1.1.0'), ip_to_num('10.1.1.255')),
  (33, ip_to_num('10.2.0.0'), ip_to_num('10.2.0.255')),
  (34, ip_to_num('10.3.0.0'), ip_to_num('10.3.0.255'))
on conflict do nothing;

insert into nf_protocols (protocol, code, name) values (6, 'TCP', 'Transmission Control Protocol'),
  (17, 'UDP', 'User Datagram Protocol'), (1, 'ICMP', 'Internet Control Message Protocol')
on conflict do nothing;

call bvx_stat.ensure_nf_months(timestamp '2026-09-01', timestamp '2026-09-01');

insert into stat_nf (call_dt, wire_id, route, src, dir, dest, value, qty)
select h, w, '10.0.0.1',
       case when dir = 'O' then base || '.' || (10 + w % 5) else '93.184.216.' || (w % 7 + 1) end,
       dir,
       case when dir = 'O' then '93.184.216.' || (w % 7 + 1) else base || '.' || (10 + w % 5) end,
       (extract(hour from h)::int + 1) * (w - 30) * case when dir = 'I' then 350000 else 42000 end,
       (extract(hour from h)::int + 1) * (w - 30) * case when dir = 'I' then 260 else 45 end
  from generate_series(timestamp '2026-09-01', timestamp '2026-09-27 23:00', interval '1 hour') h
  cross join (values (31, '10.1.0'), (32, '10.1.1'), (33, '10.2.0'), (34, '10.3.0')) v(w, base)
  cross join (values ('I'), ('O')) dd(dir)
 where not exists (select 1 from stat_nf where call_dt >= '2026-09-01' and call_dt < '2026-10-01');

insert into stat_nf_days (call_dt, wire_id, route, src, dir, dest, value, qty)
select date_trunc('day', call_dt), wire_id, route, src, dir, dest, sum(value), sum(qty)
  from stat_nf where call_dt >= '2026-09-01' and call_dt < '2026-10-01'
   and not exists (select 1 from stat_nf_days where call_dt >= '2026-09-01' and call_dt < '2026-10-01')
 group by 1, 2, 3, 4, 5, 6;
insert into stat_nf_months (call_dt, wire_id, route, src, dir, dest, value, qty)
select date_trunc('month', call_dt), wire_id, route, src, dir, dest, sum(value), sum(qty)
  from stat_nf_days where call_dt >= '2026-09-01' and call_dt < '2026-10-01'
   and not exists (select 1 from stat_nf_months where call_dt >= '2026-09-01' and call_dt < '2026-10-01')
 group by 1, 2, 3, 4, 5, 6;

insert into stat_nf_srv (call_dt, wire_id, route, dir, value, qty, protocol, port)
select call_dt, wire_id, route, dir, round(value * p.share / 100), qty * p.share / 100, p.protocol, p.port
  from stat_nf cross join (values (6, 443, 70), (6, 80, 20), (17, 53, 10)) p(protocol, port, share)
 where call_dt >= '2026-09-01' and call_dt < '2026-10-01'
   and not exists (select 1 from stat_nf_srv where call_dt >= '2026-09-01' and call_dt < '2026-10-01');
insert into stat_nf_srv_days (call_dt, wire_id, route, dir, value, qty, protocol, port)
select date_trunc('day', call_dt), wire_id, route, dir, sum(value), sum(qty), protocol, port
  from stat_nf_srv where call_dt >= '2026-09-01' and call_dt < '2026-10-01'
   and not exists (select 1 from stat_nf_srv_days where call_dt >= '2026-09-01' and call_dt < '2026-10-01')
 group by 1, 2, 3, 4, 7, 8;
insert into stat_nf_srv_months (call_dt, wire_id, route, dir, value, qty, protocol, port)
select date_trunc('month', call_dt), wire_id, route, dir, sum(value), sum(qty), protocol, port
  from stat_nf_srv_days where call_dt >= '2026-09-01' and call_dt < '2026-10-01'
   and not exists (select 1 from stat_nf_srv_months where call_dt >= '2026-09-01' and call_dt < '2026-10-01')
 group by 1, 2, 3, 4, 7, 8;
