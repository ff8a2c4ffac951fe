-- The services of the network access gateway that tariff rows name, with their dated reply
-- attributes.

-- The password is the one the gateway asks the service for, kept as the gateway reads it;
-- the programs never select it: the service form writes a new one (or a copy's source one)
-- after the row, in the same transaction, so the row starts with an empty one.
create sequence if not exists isg_services_seq;
create table if not exists isg_services (
  isg_service_id bigint primary key default nextval('isg_services_seq'),
  name           varchar(256) not null,
  passwd         varchar(256) not null default '',
  note           varchar(2000)
);

create sequence if not exists isg_service_dets_seq;
create table if not exists isg_service_dets (
  isg_service_det_id bigint primary key default nextval('isg_service_dets_seq'),
  isg_service_id     bigint not null references isg_services on delete cascade,
  rad_reply          varchar(1000),
  begin_dt           timestamp(0) not null,
  end_dt             timestamp(0),
  seq                bigint,
  check (end_dt is null or end_dt >= begin_dt)
);
