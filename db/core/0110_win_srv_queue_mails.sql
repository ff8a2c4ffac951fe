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

