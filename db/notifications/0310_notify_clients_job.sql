create table if not exists jt_notify_clients (
  personal_id     bigint not null,
  notification_id bigint not null references notifications on delete cascade,
  queued_dt       timestamp(0) not null default localtimestamp(0),
  primary key (personal_id, notification_id)
);

-- Queues this user's marked client notifications; the number newly queued.
create or replace function bvx_notifications.queue_notify_clients()
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_me bigint := bvx_notifications.mark_owner();
  v_n bigint;
begin
  perform bvx_rights.check('notification_send', 'C');
  insert into jt_notify_clients (personal_id, notification_id)
  select v_me, m.notification_id
    from notification_marks m join notifications n on n.notification_id = m.notification_id
   where m.personal_id = v_me and n.notification_object = 2
  on conflict do nothing;
  get diagnostics v_n = row_count;
  return v_n;
end
$$;
grant execute on function bvx_notifications.queue_notify_clients() to brovix_staff;

-- Takes this user's queued notifications out of the job's queue again; the number taken.
create or replace function bvx_notifications.unqueue_notify_clients()
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  perform bvx_rights.check('notification_send', 'C');
  delete from jt_notify_clients where personal_id = bvx_notifications.mark_owner();
  get diagnostics v_n = row_count;
  return v_n;
end
$$;
grant execute on function bvx_notifications.unqueue_notify_clients() to brovix_staff;

-- The job: every queued notification goes to its outgoing queue and leaves the job's queue; the
-- mark of the user who queued it goes with it. One without addresses is counted as an error, its
-- mark kept, and the others go on.
create or replace procedure bvx_notifications.job_notify_clients(a_company_id bigint, a_aux_args varchar)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r record;
  v_total bigint := 0;
  v_done bigint := 0;
  v_err bigint := 0;
  v_skipped text;
begin
  for r in
    select q.personal_id, q.notification_id, n.addresses
      from jt_notify_clients q join notifications n on n.notification_id = q.notification_id
     order by q.queued_dt, q.notification_id
     for update of q
  loop
    v_total := v_total + 1;
    if nullif(btrim(r.addresses), '') is null then
      v_err := v_err + 1;
      v_skipped := concat_ws(', ', v_skipped, r.notification_id::text);
    else
      perform bvx_notifications.queue_notification(r.notification_id);
      delete from notification_marks m where m.personal_id = r.personal_id and m.notification_id = r.notification_id;
      v_done := v_done + 1;
    end if;
    delete from jt_notify_clients q where q.personal_id = r.personal_id and q.notification_id = r.notification_id;
  end loop;
  update jt_status
     set total_rec = v_total, processed_rec = v_done, err_rec = v_err, update_dt = localtimestamp(0),
         proc_error = case when v_skipped is null then null else 'Не указаны адреса рассылки: ' || v_skipped end
   where jt_code = 'NOTIFY_CLIENTS' and company_id = coalesce(a_company_id, 0);
end
$$;
revoke execute on procedure bvx_notifications.job_notify_clients(bigint, varchar) from public, brovix_staff;

insert into jt_codes (jt_code, name, table_name, remark, run_wo_task)
values ('NOTIFY_CLIENTS', 'Оповещение клиентов', 'jt_notify_clients',
        'Отправляет оповещения клиентов, отмеченные пользователем, который поставил задание', 1)
on conflict (jt_code) do update set table_name = excluded.table_name;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('NOTIFY_CLIENTS', 'bvx_notifications.job_notify_clients')
on conflict (jt_code) do update set routine_name = excluded.routine_name;
