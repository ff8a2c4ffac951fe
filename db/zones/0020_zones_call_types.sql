-- Call types with their direction, class of direction, prefix replacement and default phone code,
-- and the rules that give usage records their call type.

create table if not exists directions (
  direction char(1) primary key,
  name      varchar(256) not null
);
insert into directions (direction, name) values ('I', 'Входящее'), ('O', 'Исходящее'), ('T', 'Транзитное')
on conflict do nothing;

create sequence if not exists in_call_types_seq;
create table if not exists in_call_types (
  in_call_type_id bigint primary key default nextval('in_call_types_seq'),
  name            varchar(256) not null
);

create sequence if not exists def_call_types_seq;
create table if not exists def_call_types (
  def_call_type_id bigint primary key default nextval('def_call_types_seq'),
  service_class    char(1) not null,
  call_type        char(1) not null,
  wire_type_in     char(1) not null references wire_types,
  wire_type_out    char(1) references wire_types,
  side             bigint check (side in (1, 2)),
  source_id        bigint references sources on delete cascade,
  wire_in          varchar(64),
  wire_out         varchar(64),
  begin_dt         timestamp(0),
  end_dt           timestamp(0),
  phone            varchar(64),
  foreign key (service_class, call_type) references call_types on delete cascade,
  -- The called side is told by the outgoing resource.
  check (side is distinct from 2 or wire_type_out is not null),
  check (end_dt is null or begin_dt is null or end_dt >= begin_dt)
);
create index if not exists def_call_types_type_ix on def_call_types (service_class, call_type);
