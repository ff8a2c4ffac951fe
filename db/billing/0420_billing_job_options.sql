insert into jt_codes (jt_code, name, table_name, remark, run_wo_task)
values ('SET_CLIENT_STATUS', 'Присвоение статуса клиента', 'jt_client_status_options',
        'Автоматическое присвоение статуса клиентам по счетам периода', 1),
       ('TRANSFER_WIRE', 'Перенос ресурсов', 'jt_transfer_wire_options',
        'Перенос ресурсов с одного источника на другой с даты', 1)
on conflict (jt_code) do update set table_name = excluded.table_name;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('SET_CLIENT_STATUS', 'bvx_billing.job_set_client_status'),
       ('TRANSFER_WIRE', 'bvx_billing.job_transfer_wire')
on conflict (jt_code) do update set routine_name = excluded.routine_name;
update jt_codes c
   set jt_cat_id = 9, seq = v.seq
  from (values ('SET_CLIENT_STATUS', 92), ('TRANSFER_WIRE', 93)) v(code, seq)
 where c.jt_code = v.code and c.jt_cat_id is null;

-- A comma-separated list of masks ("*" any run, "?" one character, "\" makes the next one
-- literal) as LIKE patterns with the escape "\"; empty elements are skipped, a lone "*" is "%".
create or replace function bvx_billing.mask_list_likes(a_masks varchar)
returns varchar[]
language sql immutable
as $$
  select coalesce(array_agg(p order by n), '{}')
    from (select n,
                 regexp_replace(regexp_replace(regexp_replace(
                   regexp_replace(m, '([%_])', '\\\1', 'g'),
                   '(^|[^\\])\*', '\1%', 'g'), '(^|[^\\])\?', '\1_', 'g'), '\\([*?])', '\1', 'g') as p
            from unnest(string_to_array(coalesce(a_masks, ''), ',')) with ordinality x(m0, n)
            cross join lateral (select btrim(m0) as m) t
           where btrim(m0) <> '') s
$$;

