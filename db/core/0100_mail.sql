-- The mail package for sending at once. The database sends nothing itself: a mail handed over
-- here goes into the same store as the queue (brovix.mail_queue), due at once, and the
-- sending job delivers it. Everything happens in the caller's transaction, so a rollback
-- takes the mail back. The mail being built is remembered in the session setting
-- bvx_mail.mail_id, which a rollback restores too.
create schema if not exists bvx_mail;
grant usage on schema bvx_mail to brovix_staff;

create or replace function bvx_mail.current_mail_id()
returns bigint
language sql
stable
as $$ select nullif(current_setting('bvx_mail.mail_id', true), '')::bigint $$;

-- The open mail of this session; raises when no mail was begun.
create or replace function bvx_mail.open_mail_id()
returns bigint
language plpgsql
as $$
declare
  id_ bigint := bvx_mail.current_mail_id();
begin
  if id_ is null then
    perform raise_application_error(-20704, 'Письмо не начато (bvx_mail.begin_mail)');
  end if;
  return id_;
end
$$;

-- Begins a mail to the recipients (a comma-separated list). A mail that this session began
-- and never ended is dropped: it was never handed over.
create or replace procedure bvx_mail.begin_mail(sender text, recipients text, subject text, message text,
                                     is_html_message bigint default 0)
language plpgsql
as $$
declare
  old_ bigint := bvx_mail.current_mail_id();
  id_ bigint;
begin
  if old_ is not null then
    call bvx_mail_queue.discard_mail(old_);
    perform set_config('bvx_mail.mail_id', '', false);
  end if;
  call bvx_mail_queue.begin_mail(id_, row(sender, recipients, null, subject, message,
                                          is_html_message)::bvx_mail_queue.r_mail_data);
  perform set_config('bvx_mail.mail_id', id_::text, false);
end
$$;

create or replace procedure bvx_mail.attach_blob(name text, body bytea)
language plpgsql
as $$
begin
  call bvx_mail_queue.attach_file(bvx_mail.open_mail_id(), name, body);
end
$$;

-- Hands the mail over for sending now.
create or replace procedure bvx_mail.end_mail()
language plpgsql
as $$
begin
  call bvx_mail_queue.end_mail(bvx_mail.open_mail_id(),
                               row(0, null, null, null)::bvx_mail_queue.r_mail_queue_params);
  perform set_config('bvx_mail.mail_id', '', false);
end
$$;
