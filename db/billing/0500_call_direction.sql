alter table billing_calls_arc
  add column if not exists direction char(1),
  add column if not exists protocol  varchar(32);
