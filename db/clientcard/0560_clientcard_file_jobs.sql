-- The client resources of a class's sources that were active in the period (open ends are no
-- bound), of one source and of one protocol when given, for choosing FREBILL's resources.
create or replace function bvx_billing.file_job_wires(a_class varchar, a_source_id bigint, a_protocol varchar,
                                                      a_from timestamp, a_to timestamp)
returns table (wire_id bigint, name varchar, source_id bigint, source_name varchar, begin_dt timestamp(0),
               end_dt timestamp(0), service_group varchar)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select w.wire_id, w.name, w.source_id, s.name, w.begin_dt, w.end_dt, g.name
    from client_wires w
    join sources s on s.source_id = w.source_id
    left join service_groups g on g.service_group_id = w.service_group_id
   where s.service_class = a_class
     and (coalesce(a_source_id, 0) = 0 or w.source_id = a_source_id)
     and (nullif(a_protocol, '') is null or s.protocol = a_protocol)
     and (a_to is null or w.begin_dt <= a_to)
     and (a_from is null or w.end_dt is null or w.end_dt >= a_from)
   order by w.name, w.wire_id
$$;
grant execute on function bvx_billing.file_job_wires(varchar, bigint, varchar, timestamp, timestamp) to brovix_staff;

-- The report template that prints a listing of the printed-document code for a service group: the
-- listing rule nearest to the group (the group itself, then its client, then the client's group,
-- then everyone) valid on a_dt; a rule for the group's type before one for every type, and among
-- the rest the latest start wins.
create or replace function bvx_billing.listing_report(a_service_group_id bigint, a_doc_print_code varchar,
                                                      a_dt timestamp)
returns bigint
language sql stable
as $$
  select d.report_id
    from brovix.service_groups g
    join brovix.client_contracts k on k.contract_id = g.contract_id
    join brovix.clients c on c.client_id = k.client_id
    join brovix.client_doc_lists d on d.doc_print_code = a_doc_print_code
   where g.service_group_id = a_service_group_id
     and (d.sg_id is null or d.sg_id = g.service_group_id)
     and (d.client_id is null or d.client_id = c.client_id)
     and (d.client_group_id is null or d.client_group_id = c.client_group_id)
     and (d.sg_type_id is null or d.sg_type_id = g.service_group_type_id)
     and (d.begin_date is null or d.begin_date <= a_dt)
     and (d.end_date is null or d.end_date >= a_dt)
   order by case when d.sg_id is not null then 1 when d.client_id is not null then 2
                 when d.client_group_id is not null then 3 else 4 end,
            (d.sg_type_id is null), d.begin_date desc nulls last, d.client_doc_list_id desc
   limit 1
$$;
