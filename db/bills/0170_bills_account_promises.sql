drop trigger if exists joper_promises_t on joper;
create or replace trigger joper_promises_t after insert on joper
  for each row execute function bvx_joper_promises();
