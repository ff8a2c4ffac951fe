create sequence if not exists day_groups_seq;
select setval('day_groups_seq', greatest(coalesce((select max(day_group_id) from day_groups), 0), 1000));
alter table day_groups alter column day_group_id set default nextval('day_groups_seq');

-- special_days is made with the tariff rows (rating reads it).

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, v.verbs, 'Календарь'
  from (values ('Группы дней', 'day_groups', 'CBED'),
               ('Специальные дни', 'special_days', 'BE'),
               ('Задания, запускающие процедуры', 'win_srv_queue_script', 'E')) as v(obj_name, obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
grant usage on schema bvx_calendar to brovix_staff;

-- Whether a date belongs to the group: a special day belongs to its own group only, any other
-- date to the groups of its weekday. Its names are qualified and it sets no search path, so that
-- the planner inlines it into the planning loops.
create or replace function bvx_calendar.day_in_group(a_day timestamp, a_group bigint)
returns boolean
language sql
stable
as $$
  select coalesce((select s.day_group_id = a_group from brovix.special_days s where s.day_date = a_day::pg_catalog.date),
                  (select (g.weekdays >> extract(dow from a_day::pg_catalog.date)::integer) & 1 = 1
                     from brovix.day_groups g where g.day_group_id = a_group),
                  false)
$$;

create or replace function bvx_calendar.save_day_group(a_id bigint, a_name text, a_weekdays bigint, a_color bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := nullif(a_id, 0);
begin
  perform bvx_rights.check('day_groups', case when v_id is null then 'C' else 'E' end);
  if nullif(btrim(a_name), '') is null then
    perform raise_application_error(-20690, 'Укажите название группы дней');
  end if;
  if a_weekdays is null or a_weekdays not between 0 and 127 then
    perform raise_application_error(-20691, 'Неверный набор дней недели');
  end if;
  if v_id is null then
    insert into day_groups (name, weekdays, color)
    values (btrim(a_name), a_weekdays, coalesce(a_color, 0)) returning day_group_id into v_id;
  else
    update day_groups set name = btrim(a_name), weekdays = a_weekdays, color = coalesce(a_color, 0)
     where day_group_id = v_id;
    if not found then
      perform raise_application_error(-20692, format('Группа дней %s не найдена', v_id));
    end if;
  end if;
  return v_id;
end
$$;

-- A group that tariffs, schedules, special days or any other table refers to stays: every
-- foreign key onto day_groups is asked, so a table added later is covered too.
create or replace procedure bvx_calendar.delete_day_group(a_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_tbl regclass;
  v_col name;
  v_used boolean;
begin
  perform bvx_rights.check('day_groups', 'D');
  if exists (select 1 from special_days where day_group_id = a_id)
     or exists (select 1 from win_srv_queue_schedule where day_group_id = a_id)
     or exists (select 1 from tariff_tables where day_group_id = a_id) then
    perform raise_application_error(-20693, 'Группа дней используется и не может быть удалена');
  end if;
  -- Names from the catalogue only, quoted as identifiers.
  for v_tbl, v_col in select c.conrelid::regclass, a.attname
             from pg_catalog.pg_constraint c
             join pg_catalog.pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
            where c.contype = 'f' and c.confrelid = 'brovix.day_groups'::regclass and cardinality(c.conkey) = 1 loop
    execute format('select exists (select 1 from %s where %I = $1)', v_tbl, v_col) into v_used using a_id;
    if v_used then
      perform raise_application_error(-20693, 'Группа дней используется и не может быть удалена');
    end if;
  end loop;
  delete from day_groups where day_group_id = a_id;
end
$$;

-- Makes the date a special day of the group (a new one gets its name trimmed), or, with no
-- group, an ordinary day again.
create or replace procedure bvx_calendar.set_special_day(a_day timestamp, a_group bigint, a_name text)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('special_days', 'E');
  if a_day is null then
    perform raise_application_error(-20694, 'Не указана дата');
  end if;
  if nullif(a_group, 0) is null then
    delete from special_days where day_date = a_day::pg_catalog.date;
    return;
  end if;
  if length(a_name) > 32 then
    perform raise_application_error(-20695, 'Название особого дня длиннее 32 символов');
  end if;
  insert into special_days (day_date, day_group_id, day_name) values (a_day::pg_catalog.date, a_group, nullif(btrim(a_name), ''))
  on conflict (day_date) do update set day_group_id = excluded.day_group_id, day_name = nullif(a_name, '');
end
$$;

-- Task schedules and script tasks ---------------------------------------------------------------

insert into win_srv_queue_states (process_state, name) values
  (' ', 'Новое'), ('idle', 'Не запланировано'), ('stopped', 'Остановлено')
on conflict do nothing;

-- The database keeps the next run: empty when none is planned.
alter table win_srv_queue alter column queue_dt drop not null;

create table if not exists win_srv_queue_schedule (
  win_srv_queue_schedule_id bigint generated by default as identity primary key,
  win_srv_queue_id          bigint not null references win_srv_queue on delete cascade,
  start_dt                  timestamp(0) not null,
  stop_dt                   timestamp(0),
  period                    varchar(8) references period_codes,
  day_group_id              bigint references day_groups,
  constraint win_srv_queue_schedule_stop_ck check (stop_dt is null or stop_dt::pg_catalog.date >= start_dt::pg_catalog.date)
);
create index if not exists win_srv_queue_schedule_task_ix on win_srv_queue_schedule (win_srv_queue_id);
-- The due tasks that the worker's ping counts and its pull looks among.
create index if not exists win_srv_queue_due_ix on win_srv_queue (queue_dt) where process_state = 'waiting' and is_enabled = 1;

create table if not exists win_srv_queue_sripts (
  win_srv_queue_id bigint primary key references win_srv_queue on delete cascade,
  script_name      varchar(128) not null
);

-- The procedures a script task may run: procedures without arguments, named "schema.name" as
-- the administrators enter them here. The worker calls them by their quoted parts only.
create table if not exists win_srv_queue_script_routines (
  script_name varchar(128) primary key
    check (script_name ~ '^[a-z_][a-z0-9_]*\.[a-z_][a-z0-9_]*$'),
  remark      varchar(256)
);

create or replace function bvx_win_srv_queue.script_routine(a_name text)
returns regprocedure
language sql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select to_regprocedure(format('%I.%I()', split_part(r.script_name, '.', 1), split_part(r.script_name, '.', 2)))
    from win_srv_queue_script_routines r
   where r.script_name = a_name
$$;

-- The tasks as the programs read them: the processing session only while that session lives,
-- and the number of runs.
create or replace view win_srv_queue_view as
select q.win_srv_queue_id, q.is_debug, q.is_enabled, q.name, q.remark, q.queue_type,
       t.name as queue_type_name, q.queue_priority, q.queue_dt, q.process_dt, q.process_state,
       s.name as process_state_name, q.process_msg,
       case when q.process_state = 'processing'
             and exists (select 1 from pg_stat_activity a where a.pid = q.audsid) then q.audsid end as audsid,
       q.process_seq as seq, q.created_dt as create_dt, q.creator_id as owner, q.changed_dt as changed,
       q.changer_id as changer
  from win_srv_queue q
  left join win_srv_queue_types t on t.queue_type = q.queue_type
  left join win_srv_queue_states s on s.process_state = q.process_state;
grant select on win_srv_queue_view to brovix_staff;

-- Planning ------------------------------------------------------------------------------------

-- The first run of one schedule row after a_after: the occurrences are the start plus whole
-- periods (one only without a period); with a day group an occurrence moves on to the first
-- day of the group before the next occurrence, and is dropped when there is none. Runs start
-- at the start's time of day, before the day after the stop date. A caller that has the
-- group's weekdays at hand passes them in a_weekdays.
create or replace function bvx_win_srv_queue.next_run_by_step(a_start timestamp, a_stop timestamp, a_step interval,
                                                   a_group bigint, a_after timestamp,
                                                   a_weekdays bigint default null)
returns timestamp
language plpgsql
stable
as $$
declare
  v_step  interval := a_step;
  v_k     integer := 0;
  v_at    timestamp;
  v_next  timestamp;
  v_day   pg_catalog.date;
  v_end   timestamp := case when a_stop is not null then a_stop::pg_catalog.date + 1 end;
  v_tries integer := 0;
  v_weekdays bigint := a_weekdays;
  -- The first special day on or after the day looked at and its group ('infinity' when none
  -- is left), read again only when the walk passes it.
  v_sday     pg_catalog.date;
  v_sgroup   bigint;
begin
  if v_step is not null and a_after > a_start then
    -- Close below the first candidate; the loop finds it exactly. Months and years differ in
    -- length, so the estimate takes the mean step over many periods, never the first one alone
    -- (a short February would put it past the candidate after a few years).
    v_k := greatest(0, floor(extract(epoch from a_after - a_start)
                             / (extract(epoch from (a_start + v_step * 1000) - a_start) / 1000))::integer - 1);
  end if;
  if a_group is null then
    -- Without a day group the first occurrence after a_after is the answer: walk to it.
    v_at := a_start + coalesce(v_step * v_k, interval '0');
    while a_after is not null and v_at <= a_after and v_step is not null and v_tries <= 5000 loop
      v_k := v_k + 1;
      v_tries := v_tries + 1;
      v_at := a_start + v_step * v_k;
    end loop;
    return case when (a_after is null or v_at > a_after) and (v_end is null or v_at < v_end) then v_at end;
  end if;
  loop
    if v_step is null and v_k > 0 then
      return null;
    end if;
    v_at := a_start + coalesce(v_step * v_k, interval '0');
    if v_end is not null and v_at >= v_end then
      return null;
    end if;
    v_next := case when v_step is not null then a_start + v_step * (v_k + 1) end;
    -- An occurrence whose every candidate lies before the next one, and so not after a_after,
    -- is passed over without looking at its days.
    if v_next is null or a_after is null or v_next > a_after then
      if v_weekdays is null then
        select g.weekdays into v_weekdays from brovix.day_groups g where g.day_group_id = a_group;
      end if;
      v_day := v_at::pg_catalog.date;
      loop
        -- day_in_group's rule, asking the calendar once per special day passed, not per day.
        if v_sday is null or v_sday < v_day then
          select s.day_date, s.day_group_id into v_sday, v_sgroup
            from brovix.special_days s where s.day_date >= v_day order by s.day_date limit 1;
          v_sday := coalesce(v_sday, 'infinity');
        end if;
        exit when case when v_sday = v_day then v_sgroup = a_group
                       else coalesce((v_weekdays >> extract(dow from v_day)::integer) & 1 = 1, false) end;
        v_day := v_day + 1;
        if (v_next is not null and v_day + (v_at - v_at::pg_catalog.date) >= v_next) or v_day > v_at::pg_catalog.date + 366 then
          v_day := null;
          exit;
        end if;
      end loop;
      if v_day is not null then
        v_at := v_day + (v_at - v_at::pg_catalog.date);
        if v_end is not null and v_at >= v_end then
          return null;
        end if;
        if a_after is null or v_at > a_after then
          return v_at;
        end if;
      end if;
    end if;
    v_k := v_k + 1;
    v_tries := v_tries + 1;
    if v_tries > 5000 then
      return null;
    end if;
  end loop;
end
$$;

-- The same by the period's code; an unknown code or none is a single run.
create or replace function bvx_win_srv_queue.next_run(a_start timestamp, a_stop timestamp, a_period varchar,
                                           a_group bigint, a_after timestamp)
returns timestamp
language sql
stable
as $$
  select bvx_win_srv_queue.next_run_by_step(a_start, a_stop,
           bvx_win_srv_queue.period_step(a_period), a_group, a_after)
$$;

-- Plans the task from its schedule: the next run after its last one (a run due in the past is
-- due now), its state and its run date. A task whose run is being processed is left to the end
-- of that run; a run whose session has gone is ended as failed first. Called by the package's
-- own routines only, under their rights and search path.
create or replace procedure bvx_win_srv_queue.plan_task(a_id bigint)
language plpgsql
as $$
declare
  v_enabled integer;
  v_state   varchar(16);
  v_old_dt  timestamp;
  v_last    timestamp;
  v_sid     integer;
  v_dt      timestamp;
  v_new     varchar(16);
begin
  -- The task and its next run in one statement.
  select q.is_enabled, q.process_state, q.queue_dt, q.process_dt, q.audsid,
         (select min(bvx_win_srv_queue.next_run_by_step(s.start_dt, s.stop_dt, bvx_win_srv_queue.period_step(s.period),
                                                        s.day_group_id, q.process_dt))
            from win_srv_queue_schedule s
           where s.win_srv_queue_id = q.win_srv_queue_id and q.is_enabled = 1)
    into v_enabled, v_state, v_old_dt, v_last, v_sid, v_dt
    from win_srv_queue q where q.win_srv_queue_id = a_id;
  if not found then
    return;
  end if;
  if v_state = 'processing' then
    -- A run in progress is left to its end; one whose session has gone is ended as failed.
    if exists (select 1 from pg_stat_activity a where a.pid = v_sid) then
      return;
    end if;
    update win_srv_queue
       set process_state = 'error', process_msg = 'Обработка прервана: сеанс обработки завершён', audsid = null
     where win_srv_queue_id = a_id and process_state = 'processing';
    v_state := 'error';
  end if;
  v_new := case when v_enabled = 0 then 'stopped'
                when v_dt is not null then 'waiting'
                when v_state in ('done', 'error') then v_state
                else 'idle' end;
  -- Written only when the plan changes, and never over a run that has started meanwhile.
  if (v_new, v_dt) is distinct from (v_state, v_old_dt) then
    update win_srv_queue q
       set process_state = v_new, queue_dt = v_dt
     where q.win_srv_queue_id = a_id and q.process_state <> 'processing';
  end if;
end
$$;
revoke execute on procedure bvx_win_srv_queue.plan_task(bigint) from public;

-- Mail headers: one line each; addresses a comma-separated list of plain addresses.
create or replace function bvx_win_srv_queue.check_mail_headers(a_sender text, a_mail_list text, a_copy_list text,
                                                     a_subject text)
returns void
language plpgsql
immutable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_addr text;
begin
  if coalesce(a_sender, '') || coalesce(a_mail_list, '') || coalesce(a_copy_list, '') || coalesce(a_subject, '')
     ~ '[\x01-\x1f\x7f]' then
    perform raise_application_error(-20696, 'Заголовки письма не могут содержать переводов строк и управляющих символов');
  end if;
  if nullif(btrim(a_sender), '') is not null and btrim(a_sender) !~ '^[^@\s,;<>"]+@[^@\s,;<>"]+$' then
    perform raise_application_error(-20697, format('Неверный e-mail отправителя: %s', a_sender));
  end if;
  for v_addr in
    select btrim(a) from regexp_split_to_table(coalesce(a_mail_list, '') || ',' || coalesce(a_copy_list, ''), ',') a
  loop
    if v_addr <> '' and v_addr !~ '^[^@\s,;<>"]+@[^@\s,;<>"]+$' then
      perform raise_application_error(-20697, format('Неверный e-mail получателя: %s', v_addr));
    end if;
  end loop;
end
$$;

-- The task card's save: the task, its schedule (the given rows replace the stored ones) and the
-- parameter row of its type, in the caller's transaction, then the plan. The other type's
-- parameter row goes: the worker reads the current type's only. a_task: name, remark,
-- queue_type, is_debug, is_enabled; a_schedule: [{start_dt, stop_dt, period, day_group_id}];
-- a_params: the columns of the type's row, or null to keep the stored row.
create or replace function bvx_win_srv_queue.save_task(a_id bigint, a_task jsonb, a_schedule jsonb, a_params jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id   bigint := nullif(a_id, 0);
  v_type text := a_task ->> 'queue_type';
  v_name text;
  v_sg   bigint;
  v_d1   date;
  v_d2   date;
begin
  perform bvx_rights.check('win_srv_queue', case when v_id is null then 'C' else 'E' end);
  if nullif(btrim(a_task ->> 'name'), '') is null then
    perform raise_application_error(-20698, 'Укажите наименование задания');
  end if;
  if not exists (select 1 from win_srv_queue_types t where t.queue_type = v_type) then
    perform raise_application_error(-20699, format('Неизвестный тип задания: %s', coalesce(v_type, '')));
  end if;
  if v_id is not null then
    if not exists (select 1 from win_srv_queue where win_srv_queue_id = v_id) then
      perform raise_application_error(-20610, format('Задание %s не найдено в очереди', v_id));
    end if;
    if exists (select 1 from win_srv_queue_view v where v.win_srv_queue_id = v_id and v.audsid is not null) then
      perform raise_application_error(-20612, 'Задание обрабатывается и не может быть изменено');
    end if;
    update win_srv_queue
       set name = a_task ->> 'name', remark = a_task ->> 'remark', queue_type = v_type,
           is_debug = coalesce((a_task ->> 'is_debug')::integer, 0),
           is_enabled = coalesce((a_task ->> 'is_enabled')::integer, 1)
     where win_srv_queue_id = v_id;
  else
    insert into win_srv_queue (name, remark, queue_type, is_debug, is_enabled, queue_dt, process_state)
    values (a_task ->> 'name', a_task ->> 'remark', v_type, coalesce((a_task ->> 'is_debug')::integer, 0),
            coalesce((a_task ->> 'is_enabled')::integer, 1), null, ' ')
    returning win_srv_queue_id into v_id;
  end if;

  if a_schedule is not null then
    delete from win_srv_queue_schedule where win_srv_queue_id = v_id;
    insert into win_srv_queue_schedule (win_srv_queue_id, start_dt, stop_dt, period, day_group_id)
    select v_id, coalesce((r ->> 'start_dt')::timestamp(0), date_trunc('second', localtimestamp)), (r ->> 'stop_dt')::timestamp(0),
           nullif(r ->> 'period', ''), nullif((r ->> 'day_group_id')::bigint, 0)
      from jsonb_array_elements(a_schedule) r;
  end if;

  -- Only the row of the task's type is written (report and listing tasks share the row of report
  -- parameters); another type's row stays as it was, so that a type changed back finds its
  -- parameters again. The worker reads the row of the task's type only.
  if a_params is not null and v_type = 'single_report' then
    if (a_params ->> 'report_id') is null then
      perform raise_application_error(-20613, 'Укажите отчётную форму');
    end if;
    if nullif(a_params ->> 'export_filter_name', '') is null then
      perform raise_application_error(-20614, 'Укажите формат экспорта');
    end if;
    perform bvx_win_srv_queue.check_mail_headers(a_params ->> 'sender', a_params ->> 'mail_list',
                                                 a_params ->> 'copy_list', a_params ->> 'subject');
    insert into win_srv_queue_reports (win_srv_queue_id, report_id, report_params, export_filter_name, file_name,
                                       sender, mail_list, copy_list, subject, message)
    values (v_id, (a_params ->> 'report_id')::bigint, nullif(a_params ->> 'report_params', ''),
            a_params ->> 'export_filter_name', nullif(a_params ->> 'file_name', ''), nullif(a_params ->> 'sender', ''),
            nullif(a_params ->> 'mail_list', ''), nullif(a_params ->> 'copy_list', ''), nullif(a_params ->> 'subject', ''),
            nullif(a_params ->> 'message', ''))
    on conflict (win_srv_queue_id) do update
      set report_id = excluded.report_id, report_params = excluded.report_params,
          export_filter_name = excluded.export_filter_name, file_name = excluded.file_name,
          sender = excluded.sender, mail_list = excluded.mail_list, copy_list = excluded.copy_list,
          subject = excluded.subject, message = excluded.message;
  elsif a_params is not null and v_type = 'listing' then
    -- The worker reads the listing's "key=value" lines; they are written here from checked values
    -- only, so no value can add a line of its own.
    v_sg := nullif(a_params ->> 'sg_id', '')::bigint;
    if v_sg is null or not exists (select 1 from service_groups g where g.service_group_id = v_sg) then
      perform raise_application_error(-20611, 'Укажите группу услуг');
    end if;
    v_d1 := nullif(a_params ->> 'begin_dt', '')::date;
    v_d2 := nullif(a_params ->> 'end_dt', '')::date;
    if v_d1 is null or v_d2 is null or v_d1 > v_d2 then
      perform raise_application_error(-20618, 'Укажите диапазон дат');
    end if;
    if not exists (select 1 from call_list_types t where t.list_type = a_params ->> 'list_type') then
      perform raise_application_error(-20619, 'Выберите тип распечатки');
    end if;
    select string_agg(ch, '') into v_name
      from regexp_split_to_table(coalesce(a_params ->> 'call_types', ''), '') ch
     where ch <> '' and not exists (select 1 from call_types t where t.call_type = ch);
    if v_name is not null then
      perform raise_application_error(-20619, format('Неизвестные типы звонков: %s', v_name));
    end if;
    perform bvx_win_srv_queue.check_mail_headers(a_params ->> 'sender', a_params ->> 'mail_list',
                                                 a_params ->> 'copy_list', a_params ->> 'subject');
    insert into win_srv_queue_reports (win_srv_queue_id, report_id, report_params, export_filter_name, file_name,
                                       sender, mail_list, copy_list, subject, message)
    values (v_id, null,
            concat_ws(E'\n', 'sg_id=' || v_sg, 'begin_dt=' || to_char(v_d1, 'YYYY-MM-DD'),
                      'end_dt=' || to_char(v_d2, 'YYYY-MM-DD'), 'call_types=' || coalesce(a_params ->> 'call_types', ''),
                      'list_type=' || (a_params ->> 'list_type')),
            null, coalesce(nullif(btrim(a_params ->> 'file_name'), ''), 'calls_' || v_sg),
            nullif(a_params ->> 'sender', ''), nullif(a_params ->> 'mail_list', ''), nullif(a_params ->> 'copy_list', ''),
            nullif(a_params ->> 'subject', ''), nullif(a_params ->> 'message', ''))
    on conflict (win_srv_queue_id) do update
      set report_id = null, report_params = excluded.report_params, export_filter_name = null,
          file_name = excluded.file_name, sender = excluded.sender, mail_list = excluded.mail_list,
          copy_list = excluded.copy_list, subject = excluded.subject, message = excluded.message;
  elsif a_params is not null and v_type = 'script' then
    perform bvx_rights.check('win_srv_queue_script', 'E');
    v_name := btrim(a_params ->> 'script_name');
    if bvx_win_srv_queue.script_routine(v_name) is null then
      perform raise_application_error(-20615, format('Процедура %s не найдена в БД', coalesce(v_name, '')));
    end if;
    insert into win_srv_queue_sripts (win_srv_queue_id, script_name) values (v_id, v_name)
    on conflict (win_srv_queue_id) do update set script_name = excluded.script_name;
  end if;

  call bvx_win_srv_queue.plan_task(v_id);
  return v_id;
end
$$;

create or replace procedure bvx_win_srv_queue.update_task(id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('win_srv_queue', 'E');
  call bvx_win_srv_queue.plan_task(id);
end
$$;

create or replace procedure bvx_win_srv_queue.start_task(id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('win_srv_queue', 'E');
  update win_srv_queue set is_enabled = 1 where win_srv_queue_id = start_task.id;
  call bvx_win_srv_queue.plan_task(id);
end
$$;

create or replace procedure bvx_win_srv_queue.stop_task(id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('win_srv_queue', 'E');
  update win_srv_queue set is_enabled = 0 where win_srv_queue_id = stop_task.id;
  call bvx_win_srv_queue.plan_task(id);
end
$$;

create or replace procedure bvx_win_srv_queue.force_exec_task(id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_enabled integer;
begin
  perform bvx_rights.check('win_srv_queue', 'E');
  call bvx_win_srv_queue.plan_task(id);
  select q.is_enabled into v_enabled from win_srv_queue q where q.win_srv_queue_id = force_exec_task.id;
  if not found then
    perform raise_application_error(-20610, format('Задание %s не найдено в очереди', id));
  end if;
  if exists (select 1 from win_srv_queue_view v where v.win_srv_queue_id = force_exec_task.id and v.audsid is not null) then
    perform raise_application_error(-20612, 'Задание уже обрабатывается');
  end if;
  if v_enabled = 0 then
    perform raise_application_error(-20616, 'Задание остановлено: сначала запустите его');
  end if;
  update win_srv_queue set process_state = 'waiting', queue_dt = date_trunc('second', localtimestamp)
   where win_srv_queue_id = force_exec_task.id;
end
$$;

create or replace procedure bvx_win_srv_queue.delete_task(id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('win_srv_queue', 'D');
  call bvx_win_srv_queue.plan_task(id);
  if exists (select 1 from win_srv_queue_view v where v.win_srv_queue_id = delete_task.id and v.audsid is not null) then
    perform raise_application_error(-20612, 'Задание обрабатывается и не может быть удалено');
  end if;
  -- The mails stay in the mail queue; only their links to the runs go.
  delete from win_srv_queue_mails m where m.win_srv_queue_id = delete_task.id;
  delete from win_srv_queue q where q.win_srv_queue_id = delete_task.id;
end
$$;

-- A script task's run: the allow-listed procedure, called by its quoted name. In the worker's
-- transaction, which commits it together with the run's success.
create or replace procedure bvx_win_srv_queue.run_script(a_id bigint, a_seq bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_name text;
  v_proc regprocedure;
begin
  perform bvx_rights.check('win_srv_queue_process', 'E');
  perform bvx_win_srv_queue.lock_current_run(a_id, a_seq);
  select s.script_name into v_name from win_srv_queue_sripts s where s.win_srv_queue_id = a_id;
  if v_name is null then
    perform raise_application_error(-20617, 'Не указана процедура задания');
  end if;
  v_proc := bvx_win_srv_queue.script_routine(v_name);
  if v_proc is null then
    perform raise_application_error(-20615, format('Процедура %s не найдена в БД', v_name));
  end if;
  execute format('call %I.%I()', split_part(v_name, '.', 1), split_part(v_name, '.', 2));
end
$$;
