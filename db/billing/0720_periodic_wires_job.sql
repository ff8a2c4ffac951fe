-- RPERIODIC_WIRES: every queued row of the company, oldest first, recounted as every recount is
-- (bvx_periodic.recount); a resource's row recounts the services the resource is linked to in
-- the period. Each row leaves the queue with its work.
-- In steps of at most bvx.rperiodic_wires_batch rows (50 unless set), each committed in the
-- background, so that a long queue never holds its groups' months (and the bills waiting for
-- them) for the whole run; a run takes the rows queued before it began, later ones are the next
-- run's.
create or replace function bvx_periodic.rperiodic_wires_batch()
returns bigint
language sql stable
as $$
  select case when f ~ '^\d{1,6}$' and f::bigint > 0 then f::bigint else 50 end
    from coalesce(current_setting('bvx.rperiodic_wires_batch', true), '') f
$$;
revoke execute on function bvx_periodic.rperiodic_wires_batch() from public, brovix_staff;

create or replace procedure bvx_periodic.job_rperiodic_wires_step(a_company_id bigint, a_aux_args varchar,
                                                                  a_step bigint, inout a_done bigint)
language plpgsql
as $$
declare
  v_upto bigint;
begin
  if a_step = 0 then
    perform set_config('bvx.rperiodic_wires_upto',
                       coalesce((select max(w.jt_rperiodic_wire_id) from brovix.jt_rperiodic_wires w
                                  where w.company_id = coalesce(a_company_id, 0)), 0)::text, false);
  end if;
  v_upto := coalesce(nullif(current_setting('bvx.rperiodic_wires_upto', true), '')::bigint, 0);
  a_done := bvx_periodic.recount_queued_wires(a_company_id, v_upto, bvx_periodic.rperiodic_wires_batch());
  if a_done = 0 then
    a_done := null;
  end if;
end
$$;
revoke execute on procedure bvx_periodic.job_rperiodic_wires_step(bigint, varchar, bigint, bigint) from public, brovix_staff;

create or replace procedure bvx_periodic.job_rperiodic_wires(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  v_step bigint := 0;
  v_done bigint;
begin
  loop
    call bvx_periodic.job_rperiodic_wires_step(a_company_id, a_aux_args, v_step, v_done);
    exit when v_done is null;
    v_step := v_step + 1;
  end loop;
end
$$;

-- The queued rows of the company up to a_upto, oldest first, at most a_limit of them: recounted,
-- each leaving the queue with its work; how many.
create or replace function bvx_periodic.recount_queued_wires(a_company_id bigint, a_upto bigint, a_limit bigint)
returns bigint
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
                  where w.company_id = coalesce(a_company_id, 0) and w.jt_rperiodic_wire_id <= a_upto
                  order by w.jt_rperiodic_wire_id
                  limit a_limit
                    for update skip locked);
  if cardinality(v_ids) = 0 then
    return 0;
  end if;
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
  return v_rows;
end
$$;
revoke execute on function bvx_periodic.recount_queued_wires(bigint, bigint, bigint) from public, brovix_staff;
