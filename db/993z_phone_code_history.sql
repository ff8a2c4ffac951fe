-- The change history of destination codes for the code card's history page: who made and last
-- changed a code, and the logged changes of its columns.

alter table phone_codes
  add column if not exists create_dt timestamp(0) default localtimestamp(0),
  add column if not exists owner     bigint,
  add column if not exists changed   timestamp(0),
  add column if not exists changer   bigint;

drop trigger if exists phone_codes_stamp on phone_codes;
create or replace trigger phone_codes_stamp before insert or update on phone_codes
  for each row execute function bvx_stamp_history();

-- full_phone_code is logged too: a parent's new code changes its sub-codes' full codes, and the
-- sub-codes' history shows it.
insert into lg_table_fields (table_name, column_name)
select upper(c.table_name), upper(c.column_name)
  from information_schema.columns c
 where c.table_schema = current_schema() and c.table_name = 'phone_codes'
   and c.column_name = any (array['phone_code_name', 'phone_code', 'full_phone_code', 'par_phone_code_id',
                                  'phone_code_group_id', 'zone_group_id', 'call_type', 'can_change_call_type',
                                  'source_id', 'code_type_id', 'wire_type', 'country_id', 'region_id', 'city_id',
                                  'begin_dt', 'end_dt', 'max_phone_len', 'min_phone_len', 'gmt_offset'])
on conflict do nothing;

drop trigger if exists phone_codes_lg on phone_codes;
create or replace trigger phone_codes_lg after insert or update or delete on phone_codes for each row
  execute function bvx_lg_track('phone_code_id');
