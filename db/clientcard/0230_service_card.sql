-- The number of details of the group's packages that rate a service of this accounting type and
-- service type from its begin: the group's subscription and the detail are both valid at
-- a_begin_dt, and the detail names this service type or none. Above 0: a plan exists. a_end_dt
-- is part of the call; a plan that ends before the service does is the next plan's business.
create or replace function check_service_package(a_begin_dt timestamp, a_end_dt timestamp,
                                                  a_service_group_id bigint, a_accounting_type varchar,
                                                  a_service_type_id bigint)
returns bigint
language sql stable
as $$
  select count(*)
    from service_group_packages sgp
    join tariff_package_details tpd on tpd.tariff_package_id = sgp.tariff_package_id
   where sgp.service_group_id = a_service_group_id
     and tpd.accounting_type = a_accounting_type
     and (tpd.service_type_id is null or tpd.service_type_id = 0 or tpd.service_type_id = a_service_type_id)
     and tpd.table_id is not null
     and sgp.begin_dt <= a_begin_dt
     and coalesce(sgp.end_dt, 'infinity'::timestamp) >= a_begin_dt
     and coalesce(tpd.begin_dt, '-infinity'::timestamp) <= a_begin_dt
     and coalesce(tpd.end_dt, 'infinity'::timestamp) >= a_begin_dt
$$;
