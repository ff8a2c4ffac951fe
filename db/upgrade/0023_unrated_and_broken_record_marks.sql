-- An unrated record may be marked for deletion, to be looked at before it is deleted; a broken
-- record keeps the fields its line gave, as far as they could be cut. Applied once.
-- The partitions a usage load by the superuser made are the owner's first (see step 0022).
reset role;
call brovix.bvx_upgrade_take_ownership();
set role brovix_owner;
alter table brovix.unknown_calls
  add column if not exists is_deleted smallint not null default 0 check (is_deleted in (0, 1));
alter table brovix.broken_calls
  add column if not exists call_dt   timestamp(0),
  add column if not exists wire      text,
  add column if not exists phone     text,
  add column if not exists value     numeric,
  add column if not exists call_type text,
  add column if not exists ext_in    text,
  add column if not exists ext_out   text,
  add column if not exists hwa       text,
  add column if not exists flags     text;
