-- The direction and protocol of a usage record as its source gave them, for handing a record to
-- the tariff calculator: 'I' incoming and 'O' outgoing, some sources write 'l' and 'L' for them.
-- The archive keeps the same columns in the same order, so that whole rows move between them.
alter table billing_calls
  add column if not exists direction char(1),
  add column if not exists protocol  varchar(32);
alter table billing_calls_arc
  add column if not exists direction char(1),
  add column if not exists protocol  varchar(32);
