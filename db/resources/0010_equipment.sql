-- The equipment behind the usage-record sources: the protocol of a source (the protocols are
-- the tariffs'), the hardware scripts of a protocol and resource type (the catalogue of commands
-- the programs may run on the database host), and the additional parameters of a source that
-- the scripts' placeholders read.

alter table sources add column if not exists source   varchar(64),
  add column if not exists protocol char(1) references protocols;

-- A script's run_string is a command with {placeholders}; the programs fill each placeholder
-- with a shell-quoted value and run the command through bvx_shell.run_command, so the text of
-- a command is always one of these rows. Only the owner role writes them.
create sequence if not exists protocol_scripts_seq;
create table if not exists protocol_scripts (
  protocol_script_id bigint primary key default nextval('protocol_scripts_seq'),
  protocol           char(1) not null references protocols,
  wire_type          char(1) not null references wire_types,
  name               varchar(64) not null,
  run_string         varchar(256),
  -- The hardware scripts of the catalogue as programs with argument templates, and the one route
  -- that runs them on the database host.
  --
  -- A script's run_string is a program followed by argument templates, split at white space: the
  -- first word is the program (no placeholder in it), every further word is one argument in which
  -- each {placeholder} is replaced by its value. A value never splits an argument and never meets
  -- a shell: the arguments travel NUL-separated to xargs, which starts the program with them.
  -- Each value is checked against the kind of its parameter type (script_arg_kind).
  run_on_wire_state       varchar(512),
  action_list             varchar(128),
  action_script_up        varchar(512),
  action_script_down      varchar(512),
  action_script_get       varchar(512),
  action_script_speed     varchar(512),
  action_script_get_speed varchar(512)
);
create index if not exists protocol_scripts_kind_ix on protocol_scripts (protocol, wire_type);
revoke insert, update, delete on protocol_scripts from brovix_staff;

create table if not exists protocol_scripts_sources (
  protocol_script_id bigint not null references protocol_scripts on delete cascade,
  source_id          bigint not null references sources on delete cascade,
  primary key (protocol_script_id, source_id)
);
revoke insert, update, delete on protocol_scripts_sources from brovix_staff;

create sequence if not exists source_params_seq;
create table if not exists source_params (
  source_param_id bigint primary key default nextval('source_params_seq'),
  source_id       bigint not null references sources on delete cascade,
  param_code      varchar(64) not null references parameter_types,
  value           varchar(4000),
  begin_date      timestamp(0),
  end_date        timestamp(0),
  check (end_date is null or begin_date is null or end_date >= begin_date)
);
create index if not exists source_params_source_ix on source_params (source_id, param_code);
