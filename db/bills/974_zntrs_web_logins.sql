create or replace view zntrs_pending_reg as
select r.www_user_id, u.login, u.mail as email, r.from_dt, r.till_dt, r.state_code, s.name as state
  from zntrs_registrations r
  join www_users u on u.www_user_id = r.www_user_id
  join zntrs_reg_states s on s.state_code = r.state_code;

create or replace view zntrs_login_quarantine as
select d.client_id, u.www_user_id, c.name as client_name, u.fio, u.login, u.mail, d.quarantine_till as delete_mark_dt
  from zntrs_deleted_clients d
  join clients c on c.client_id = d.client_id
  join www_users u on u.client_id = d.client_id
 where d.quarantine_till > localtimestamp(0);

-- Drops a registration that waits, with its login.
create or replace procedure zntrs_delete_pending_reg(a_www_user_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_web_logins', 'D');
  delete from www_users u where u.www_user_id = a_www_user_id
     and exists (select 1 from zntrs_registrations r where r.www_user_id = u.www_user_id);
  if not found then
    perform raise_application_error(-20987, 'Регистрация уже не ожидает подтверждения');
  end if;
end
$$;

-- Frees a quarantined login before its time.
create or replace procedure zntrs_delete_quarantine_login(a_www_user_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_web_logins', 'D');
  delete from www_users u where u.www_user_id = a_www_user_id
     and exists (select 1 from zntrs_login_quarantine q where q.www_user_id = u.www_user_id);
  if not found then
    perform raise_application_error(-20988, 'Логин уже не в карантине');
  end if;
end
$$;

-- A debtor on the date: an account whose balance then lies below zero, or below the negative credit
-- limit of its scheme in force on that date.
create or replace function zntrs_client_is_debtor(a_client_id bigint, a_on_date timestamp, a_ignore_limit bigint)
returns smallint
language sql stable
as $$
  select case when exists (
    select 1
      from accounts a
      left join zntrs_subscribers s on s.client_id = a.client_id
     where a.client_id = a_client_id
       and get_account_balance(a.account_id, coalesce(a_on_date, localtimestamp(0)))
           < case when coalesce(a_ignore_limit, 0) = 1 then 0
                  else -zntrs_account_qty_limit(a.account_id, s.payment_scheme_id, a_on_date) end)
  then 1 else 0 end::smallint
$$;

-- Mails the notices that wait: one mail per notice to the subscriber's e-mail, handed to the mail
-- queue in the caller's unit, so that a step and its notices are done together. A subscriber
-- without an e-mail keeps the notice with the reason instead.
create or replace procedure j_process_cmplnts_ntfctn()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  n record;
  v_mail varchar;
  v_login varchar;
  v_id bigint;
  v_days int := coalesce(nullif(btrim(bvx_wire_global_param('49.ZNTRS_DELETE_AFTER_WARN_DAYS')), '')::int, 30);
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  for n in select x.notice_id, x.client_id, x.kind, x.create_dt from zntrs_client_notices x
            where x.sent_dt is null and x.error_msg is null order by x.notice_id for update skip locked loop
    select u.mail, u.login into v_mail, v_login from www_users u
     where u.client_id = n.client_id and nullif(btrim(u.mail), '') is not null
     order by u.www_user_id limit 1;
    if v_mail is null then
      update zntrs_client_notices set error_msg = 'Нет адреса e-mail абонента' where notice_id = n.notice_id;
      continue;
    end if;
    call bvx_mail_queue.begin_mail(v_id, row(null, v_mail, null,
      case n.kind when 'WBD' then 'Предупреждение об удалении учётной записи' else 'Учётная запись удалена' end,
      case n.kind
        when 'WBD' then 'Уважаемый абонент! Ваша учётная запись ' || v_login || ' давно не используется и будет удалена '
                        || to_char(n.create_dt + make_interval(days => v_days), 'DD.MM.YYYY')
                        || ', если до этой даты вы не воспользуетесь услугами.'
        else 'Уважаемый абонент! Ваша учётная запись ' || v_login || ' удалена, так как долго не использовалась.'
      end, 0)::bvx_mail_queue.r_mail_data);
    call bvx_mail_queue.end_mail(v_id, row(0, null, 0, 'zntrs_client_notices ' || n.notice_id)::bvx_mail_queue.r_mail_queue_params);
    update zntrs_client_notices set sent_dt = localtimestamp(0), mail_queue_id = v_id where notice_id = n.notice_id;
    v_mail := null;
  end loop;
end
$$;
