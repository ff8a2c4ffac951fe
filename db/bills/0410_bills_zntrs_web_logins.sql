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

-- The debtors among the subscribers on the date, as zntrs_client_is_debtor finds each, for the
-- list's debtors' mode, in one pass each: the balance of every account as get_account_balance
-- counts it (the running totals of its latest month row before the date's month, and the
-- journal's rows of that month up to the date), the limits as zntrs_account_qty_limit.
create or replace function zntrs_debtor_clients(a_on_date timestamp, a_ignore_limit bigint)
returns table (client_id bigint)
language plpgsql stable
as $$
declare
  v_on timestamp := coalesce(a_on_date, localtimestamp(0));
  v_month timestamp := date_trunc('month', coalesce(a_on_date, localtimestamp(0)));
begin
  return query
  with acc as (
    select a.account_id, a.client_id, coalesce(s.payment_scheme_id, 1) scheme
      from brovix.zntrs_subscribers s
      join brovix.accounts a on a.client_id = s.client_id
     where s.is_abonent = 1),
  before as (
    select distinct on (m.account_id) m.account_id, m.run_payments + m.run_charges total
      from brovix.joper_months m
     where m.account_id in (select acc.account_id from acc) and m.month < v_month
     order by m.account_id, m.month desc),
  recent as (
    select j.account_id, sum(j.amount) total
      from brovix.joper j
     where j.oper_dt >= v_month and j.oper_dt < v_on and j.account_id in (select acc.account_id from acc)
     group by j.account_id),
  own as (
    select distinct on (l.account_id, l.payment_scheme_id) l.account_id, l.payment_scheme_id, l.qty_lmt
      from brovix.zntrs_acc_qty_lmt l
     where l.account_id in (select acc.account_id from acc) and l.on_date <= v_on
     order by l.account_id, l.payment_scheme_id, l.on_date desc),
  dflt as (
    select distinct on (l.payment_scheme_id) l.payment_scheme_id, l.qty_lmt
      from brovix.zntrs_acc_qty_lmt l
     where l.account_id is null and l.on_date <= v_on
     order by l.payment_scheme_id, l.on_date desc)
  select distinct acc.client_id
    from acc
    left join before on before.account_id = acc.account_id
    left join recent on recent.account_id = acc.account_id
    left join own on own.account_id = acc.account_id and own.payment_scheme_id = acc.scheme
    left join dflt on dflt.payment_scheme_id = acc.scheme
   where coalesce(before.total, 0) + coalesce(recent.total, 0)
         < case when coalesce(a_ignore_limit, 0) = 1 then 0 else -coalesce(own.qty_lmt, dflt.qty_lmt, 0) end;
end
$$;
revoke execute on function zntrs_debtor_clients(timestamp, bigint) from public;
grant execute on function zntrs_debtor_clients(timestamp, bigint) to brovix_staff;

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
