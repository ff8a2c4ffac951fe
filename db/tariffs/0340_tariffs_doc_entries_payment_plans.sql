-- ---- Payment plans ----------------------------------------------------------------------------

create table if not exists rate_date_types (
  rate_date_type char(1) primary key,
  name           varchar(128) not null
);
insert into rate_date_types (rate_date_type, name) values
  ('O', 'На дату операции'), ('B', 'На дату выставления счета'), ('E', 'На конец периода счета')
on conflict do nothing;

create table if not exists bind_to_payments (
  bind_to_payment integer primary key,
  name            varchar(128) not null
);
insert into bind_to_payments (bind_to_payment, name) values
  (0, 'Не связывать'), (1, 'Связать с последним платежом'), (2, 'Связать с платежами на сумму документа')
on conflict do nothing;

create or replace view operators_all as
select '<all>'::varchar(16) oper_code, '( Все )'::varchar(256) name
union all
select o.oper_code, o.name from operators o;
alter table payment_plans drop constraint if exists payment_plans_link_ck;

drop trigger if exists payment_plans_stamp on payment_plans;
create or replace trigger payment_plans_stamp before insert or update on payment_plans
  for each row execute function bvx_stamp_history();

-- Currency rates of a plan: a fixed rate, or (rate -1) the central bank's rate and a percent.
create table if not exists payment_plan_currs (
  payment_plan_id bigint not null references payment_plans on delete cascade,
  currency        varchar(3) not null references currencies,
  begin_date      timestamp(0) not null,
  rate            numeric(18, 6) not null default -1 check (rate = -1 or rate > 0),
  percent         numeric(12, 4) not null default 0,
  rate_or_high    numeric(18, 6),
  create_dt       timestamp(0) not null default localtimestamp(0),
  owner           bigint,
  changed         timestamp(0),
  changer         bigint,
  primary key (payment_plan_id, currency, begin_date)
);
drop trigger if exists payment_plan_currs_stamp on payment_plan_currs;
create or replace trigger payment_plan_currs_stamp before insert or update on payment_plan_currs
  for each row execute function bvx_stamp_history();

create schema if not exists str authorization brovix_owner;
grant usage on schema str to brovix_staff;
-- A text cut to a_len characters, the cut marked by "...".
create or replace function str.ellipsis(a_text varchar, a_len bigint)
returns varchar
language sql immutable
as $$
  select case when a_text is null or length(a_text) <= a_len then a_text
              else left(a_text, greatest(a_len - 3, 0)::integer) || '...' end
$$;

