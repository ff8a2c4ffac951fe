-- RPERIODIC_WIRES: every queued row of the company, oldest first, recounted as every recount is
-- (bvx_periodic.recount); a resource's row recounts the services the resource is linked to in
-- the period. Each row leaves the queue with its work.
create or replace procedure bvx_periodic.job_rperiodic_wires(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  j record;
  s record;
  v_rows bigint := 0;
  v_ids bigint[];
  v_months timestamp[];
  v_groups bigint[];
begin
  v_ids := array(select w.jt_rperiodic_wire_id from brovix.jt_rperiodic_wires w
                  where w.company_id = coalesce(a_company_id, 0)
                  order by w.jt_rperiodic_wire_id
                    for update skip locked);
  -- Every month and group of the rows in one step, in the order every road takes them: taken
  -- row by row, a group below one held would wait for a bill run that waits for this job.
  v_months := array(select distinct m
                      from brovix.jt_rperiodic_wires w
                     cross join generate_series(date_trunc('month', w.date_from), w.date_to, interval '1 month') m
                     where w.jt_rperiodic_wire_id = any (v_ids));
  if exists (select 1 from brovix.jt_rperiodic_wires w
              where w.jt_rperiodic_wire_id = any (v_ids) and w.wire_id is null and w.service_group_id is null) then
    perform bvx_periodic.hold_month(v_months, null);
  else
    v_groups := array(select w.service_group_id from brovix.jt_rperiodic_wires w
                       where w.jt_rperiodic_wire_id = any (v_ids) and w.wire_id is null
                      union
                      select sv.service_group_id
                        from brovix.jt_rperiodic_wires w
                        join brovix.service_client_wires l on l.wire_id = w.wire_id and l.begin_dt <= w.date_to
                                                          and (l.end_dt is null or l.end_dt >= w.date_from)
                        join brovix.services sv on sv.service_id = l.service_id
                       where w.jt_rperiodic_wire_id = any (v_ids));
    perform bvx_periodic.hold_month(v_months, v_groups);
  end if;
  for j in select * from brovix.jt_rperiodic_wires w
            where w.jt_rperiodic_wire_id = any (v_ids)
            order by w.jt_rperiodic_wire_id loop
    if j.wire_id is not null then
      for s in select distinct l.service_id from brovix.service_client_wires l
                where l.wire_id = j.wire_id and l.begin_dt <= j.date_to
                  and (l.end_dt is null or l.end_dt >= j.date_from) loop
        call bvx_periodic.recount(j.oper_type, j.date_from, j.date_to, null, s.service_id);
      end loop;
    else
      call bvx_periodic.recount(j.oper_type, j.date_from, j.date_to, j.service_group_id, null);
    end if;
    delete from brovix.jt_rperiodic_wires where jt_rperiodic_wire_id = j.jt_rperiodic_wire_id;
    v_rows := v_rows + 1;
  end loop;
  update brovix.jt_status set total_rec = v_rows, processed_rec = v_rows, update_dt = localtimestamp(0)
   where jt_code = 'RPERIODIC_WIRES' and company_id = coalesce(a_company_id, 0);
end
$$;
