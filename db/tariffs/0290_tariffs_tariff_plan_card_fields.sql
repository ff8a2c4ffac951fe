-- The rest of what the tariff plan card edits: the second rounding method and the call types of
-- both, the month limits of PIN-card plans, the bandwidth count, the roaming code and the company
-- and branch. The card writes the whole plan through bvx_tariff.save_plan, which now takes them.

create table if not exists rc_codes (
  rc_code varchar(16) primary key,
  name    varchar(256) not null
);

-- Plans with month limits (PIN cards).
insert into tariff_plan_types (tariff_plan_type, name) values ('L', 'С ограничениями на месяц')
on conflict do nothing;

drop function if exists bvx_tariff.save_plan(bigint, varchar, varchar, char, bigint, bigint, numeric, bigint,
                                             timestamp, timestamp, bigint, varchar, bigint, bigint, char, boolean);
