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

-- One recount of the charge services (all, a group's or one) for the months that begin inside
-- the period, the one rule of every road that recounts: unbilled charges are deleted ('D') or
-- made again ('R'); a billed charge is never deleted or changed: 'D' reverses it, 'R' reverses
-- it only when the charge made again differs (an equal one takes its reversal back), and a
-- charge whose bill entry the user chose to keep stays as billed. 'C' makes the missing ones.
-- The discounts and minimum top-ups of the months follow the charges.
create or replace procedure bvx_periodic.recount(a_oper_type char, a_from timestamp, a_to timestamp,
                                                 a_service_group_id bigint, a_service_id bigint)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp;
  v_storned bigint[] := '{}';
  v_orig bigint[];
  v_back bigint[];
  v_made bigint[];
begin
  -- The months of the period before their charges, as every road of a month takes them.
  perform bvx_periodic.hold_month(array(select g from generate_series(date_trunc('month', a_from), a_to, interval '1 month') g),
                                  case when a_service_group_id is not null then array[a_service_group_id]
                                       when a_service_id is not null
                                         then array(select x.service_group_id from brovix.services x
                                                     where x.service_id = a_service_id) end);
  if a_oper_type in ('D', 'R') then
    with due as (
      select o.soper_id, (o.bill_id is not null or o.bill_entry_id is not null) billed
        from brovix.soper o
        join brovix.services sv on sv.service_id = o.service_id
        join brovix.service_types st on st.service_type_id = sv.service_type_id
        join brovix.accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
       where o.oper_kind = 'P' and o.storno_of is null and o.storned_by is null
         and (a_service_group_id is null or sv.service_group_id = a_service_group_id)
         and (a_service_id is null or sv.service_id = a_service_id)
         and o.date_from >= date_trunc('day', a_from) and o.date_from <= a_to
         and not exists (select 1 from brovix.jt_rperiodic_keep k
                          where k.service_id = o.service_id and k.bill_entry_id = o.bill_entry_id)
         -- Locked: a charge a correction reverses meanwhile is read again and left out.
         for update of o),
    gone as (
      delete from brovix.soper o using due d where o.soper_id = d.soper_id and not d.billed returning 1)
    select coalesce(array_agg(d.soper_id order by d.soper_id) filter (where d.billed), '{}') into v_storned
      from due d, (select count(*) from gone) g;
    perform bvx_money.storno(x) from unnest(v_storned) x;
  end if;
  if a_oper_type in ('C', 'R') then
    for m in select g from generate_series(date_trunc('month', a_from), a_to, interval '1 month') g
              where g >= date_trunc('day', a_from) loop
      perform bvx_periodic.create_month_charges(m, a_service_group_id, a_service_id);
    end loop;
    -- A billed charge made again at its old amount stays as it was billed: the new one and the
    -- reversal go, in the order the keys allow.
    select coalesce(array_agg(o.soper_id), '{}'), coalesce(array_agg(o.storned_by), '{}'),
           coalesce(array_agg(n.soper_id), '{}')
      into v_orig, v_back, v_made
      from brovix.soper o
      join brovix.soper n on n.service_id = o.service_id and n.oper_kind = 'P' and n.date_from = o.date_from
                         and n.storno_of is null and n.storned_by is null and n.bill_id is null and n.bill_entry_id is null
     where o.soper_id = any (v_storned) and n.amount = o.amount and n.date_to is not distinct from o.date_to;
    delete from brovix.soper where soper_id = any (v_made);
    update brovix.soper set storned_by = null where soper_id = any (v_orig);
    delete from brovix.soper where soper_id = any (v_back);
  end if;
  -- A discount recount's row names the discount service itself.
  perform bvx_periodic.recalc_discounts(a_from, a_to, a_oper_type, a_service_group_id, a_service_id);
end
$$;

revoke execute on procedure bvx_periodic.recount(char, timestamp, timestamp, bigint, bigint) from public, brovix_staff;

-- The server job: every queued row, oldest first, recounted (bvx_periodic.recount); the rows it
-- worked leave the queue.
create or replace procedure bvx_periodic.recalc_services(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  j record;
  v_rows bigint;
  v_total bigint := 0;
begin
  for j in select ctid as row_ref, * from jt_rperiodic_services order by create_dt for update loop
    call bvx_periodic.recount(j.oper_type, j.date_from, j.date_to, j.service_group_id, j.service_id);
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

insert into jt_codes (jt_code, name, table_name, remark)
values ('RPERIODIC_SRV', 'Перерасчет абонентской платы', 'jt_rperiodic_services',
        'Создает, удаляет или перевыставляет абонентскую плату услуг за период')
on conflict (jt_code) do update set table_name = excluded.table_name;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('RPERIODIC_SRV', 'bvx_periodic.recalc_services')
on conflict (jt_code) do update set routine_name = excluded.routine_name;
