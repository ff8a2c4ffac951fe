drop trigger if exists phone_codes_stamp on phone_codes;
create or replace trigger phone_codes_stamp before insert or update on phone_codes
  for each row execute function bvx_stamp_history();

drop trigger if exists phone_codes_lg on phone_codes;
create or replace trigger phone_codes_lg after insert or update or delete on phone_codes for each row
  execute function bvx_lg_track('phone_code_id');
