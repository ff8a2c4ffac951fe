drop trigger if exists phone_codes_stamp on phone_codes;
create or replace trigger phone_codes_stamp before insert or update on phone_codes
  for each row execute function bvx_stamp_history();

-- The history of new codes: a file of codes adds a hundred thousand of them in one statement, so
-- their lines are written by one insert per statement, the rows as bvx_lg_track writes them for
-- an insert (each logged column that is not null, the code's id as the key). Changes and
-- deletions stay with bvx_lg_track, row by row.
create or replace function bvx_phone_codes_lg_ins()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_sid bigint;
begin
  begin
    v_sid := bvx_session.audsid();
  exception when others then
    v_sid := null;
  end;
  -- Each new code's values read once (one jsonb per row, its pairs joined with the logged
  -- columns), each value written as bvx_lg_text writes it.
  insert into brovix.lg_history (pk_ids, table_field_name, date_change, pre_value, new_value, session_id, personal_id)
  with c as materialized (
    select f.column_name, a.attname::text attname, a.atttypid, coalesce(brovix.bvx_lg_plain(a.atttypid), false) plain
      from brovix.lg_table_fields f
      join pg_catalog.pg_attribute a on a.attrelid = tg_relid and a.attname = lower(f.column_name) and not a.attisdropped
     where f.table_name = 'PHONE_CODES'),
  u as materialized (select brovix.bvx_current_personal_id() pid)
  select e.id, 'PHONE_CODES.' || c.column_name, localtimestamp(0), null,
         case when c.plain then brovix.bvx_lg_text(jsonb_build_object(e.k, e.v), e.k, c.atttypid) else e.v end,
         v_sid, u.pid
    from (select n.phone_code_id::text id, x.key k, x.value v
            from new_codes n cross join lateral jsonb_each_text(to_jsonb(n)) x
           where x.value is not null) e
    join c on c.attname = e.k
   cross join u;
  return null;
end
$$;
revoke execute on function bvx_phone_codes_lg_ins() from public, brovix_staff;

drop trigger if exists phone_codes_lg on phone_codes;
create or replace trigger phone_codes_lg after update or delete on phone_codes for each row
  execute function bvx_lg_track('phone_code_id');
drop trigger if exists phone_codes_lg_ins on phone_codes;
create trigger phone_codes_lg_ins after insert on phone_codes referencing new table as new_codes
  for each statement execute function bvx_phone_codes_lg_ins();
