reset role;
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'brovix_job_agent') then
    create role brovix_job_agent login;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'brovix_job_signal') then
    create role brovix_job_signal nologin;
  end if;
end
$$;
alter role brovix_job_agent nosuperuser nocreatedb nocreaterole inherit login password null;
alter role brovix_job_signal nosuperuser nocreatedb nocreaterole nologin;
grant brovix_owner to brovix_job_agent;
grant usage on schema pgagent to brovix_owner;
grant select, insert, update, delete on all tables in schema pgagent to brovix_owner;
revoke insert, update, delete, truncate on pgagent.pga_jobstep from public, brovix_owner, brovix_staff;
grant usage, select on all sequences in schema pgagent to brovix_owner;
set role brovix_owner;

create table if not exists jt_status (
  jt_code       varchar(16) not null references jt_codes on delete cascade,
  company_id    bigint not null default 0,
  task_id       bigint,
  state         varchar(16) not null default 'scheduled'
                check (state in ('scheduled', 'running', 'done', 'failed', 'stopped')),
  period        bigint not null default 0 check (period >= 0),
  pga_jobid     integer,
  next_dt       timestamp(0),
  start_dt      timestamp(0),
  update_dt     timestamp(0),
  stop_dt       timestamp(0),
  total_rec     bigint,
  processed_rec bigint,
  err_rec       bigint,
  proc_error    text,
  backend_pid   integer,
  aux_args      varchar(4000),
  primary key (jt_code, company_id),
  -- The task a run of a job will have, reserved when it is scheduled; the run takes it.
  next_task_id bigint
);
create sequence if not exists jt_status_task_seq;
-- Who asked for the job last, stamped by start_job: the login, and the staff member (with the
-- program of that session) whose right the background run checks before it works; no staff
-- member is a start by the schema's own routines.
alter table jt_status add column if not exists start_login varchar(63);
alter table jt_status add column if not exists start_personal_id bigint;
alter table jt_status add column if not exists start_application_id bigint;
alter table jt_status add column if not exists start_asked_dt timestamp(0);
alter table jt_status add column if not exists stop_login varchar(63);
alter table jt_status add column if not exists stop_asked_dt timestamp(0);

-- The further pgAgent jobs of a job that runs in steps in several sessions at once: each its own
-- pgAgent job, started with the job's own and on its schedule, running bvx_jobs.run_worker.
create table if not exists jt_workers (
  pga_jobid   integer primary key,
  jt_code     varchar(16) not null,
  company_id  bigint not null default 0,
  worker_no   integer not null check (worker_no >= 2),
  backend_pid integer,
  unique (jt_code, company_id, worker_no),
  foreign key (jt_code, company_id) references jt_status on delete cascade
);

create schema if not exists bvx_jobs authorization brovix_owner;
grant usage on schema bvx_jobs to brovix_staff;

-- The routine each job of the catalogue runs, registered by the schema's files as they load: no
-- staff role writes it, so no row a login can change names what the agent calls.
create table if not exists bvx_jobs.job_routines (
  jt_code      varchar(32) primary key,
  routine_name varchar(128) not null
);
revoke insert, update, delete, truncate on bvx_jobs.job_routines from public, brovix_staff;

-- The right that starting, stopping and the arguments of job a_jt_code ask of staff member a_pid
-- in program a_aid, as the job screens check it: the job's own object "jt_codes:<code>" where a
-- row decides it for the member, else the console's "jt_codes"; create (C) in both. A right no
-- row grants is refused, whatever the tables' defaults. The object refused; null when allowed.
create or replace function bvx_jobs.right_refusal(a_pid bigint, a_aid bigint, a_jt_code varchar)
returns varchar
language plpgsql
stable
set search_path = brovix, pg_catalog, pg_temp
as $$
declare
  v_own smallint;
begin
  if a_pid is null then
    return 'jt_codes';
  end if;
  v_own := brovix.get_permission(a_pid, a_aid, 'jt_codes:' || a_jt_code, 'C');
  if v_own is not null then
    return case when v_own = 1 then null else 'jt_codes:' || a_jt_code end;
  end if;
  return case when coalesce(brovix.get_permission(a_pid, a_aid, 'jt_codes', 'C'), 0) = 1 then null
              else 'jt_codes' end;
end
$$;
revoke execute on function bvx_jobs.right_refusal(bigint, bigint, varchar) from public, brovix_staff;

-- Refuses the caller a start, stop or break of job a_jt_code without the job's right; the
-- refusal is logged. The owner's own sessions (the load, the schema's routines) pass.
create or replace function bvx_jobs.check_job_right(a_jt_code varchar)
returns void
language plpgsql
set search_path = brovix, pg_catalog, pg_temp
as $$
declare
  v_obj varchar;
