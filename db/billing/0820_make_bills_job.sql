-- BILL: every queued row of the company makes its documents and leaves the queue in the same
-- step; rows another run holds are skipped. The rows of the same document type, period and
-- options are made together, by one call over their groups (bvx_make_bill.make_bills), not one
-- call a row. The charges a document bills are marked by it, so a row queued again later bills
-- only what is still unbilled. A row that makes no document says why in the event log and in the
-- job's error text; only rows that made documents count as processed.
-- In steps of the rows of at most bvx.make_bills_batch groups (50 unless set), each committed in
-- the background, so that a staff member's bill of one of the job's groups waits at most a step;
-- a run takes the rows queued before it began. The job's counts add up step by step; the last
-- step logs the run's summary.
create or replace function bvx_billing.make_bills_batch()
returns bigint
language sql stable
as $$
  select case when f ~ '^\d{1,6}$' and f::bigint > 0 then f::bigint else 50 end
    from coalesce(current_setting('bvx.make_bills_batch', true), '') f
$$;
revoke execute on function bvx_billing.make_bills_batch() from public, brovix_staff;

create or replace procedure bvx_billing.job_make_bills_step(a_company_id bigint, a_aux_args varchar,
                                                            a_step bigint, inout a_done bigint)
language plpgsql
as $$
declare
  j record;
  v_ids varchar;
  v_rows bigint := 0;
  v_n bigint;
  v_why varchar;
  v_what varchar;
  v_errors text[] := '{}';
  v_first bigint[];
  v_rows_held bigint[];
  v_made_ids bigint[] := '{}';
  v_set record;
  v_upto bigint;
  v_log_from bigint;
  v_made bigint;
