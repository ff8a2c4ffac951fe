-- Operators' price lists and least-cost-routing (LCR) tables. A price list holds, for each
-- destination code of its side A and each operator of its side B, the price the operator's
-- tariff plan asks on the list's date: the code's own price (flag 0), the price of the longest
-- shorter code the plan prices (1), or the dearest of the plan's longer codes under it (2).
-- An LCR table ranks, per code, the operators of a price list by price into choices 1..n
-- (choice 0 the owner operator's own price); a child for new choices keeps its parent's
-- choices and adds the next ones, a child for price checking keeps its parent's routes with
-- their new prices beside the old. Prices are numeric throughout; ids are bound, never
-- appended to text; a list or table that another uses cannot be deleted.


create sequence if not exists opc_price_list_seq;
create sequence if not exists lcr_tables_seq;

create table if not exists opc_price_list (
  opc_price_list_id bigint primary key default nextval('opc_price_list_seq'),
  price_list_dt     date not null default current_date,
  name              varchar(256) not null,
  remark            varchar(1000),
  currency          varchar(3) not null references currencies,
  create_dt         timestamp(0) not null default localtimestamp(0),
  process_dt        timestamp(0),
  -- seconds the last build took
  process_time      bigint,
  is_private        smallint not null default 0 check (is_private in (0, 1)),
  owner             bigint
);
create index if not exists opc_price_list_dt_ix on opc_price_list (price_list_dt);

create table if not exists opc_price_list_params (
  opc_price_list_id bigint not null references opc_price_list on delete cascade,
  param_code        varchar(64) not null,
  param_value       varchar(256) not null,
  primary key (opc_price_list_id, param_code, param_value)
);

create table if not exists opc_price_list_lines (
  opc_price_list_id bigint not null references opc_price_list on delete cascade,
  full_phone_code   varchar(64) not null,
  oper_code         varchar(16) not null,
  price             numeric not null,
  -- 0 the code's own price, 1 a parent code's, 2 the dearest child code's
  flag              char(1) not null check (flag in ('0', '1', '2')),
  primary key (opc_price_list_id, full_phone_code, oper_code)
);

create table if not exists lcr_tables (
  lcr_table_id        bigint primary key default nextval('lcr_tables_seq'),
  parent_lcr_table_id bigint references lcr_tables,
  -- N child for new choices, P child for price checking, null otherwise
  child_rule          char(1) check (child_rule in ('N', 'P')),
  lcr_table_dt        date not null default current_date,
  name                varchar(256) not null,
  remark              varchar(1000),
  currency            varchar(3) not null references currencies,
  oper_code           varchar(16) references operators,
  opc_price_list_id   bigint references opc_price_list,
  choice_cnt          integer not null default 3 check (choice_cnt between 1 and 127),
  create_dt           timestamp(0) not null default localtimestamp(0),
  process_dt          timestamp(0),
  process_time        bigint,
  is_private          smallint not null default 0 check (is_private in (0, 1)),
  -- the private price list the table's own parameters are built into
  own_price_list_id   bigint references opc_price_list on delete set null,
  owner               bigint,
  check (parent_lcr_table_id is null or parent_lcr_table_id <> lcr_table_id),
  check ((parent_lcr_table_id is null) = (child_rule is null))
);
create index if not exists lcr_tables_dt_ix on lcr_tables (lcr_table_dt);
create index if not exists lcr_tables_parent_ix on lcr_tables (parent_lcr_table_id);
create index if not exists lcr_tables_pl_ix on lcr_tables (opc_price_list_id);

create table if not exists lcr_table_params (
  lcr_table_id bigint not null references lcr_tables on delete cascade,
  param_code   varchar(64) not null,
  param_value  varchar(256) not null,
  primary key (lcr_table_id, param_code, param_value)
);

-- A line without owner keeps null (not a stand-in character): one line per table, owner, code
-- and choice, nulls counted as equal.
create table if not exists lcr_table_lines (
  lcr_table_id    bigint not null references lcr_tables on delete cascade,
  owner_oper_code varchar(16),
  full_phone_code varchar(64) not null,
  choice          smallint not null check (choice >= 0),
  oper_code       varchar(16),
  price           numeric,
  parent_price    numeric,
  constraint lcr_table_lines_uk unique nulls not distinct (lcr_table_id, owner_oper_code, full_phone_code, choice)
);

grant select on opc_price_list, opc_price_list_params, opc_price_list_lines, lcr_tables, lcr_table_params,
  lcr_table_lines to brovix_staff;
revoke insert, update, delete on opc_price_list, opc_price_list_params, opc_price_list_lines, lcr_tables,
  lcr_table_params, lcr_table_lines from brovix_staff;