begin
  if pg_catalog.pg_has_role(session_user, 'brovix_owner', 'MEMBER') then
    return;
  end if;
  v_obj := bvx_jobs.right_refusal(brovix.bvx_current_personal_id(),
                                  (select u.application_id from brovix.user_sessions u
                                    where u.audsid = bvx_session.audsid() and u.sid = pg_catalog.pg_backend_pid()),
                                  a_jt_code);
  if v_obj is not null then
    perform bvx_rights.log_refusal(v_obj, 'C');
    perform brovix.raise_application_error(-20010, pg_catalog.format('Недостаточно прав: %s (C)', v_obj));
  end if;
end
$$;
revoke execute on function bvx_jobs.check_job_right(varchar) from public, brovix_staff;

-- Why the background run of a job may not work now, null when it may: the start it runs for is
-- recorded, and the staff member who asked it is still active and still holds the job's right.
-- A start by the schema's own routines (no staff member recorded) is the schema's to make, and so
-- is a run the owner calls for a job with no row at all.
create or replace function bvx_jobs.starter_refusal(a_jt_code varchar, a_company_id bigint)
returns text
language plpgsql
stable
set search_path = brovix, pg_catalog, pg_temp
as $$
declare
  v_login varchar;
  v_pid bigint;
  v_aid bigint;
  v_obj varchar;
begin
  select s.start_login, s.start_personal_id, s.start_application_id into v_login, v_pid, v_aid
    from brovix.jt_status s where s.jt_code = a_jt_code and s.company_id = a_company_id;
  -- No row: no agent's step reads one (bvx_jobs.run_job), so an owner's session calls the run itself.
  if not found then
    return null;
  end if;
  if v_login is null then
    return pg_catalog.format('Задание %s не выполнено: не записано, кто его запустил. Запустите его заново',
                             a_jt_code);
  end if;
  if v_pid is null then
    return null;
  end if;
  if not exists (select 1 from brovix.personal p where p.personal_id = v_pid and p.user_active = 1) then
    return pg_catalog.format('Задание %s не выполнено: запустивший его %s больше не работает', a_jt_code, v_login);
  end if;
  v_obj := bvx_jobs.right_refusal(v_pid, v_aid, a_jt_code);
  if v_obj is not null then
    return pg_catalog.format('Задание %s не выполнено: у запустившего его %s недостаточно прав: %s (C)',
                             a_jt_code, v_login, v_obj);
  end if;
  return null;
end
$$;
revoke execute on function bvx_jobs.starter_refusal(varchar, bigint) from public, brovix_staff;

create or replace function bvx_jobs.quoted_routine(a_routine varchar)
returns text
language sql
immutable
as $$
  select string_agg(quote_ident(p), '.') from unnest(parse_ident(a_routine)) p
$$;

-- The procedure a job's procedure runs in steps with (bvx_jobs.run), null when it has none.
create or replace function bvx_jobs.step_procedure(a_routine varchar)
returns regprocedure
language sql
stable
as $$
  select p.oid::regprocedure from pg_catalog.pg_proc p
   where p.oid = to_regprocedure(bvx_jobs.quoted_routine(a_routine || '_step') || '(bigint, varchar, bigint, bigint)')
     and p.prokind = 'p'
$$;
revoke execute on function bvx_jobs.step_procedure(varchar) from public, brovix_staff;

-- Whether the session that recorded a run is still there: a server restart or a killed session
-- leaves the row "running" with no one to end it.
create or replace function bvx_jobs.run_alive(a_backend_pid bigint, a_start_dt timestamp)
returns boolean
language sql
stable
security definer
set search_path = pg_catalog, pg_temp
as $$
  select a_backend_pid is not null
         and coalesce(a_start_dt::timestamptz >= pg_catalog.pg_postmaster_start_time() - interval '1 second', true)
         and exists (select 1 from pg_catalog.pg_stat_activity a where a.pid = a_backend_pid)
$$;
revoke execute on function bvx_jobs.run_alive(bigint, timestamp) from public;

-- Records the runs whose session is gone as failed, so that their state is true and they can be
-- run again.
create or replace procedure bvx_jobs.settle_lost_runs()
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  update brovix.jt_status
     set state = 'failed', stop_dt = localtimestamp(0), update_dt = localtimestamp(0), backend_pid = null,
         err_rec = coalesce(err_rec, 0) + 1,
         proc_error = 'Сеанс задания прервался (сервер перезапущен или сеанс завершён); задание можно запустить заново'
   where state = 'running' and not bvx_jobs.run_alive(backend_pid, start_dt);
end
$$;
revoke execute on procedure bvx_jobs.settle_lost_runs() from public, brovix_staff;

