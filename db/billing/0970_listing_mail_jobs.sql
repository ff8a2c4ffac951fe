-- CL_SENDMAIL: every due row becomes a mail to the group's listing address. A text or CSV
-- listing is written here from the group's rated calls of the period; a PDF or report-template
-- listing is printed by the task queue's worker: the row becomes a task with the group and the
-- period as its parameters, mailed by the worker. A report-template listing, and a PDF one whose
-- type has a template for the group, is exported by the report engine; a PDF listing without one
-- is the text listing drawn into PDF pages ('listing' task).
-- A periodic row moves on to its next period; a one-off row goes. A group without an address, or
-- a report-template listing without a template, keeps its row with the reason.
create or replace procedure bvx_listing.job_cl_sendmail(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  r record;
  v_id bigint;
  v_to text;
  v_body text;
  v_sep text;
  v_code varchar;
  v_report bigint;
  v_subject text;
  v_n bigint := 0;
  v_err bigint := 0;
begin
  for r in select j.* from brovix.jt_clist_send_mail j
            where j.state = 'new' and (j.next_date is null or j.next_date <= localtimestamp(0))
            order by j.jt_clist_send_mail_id for update skip locked loop
    v_to := coalesce(r.email_to, get_list_email(r.service_group_id));
    v_report := null;
    v_code := null;
    if r.out_format in ('pdf', 'frx') then
      -- A text listing in PDF prints by its type's document code; a report listing names it.
      v_code := case r.out_format when 'frx' then r.listing_type
                     else (select t.doc_print_code from brovix.call_list_types t where t.list_type = r.listing_type) end;
      v_report := bvx_billing.listing_report(r.service_group_id, v_code, r.end_dt);
    end if;
    if v_to is null or (r.out_format = 'frx' and v_report is null) then
      update brovix.jt_clist_send_mail
         set state = 'error',
             process_msg = case when v_to is null then 'У группы услуг не указан e-mail'
                                else 'Нет шаблона распечатки ' || v_code || ' для группы услуг' end
       where jt_clist_send_mail_id = r.jt_clist_send_mail_id;
      v_err := v_err + 1;
      continue;
    end if;
    v_subject := 'Распечатка звонков ' || to_char(r.begin_dt, 'DD.MM.YYYY') || ' - ' || to_char(r.end_dt, 'DD.MM.YYYY');
    if r.out_format = 'pdf' or v_report is not null then
      insert into brovix.win_srv_queue (name, remark, queue_type)
      values (v_subject, 'Рассылка распечаток, группа услуг ' || r.service_group_id,
              case when v_report is null then 'listing' else 'single_report' end)
      returning win_srv_queue_id into v_id;
      insert into brovix.win_srv_queue_reports (win_srv_queue_id, report_id, report_params, export_filter_name,
                                                file_name, sender, mail_list, subject, message)
      values (v_id, v_report,
              concat_ws(E'\n', 'sg_id=' || r.service_group_id, 'begin_dt=' || to_char(r.begin_dt, 'YYYY-MM-DD'),
                        'end_dt=' || to_char(r.end_dt, 'YYYY-MM-DD'), 'call_types=' || coalesce(r.call_types, ''),
                        'list_type=' || r.listing_type),
              case when v_report is not null then 'TrPdfExport' end, 'calls_' || r.service_group_id, nullif(btrim(get_global_param('reply_to_email')), ''),
              v_to, v_subject, 'Распечатка во вложении');
    else
      v_sep := case r.out_format when 'csv' then ';' else E'\t' end;
      select coalesce(string_agg(concat_ws(v_sep, to_char(c.call_dt, 'DD.MM.YYYY HH24:MI:SS'), c.wire, c.phone,
                                           c.call_type, c.value, c.cost), E'\r\n' order by c.call_dt, c.call_id), '')
        into v_body
        from brovix.billing_calls c join brovix.services s on s.service_id = c.service_id
       where s.service_group_id = r.service_group_id
         and c.call_dt >= r.begin_dt and c.call_dt < r.end_dt + interval '1 day'
         and (r.call_types is null or position(coalesce(c.call_type, '') in r.call_types) > 0)
         and c.cost is not null;
      call bvx_mail_queue.begin_mail(v_id, row(nullif(btrim(get_global_param('reply_to_email')), ''), v_to, null,
                                               v_subject, 'Распечатка во вложении', 0)::bvx_mail_queue.r_mail_data);
      call bvx_mail_queue.attach_file(v_id, 'calls_' || r.service_group_id || '.' || r.out_format,
                                      convert_to(concat_ws(v_sep, 'Время', 'Ресурс', 'Номер', 'Тип', 'Значение',
                                                           'Стоимость') || E'\r\n' || v_body, 'UTF8'));
      call bvx_mail_queue.end_mail(v_id, row(0, null, null, 'Рассылка распечаток')::bvx_mail_queue.r_mail_queue_params);
    end if;
    if r.period is null then
      delete from brovix.jt_clist_send_mail where jt_clist_send_mail_id = r.jt_clist_send_mail_id;
    else
      update brovix.jt_clist_send_mail j
         set begin_dt = j.begin_dt + s.step, end_dt = j.end_dt + s.step,
             next_date = coalesce(j.next_date, localtimestamp(0)) + s.step
        from (select case r.period when 'DD' then interval '1 day' when 'WW' then interval '7 days'
                                   else interval '1 month' end step) s
       where j.jt_clist_send_mail_id = r.jt_clist_send_mail_id;
    end if;
    v_n := v_n + 1;
  end loop;
  call bvx_billing.job_counts('CL_SENDMAIL', a_company_id, v_n + v_err, v_err);
end
$$;

-- ---------------------------------------------------------------------------------------------
insert into jt_codes (jt_code, name, table_name, remark, run_wo_task)
values
  ('FUNKNOWN', 'Обработка нетарифицированных записей файлов', 'jt_f_unknown',
   'Повторная обработка нетарифицированных или некорректных записей выбранных файлов', 1),
  ('FREBILL', 'Перетарификация файлов', 'jt_f_rebill', 'Перетарификация записей выбранных файлов', 1),
  ('RELOAD_STAT_NF', 'Пересчет статистики файлов', 'jt_reload_stat_nf',
   'Пересчет статистики по записям выбранных файлов', 1),
  ('RELOAD_K4', 'Повторная обработка первичных данных', 'jt_reload_k4',
   'Повторная обработка выбранных файлов из первичных данных', 1),
  ('BL_SENDMAIL', 'Рассылка документов по почте', 'jt_bills_send_mail',
   'Рассылка документов клиентам по e-mail', 1),
  ('CL_SENDMAIL', 'Рассылка распечаток по E-mail', 'jt_clist_send_mail',
   'Рассылка распечаток звонков группам услуг по e-mail', 1)
on conflict (jt_code) do update set table_name = excluded.table_name,
                                    remark = excluded.remark;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('FUNKNOWN', 'bvx_billing.job_funknown'),
       ('FREBILL', 'bvx_billing.job_frebill'),
       ('RELOAD_STAT_NF', 'bvx_billing.job_reload_stat'),
       ('RELOAD_K4', 'bvx_billing.job_reload_k4'),
       ('BL_SENDMAIL', 'bvx_billing.job_bl_sendmail'),
       ('CL_SENDMAIL', 'bvx_listing.job_cl_sendmail')
on conflict (jt_code) do update set routine_name = excluded.routine_name;
