create schema if not exists bvx_win_srv_queue;
grant usage on schema bvx_win_srv_queue to brovix_staff;

create or replace procedure bvx_win_srv_queue.link_task_with_mail(task_id bigint, task_seq bigint,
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
