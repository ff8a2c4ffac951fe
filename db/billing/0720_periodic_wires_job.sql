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
begin
  for j in select * from brovix.jt_rperiodic_wires
            where company_id = coalesce(a_company_id, 0)
            order by jt_rperiodic_wire_id
            for update skip locked loop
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
