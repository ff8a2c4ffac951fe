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
  create_dt     timestamp(0) not null default localtimestamp(0),
  -- What a service operation was charged for besides its amount: the volume measured, the volume
  -- as rounded by the tariff, the payable part of it, the number of usage records behind it, the
  -- resource, the kind of a correction and whether a job made it. An operation without a volume
  -- (a periodic charge) keeps them empty.
  value_sum    numeric,
  tvalue_sum   numeric,
  p_tvalue_sum numeric,
  cnt_sum      bigint,
  oper_subtype char(1),
  wire_id      bigint,
  -- Every writer of the journal so far is a server job.
  is_auto      smallint not null default 1,
  update_dt    timestamp(0),
  -- A note on an operation of the service journal.
  remark varchar(256)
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

-- The missing charges of the service for the months that begin inside the period.
create or replace function bvx_periodic.create_charges(a_service_id bigint, a_from timestamp, a_to timestamp)
returns bigint
language plpgsql
as $$
declare
  m timestamp;
  v_n bigint := 0;
begin
  for m in select g from generate_series(date_trunc('month', a_from), a_to, interval '1 month') g
            where g >= date_trunc('day', a_from) loop
    v_n := v_n + bvx_periodic.create_month_charges(m, null, a_service_id);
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

-- The server job: every queued row, oldest first, for the charge services it names and the
-- months that begin inside its period; the rows it worked leave the queue. Unbilled charges are
-- deleted ('D') or made again ('R'); a billed charge is never deleted: 'D' reverses it, 'R'
-- reverses it only when the charge made again differs (an equal one takes its reversal back),
-- and a charge whose bill entry the user chose to keep stays as billed. 'C' makes the missing ones.
create or replace procedure bvx_periodic.recalc_services(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  j record;
  m timestamp;
  v_rows bigint;
  v_total bigint := 0;
  v_storned bigint[];
  v_orig bigint[];
  v_back bigint[];
  v_made bigint[];
begin
  for j in select ctid as row_ref, * from jt_rperiodic_services order by create_dt for update loop
    v_storned := '{}';
    if j.oper_type in ('D', 'R') then
      with due as (
        select o.soper_id, (o.bill_id is not null or o.bill_entry_id is not null) billed
          from soper o
          join services sv on sv.service_id = o.service_id
          join service_types st on st.service_type_id = sv.service_type_id
          join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
         where o.oper_kind = 'P' and o.storno_of is null and o.storned_by is null
           and (j.service_group_id is null or sv.service_group_id = j.service_group_id)
           and (j.service_id is null or sv.service_id = j.service_id)
           and o.date_from >= date_trunc('day', j.date_from) and o.date_from <= j.date_to
           and not exists (select 1 from jt_rperiodic_keep k
                            where k.service_id = o.service_id and k.bill_entry_id = o.bill_entry_id)),
      gone as (
        delete from soper o using due d where o.soper_id = d.soper_id and not d.billed returning 1)
      select coalesce(array_agg(d.soper_id order by d.soper_id) filter (where d.billed), '{}') into v_storned
        from due d, (select count(*) from gone) g;
      perform bvx_money.storno(x) from unnest(v_storned) x;
    end if;
    if j.oper_type in ('C', 'R') then
      for m in select g from generate_series(date_trunc('month', j.date_from), j.date_to, interval '1 month') g
                where g >= date_trunc('day', j.date_from) loop
        perform bvx_periodic.create_month_charges(m, j.service_group_id, j.service_id);
      end loop;
      -- A billed charge made again at its old amount stays as it was billed: the new one and the
      -- reversal go, in the order the keys allow.
      select coalesce(array_agg(o.soper_id), '{}'), coalesce(array_agg(o.storned_by), '{}'),
             coalesce(array_agg(n.soper_id), '{}')
        into v_orig, v_back, v_made
        from soper o
        join soper n on n.service_id = o.service_id and n.oper_kind = 'P' and n.date_from = o.date_from
                    and n.storno_of is null and n.storned_by is null and n.bill_id is null and n.bill_entry_id is null
       where o.soper_id = any (v_storned) and n.amount = o.amount and n.date_to is not distinct from o.date_to;
      delete from soper where soper_id = any (v_made);
      update soper set storned_by = null where soper_id = any (v_orig);
      delete from soper where soper_id = any (v_back);
    end if;
    -- The row's discounts and minimum top-ups follow its charges (and a discount recount's row
    -- names the discount service itself).
    perform bvx_periodic.recalc_discounts(j.date_from, j.date_to, j.oper_type, j.service_group_id, j.service_id);
    select count(*) into v_rows
      from services sv
      join service_types st on st.service_type_id = sv.service_type_id
      join accounting_types a on a.accounting_type = st.accounting_type
     where upper(a.table_name) = 'CHARGE_PLANS'
       and (j.service_group_id is null or sv.service_group_id = j.service_group_id)
       and (j.service_id is null or sv.service_id = j.service_id)
       and sv.begin_dt <= j.date_to and (sv.end_dt is null or sv.end_dt >= j.date_from);
    v_total := v_total + v_rows;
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
