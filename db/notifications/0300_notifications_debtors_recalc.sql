drop trigger if exists debtor_mail_done on brovix.mail_queue;
create or replace trigger debtor_mail_done after update of process_state on brovix.mail_queue
  for each row when (new.process_state in ('sent', 'error') and old.process_state is distinct from new.process_state)
  execute function bvx_debtors.mail_done_trg();