-- Runs the job's procedure. In the background (pgAgent's step) the running state is committed
-- first, so that others see it while the job works, and the end is recorded whatever it is;
-- in the caller's session an error passes to the caller and the status stays as it was.
-- A job whose procedure p has a procedure p_step(company, arguments, step, inout done) runs in
-- steps: step 0, 1, 2 ... until a step returns null; done adds to the processed records. In the
-- background each step commits on its own, so that what a stopped or failed run did stays done
-- and others wait on its rows no longer than a step; in the caller's session all is one
-- transaction.
create or replace procedure bvx_jobs.run(a_jt_code varchar, a_company_id bigint, a_aux_args varchar,
                              a_in_background boolean)
language plpgsql
as $$
declare
  v_routine varchar;
  v_proc regprocedure;
  v_step_proc regprocedure;
  v_step bigint := 0;
  v_done bigint;
  v_msg text;
  v_period bigint;
  v_next timestamp(0);
  v_try integer := 0;
begin
  -- A period the schedule cannot mark evenly is woken every minute: run only when due, and
  -- keep the next due time on the grid of the start time.
  if a_in_background then
    select period, next_dt into v_period, v_next
      from brovix.jt_status where jt_code = a_jt_code and company_id = a_company_id;
    if v_period > 0 and not bvx_jobs.period_fits_schedule(v_period) and v_next is not null then
      if localtimestamp(0) < v_next - interval '30 seconds' then
        return;
      end if;
      update brovix.jt_status
         set next_dt = v_next + make_interval(mins => (v_period
               * (floor(extract(epoch from localtimestamp(0) + interval '30 seconds' - v_next) / 60 / v_period)
                  + 1))::int)
       where jt_code = a_jt_code and company_id = a_company_id;
    end if;
  end if;
  select r.routine_name into v_routine from bvx_jobs.job_routines r where r.jt_code = a_jt_code;
  -- The call names the procedure found in the catalogue, never the stored text itself.
  v_proc := to_regprocedure(bvx_jobs.quoted_routine(v_routine) || '(bigint, varchar)');
  if v_proc is null or not exists (select 1 from pg_catalog.pg_proc p where p.oid = v_proc and p.prokind = 'p') then
    perform brovix.raise_application_error(-20142,
      'Задание ' || coalesce(a_jt_code, '') || ' не связано с процедурой');
  end if;
  -- The agent may do anything: the run works only for a starter who may start the job now.
  if a_in_background then
    v_msg := bvx_jobs.starter_refusal(a_jt_code, a_company_id);
    if v_msg is not null then
      update brovix.jt_status set state = 'failed', update_dt = localtimestamp(0), stop_dt = localtimestamp(0),
                                  err_rec = coalesce(err_rec, 0) + 1, proc_error = v_msg, backend_pid = null
       where jt_code = a_jt_code and company_id = a_company_id;
      call brovix.write_event_log('bvx_jobs', 1, 'JOB_REFUSED', left(v_msg, 4000));
      commit;
      return;
    end if;
  end if;
  call bvx_jobs.settle_lost_runs();
  -- A run with no row yet is its caller's own start: recorded, so that its next run is not refused.
  insert into brovix.jt_status (jt_code, company_id, state, start_login, start_asked_dt)
  values (a_jt_code, a_company_id, 'running', left(session_user::text, 63), localtimestamp(0))
  on conflict (jt_code, company_id) do nothing;
  v_step_proc := bvx_jobs.step_procedure(v_routine);
  -- A job in steps may count its records itself; else its total is what its steps processed.
  update brovix.jt_status
     set task_id = nextval('brovix.jt_status_task_seq'), state = 'running',
         start_dt = localtimestamp(0), update_dt = localtimestamp(0), stop_dt = null,
         processed_rec = 0, err_rec = 0, proc_error = null, backend_pid = pg_backend_pid(),
         total_rec = case when v_step_proc is null then total_rec end
   where jt_code = a_jt_code and company_id = a_company_id;
  if not a_in_background then
    if v_step_proc is null then
      execute format('call %s($1, $2)', v_proc::regproc) using a_company_id, a_aux_args;
    else
      loop
        execute format('call %s($1, $2, $3, null)', v_step_proc::regproc) into v_done
          using a_company_id, a_aux_args, v_step;
        exit when v_done is null;
        update brovix.jt_status set processed_rec = coalesce(processed_rec, 0) + v_done, update_dt = localtimestamp(0)
         where jt_code = a_jt_code and company_id = a_company_id;
        v_step := v_step + 1;
      end loop;
      update brovix.jt_status set total_rec = coalesce(total_rec, processed_rec)
       where jt_code = a_jt_code and company_id = a_company_id;
    end if;
    update brovix.jt_status set state = 'done', update_dt = localtimestamp(0), stop_dt = localtimestamp(0),
                                backend_pid = null
     where jt_code = a_jt_code and company_id = a_company_id;
    return;
  end if;
  commit;
  if v_step_proc is not null then
    loop
      -- Its further sessions start their steps once step 0 (making ready) is committed.
      if v_step = 0 then
        perform pg_advisory_xact_lock(hashtextextended('bvx_jobs.run:' || a_jt_code || ':' || a_company_id, 0));
      end if;
      -- A step that another session's lock order made the deadlock's victim is done again (its
      -- work was undone with it); after five tries the run fails and says why.
      v_try := 0;
      <<attempt>>
      loop
      v_try := v_try + 1;
      begin
        execute format('call %s($1, $2, $3, null)', v_step_proc::regproc) into v_done
          using a_company_id, a_aux_args, v_step;
        update brovix.jt_status
           set processed_rec = coalesce(processed_rec, 0) + coalesce(v_done, 0), update_dt = localtimestamp(0),
               total_rec = case when v_done is null then coalesce(total_rec, processed_rec, 0) else total_rec end,
               -- A run scheduled again meanwhile (under a reserved task) waits to run.
               state = case when v_done is null and next_task_id is not null then 'scheduled'
                            when v_done is null then 'done' else state end,
               stop_dt = case when v_done is null then localtimestamp(0) end,
               backend_pid = case when v_done is null then null else backend_pid end
         where jt_code = a_jt_code and company_id = a_company_id;
      exception
        when query_canceled then
          update brovix.jt_status set state = 'stopped', update_dt = localtimestamp(0), stop_dt = localtimestamp(0),
                                      total_rec = coalesce(total_rec, processed_rec), backend_pid = null
           where jt_code = a_jt_code and company_id = a_company_id;
          v_done := null;
        when deadlock_detected or serialization_failure then
          if v_try < 5 then
            perform pg_sleep(0.05 * v_try);
            continue attempt;
          end if;
          get stacked diagnostics v_msg = message_text;
          update brovix.jt_status set state = 'failed', update_dt = localtimestamp(0), stop_dt = localtimestamp(0),
                                      err_rec = coalesce(err_rec, 0) + 1, proc_error = v_msg, backend_pid = null
           where jt_code = a_jt_code and company_id = a_company_id;
          v_done := null;
        when others then
          get stacked diagnostics v_msg = message_text;
          update brovix.jt_status set state = 'failed', update_dt = localtimestamp(0), stop_dt = localtimestamp(0),
                                      err_rec = coalesce(err_rec, 0) + 1, proc_error = v_msg, backend_pid = null
           where jt_code = a_jt_code and company_id = a_company_id;
          v_done := null;
      end;
      exit attempt;
      end loop attempt;
      commit;
      exit when v_done is null;
      v_step := v_step + 1;
    end loop;
    return;
  end if;
  <<whole>>
  loop
  v_try := v_try + 1;
  begin
    execute format('call %s($1, $2)', v_proc::regproc) using a_company_id, a_aux_args;
    update brovix.jt_status set state = 'done', update_dt = localtimestamp(0), stop_dt = localtimestamp(0),
                                backend_pid = null
     where jt_code = a_jt_code and company_id = a_company_id;
  exception
    when query_canceled then
      update brovix.jt_status set state = 'stopped', update_dt = localtimestamp(0), stop_dt = localtimestamp(0),
                                  backend_pid = null
       where jt_code = a_jt_code and company_id = a_company_id;
    when deadlock_detected or serialization_failure then
      if v_try < 5 then
        perform pg_sleep(0.05 * v_try);
        continue whole;
      end if;
      get stacked diagnostics v_msg = message_text;
      update brovix.jt_status set state = 'failed', update_dt = localtimestamp(0), stop_dt = localtimestamp(0),
                                  err_rec = coalesce(err_rec, 0) + 1, proc_error = v_msg, backend_pid = null
       where jt_code = a_jt_code and company_id = a_company_id;
    when others then
      get stacked diagnostics v_msg = message_text;
      update brovix.jt_status set state = 'failed', update_dt = localtimestamp(0), stop_dt = localtimestamp(0),
                                  err_rec = coalesce(err_rec, 0) + 1, proc_error = v_msg, backend_pid = null
       where jt_code = a_jt_code and company_id = a_company_id;
  end;
  exit whole;
  end loop whole;
  commit;
