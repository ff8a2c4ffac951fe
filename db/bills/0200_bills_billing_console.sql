-- The billing operator's console: the jobs with their states, the queue of a job (viewed,
-- counted and cleared by its code, never by a table name from data), the unrated records
-- grouped by the field that explains their reason, the operations on a group, and the broken
-- records deleted.

-- Categories of the jobs, by which the console groups them.
create table if not exists jt_categories (
  jt_cat_id bigint primary key,
  name      varchar(256) not null,
  remark    varchar(1000),
  seq       integer not null default 0
);
insert into jt_categories (jt_cat_id, name, remark, seq) values
  (1, 'Тарификация', 'Тарификация загруженных записей и повторная обработка нетарифицированных', 1),
  (2, 'Перетарификация и удаление', 'Перетарификация и удаление выбранных записей', 2),
  (3, 'Файлы', 'Повторная обработка записей загруженных файлов', 3),
  (9, 'Прочие задания', 'Задания, не отнесенные к категории', 9)
on conflict do nothing;

-- Reasons of unrated records and the field of the record that explains each: the unrated list
-- groups a reason's records by it. A reason not listed is grouped by the resource.
create table if not exists unknown_reasons (
  reason      varchar(256) primary key,
  group_field varchar(16) not null check (group_field in ('wire', 'phone', 'service_id', 'call_type')),
  seq         integer not null default 0
);
insert into unknown_reasons (reason, group_field, seq) values
  ('Ресурс не найден у источника', 'wire', 1),
  ('У ресурса нет услуги, тарифицируемой по плану', 'wire', 2),
  ('У услуги нет тарифного плана на дату записи', 'service_id', 3),
  ('Тарифный план не найден', 'service_id', 4),
  ('Направление не найдено в схеме зон плана', 'phone', 5),
  ('Нет строки тарифа', 'phone', 6),
  ('Нет тарифа', 'phone', 7),
  ('Нет цены', 'phone', 8)
on conflict do nothing;
