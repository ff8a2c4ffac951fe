-- The change history of destination codes for the code card's history page: who made and last
-- changed a code, and the logged changes of its columns.

alter table phone_codes
  add column if not exists create_dt timestamp(0) default localtimestamp(0),
  add column if not exists owner     bigint,
  add column if not exists changed   timestamp(0),
  add column if not exists changer   bigint;