end
$$;
revoke execute on procedure bvx_jobs.run(varchar, bigint, varchar, boolean) from public, brovix_staff;

-- A further session of a job that runs in steps, beside the job's own run: its steps from 1 on,
-- each committed, until one returns null; what it did adds to the job's processed records.
-- Called at the top level (CALL outside a transaction block).
create or replace procedure bvx_jobs.run_worker(a_jt_code varchar, a_company_id bigint, a_aux_args varchar,
                                                inout a_done bigint default 0)
language plpgsql
as $$
declare
  v_step_proc regprocedure;
  v_step bigint := 1;
  v_done bigint;
begin
  v_step_proc := bvx_jobs.step_procedure((select r.routine_name from bvx_jobs.job_routines r
                                           where r.jt_code = a_jt_code));
  if v_step_proc is null then
    perform brovix.raise_application_error(-20144,
      'Задание ' || coalesce(a_jt_code, '') || ' не выполняется несколькими сеансами');
  end if;
  -- The job's own run records a refusal; its further sessions only do nothing.
  if bvx_jobs.starter_refusal(a_jt_code, coalesce(a_company_id, 0)) is not null then
    a_done := 0;
    return;
  end if;
  a_done := 0;
  loop
    execute format('call %s($1, $2, $3, null)', v_step_proc::regproc) into v_done
      using coalesce(a_company_id, 0), a_aux_args, v_step;
    exit when v_done is null;
    a_done := a_done + v_done;
    commit;
    v_step := v_step + 1;
  end loop;
  -- While the run is on its total is unset: its end counts what every session processed.
  update brovix.jt_status set processed_rec = coalesce(processed_rec, 0) + a_done,
                              total_rec = total_rec + a_done, update_dt = localtimestamp(0)
   where jt_code = a_jt_code and company_id = coalesce(a_company_id, 0) and a_done > 0;
  commit;
