drop trigger if exists bills_lg on bills;
create or replace trigger bills_lg after update on bills for each row execute function bvx_lg_track('bill_id');
