-- The usage records keep how long their source collected them (seconds), from the loaded line to
-- the rated or unrated record, and a protocol may describe that field. Applied once.
-- A column added to a partitioned table is added to its partitions, and those that a usage load
-- by the superuser made are not yet the owner's (the upgrade gives them back after its steps).
reset role;
call brovix.bvx_upgrade_take_ownership();
set role brovix_owner;
alter table brovix.staged_calls add column if not exists duration numeric check (duration >= 0);
alter table brovix.unknown_calls add column if not exists duration numeric check (duration >= 0);
alter table brovix.broken_calls add column if not exists duration numeric;
alter table brovix.billing_rate_work add column if not exists duration numeric;
alter table brovix.protocol_fields drop constraint if exists protocol_fields_field_code_check;
alter table brovix.protocol_fields add constraint protocol_fields_field_code_check
  check (field_code in ('wire', 'phone', 'call_dt', 'value', 'call_type', 'ext_in', 'ext_out', 'hwa', 'flags', 'duration'));