end
$$;
revoke execute on procedure bvx_jobs.run_worker(varchar, bigint, varchar, bigint) from public, brovix_staff;

-- The agent's step of job a_pga_jobid: the job of the catalogue and its arguments come from
-- jt_status, which start_job writes; the step's code is only this call with the job's number.
create or replace procedure bvx_jobs.run_job(a_pga_jobid bigint)
language plpgsql
as $$
declare
  v_done bigint;
  v_code varchar;
  v_company bigint;
  v_args varchar;
begin
  -- The step runs as the agent's login: an agent started as a superuser would run the jobs so.
  if (select r.rolsuper from pg_catalog.pg_roles r where r.rolname = session_user) then
    perform brovix.raise_application_error(-20240,
      'Задания агента выполняются под именем brovix_job_agent, не суперпользователя: запустите pgAgent с user=brovix_job_agent');
  end if;
  select s.jt_code, s.company_id, s.aux_args into v_code, v_company, v_args
    from brovix.jt_status s where s.pga_jobid = a_pga_jobid;
  if v_code is null then
    -- A further session of a job: it works beside the job's own run, once that has made ready.
    select w.jt_code, w.company_id, s.aux_args into v_code, v_company, v_args
      from brovix.jt_workers w join brovix.jt_status s on s.jt_code = w.jt_code and s.company_id = w.company_id
     where w.pga_jobid = a_pga_jobid;
    if v_code is not null then
      update brovix.jt_workers set backend_pid = pg_backend_pid() where pga_jobid = a_pga_jobid;
      perform pg_advisory_xact_lock_shared(hashtextextended('bvx_jobs.run:' || v_code || ':' || v_company, 0));
      commit;
      call bvx_jobs.run_worker(v_code, v_company, v_args, v_done);
      update brovix.jt_workers set backend_pid = null where pga_jobid = a_pga_jobid;
      commit;
      return;
    end if;
  end if;
  if v_code is null then
    perform brovix.raise_application_error(-20143,
      'Задание агента ' || coalesce(a_pga_jobid::text, 'null') || ' не связано с заданием каталога');
  end if;
  call bvx_jobs.run(v_code, v_company, v_args, true);
end
$$;
revoke execute on procedure bvx_jobs.run_job(bigint) from public, brovix_staff;
reset role;
create schema if not exists bvx_agent;
revoke all on schema bvx_agent from public;
create or replace function bvx_agent.add_fixed_step()
returns trigger
language plpgsql
security definer
set search_path = pg_catalog, pg_temp
as $$
begin
  if new.jobname like 'brovix:' || pg_catalog.current_database() || ':%'
     and not exists (select 1 from pgagent.pga_jobstep s where s.jstjobid = new.jobid) then
    -- No address of its own: the step runs in this database over the agent's own connection,
    -- as the agent's login, wherever the server is and whatever copy of it this is.
    insert into pgagent.pga_jobstep (jstjobid, jstname, jstkind, jstcode, jstconnstr, jstdbname, jstonerror)
    values (new.jobid, 'bvx_jobs.run_job', 's', pg_catalog.format('call bvx_jobs.run_job(%s)', new.jobid),
            '', pg_catalog.current_database(), 'f');
  end if;
  return null;
end
$$;
revoke execute on function bvx_agent.add_fixed_step() from public;
drop trigger if exists bvx_fixed_step on pgagent.pga_job;
create or replace trigger bvx_fixed_step after insert on pgagent.pga_job
  for each row execute function bvx_agent.add_fixed_step();
set role brovix_owner;

