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

create or replace procedure write_event_log(a_module_name varchar, a_event_level bigint, a_event_code varchar,
                                 a_description varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_event_level is null or a_event_level not between 0 and 9 then
    perform raise_application_error(-20130, 'Недопустимый уровень события: ' || coalesce(a_event_level::text, 'null'));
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
