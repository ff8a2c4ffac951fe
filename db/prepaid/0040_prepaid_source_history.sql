drop trigger if exists source_params_lg on source_params;
create or replace trigger source_params_lg after insert or update or delete on source_params
  for each row execute function bvx_lg_track('source_id', 'param_code');
