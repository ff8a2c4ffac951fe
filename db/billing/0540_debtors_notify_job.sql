-- NOTIFY_CLIENT_DEBTS: the server's part of notifying the debtors marked in the debtor list. Each
-- marked debtor of the mailing type with an address gets its letter in the mail queue once (a
-- letter still waiting is not queued again); a marked debtor without an address is counted as an
-- error. Calls of the dialling type are placed by the list itself through the telephony spool.
create or replace procedure j_process_notify_client_debts(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  v_marked  bigint;
  v_no_mail bigint;
  v_sent    bigint;
begin
  select count(*), count(*) filter (where nullif(trim(d.mails), '') is null)
    into v_marked, v_no_mail
    from brovix.jt_client_debts d
   where d.checked = 1 and d.type = 1;
  v_sent := bvx_debtors.queue_mails();
  update brovix.jt_status
     set total_rec = v_marked, processed_rec = v_sent, err_rec = v_no_mail, update_dt = localtimestamp(0),
         proc_error = case when v_no_mail > 0 then 'Не указаны адреса рассылки: ' || v_no_mail end
   where jt_code = 'NOTIFY_CLIENT_DEBTS' and company_id = coalesce(a_company_id, 0);
end
$$;
revoke execute on procedure j_process_notify_client_debts(bigint, varchar) from public, brovix_staff;

insert into jt_codes (jt_code, name, table_name, remark, run_wo_task)
values ('NOTIFY_CLIENT_DEBTS', 'Оповещение должников', 'jt_client_debts',
        'Рассылает письма должникам, отмеченным для уведомления в списке должников', 1)
on conflict (jt_code) do update set table_name = excluded.table_name;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('NOTIFY_CLIENT_DEBTS', 'j_process_notify_client_debts')
on conflict (jt_code) do update set routine_name = excluded.routine_name;
update jt_codes set jt_cat_id = 9, seq = 95 where jt_code = 'NOTIFY_CLIENT_DEBTS' and jt_cat_id is null;
