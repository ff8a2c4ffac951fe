-- Mails queued by the runs of background tasks. A task run is its task id and its run number
-- (seq); the task tables themselves belong to the task queue.
create table if not exists brovix.win_srv_queue_mails (
  win_srv_queue_id bigint not null,
  seq              integer not null,
  mail_queue_id    bigint not null references brovix.mail_queue on delete cascade,
  primary key (win_srv_queue_id, mail_queue_id)
);
comment on table brovix.win_srv_queue_mails is 'Mails queued by a run of a background task';
create index if not exists win_srv_queue_mails_mail_ix on brovix.win_srv_queue_mails (mail_queue_id);

-- A queued mail joined to the task run that queued it.
create or replace procedure bvx_mail_queue.link_task_with_mail(task_id bigint, task_seq bigint,
                                                    mail_id bigint)
language plpgsql
as $$
begin
  if task_id is null or task_seq is null then
    perform raise_application_error(-20705, 'Не указан запуск задания для письма');
  end if;
  if not exists (select 1 from brovix.mail_queue q where q.mail_queue_id = mail_id) then
    perform raise_application_error(-20701, format('Письмо %s не найдено в очереди', mail_id));
  end if;
  insert into brovix.win_srv_queue_mails (win_srv_queue_id, seq, mail_queue_id)
  values (task_id, task_seq, mail_id);
end
$$;