-- Whether pgAgent's minute and hour marks alone repeat a period evenly: a period that divides an
-- hour, or a whole number of hours that divides a day, or a day.
create or replace function bvx_jobs.period_fits_schedule(a_period bigint)
returns boolean
language sql
immutable
as $$
  select a_period > 0 and (60 % a_period = 0 or (a_period % 60 = 0 and 1440 % a_period = 0))
$$;

-- The pgAgent schedule of a period in minutes: every period-th minute of the hour, every
-- period-th hour at minute 0, or daily at midnight when the period fits the marks; any other
-- period is looked at every minute and run only when due (bvx_jobs.run keeps the next due
-- time), so that the gaps stay even across hours and days.
create or replace function bvx_jobs.schedule_arrays(a_period bigint,
                                         out minutes boolean[], out hours boolean[])
language plpgsql
immutable
as $$
begin
  if not bvx_jobs.period_fits_schedule(a_period) then
    -- All false is "any" to pgAgent: every minute of every hour.
    minutes := array_fill(false, array[60]);
    hours := array_fill(false, array[24]);
  elsif a_period < 60 then
    minutes := array(select m % a_period = 0 from generate_series(0, 59) m);
    hours := array_fill(false, array[24]);
  elsif a_period < 1440 then
    minutes := array(select m = 0 from generate_series(0, 59) m);
    hours := array(select h % (a_period / 60) = 0 from generate_series(0, 23) h);
  else
    minutes := array(select m = 0 from generate_series(0, 59) m);
    hours := array(select h = 0 from generate_series(0, 23) h);
  end if;
end
$$;
reset role;
grant pg_signal_backend to brovix_job_signal;
-- The agent's session shows its statement only to roles that may read all activity: without it
-- no run would match, and a stop would only mark the run stopped while it went on working.
grant pg_read_all_stats to brovix_job_signal;
create or replace function bvx_jobs.cancel_running(a_pid bigint, a_pga_jobid bigint)
returns boolean
language plpgsql
security definer
set search_path = pg_catalog, pg_temp
as $$
begin
  if a_pid is null or a_pga_jobid is null
     or not exists (select 1 from pg_catalog.pg_stat_activity a
                     where a.pid = a_pid and a.datname = pg_catalog.current_database()
                       and a.usename = 'brovix_job_agent'
                       and a.query = pg_catalog.format('call bvx_jobs.run_job(%s)', a_pga_jobid)) then
    return false;
  end if;
  return pg_catalog.pg_cancel_backend(a_pid::integer);
end
$$;
alter function bvx_jobs.cancel_running(bigint, bigint) owner to brovix_job_signal;
revoke execute on function bvx_jobs.cancel_running(bigint, bigint) from public;
grant usage on schema bvx_jobs to brovix_job_signal;
grant execute on function bvx_jobs.cancel_running(bigint, bigint) to brovix_owner;
set role brovix_owner;

-- 2 running; 1 waiting to start (its pgAgent job is enabled and has a next run); else 0
-- (finished, stopped or never started). a_mode is 1, the one mode the programs ask for. The
-- agent's tables are the owner's to read.
create or replace function get_job_status(a_jt_code varchar, a_company_id bigint, a_mode bigint default 1)
returns bigint
language sql
stable
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
  select coalesce((select case
                            when s.state = 'running' and bvx_jobs.run_alive(s.backend_pid, s.start_dt) then 2
                            -- pgAgent clears a one-shot job's next run only after its step has
                            -- ended: a run that has begun since that next run is not waiting.
                            when j.jobenabled and j.jobnextrun is not null
                                 and (s.state = 'scheduled'
                                      or j.jobnextrun > coalesce(s.start_dt, '-infinity')::timestamptz) then 1
                            else 0
                          end
                     from jt_status s
                     left join pgagent.pga_job j on j.jobid = s.pga_jobid
                    where s.jt_code = a_jt_code and s.company_id = coalesce(a_company_id, 0)), 0)
$$;

-- The status with pgAgent's view of the job: whether it is enabled, its next run, and the state
-- of its last run in the agent's log (r running, s success, f failed, i internal failure, d aborted).
create or replace view jt_status_view as
select s.jt_code, c.name, s.company_id, s.task_id,
       (case when s.state = 'running' and not bvx_jobs.run_alive(s.backend_pid, s.start_dt) then 'failed'
             else s.state end)::varchar(16) as state, s.period, s.pga_jobid, s.next_dt,
       s.start_dt, s.update_dt, s.stop_dt, s.total_rec, s.processed_rec, s.err_rec,
       coalesce(s.total_rec, 0) - coalesce(s.processed_rec, 0) as rest_rec,
       get_job_status(s.jt_code, s.company_id, 1) as proc_status, s.proc_error,
       j.jobenabled as is_enabled, j.jobnextrun::timestamp(0) as next_run_dt,
       j.joblastrun::timestamp(0) as last_run_dt,
       (select l.jlgstatus from pgagent.pga_joblog l where l.jlgjobid = j.jobid
         order by l.jlgid desc limit 1) as last_run_status
  from jt_status s
  join jt_codes c on c.jt_code = s.jt_code
  left join pgagent.pga_job j on j.jobid = s.pga_jobid;