begin
  a_done := 0;
  if a_step = 0 then
    -- What this run logs comes after it; the rows it takes are those queued before it.
    perform set_config('bvx.make_bills_upto',
                       coalesce((select max(q.jt_make_bill_id) from brovix.jt_make_bills q
                                  where q.company_id = coalesce(a_company_id, 0)), 0)::text, false);
    perform set_config('bvx.make_bills_log_from',
                       coalesce((select max(l.event_log_bill_id) from brovix.event_log_bills l), 0)::text, false);
    perform set_config('bvx.make_bills_made', '0', false);
    update brovix.jt_status set total_rec = 0, processed_rec = 0, err_rec = 0, proc_error = null,
                                update_dt = localtimestamp(0)
     where jt_code = 'BILL' and company_id = coalesce(a_company_id, 0);
  end if;
  v_upto := nullif(current_setting('bvx.make_bills_upto', true), '')::bigint;
  if v_upto is null then
    -- A session that did not begin the run has no run to work for.
    a_done := null;
    return;
  end if;
  v_log_from := coalesce(nullif(current_setting('bvx.make_bills_log_from', true), '')::bigint, 0);
  -- A batch of rows, and with them every other row of their groups, so that a group is billed in
  -- one step and its documents are counted for each of its rows.
  v_first := array(select q.jt_make_bill_id from brovix.jt_make_bills q
                    where q.company_id = coalesce(a_company_id, 0) and q.jt_make_bill_id <= v_upto
                    order by q.jt_make_bill_id
                    limit bvx_billing.make_bills_batch()
                      for update skip locked);
  v_rows_held := v_first
                 || array(select q.jt_make_bill_id from brovix.jt_make_bills q
                           where q.company_id = coalesce(a_company_id, 0) and q.jt_make_bill_id <= v_upto
                             and q.jt_make_bill_id <> all (v_first)
                             and q.service_group_id in (select f.service_group_id from brovix.jt_make_bills f
                                                         where f.jt_make_bill_id = any (v_first))
                           order by q.jt_make_bill_id
                             for update skip locked);
  if cardinality(v_rows_held) = 0 then
    v_made := coalesce(nullif(current_setting('bvx.make_bills_made', true), '')::bigint, 0);
    select s.total_rec, s.processed_rec, s.err_rec into j
      from brovix.jt_status s where s.jt_code = 'BILL' and s.company_id = coalesce(a_company_id, 0);
    call write_event_log('BILL', case when coalesce(j.err_rec, 0) > 0 then 1 else 2 end, 'BILL',
                         format('Выставление счетов: строк задания %s, создано документов %s, строк без документов %s',
                                coalesce(j.total_rec, 0), v_made, coalesce(j.err_rec, 0)));
    perform set_config('bvx.make_bills_upto', '', false);
    a_done := null;
    return;
  end if;
  -- The months and groups of every row in one ordered step: a bill of a group below one held
  -- would otherwise leave that group to another session that holds it.
  perform bvx_periodic.hold_month(
            array(select distinct m from brovix.jt_make_bills q
                   cross join generate_series(date_trunc('month', q.from_dt), q.to_dt, interval '1 month') m
                   where q.jt_make_bill_id = any (v_rows_held)),
            array(select q.service_group_id from brovix.jt_make_bills q where q.jt_make_bill_id = any (v_rows_held)));
  -- The rows of one document type, period and options: each names one group, which also has to
  -- be of the row's client and contract when it names them.
  for v_set in select q.doc_type_id, q.from_dt, q.to_dt, q.create_dt, q.oper_code, q.numerate, q.service_types,
                  q.bill_group_id,
                  array_agg(q.service_group_id order by q.service_group_id)
                    filter (where sg.service_group_id is not null
                              and (q.contract_id is null or sg.contract_id = q.contract_id)
                              and (q.client_id is null or cc.client_id = q.client_id)) as groups
             from brovix.jt_make_bills q
             left join brovix.service_groups sg on sg.service_group_id = q.service_group_id
             left join brovix.client_contracts cc on cc.contract_id = sg.contract_id
            where q.jt_make_bill_id = any (v_rows_held)
            group by q.doc_type_id, q.from_dt, q.to_dt, q.create_dt, q.oper_code, q.numerate, q.service_types,
                     q.bill_group_id
            order by min(q.jt_make_bill_id) loop
    v_ids := null;
    call bvx_make_bill.make_bills(coalesce(v_set.groups, '{}'), v_set.doc_type_id, v_set.from_dt, v_set.to_dt,
                                  coalesce(v_set.create_dt, current_date), v_ids, v_set.oper_code,
                                  coalesce(v_set.numerate, 0), v_set.service_types, v_set.bill_group_id);
    v_made_ids := v_made_ids || coalesce(string_to_array(nullif(v_ids, ''), ',')::bigint[], '{}');
  end loop;
  -- Each row with the documents this step made of its group, type and period.
  for j in select q.*, coalesce(m.n, 0) as made_n
             from brovix.jt_make_bills q
             left join (select b.service_group_id, b.doc_type_id, b.begin_date, b.end_date, count(*) as n
                          from unnest(v_made_ids) x(id) join brovix.bills b on b.bill_id = x.id
                         group by 1, 2, 3, 4) m
               on m.service_group_id = q.service_group_id and m.doc_type_id = q.doc_type_id
              and m.begin_date = q.from_dt and m.end_date = q.to_dt
            where q.jt_make_bill_id = any (v_rows_held)
            order by q.jt_make_bill_id loop
    v_n := j.made_n;
    v_rows := v_rows + 1;
    if v_n > 0 then
      a_done := a_done + 1;
    else
      select format('%s "%s" за %s–%s', coalesce(t.name, '#' || j.doc_type_id), coalesce(g.name, '#' || j.service_group_id),
                    to_char(j.from_dt, 'DD.MM.YYYY'), to_char(j.to_dt, 'DD.MM.YYYY')),
             case
               when g.service_group_id is null then 'группа услуг не найдена'
               when coalesce(j.oper_code, 'all') <> 'all'
                    and coalesce(nullif(c.oper_code, ''), '') <> coalesce(j.oper_code, '')
                 then 'договор группы услуг не относится к выбранному оператору'
               when bvx_bill.entry_group(j.doc_type_id, g.service_group_id, g.service_class) is null
                 then 'для типа документа не настроены статьи документа этой группы услуг'
               when not exists (select 1 from brovix.services s join brovix.soper o on o.service_id = s.service_id
                                 where s.service_group_id = g.service_group_id
                                   and o.bill_id is null and o.bill_entry_id is null
                                   and o.oper_dt >= j.from_dt and o.oper_dt < j.to_dt + 1)
                 then 'нет невыставленных начислений за период'
               when not exists (select 1 from brovix.services s join brovix.soper o on o.service_id = s.service_id
                                  join brovix.doc_entry_type_details d
                                    on d.doc_entry_group_id = bvx_bill.entry_group(j.doc_type_id, g.service_group_id,
                                                                                         g.service_class)
                                   and d.service_type_id = s.service_type_id
                                 where s.service_group_id = g.service_group_id
                                   and o.bill_id is null and o.bill_entry_id is null
                                   and o.oper_dt >= j.from_dt and o.oper_dt < j.to_dt + 1)
                 then 'начисления периода не входят ни в одну статью документа'
               when not exists (select 1 from brovix.services s join brovix.soper o on o.service_id = s.service_id
                                  join brovix.doc_entry_type_details d
                                    on d.doc_entry_group_id = bvx_bill.entry_group(j.doc_type_id, g.service_group_id,
                                                                                         g.service_class)
                                   and d.service_type_id = s.service_type_id
                                 where s.service_group_id = g.service_group_id
                                   and o.bill_id is null and o.bill_entry_id is null
                                   and o.oper_dt >= j.from_dt and o.oper_dt < j.to_dt + 1
                                 group by d.entry_type_id
                                having round(sum(o.amount), t.round_len::int) <> 0 or not bool_or(o.amount <> 0))
                 then 'начисления периода взаимно погашаются: документ на 0.00 не выставляется'
               else coalesce((select l.description from brovix.event_log_bills l
                               where l.job_id in (select x.job_id from bills_log_tmp x) and l.event_level <> '0'
                                 and l.event_log_bill_id > v_log_from
                                 and l.description ~ ('^Группа услуг ' || j.service_group_id || '\D')
                               order by l.event_log_bill_id desc limit 1),
                             'начисления периода не отобраны условиями задания (типы услуг, группа счетов)')
             end
        into v_what, v_why
        from (select 1) one
        left join brovix.service_groups g on g.service_group_id = j.service_group_id
        left join brovix.client_contracts c on c.contract_id = g.contract_id
        left join brovix.doc_types t on t.doc_type_id = j.doc_type_id;
      v_errors := v_errors || (v_what || ': ' || v_why);
      call write_event_log('BILL', 1, 'BILL', left('Документ не создан: ' || v_what || ': ' || v_why, 4000));
    end if;
    delete from brovix.jt_make_bills where jt_make_bill_id = j.jt_make_bill_id;
  end loop;
  perform set_config('bvx.make_bills_made',
                     (coalesce(nullif(current_setting('bvx.make_bills_made', true), '')::bigint, 0)
                      + cardinality(v_made_ids))::text, false);
  -- Processed rows are added by the caller of the step; the rest are added here.
  update brovix.jt_status
     set total_rec = coalesce(total_rec, 0) + v_rows, err_rec = coalesce(err_rec, 0) + v_rows - a_done,
         proc_error = case when cardinality(v_errors) > 0
                           then left(coalesce(proc_error || '; ', 'Документы не созданы: ')
                                     || array_to_string(v_errors, '; '), 4000)
                           else proc_error end,
         update_dt = localtimestamp(0)
   where jt_code = 'BILL' and company_id = coalesce(a_company_id, 0);
