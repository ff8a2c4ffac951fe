insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Обращения к клиентам', 'client_claims', 'BCED', 'Платежи'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'client_claims');
drop trigger if exists claim_mail_sent on brovix.mail_queue;
create or replace trigger claim_mail_sent after update of process_state on brovix.mail_queue
  for each row when (new.process_state = 'sent' and old.process_state is distinct from 'sent')
  execute function bvx_claims.mail_sent_trg();
