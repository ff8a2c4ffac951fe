-- Kinds of activity that service types are grouped by; the service card narrows its plan
-- categories and service types by them.
create table if not exists service_activity_types (
  service_activity_type_id bigint primary key,
  name                     varchar(256) not null
);
