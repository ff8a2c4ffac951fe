-- Periodic charges of services and their recalculation. A periodic charge is one operation of
-- the service journal soper per service and month (oper_kind 'P'), priced by the charge plan of
-- the service and reduced by the days the service is locked. The screens queue a recalculation
-- as rows of jt_rperiodic_services; the server job RPERIODIC_SRV consumes them.

create sequence if not exists soper_seq;
create table if not exists soper (
  soper_id      bigint primary key default nextval('soper_seq'),
  service_id    bigint not null references services, -- a charged service is never deleted
  oper_dt       timestamp(0) not null,
  oper_kind     char(1) not null default 'P',
  date_from     timestamp(0),
  date_to       timestamp(0),
  amount        numeric not null default 0,
  bill_id       bigint references bills on delete set null,
  bill_entry_id bigint references doc_entries on delete set null,
  create_dt     timestamp(0) not null default localtimestamp(0)
);
create index if not exists soper_service_ix on soper (service_id, oper_dt);
-- One periodic charge per service and month, whatever number of recalculations (also at the
-- same time, in two sessions) asks for it.
create unique index if not exists soper_periodic_month_uk on soper (service_id, date_from) where oper_kind = 'P';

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

create schema if not exists bvx_periodic authorization brovix_owner;
grant usage on schema bvx_periodic to brovix_staff;
create schema if not exists bvx_service authorization brovix_owner;
grant usage on schema bvx_service to brovix_staff;

-- The monthly price of a service by its charge plan in force on the day: the plan named by the
-- service, or the latest plan of its plan group that has begun.
create or replace function bvx_periodic.service_price(a_service_id bigint, a_day timestamp)
returns numeric
language sql stable
as $$
  select p.qty_sum * coalesce(s.qty, 1) * s.price_cft
    from services s
    join charge_plans p on p.charge_plan_group_id = s.table_id
                       and (s.subtable_id is null or s.subtable_id = 0 or p.charge_plan_id = s.subtable_id)
   where s.service_id = a_service_id
     and p.begin_dt <= a_day and (p.end_dt is null or p.end_dt >= a_day)
   order by p.begin_dt desc
   limit 1
$$;

-- Creates the missing charges of the service for the months that begin inside the period:
-- the days the service is in force and not locked, as a share of the month's price.
create or replace function bvx_periodic.create_charges(a_service_id bigint, a_from timestamp, a_to timestamp)
returns bigint
language plpgsql
as $$
declare
  m timestamp;
  m_end timestamp;
  v_days bigint;
  v_all bigint;
  v_price numeric;
  v_n bigint := 0;
begin
  for m in select g from generate_series(date_trunc('month', a_from), a_to, interval '1 month') g
            where g >= date_trunc('day', a_from) loop
    m_end := m + interval '1 month' - interval '1 day';
    continue when exists (select 1 from soper o where o.service_id = a_service_id and o.oper_kind = 'P'
                                                   and o.date_from = m);
    v_price := bvx_periodic.service_price(a_service_id, m);
    continue when v_price is null;
    v_all := extract(day from m_end)::bigint;
    select count(*) into v_days
      from generate_series(m, m_end, interval '1 day') d, services s
     where s.service_id = a_service_id
       and s.begin_dt < d + interval '1 day' and (s.end_dt is null or s.end_dt >= d)
       and not exists (select 1 from locked_services l
                        where l.service_id = a_service_id and l.begin_dt <= d
                          and (l.end_dt is null or l.end_dt >= d + interval '1 day' - interval '1 second'));
    continue when v_days = 0;
    -- A run in another session may have made the month's charge since the check above.
    insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount)
    values (a_service_id, m, 'P', m, m_end, round(v_price * v_days / v_all, 2))
    on conflict (service_id, date_from) where oper_kind = 'P' and storno_of is null and storned_by is null do nothing;
    if found then
      v_n := v_n + 1;
    end if;
  end loop;
  return v_n;
end
$$;

-- Deletes the service's charges of the months that begin inside the period, except those whose
-- bill entries are kept.
create or replace function bvx_periodic.delete_charges(a_service_id bigint, a_from timestamp, a_to timestamp)
returns bigint
language plpgsql
as $$
declare
  v_n bigint;
begin
  delete from soper o
   where o.service_id = a_service_id and o.oper_kind = 'P'
     and o.date_from >= date_trunc('day', a_from) and o.date_from <= a_to
     and not exists (select 1 from jt_rperiodic_keep k
                      where k.service_id = o.service_id and k.bill_entry_id = o.bill_entry_id);
  get diagnostics v_n = row_count;
  return v_n;
end
$$;

-- The server job: every queued row, oldest first, for its services whose type is charged by
-- charge plans; the rows it worked leave the queue.
create or replace procedure bvx_periodic.recalc_services(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  j record;
  s record;
  v_total bigint := 0;
begin
  for j in select ctid as row_ref, * from jt_rperiodic_services order by create_dt for update loop
    for s in select sv.service_id
               from services sv
               join service_types st on st.service_type_id = sv.service_type_id
               join accounting_types a on a.accounting_type = st.accounting_type
              where upper(a.table_name) = 'CHARGE_PLANS'
                and (j.service_group_id is null or sv.service_group_id = j.service_group_id)
                and (j.service_id is null or sv.service_id = j.service_id)
                and sv.begin_dt <= j.date_to and (sv.end_dt is null or sv.end_dt >= j.date_from) loop
      if j.oper_type in ('D', 'R') then
        perform bvx_periodic.delete_charges(s.service_id, j.date_from, j.date_to);
      end if;
      if j.oper_type in ('C', 'R') then
        perform bvx_periodic.create_charges(s.service_id, j.date_from, j.date_to);
      end if;
      v_total := v_total + 1;
    end loop;
    delete from jt_rperiodic_services where ctid = j.row_ref;
  end loop;
  delete from jt_rperiodic_keep;
  update jt_status set total_rec = v_total, processed_rec = v_total, update_dt = localtimestamp(0)
   where jt_code = 'RPERIODIC_SRV' and company_id = a_company_id;
end
$$;

insert into jt_codes (jt_code, name, table_name, remark, routine_name)
values ('RPERIODIC_SRV', 'Перерасчет абонентской платы', 'jt_rperiodic_services',
        'Создает, удаляет или перевыставляет абонентскую плату услуг за период', 'bvx_periodic.recalc_services')
on conflict (jt_code) do update set routine_name = excluded.routine_name, table_name = excluded.table_name;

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
