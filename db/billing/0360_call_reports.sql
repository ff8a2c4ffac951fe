-- The finance program's reports of one client's usage: the rated calls of the client's telephony
-- services, and the calls or the traffic summed by zone. Read-only functions whose options are
-- their arguments; the period is half-open [a_from, a_to) (the caller passes the day after the
-- last day), a null bound is open.
create schema if not exists bvx_call_reports authorization brovix_owner;
grant usage on schema bvx_call_reports to brovix_staff;

-- The rated calls of the client's telephony services. A call between two services of the client
-- is listed once for each side: the side of the record's own service with its cost, and the side
-- of its second service with the cost of that side. The source is that of the call's file, else
-- the call's own.
drop function if exists bvx_call_reports.client_calls(bigint, timestamp, timestamp);
create or replace function bvx_call_reports.client_calls(a_client_id bigint, a_from timestamp, a_to timestamp)
returns table (call_id bigint, call_dt timestamp, leg char(1), source_name varchar, call_type char(1),
               call_type_name varchar, phone varchar, wire varchar, service_id bigint, service_name varchar,
               service_group_name varchar, contract_name varchar, client_name varchar, zone_id bigint,
               zone_name varchar, phone_code_id bigint, phone_code_name varchar, full_phone_code varchar,
               value numeric, rated_value numeric, cost numeric, currency varchar, file_id bigint,
               file_name varchar, source varchar, protocol char(1), protocol_name varchar, ext_in varchar,
               ext_out varchar, hwa varchar, flags varchar)
language sql stable
as $$
  with srv as (select * from bvx_client_reports.client_services(a_client_id, 'T')),
  legs as (
    select bc.*, 'A'::char(1) as leg, bc.service_id as leg_service_id, bc.wire as leg_wire,
           bc.cost as leg_cost, bc.currency as leg_currency
      from billing_calls bc
     where bc.service_id in (select s.service_id from srv s)
       and bc.call_dt >= coalesce(a_from, '-infinity') and bc.call_dt < coalesce(a_to, 'infinity')
    union all
    select bc.*, 'B'::char(1), bc.ext_service_id, bc.wire_ext, bc.cost_ext, bc.curr_ext
      from billing_calls bc
     where bc.ext_service_id in (select s.service_id from srv s)
       and bc.call_dt >= coalesce(a_from, '-infinity') and bc.call_dt < coalesce(a_to, 'infinity')
  )
  select l.call_id, l.call_dt, l.leg, src.name, l.call_type, ct.name, l.phone, l.leg_wire, l.leg_service_id,
         s.service_name, s.service_group_name, s.contract_name, s.client_name, l.zone_id, z.zone_name,
         l.phone_code_id, pc.phone_code_name, pc.full_phone_code, l.value, l.rated_value, l.leg_cost,
         l.leg_currency, l.file_id, fs.file_name, src.source, src.protocol, pr.name, l.ext_in, l.ext_out,
         l.hwa, l.flags
    from legs l
    join srv s on s.service_id = l.leg_service_id
    left join file_sources fs on fs.file_id = l.file_id
    left join sources src on src.source_id = coalesce(fs.source_id, l.source_id)
    left join protocols pr on pr.protocol = src.protocol
    left join call_types ct on ct.service_class = l.service_class and ct.call_type = l.call_type
    left join zones z on z.zone_id = l.zone_id
    left join phone_codes pc on pc.phone_code_id = l.phone_code_id
   order by l.call_dt, l.call_id, l.leg
$$;

-- The client's calls (a_service_class 'T') or traffic ('I') summed per zone and currency: the
-- cost, the value and the rated value, the records with a cost above zero and all records. Both
-- sides of a record count, as in client_calls.
create or replace function bvx_call_reports.client_calls_by_zones(a_client_id bigint, a_from timestamp, a_to timestamp,
                                                                  a_service_class varchar)
returns table (zone_id bigint, zone_name varchar, currency varchar, cost numeric, total_value numeric,
               round_value numeric, payed_count bigint, all_count bigint)
language sql stable
as $$
  with srv as (select s.service_id from bvx_client_reports.client_services(a_client_id, a_service_class) s),
  legs as (
    select bc.zone_id, bc.currency, bc.cost, bc.value, bc.rated_value
      from billing_calls bc
     where bc.service_id in (select service_id from srv)
       and bc.call_dt >= coalesce(a_from, '-infinity') and bc.call_dt < coalesce(a_to, 'infinity')
    union all
    select bc.zone_id, bc.curr_ext, bc.cost_ext, bc.value, bc.rated_value
      from billing_calls bc
     where bc.ext_service_id in (select service_id from srv)
       and bc.call_dt >= coalesce(a_from, '-infinity') and bc.call_dt < coalesce(a_to, 'infinity')
  )
  select l.zone_id, z.zone_name, l.currency, coalesce(sum(l.cost), 0), sum(l.value),
         coalesce(sum(coalesce(l.rated_value, l.value)), 0),
         count(*) filter (where l.cost > 0), count(*)
    from legs l
    left join zones z on z.zone_id = l.zone_id
   group by l.zone_id, z.zone_name, l.currency
   order by z.zone_name nulls last, l.currency
$$;

grant execute on function bvx_client_reports.client_services(bigint, varchar),
                          bvx_call_reports.client_calls(bigint, timestamp, timestamp),
                          bvx_call_reports.client_calls_by_zones(bigint, timestamp, timestamp, varchar)
  to brovix_staff;