-- Starts or stops a job of the catalogue for a company. a_no_wait true runs the job at once in
-- this session and returns when it has ended; false schedules it with pgAgent for a_start_dt
-- (now when empty) and returns at once, repeating every a_period minutes when a_period > 0.
-- A stop disables the schedule and ends the run in progress.
create or replace procedure bvx_jobs.start_job_unchecked(a_jt_code varchar, a_is_start boolean, a_period bigint,
                           a_start_dt timestamp(0), a_no_wait boolean, a_company_id bigint,
                           a_run_wo_task bigint default 0, a_aux_args varchar default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_company bigint := coalesce(a_company_id, 0);
  v_period bigint := greatest(coalesce(a_period, 0), 0);
  v_jobname text := 'brovix:' || current_database() || ':' || a_jt_code || ':' || v_company;
  v_jobid integer;
  v_sched record;
begin
  if not exists (select 1 from jt_codes j where j.jt_code = a_jt_code) then
    perform raise_application_error(-20140,
      'Задание с кодом ' || coalesce(a_jt_code, '') || ' не найдено в списке заданий.');
  end if;
  select pga_jobid into v_jobid from jt_status where jt_code = a_jt_code and company_id = v_company;

  if not coalesce(a_is_start, false) then
    update jt_status set stop_login = left(session_user::text, 63), stop_asked_dt = localtimestamp(0)
     where jt_code = a_jt_code and company_id = v_company;
    if v_jobid is not null then
      update pgagent.pga_job set jobenabled = false, jobchanged = now() where jobid = v_jobid;
    end if;
    update pgagent.pga_job set jobenabled = false, jobchanged = now()
     where jobid in (select w.pga_jobid from jt_workers w where w.jt_code = a_jt_code and w.company_id = v_company);
    perform bvx_jobs.cancel_running(w.backend_pid, w.pga_jobid)
       from jt_workers w where w.jt_code = a_jt_code and w.company_id = v_company and w.backend_pid is not null;
    -- A run in progress records its own stop; a run whose session is gone cannot.
    if not bvx_jobs.cancel_running((select s.backend_pid from jt_status s
                                     where s.jt_code = a_jt_code and s.company_id = v_company
                                       and s.state = 'running'), v_jobid) then
      update jt_status set state = 'stopped', stop_dt = localtimestamp(0), update_dt = localtimestamp(0),
                           backend_pid = null
       where jt_code = a_jt_code and company_id = v_company and state in ('scheduled', 'running');
    end if;
    return;
  end if;

  -- The start is the asking login's; start_job names the staff member whose right it runs on.
  insert into jt_status (jt_code, company_id, start_login, start_asked_dt)
  values (a_jt_code, v_company, left(session_user::text, 63), localtimestamp(0))
  on conflict (jt_code, company_id) do update
     set start_login = excluded.start_login, start_personal_id = null, start_application_id = null,
         start_asked_dt = excluded.start_asked_dt;
  if coalesce(a_no_wait, false) then
    call bvx_jobs.run(a_jt_code, v_company, a_aux_args, false);
    return;
  end if;

  if v_jobid is null or not exists (select 1 from pgagent.pga_job where jobid = v_jobid) then
    insert into pgagent.pga_job (jobjclid, jobname, jobdesc, jobenabled)
    values ((select jclid from pgagent.pga_jobclass order by jclid limit 1), v_jobname,
            'Brovix server job', false)
    returning jobid into v_jobid;
  end if;
  -- The job's step, made with the job by the trigger bvx_fixed_step, reads its arguments here.
  delete from pgagent.pga_schedule where jscjobid = v_jobid;
  if v_period > 0 then
    select * into v_sched from bvx_jobs.schedule_arrays(v_period);
    insert into pgagent.pga_schedule (jscjobid, jscname, jscstart, jscminutes, jschours,
                                      jscweekdays, jscmonthdays, jscmonths)
    values (v_jobid, a_jt_code, coalesce(a_start_dt, localtimestamp(0)), v_sched.minutes, v_sched.hours,
            array_fill(false, array[7]), array_fill(false, array[32]), array_fill(false, array[12]));
  end if;
  -- After the schedule, whose trigger clears the next run: the first run is at the start time.
  update pgagent.pga_job
     set jobenabled = true, jobchanged = now(),
         jobnextrun = coalesce(a_start_dt, localtimestamp(0))
   where jobid = v_jobid;

  insert into jt_status (jt_code, company_id, state, period, pga_jobid, next_dt, update_dt, aux_args)
  values (a_jt_code, v_company, 'scheduled', v_period, v_jobid, coalesce(a_start_dt, localtimestamp(0)),
          localtimestamp(0), a_aux_args)
  on conflict (jt_code, company_id) do update
     set state = case when jt_status.state = 'running' then 'running' else 'scheduled' end,
         period = excluded.period, pga_jobid = excluded.pga_jobid, next_dt = excluded.next_dt,
         update_dt = excluded.update_dt, aux_args = excluded.aux_args;
  call bvx_jobs.schedule_workers(a_jt_code, v_company, v_jobid);
end
$$;

-- The further sessions of a job that runs in steps: as many pgAgent jobs beside its own as the
-- setting job_sessions asks (one session: none), each with the job's schedule and next run;
-- those beyond the setting are disabled.
create or replace procedure bvx_jobs.schedule_workers(a_jt_code varchar, a_company_id bigint, a_main_jobid bigint)
language plpgsql
as $$
declare
  v_routine varchar := (select r.routine_name from bvx_jobs.job_routines r where r.jt_code = a_jt_code);
  v_sessions integer := least(greatest(brovix.bvx_to_int(brovix.get_global_param('job_sessions'), 1), 1), 32);
  v_jobid integer;
  k integer;
begin
  if bvx_jobs.step_procedure(v_routine) is null then
    v_sessions := 1;
  end if;
  update pgagent.pga_job set jobenabled = false, jobchanged = now()
   where jobid in (select w.pga_jobid from brovix.jt_workers w
                    where w.jt_code = a_jt_code and w.company_id = a_company_id and w.worker_no > v_sessions);
  for k in 2 .. v_sessions loop
    select w.pga_jobid into v_jobid from brovix.jt_workers w
     where w.jt_code = a_jt_code and w.company_id = a_company_id and w.worker_no = k;
    if v_jobid is null or not exists (select 1 from pgagent.pga_job where jobid = v_jobid) then
      delete from brovix.jt_workers where jt_code = a_jt_code and company_id = a_company_id and worker_no = k;
      insert into pgagent.pga_job (jobjclid, jobname, jobdesc, jobenabled)
      values ((select jclid from pgagent.pga_jobclass order by jclid limit 1),
              'brovix:' || current_database() || ':' || a_jt_code || ':' || a_company_id || ':' || k,
              'Brovix server job, session ' || k, false)
      returning jobid into v_jobid;
      insert into brovix.jt_workers (pga_jobid, jt_code, company_id, worker_no) values (v_jobid, a_jt_code, a_company_id, k);
    end if;
    delete from pgagent.pga_schedule where jscjobid = v_jobid;
    insert into pgagent.pga_schedule (jscjobid, jscname, jscstart, jscminutes, jschours, jscweekdays, jscmonthdays,
                                      jscmonths)
    select v_jobid, s.jscname, s.jscstart, s.jscminutes, s.jschours, s.jscweekdays, s.jscmonthdays, s.jscmonths
      from pgagent.pga_schedule s where s.jscjobid = a_main_jobid;
    update pgagent.pga_job w set jobenabled = true, jobchanged = now(), jobnextrun = m.jobnextrun
      from pgagent.pga_job m where m.jobid = a_main_jobid and w.jobid = v_jobid;
  end loop;
end
$$;
revoke execute on procedure bvx_jobs.schedule_workers(varchar, bigint, bigint) from public, brovix_staff;

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, is_readonly, position, remark)
select 'job_sessions', c.param_category_id, 'Сеансов тарификации', 'I', '4', 0, 20,
       'Сколько сеансов работают задание тарификации (BILLING, UNKNOWN, REBILL) одновременно'
  from parameter_categories c where c.code = 'SYSTEM'
on conflict do nothing;

-- The break signal of a job started outside the queue: the alert "break_" + code that the job's
-- watchers wait on, with "msg" and the company (none: "msg" alone). Only this routine signals;
-- sending it is the job's right to start and stop.
create or replace function bvx_jobs.send_break(a_jt_code varchar, a_company_id bigint)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if not exists (select 1 from brovix.jt_codes j where j.jt_code = a_jt_code) then
    perform brovix.raise_application_error(-20140,
      'Задание с кодом ' || coalesce(a_jt_code, '') || ' не найдено в списке заданий.');
  end if;
  perform bvx_jobs.check_job_right(a_jt_code);
  perform dbms_alert.signal('break_' || a_jt_code,
                            'msg' || case when coalesce(a_company_id, 0) > 0 then a_company_id::text else '' end);
end
$$;
revoke execute on function bvx_jobs.send_break(varchar, bigint) from public;
grant execute on function bvx_jobs.send_break(varchar, bigint) to brovix_staff;