end
$$;
revoke execute on procedure bvx_billing.job_make_bills_step(bigint, varchar, bigint, bigint) from public, brovix_staff;

create or replace procedure bvx_billing.job_make_bills(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  v_step bigint := 0;
  v_done bigint;
begin
  loop
    call bvx_billing.job_make_bills_step(a_company_id, a_aux_args, v_step, v_done);
    exit when v_done is null;
    update brovix.jt_status set processed_rec = coalesce(processed_rec, 0) + v_done
     where jt_code = 'BILL' and company_id = coalesce(a_company_id, 0);
    v_step := v_step + 1;
  end loop;
end
$$;

-- The jobs of the catalogue.
insert into jt_codes (jt_code, name, table_name, remark, run_wo_task)
values ('BILL', 'Выставление счетов', 'jt_make_bills', 'Выставление документов по выбранным группам услуг', 1),
       ('RPERIODIC_WIRES', 'Перерасчет абонентской платы по ресурсам', 'jt_rperiodic_wires',
        'Создает, удаляет или перевыставляет абонентскую плату ресурсов, групп услуг или всех услуг за период', 1)
on conflict (jt_code) do update set table_name = excluded.table_name;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('BILL', 'bvx_billing.job_make_bills'),
       ('RPERIODIC_WIRES', 'bvx_periodic.job_rperiodic_wires')
on conflict (jt_code) do update set routine_name = excluded.routine_name;
update jt_codes set table_name = 'jt_arc_calls' where jt_code = 'ARC_CALL';
update jt_codes c
   set jt_cat_id = v.cat, seq = v.seq
  from (values ('BILL', 9, 90), ('RPERIODIC_WIRES', 9, 91)) v(code, cat, seq)
 where c.jt_code = v.code and c.jt_cat_id is null;
