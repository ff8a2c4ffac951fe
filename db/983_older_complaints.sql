-- The older complaints (contacts with clients): states, methods, subjects, the complaint's own
-- columns beside the few the client search reads, remarks and attached files. A reply points to
-- the first message of its thread.
create table if not exists complaint_states (
  state_code varchar(16) primary key,
  name       varchar(64) not null,
  position   integer not null,
  color      integer,
  readonly   smallint not null default 0 check (readonly in (0, 1))
);

create table if not exists complaint_methods (
  method_code varchar(16) primary key,
  name        varchar(64) not null,
  value_name  varchar(64) not null
);

create table if not exists complaint_subjects (
  is_web  smallint not null default 0 check (is_web in (0, 1)),
  subject varchar(256) not null,
  primary key (is_web, subject)
);

alter table complaints
  add column if not exists parent_complaint_id bigint references complaints on delete cascade,
  add column if not exists manager bigint references personal,
  add column if not exists state_code varchar(16) references complaint_states,
  add column if not exists complaint_dt timestamp(0) not null default localtimestamp(0),
  add column if not exists person_name varchar(512),
  add column if not exists direction char(1) not null default 'I' check (direction in ('I', 'O')),
  add column if not exists method_code varchar(16) references complaint_methods,
  add column if not exists value varchar(256),
  add column if not exists message varchar(2000),
  add column if not exists owner bigint references personal,
  add column if not exists changed timestamp(0),
  add column if not exists changer bigint references personal;
create index if not exists complaints_parent_ix on complaints (parent_complaint_id);
create index if not exists complaints_dt_ix on complaints (complaint_dt);

create table if not exists complaint_remarks (
  complaint_id bigint not null references complaints on delete cascade,
  create_dt    timestamp(3) not null default localtimestamp(3),
  owner        bigint not null references personal,
  remark       varchar(2000),
  primary key (complaint_id, create_dt)
);

create table if not exists complaint_files (
  complaint_id bigint not null references complaints on delete cascade,
  file_id      bigint not null references files on delete cascade,
  primary key (complaint_id, file_id)
);
