-- Periodic charges of services and their recalculation. A periodic charge is one operation of
-- the service journal soper per service and month (oper_kind 'P'), priced by the charge plan of
-- the service and reduced by the days the service is locked. The screens queue a recalculation
-- as rows of jt_rperiodic_services; the server job RPERIODIC_SRV consumes them.


-- The queue of recalculations: C create, D delete, R re-issue the charges of the period, for
-- all services, the services of a group or one service.
create table if not exists jt_rperiodic_services (
  date_from        timestamp(0) not null,
  date_to          timestamp(0) not null,
  service_group_id bigint,
  oper_type        char(1) not null check (oper_type in ('C', 'D', 'R')),
  service_id       bigint,
  create_dt        timestamp(0) not null default localtimestamp(0),
  check (date_to >= date_from)
);

-- Charges that a recalculation leaves alone because they are linked to bill entries the user
-- chose to keep; cleared by the job run that respected them.
create table if not exists jt_rperiodic_keep (
  service_id    bigint not null,
  bill_entry_id bigint not null,
  primary key (service_id, bill_entry_id)
);

-- The listed period of a marked service.
update bvx_temp_table_defs set columns = columns || ', begin_dt timestamp(0), end_dt timestamp(0)'
 where table_name = 'services_temp' and columns not like '%begin_dt%';
grant usage on schema bvx_periodic to brovix_staff;
create schema if not exists bvx_service authorization brovix_owner;
grant usage on schema bvx_service to brovix_staff;

-- The price of a service on a day by its plan, as the periodic charge takes it.
create or replace function bvx_periodic.service_price(a_service_id bigint, a_day timestamp)
returns numeric
language sql stable
as $$
  select p.qty_sum * coalesce(s.qty, 1) * s.price_cft * src.coeff
    from services s
    join service_types st on st.service_type_id = s.service_type_id
    cross join lateral bvx_tar_pack.plan_source(s.service_group_id, s.service_type_id, st.accounting_type,
                                                s.table_id, s.subtable_id, a_day) src
    join charge_plans p on p.charge_plan_id = bvx_periodic.plan_of(a_service_id, a_day)
   where s.service_id = a_service_id
$$;

-- Takes away the service's charges of the months that begin inside the period, except those
-- whose bill entries are kept: an unbilled one is deleted, a billed one reversed (never deleted).
create or replace function bvx_periodic.delete_charges(a_service_id bigint, a_from timestamp, a_to timestamp)
returns bigint
language plpgsql
as $$
declare
  v_n bigint;
  v_billed bigint[];
begin
  -- The billed charges locked: one a correction reverses meanwhile is read again once it has,
  -- and left out instead of being reversed a second time.
  v_billed := array(
    select o.soper_id
      from soper o
     where o.service_id = a_service_id and o.oper_kind = 'P' and o.storno_of is null and o.storned_by is null
       and (o.bill_id is not null or o.bill_entry_id is not null)
       and o.date_from >= date_trunc('day', a_from) and o.date_from <= a_to
       and not exists (select 1 from jt_rperiodic_keep k
                        where k.service_id = o.service_id and k.bill_entry_id = o.bill_entry_id)
     order by o.soper_id
       for update of o);
  delete from soper o
   where o.service_id = a_service_id and o.oper_kind = 'P' and o.storno_of is null and o.storned_by is null
     and o.bill_id is null and o.bill_entry_id is null
     and o.date_from >= date_trunc('day', a_from) and o.date_from <= a_to;
  get diagnostics v_n = row_count;
  perform bvx_money.storno(x) from unnest(v_billed) x;
  return v_n + cardinality(v_billed);
end
$$;

-- Marks in services_temp what a recalculation would touch among the services listed with cause
-- 0: cause 3 for each of their charges linked to a bill entry inside the service's listed
-- period, cause 4 for the services that have any operation there. a_mode 1 is the recalculation
-- of periodic charges; a_table_name the accounting table of the plans concerned.
create or replace procedure bvx_service.check_services(a_mode bigint, a_table_name varchar,
                                                       a_service_id bigint default null)
language plpgsql
as $$
begin
  if a_mode <> 1 then
    perform raise_application_error(-20357, 'Неизвестный режим проверки услуг ' || a_mode);
  end if;
  delete from services_temp where cause in (3, 4);
  insert into services_temp (service_id, cause, bill_entry_id, qty)
  select o.service_id, 3, o.bill_entry_id, o.amount
    from services_temp t join soper o on o.service_id = t.service_id
   where coalesce(t.cause, 0) = 0 and (a_service_id is null or t.service_id = a_service_id)
     and o.bill_entry_id is not null
     and (t.begin_dt is null or o.oper_dt >= t.begin_dt) and (t.end_dt is null or o.oper_dt <= t.end_dt);
  insert into services_temp (service_id, cause)
  select distinct t.service_id, 4
    from services_temp t join soper o on o.service_id = t.service_id
   where coalesce(t.cause, 0) = 0 and (a_service_id is null or t.service_id = a_service_id)
     and (t.begin_dt is null or o.oper_dt >= t.begin_dt) and (t.end_dt is null or o.oper_dt <= t.end_dt);
end
$$;

-- Keeps the charges listed in services_temp with the cause out of the queued recalculation:
-- their bill entries stay as billed.
create or replace procedure bvx_periodic.delete_from_buffer(a_cause bigint)
language plpgsql
as $$
begin
  insert into jt_rperiodic_keep (service_id, bill_entry_id)
  select distinct service_id, bill_entry_id from services_temp
   where cause = a_cause and bill_entry_id is not null
  on conflict do nothing;
end
$$;
