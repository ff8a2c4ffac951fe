-- The event log of the programs, the codes of its events, and the server output they fetch.
create sequence if not exists event_types_seq;
create sequence if not exists event_log_seq;

-- Event codes, registered by the programs on first use.
create table if not exists event_types (
  event_type_id bigint primary key default nextval('event_types_seq'),
  event_code    varchar(64) not null unique,
  description   varchar(4000)
);

-- One row per event; level '0' error, '1' warning, '2' information.
create table if not exists event_log (
  event_log_id bigint primary key default nextval('event_log_seq'),
  event_dt     timestamp(0) not null default localtimestamp(0),
  module_name  varchar(128),
  event_level  char(1) not null check (event_level ~ '^[0-9]$'),
  event_code   varchar(64),
  description  varchar(4000),
  user_login   varchar(63) not null default upper(session_user::text),
  personal_id  bigint references personal on delete set null,
  -- ---------------------------------------------------------------------------------------------
  -- Event log: the backend and the session of each event, so that the page can tell sessions apart.
  sid bigint,
  session_id bigint,
  company_id bigint
);
create index if not exists event_log_dt_idx on event_log (event_dt);
-- The log is written through write_event_log only, and never changed afterwards.
revoke insert, update, delete on event_log from brovix_staff;

-- What one staff login may write into the log per period of ten minutes: rows of its own
-- (write_event_log) and rows written for it by a side session (refusals, errors), fewer of those,
-- since each opens a connection. Beyond it a row is counted in the login's row of the quota for
-- the period (rows_excess, side_excess), not written; the first one beyond leaves one row in the
-- log that says so.
-- No program writes near that many in ten minutes; the owner's sessions have no limit.
create table if not exists event_log_quota (
  user_login   varchar(63) not null,
  period_start timestamp(0) not null,
  rows_written integer not null default 0,
  side_rows    integer not null default 0,
  rows_excess  integer not null default 0,
  side_excess  integer not null default 0,
  primary key (user_login, period_start)
);
revoke insert, update, delete, truncate on event_log_quota from brovix_staff;

-- The quota's figures belong to the event log's writer, whose side-session routines read them
-- (they call nothing a weaker role could replace); write_event_log reads them as well.
reset role;
create or replace function brovix.event_log_period()
returns timestamp
language sql stable
set search_path = pg_catalog, pg_temp
as $$
  select pg_catalog.date_trunc('hour', localtimestamp(0))
         + pg_catalog.floor(pg_catalog.date_part('minute', localtimestamp(0)) / 10) * interval '10 minutes'
$$;

create or replace function brovix.event_log_row_limit()
returns integer
language sql immutable
set search_path = pg_catalog, pg_temp
as $$ select 500 $$;

create or replace function brovix.event_log_side_limit()
returns integer
language sql immutable
set search_path = pg_catalog, pg_temp
as $$ select 50 $$;

create or replace function brovix.event_log_limit_text(a_limit bigint)
returns varchar
language sql immutable
set search_path = pg_catalog, pg_temp
as $$
  select ('Превышен предел журнала событий (' || a_limit || ' записей за 10 минут): '
          || 'остальные записи этого периода только считаются (event_log_quota)')::varchar
$$;
alter function brovix.event_log_period() owner to brovix_event_writer;
alter function brovix.event_log_row_limit() owner to brovix_event_writer;
alter function brovix.event_log_side_limit() owner to brovix_event_writer;
alter function brovix.event_log_limit_text(bigint) owner to brovix_event_writer;
revoke execute on function brovix.event_log_period(), brovix.event_log_row_limit(), brovix.event_log_side_limit(),
  brovix.event_log_limit_text(bigint) from public;
grant execute on function brovix.event_log_period(), brovix.event_log_row_limit(), brovix.event_log_side_limit(),
  brovix.event_log_limit_text(bigint) to brovix_owner;
set role brovix_owner;

create or replace procedure write_event_log(a_module_name varchar, a_event_level bigint, a_event_code varchar,
                                 a_description varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_login varchar := left(upper(session_user::text), 63);
  v_excess integer;
begin
  if a_event_level is null or a_event_level not between 0 and 9 then
    perform raise_application_error(-20130, 'Недопустимый уровень события: ' || coalesce(a_event_level::text, 'null'));
  end if;
  if pg_has_role(session_user, 'brovix_staff', 'MEMBER') and not pg_has_role(session_user, 'brovix_owner', 'MEMBER') then
    insert into event_log_quota as q (user_login, period_start, rows_written)
    values (v_login, event_log_period(), 1)
    on conflict (user_login, period_start) do update
       set rows_written = q.rows_written + case when q.rows_written < event_log_row_limit() then 1 else 0 end,
           rows_excess = q.rows_excess + case when q.rows_written < event_log_row_limit() then 0 else 1 end
    returning q.rows_excess into v_excess;
    -- A month of the login's periods is kept; those with an excess stay as its record.
    delete from event_log_quota q
     where q.user_login = v_login and q.period_start < event_log_period() - interval '31 days'
       and q.rows_excess = 0 and q.side_excess = 0;
    if v_excess > 0 then
      if v_excess = 1 then
        insert into event_log (module_name, event_level, event_code, description, personal_id)
        values (left(a_module_name, 128), '1', 'EVENT_LOG_LIMIT', event_log_limit_text(event_log_row_limit()),
                bvx_current_personal_id());
      end if;
      return;
    end if;
  end if;
  insert into event_log (module_name, event_level, event_code, description, personal_id)
  values (left(a_module_name, 128), a_event_level::text, left(a_event_code, 64), left(a_description, 4000),
          bvx_current_personal_id());
end
$$;

-- The lines that dbms_output collected in this session since the last fetch, in order; the
-- fetch empties the buffer.
create or replace function get_dbms_output()
returns table (column_value text)
language plpgsql
as $$
declare
  v_line text;
  v_status integer;
begin
  loop
    select g.line, g.status into v_line, v_status from dbms_output.get_line() g;
    exit when v_status is distinct from 0;
    column_value := v_line;
    return next;
  end loop;
end
$$;