-- Queues a resource-transfer task; the task's id.
create or replace function bvx_billing.queue_transfer_wire(a_date_on date, a_client_group_id bigint,
                                                           a_source_id_from bigint, a_source_id_to bigint,
                                                           a_company_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  perform bvx_rights.check('jt_codes', 'C');
  if a_date_on is null then
    perform raise_application_error(-20967, 'Укажите дату переноса');
  end if;
  if a_source_id_from is null or a_source_id_to is null then
    perform raise_application_error(-20970, 'Укажите оба источника');
  end if;
  if a_source_id_from = a_source_id_to then
    perform raise_application_error(-20971, 'Источник, в который переносятся ресурсы, должен отличаться от исходного');
  end if;
  insert into jt_transfer_wire_options (date_on, client_group_id, source_id_from, source_id_to, company_id, personal_id)
  values (a_date_on, nullif(a_client_group_id, 0), a_source_id_from, a_source_id_to,
          greatest(coalesce(a_company_id, 0), 0), bvx_current_personal_id())
  returning jt_task_id into v_id;
  return v_id;
end
$$;

-- Queues a client-status task; the task's id. A task needs "all clients" or chosen clients;
-- with "all clients" the chosen ones are not stored (the group and the type select).
create or replace function bvx_billing.queue_client_status(a_date_from date, a_date_on date, a_all_clients boolean,
                                                           a_client_group_id bigint, a_physical bigint,
                                                           a_excl_account_filter varchar, a_client_ids bigint[],
                                                           a_company_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  perform bvx_rights.check('jt_codes', 'C');
  if a_date_on is null then
    perform raise_application_error(-20967, 'Укажите дату окончания периода расчета');
  end if;
  if a_date_from is not null and a_date_from > a_date_on then
    perform raise_application_error(-20700, 'Укажите правильный диапазон дат');
  end if;
  if not coalesce(a_all_clients, false) and coalesce(cardinality(a_client_ids), 0) = 0 then
    perform raise_application_error(-20968, 'Не указаны условия отбора для задания');
  end if;
  if coalesce(a_physical, -1) not in (-1, 0, 1) then
    perform raise_application_error(-20969, 'Неверный тип клиента');
  end if;
  insert into jt_client_status_options (date_from, date_on, all_clients, client_group_id, physical,
                                        excl_account_filter, company_id, personal_id)
  values (a_date_from, a_date_on, case when a_all_clients then 1 else 0 end,
          case when a_all_clients then nullif(a_client_group_id, 0) end,
          case when a_all_clients then coalesce(a_physical, -1) else -1 end,
          nullif(btrim(a_excl_account_filter), ''), greatest(coalesce(a_company_id, 0), 0), bvx_current_personal_id())
  returning jt_task_id into v_id;
  if not a_all_clients then
    insert into jt_client_status (jt_task_id, client_id)
    select distinct v_id, c.client_id from clients c where c.client_id = any (a_client_ids);
    if not found then
      perform raise_application_error(-20968, 'Не указаны условия отбора для задания');
    end if;
  end if;
  return v_id;
end
$$;

-- TRANSFER_WIRE: for every waiting task of the company, the resources of the first source in
-- force on the transfer date (of the clients of the task's group, when it has one) move to the
-- second source: a resource that began before the date ends at the date and goes on in a new
-- resource of the second source from the date, with its parameters and service links; one that
-- begins on the date or later just changes its source. Free resources move as well.
create or replace procedure bvx_billing.job_transfer_wire(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  t record;
  w record;
  v_new bigint;
  v_tasks bigint := 0;
  v_n bigint;
begin
  for t in select * from brovix.jt_transfer_wire_options
            where company_id = coalesce(a_company_id, 0) and done_dt is null
            order by jt_task_id
            for update skip locked loop
    v_n := 0;
    for w in select cw.*
               from brovix.client_wires cw
               left join brovix.service_groups g on g.service_group_id = cw.service_group_id
               left join brovix.client_contracts k on k.contract_id = g.contract_id
               left join brovix.clients c on c.client_id = k.client_id
              where cw.source_id = t.source_id_from
                and (cw.end_dt is null or cw.end_dt > t.date_on)
                and (t.client_group_id is null or c.client_group_id = t.client_group_id)
              order by cw.wire_id
              for update of cw loop
      if w.begin_dt >= t.date_on then
        update brovix.client_wires set source_id = t.source_id_to where wire_id = w.wire_id;
      else
        v_new := nextval('brovix.client_wires_seq');
        update brovix.client_wires set end_dt = t.date_on where wire_id = w.wire_id;
        insert into brovix.client_wires
        select (jsonb_populate_record(null::brovix.client_wires,
                                      to_jsonb(w) || jsonb_build_object('wire_id', v_new, 'source_id', t.source_id_to,
                                                                        'begin_dt', t.date_on::timestamp(0),
                                                                        'prev_wire_id', w.wire_id,
                                                                        'create_dt', localtimestamp(0)))).*;
        insert into brovix.client_wire_params (wire_id, param_code, begin_date, end_date, value)
        select v_new, p.param_code, greatest(p.begin_date, t.date_on::timestamp(0)), p.end_date, p.value
          from brovix.client_wire_params p
         where p.wire_id = w.wire_id and (p.end_date is null or p.end_date >= t.date_on);
        insert into brovix.service_wires (service_id, wire_id)
        select s.service_id, v_new from brovix.service_wires s where s.wire_id = w.wire_id
        on conflict do nothing;
      end if;
      v_n := v_n + 1;
    end loop;
    update brovix.jt_transfer_wire_options set done_dt = localtimestamp(0), wires_done = v_n
     where jt_task_id = t.jt_task_id;
    v_tasks := v_tasks + 1;
  end loop;
  update brovix.jt_status set total_rec = v_tasks, processed_rec = v_tasks, update_dt = localtimestamp(0)
   where jt_code = 'TRANSFER_WIRE' and company_id = coalesce(a_company_id, 0);
end
$$;

-- SET_CLIENT_STATUS: for every waiting task of the company, each selected client whose state
-- is an enabled one gets "ACTIVE" when the bills of the task's period (by their billing period)
-- come to more than zero, and "SUSPENDED" otherwise. Bills of contracts that hold an account
-- whose name matches the exclusion masks do not count. Closed clients (a disabled state) stay.
create or replace procedure bvx_billing.job_set_client_status(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  t record;
  v_active bigint := (select client_state_id from brovix.client_state_types where code = 'ACTIVE'
                      order by client_state_id limit 1);
  v_suspended bigint := (select client_state_id from brovix.client_state_types where code = 'SUSPENDED'
                         order by client_state_id limit 1);
  v_tasks bigint := 0;
  v_n bigint;
begin
  if v_active is null or v_suspended is null then
    perform brovix.raise_application_error(-20972, 'Нет состояний клиентов с кодами ACTIVE и SUSPENDED');
  end if;
  for t in select * from brovix.jt_client_status_options
            where company_id = coalesce(a_company_id, 0) and done_dt is null
            order by jt_task_id
            for update skip locked loop
    with chosen as (
      select c.client_id, c.state_id
        from brovix.clients c
       where (t.all_clients = 1
              and (t.client_group_id is null or c.client_group_id = t.client_group_id)
              and (t.physical = -1 or c.physical = t.physical))
          or (t.all_clients = 0
              and exists (select 1 from brovix.jt_client_status j
                           where j.jt_task_id = t.jt_task_id and j.client_id = c.client_id))
    ), billed as (
      select ch.client_id, ch.state_id,
             coalesce((select sum(b.total_sum)
                         from brovix.bills b join brovix.client_contracts k on k.contract_id = b.contract_id
                        where k.client_id = ch.client_id
                          and b.begin_date >= coalesce(t.date_from, '-infinity'::date)
                          and b.end_date < t.date_on + 1
                          and not exists (select 1 from brovix.accounts a
                                           where a.contract_id = b.contract_id
                                             and a.name like any (bvx_billing.mask_list_likes(t.excl_account_filter)))),
                      0) as total
        from chosen ch
        left join brovix.client_state_types st on st.client_state_id = ch.state_id
       where coalesce(st.is_enable, 1) = 1
    )
    update brovix.clients c
       set state_id = case when b.total > 0 then v_active else v_suspended end
      from billed b
     where c.client_id = b.client_id
       and c.state_id is distinct from case when b.total > 0 then v_active else v_suspended end;
    get diagnostics v_n = row_count;
    update brovix.jt_client_status_options set done_dt = localtimestamp(0), clients_done = v_n
     where jt_task_id = t.jt_task_id;
    v_tasks := v_tasks + 1;
  end loop;
  update brovix.jt_status set total_rec = v_tasks, processed_rec = v_tasks, update_dt = localtimestamp(0)
   where jt_code = 'SET_CLIENT_STATUS' and company_id = coalesce(a_company_id, 0);
end
$$;
