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

insert into jt_codes (jt_code, name, table_name, remark)
values ('RPERIODIC_SRV', 'Перерасчет абонентской платы', 'jt_rperiodic_services',
        'Создает, удаляет или перевыставляет абонентскую плату услуг за период')
on conflict (jt_code) do update set table_name = excluded.table_name;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('RPERIODIC_SRV', 'bvx_periodic.recalc_services')
on conflict (jt_code) do update set routine_name = excluded.routine_name;
