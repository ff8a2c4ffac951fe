-- The waiting and unrated records, and the rating's work rows, keep what a source may tell of a
-- call beside its number (the lines, the hardware address and the flags), as the rated ones do;
-- a protocol may describe those fields. Applied once.
-- A column added to a partitioned table is added to its partitions, and those that a usage load
-- by the superuser made are not yet the owner's (the upgrade gives them back after its steps).
reset role;
call brovix.bvx_upgrade_take_ownership();
set role brovix_owner;
alter table brovix.staged_calls
  add column if not exists ext_in  varchar(64),
  add column if not exists ext_out varchar(64),
  add column if not exists hwa     varchar(64),
  add column if not exists flags   varchar(32);
alter table brovix.unknown_calls
  add column if not exists ext_in  varchar(64),
  add column if not exists ext_out varchar(64),
  add column if not exists hwa     varchar(64),
  add column if not exists flags   varchar(32);
alter table brovix.billing_rate_work
  add column if not exists ext_in  varchar(64),
  add column if not exists ext_out varchar(64),
  add column if not exists hwa     varchar(64),
  add column if not exists flags   varchar(32);
alter table brovix.protocol_fields drop constraint if exists protocol_fields_field_code_check;
alter table brovix.protocol_fields add constraint protocol_fields_field_code_check
  check (field_code in ('wire', 'phone', 'call_dt', 'value', 'call_type', 'ext_in', 'ext_out', 'hwa', 'flags'));
