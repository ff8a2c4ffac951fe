-- The job "Рассылка счетов": every new row becomes part of a mail of the queue, one mail per
-- client and recipient with the stored files of that client's documents; the documents get the
-- state SENT. A row without an address or without files is marked error with the reason.
create or replace procedure bvx_send_bills.send_job(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  g record;
  v_id bigint;
  v_subject text := coalesce(get_global_param('bill_send_mail_header'), 'Рассылка счетов');
  v_text text := replace(coalesce(get_global_param('bill_send_mail_text'), 'Рассылка счетов'), '%n%', chr(10));
  v_copy text := nullif(btrim(get_global_param('bill_send_mail_copy')), '');
  v_sender text := nullif(btrim(get_global_param('reply_to_email')), '');
  v_total bigint := 0;
  v_cc text;
begin
  update jt_send_bills j set state = 'error', process_msg = 'Нет сохранённых файлов документа'
   where j.state = 'new' and not exists (select 1 from bill_files f where f.bill_id = j.bill_id);
  for g in
    select k.client_id, coalesce(j.test_mail, bvx_send_bills.client_email(k.client_id)) rcpt,
           array_agg(j.jt_send_bill_id order by j.jt_send_bill_id) rows_,
           array_agg(distinct j.bill_id) bills_
      from jt_send_bills j
      join bills b on b.bill_id = j.bill_id
      join client_contracts k on k.contract_id = b.contract_id
     where j.state = 'new'
     group by k.client_id, coalesce(j.test_mail, bvx_send_bills.client_email(k.client_id))
     order by min(j.jt_send_bill_id)
  loop
    if g.rcpt is null then
      update jt_send_bills set state = 'error', process_msg = 'У клиента не указан e-mail'
       where jt_send_bill_id = any (g.rows_);
      continue;
    end if;
    -- A test mailing sends no copies.
    v_cc := case when exists (select 1 from jt_send_bills j
                               where j.jt_send_bill_id = any (g.rows_) and j.test_mail is not null)
                 then null else v_copy end;
    call bvx_mail_queue.begin_mail(v_id, row(v_sender, g.rcpt, v_cc, v_subject, v_text, 0)::bvx_mail_queue.r_mail_data);
    insert into brovix.mail_queue_files (mail_queue_id, file_no, file_name, body)
    select v_id, row_number() over (order by f.bill_id, f.bill_file_type_id), f.name, f.data
      from bill_files f
     where f.bill_id = any (g.bills_);
    call bvx_mail_queue.end_mail(v_id, row(0, null, null, 'Рассылка счетов')::bvx_mail_queue.r_mail_queue_params);
    update jt_send_bills set state = 'queued', mail_queue_id = v_id, process_msg = null
     where jt_send_bill_id = any (g.rows_);
    insert into bill_states as s (bill_id, bill_state_type_id, create_dt, personal_id)
    select i, t.bill_state_type_id, localtimestamp(0), null
      from unnest(g.bills_) i, bill_state_types t
     where t.code = 'SENT'
    on conflict (bill_id, bill_state_type_id) do update set create_dt = excluded.create_dt;
    v_total := v_total + cardinality(g.rows_);
  end loop;
  update jt_status set processed_rec = v_total, update_dt = localtimestamp(0)
   where jt_code = 'SEND_BILLS' and company_id = coalesce(a_company_id, 0);
end
$$;

revoke execute on procedure bvx_send_bills.send_job(bigint, varchar) from public, brovix_staff;
