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
