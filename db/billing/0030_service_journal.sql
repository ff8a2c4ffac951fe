-- The service journal soper: the operations of the services, from which documents are made.
create sequence if not exists soper_seq;
create table if not exists soper (
  soper_id      bigint primary key default nextval('soper_seq'),
  service_id    bigint not null references services, -- a charged service is never deleted
  oper_dt       timestamp(0) not null,
  oper_kind     char(1) not null default 'P',
  date_from     timestamp(0),
  date_to       timestamp(0),
  amount        numeric not null default 0,
  bill_id       bigint references bills on delete set null,
  bill_entry_id bigint references doc_entries on delete set null,
  create_dt     timestamp(0) not null default localtimestamp(0),
  -- What a service operation was charged for besides its amount: the volume measured, the volume
  -- as rounded by the tariff, the payable part of it, the number of usage records behind it, the
  -- resource, the kind of a correction and whether a job made it. An operation without a volume
  -- (a periodic charge) keeps them empty.
  value_sum    numeric,
  tvalue_sum   numeric,
  p_tvalue_sum numeric,
  cnt_sum      bigint,
  oper_subtype char(1),
  wire_id      bigint,
  -- Every writer of the journal so far is a server job.
  is_auto      smallint not null default 1,
  update_dt    timestamp(0),
  -- A note on an operation of the service journal.
  remark varchar(256)
);
create index if not exists soper_service_ix on soper (service_id, oper_dt);
-- One periodic charge per service and month, whatever number of recalculations (also at the
-- same time, in two sessions) asks for it.
create unique index if not exists soper_periodic_month_uk on soper (service_id, date_from) where oper_kind = 'P';
