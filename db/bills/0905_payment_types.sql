-- The ways a payment is made: a payment plan names the one its documents expect, a payment
-- document the one it came by; kkm_pt is the cash register's code of the way.
create table if not exists payment_types (
  payment_type varchar(1) primary key,
  name         varchar(128) not null,
  code         varchar(16),
  remark       varchar(1000),
  kkm_pt       integer
);
insert into payment_types (payment_type, name, code, kkm_pt) values
  ('1', 'Наличные', 'CASH', 0), ('2', 'Безналичный расчёт', 'BANK', 1), ('3', 'Банковская карта', 'CARD', 1)
on conflict do nothing;
