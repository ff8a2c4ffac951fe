-- The options of the client-status and resource-transfer jobs. Every OK of the console's dialog
-- queues a task of its own: one options row (with, for the status job, its own list of
-- clients), which the job works and marks done. Two users never share or overwrite one row, a
-- job never runs on options another user left, and the last task of a user gives his dialog its
-- starting values.

create sequence if not exists jt_job_tasks_seq;

create table if not exists jt_client_status_options (
  jt_task_id          bigint primary key default nextval('jt_job_tasks_seq'),
  date_from           date,
  date_on             date not null,
  all_clients         smallint not null default 0 check (all_clients in (0, 1)),
  client_group_id     bigint,
  physical            smallint not null default -1 check (physical in (-1, 0, 1)),
  excl_account_filter varchar(4000),
  company_id          bigint not null default 0,
  personal_id         bigint,
  queued_dt           timestamp(0) not null default localtimestamp(0),
  done_dt             timestamp(0),
  clients_done        bigint,
  check (date_from is null or date_from <= date_on)
);
create index if not exists jt_client_status_options_queue_ix on jt_client_status_options (company_id)
  where done_dt is null;

-- The clients chosen one by one for a task.
create table if not exists jt_client_status (
  jt_task_id bigint not null references jt_client_status_options on delete cascade,
  client_id  bigint not null,
  primary key (jt_task_id, client_id)
);

create table if not exists jt_transfer_wire_options (
  jt_task_id      bigint primary key default nextval('jt_job_tasks_seq'),
  date_on         date not null,
  client_group_id bigint,
  source_id_from  bigint not null,
  source_id_to    bigint not null,
  company_id      bigint not null default 0,
  personal_id     bigint,
  queued_dt       timestamp(0) not null default localtimestamp(0),
  done_dt         timestamp(0),
  wires_done      bigint,
  check (source_id_from <> source_id_to)
);
create index if not exists jt_transfer_wire_options_queue_ix on jt_transfer_wire_options (company_id)
  where done_dt is null;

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

grant select on jt_client_status_options, jt_client_status, jt_transfer_wire_options to brovix_staff;
