-- The logins of the mail sender (bxMailSender) and of the SMS sender (bxSmsSender): each holds
-- what its daemon does and nothing more, so that a service's password, kept on the host it
-- runs on, opens no client, no bill and no staff member's work. Neither is a staff member, a
-- superuser or the owner; their passwords are set by the server's administrator
-- (bxdb --server ... role-password ROLE) or they log in by a line of pg_hba.conf of his own.
reset role;
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'brovix_mail_sender') then
    create role brovix_mail_sender login;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'brovix_sms_sender') then
    create role brovix_sms_sender login;
  end if;
end
$$;
alter role brovix_mail_sender nosuperuser nocreatedb nocreaterole noinherit noreplication nobypassrls login;
alter role brovix_sms_sender nosuperuser nocreatedb nocreaterole noinherit noreplication nobypassrls login;
set role brovix_owner;

-- Mail: the queue's rows and files to send, and the outcome written back on the row.
grant usage on schema brovix, bvx_mail_queue to brovix_mail_sender;
grant select on brovix.mail_queue, brovix.mail_queue_files to brovix_mail_sender;
grant update (process_state, process_dt, process_msg) on brovix.mail_queue to brovix_mail_sender;
-- The queue's change stamps name the session's staff member (none for the sender), as the event
-- log's login finds it.
grant execute on function brovix.bvx_current_personal_id() to brovix_mail_sender;
grant select (personal_id, user_login) on brovix.personal to brovix_mail_sender;

-- The mail settings the sender reads (bvx_mail_queue.sender_setting), and none other.
revoke execute on function bvx_mail_queue.sender_setting(varchar) from public, brovix_staff;
grant execute on function bvx_mail_queue.sender_setting(varchar) to brovix_mail_sender;

-- SMS: the due requests (with the gateway's secrets inside their URLs) and the report of each.
grant usage on schema bvx_sms_gateway to brovix_sms_sender;
-- They run as the owner: the schema's default gives them to staff (and the closing of EXECUTE
-- to the other owner roles as staff's), this takes them back.
revoke execute on function bvx_sms_gateway.due_requests(bigint),
  bvx_sms_gateway.report(bigint, boolean, text, text) from public, brovix_staff, brovix_accounts, brovix_shell_runner;
grant execute on function bvx_sms_gateway.due_requests(bigint),
  bvx_sms_gateway.report(bigint, boolean, text, text) to brovix_sms_sender;
