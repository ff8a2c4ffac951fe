-- Rated usage records of telephony services: the traffic that agent fees re-rate. side is the
-- side of the call the record rates; the ext_ columns are those of the call's second side. The
-- records are partitioned by month (the rating makes a month's partition when it first needs it);
-- the default partition takes a month that has none yet.
create sequence if not exists billing_calls_seq;
create table if not exists billing_calls (
  call_id        bigint not null default nextval('billing_calls_seq'),
  call_dt        timestamp(0) not null,
  service_id     bigint not null references services, -- a rated service is never deleted
  wire           varchar(25),
  call_type      char(1),
  side           char(1) not null default 'A',
  phone          varchar(32),
  phone_code_id  bigint references phone_codes,
  zone_id        bigint references zones,
  value          numeric not null default 0,
  cost           numeric,
  currency       varchar(3) references currencies,
  ext_service_id bigint references services on delete set null,
  wire_ext       varchar(25),
  cost_ext       numeric,
  curr_ext       varchar(3) references currencies,
  primary key (call_id, call_dt),
  -- The rating marks: a rated call marked once for rating again.
  need_rebill smallint not null default 0
  check (need_rebill in (0, 1)),
  -- The rated records keep where a record came from and what priced it.
  service_class   char(1) not null default 'T',
  source_id       bigint,
  wire_id         bigint,
  file_id         bigint,
  line_no         bigint,
  tariff_plan_id  bigint,
  tariff_table_id bigint,
  rated_value     numeric,
  rated_dt        timestamp(0),
  -- The rating's price, and the part of the value that a charge plan's included traffic covers:
  -- cost is what remains of the price (bvx_periodic.apply_prepaid).
  full_cost       numeric,
  prepaid_value   numeric not null default 0,
  -- What a source may tell of a call beside its number: the incoming and the outgoing line of the
  -- switch, the hardware address and the call's flags. The archive keeps the same columns.
  ext_in  varchar(64),
  ext_out varchar(64),
  hwa     varchar(64),
  flags   varchar(32),
  -- The direction and protocol of a usage record as its source gave them, for handing a record to
  -- the tariff calculator: 'I' incoming and 'O' outgoing, some sources write 'l' and 'L' for them.
  -- The archive keeps the same columns in the same order, so that whole rows move between them.
  direction char(1),
  protocol  varchar(32)
) partition by range (call_dt);
create table if not exists billing_calls_default partition of billing_calls default;
create index if not exists billing_calls_srv_dt_ix on billing_calls (service_id, call_dt);
