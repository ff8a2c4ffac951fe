-- Debt notifications for many clients from bxPos, and the report of what the debtor
-- notification jobs achieved.

-- The switches of bxPos's claim and debtor commands; an installation turns on what it uses.
insert into client_side_features (name, version, value, remark) values
  ('CLIENT_CLAIMS', 1, '0', 'Претензии клиентам'),
  ('CLIENT_DEBTS', 1, '0', 'Должники: импорт, список и уведомление')
on conflict (name) do nothing;

-- The kind of notification that tells a client what it owes (one per client and currency).
insert into notification_types (notification_type, remark, notification_object, reply_email)
values ('CLIENT_DEBT', 'Задолженность клиента', 2, null)
on conflict (notification_type) do nothing;
insert into notification_templates (notification_type, notif_header, notif_template)
select 'CLIENT_DEBT', 'Задолженность',
       'Уважаемый %CLIENT_NAME%! На %DATE% ваша задолженность составляет %THRESHOLD% %CURRENCY%. Просим погасить её.'
 where not exists (select 1 from notification_templates t where t.notification_type = 'CLIENT_DEBT');

-- One 'CLIENT_DEBT' notification per chosen client and currency owed now (the unpaid rests of
-- its documents, as claims count them); the debt is the notification's threshold, the text the
-- type's template, the address the one its claims are mailed to. Clients who owe nothing get
-- none. The ids made, in the order of the clients; the caller commits.
create or replace function bvx_notifications.create_debt_notifications(a_client_ids bigint[])
returns bigint[] language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_ids bigint[];
  v_missing bigint;
begin
  perform bvx_rights.check('notifications', 'C');
  select min(i) into v_missing from unnest(a_client_ids) i where not exists (select 1 from clients c where c.client_id = i);
  if v_missing is not null then
    perform raise_application_error(-20888, format('Клиент %s не найден', v_missing));
  end if;
  with chosen as (
    select u.i client_id, min(u.n) n from unnest(a_client_ids) with ordinality u(i, n) group by u.i
  ), owed as (
    select ch.client_id, ch.n, d.currency, sum(d.rest_sum) debt
      from chosen ch
      cross join lateral bvx_claims.debts(ch.client_id, localtimestamp(0), null, 0) d
     group by ch.client_id, ch.n, d.currency
    having sum(d.rest_sum) > 0
  ), made as (
    insert into notifications (notification_type, notification_object, notification_call_type, severity, client_id,
                               threshold, currency, addresses, msg_template, subject, notification_state)
    select 'CLIENT_DEBT', 2, 'Mail', 'WARNING', o.client_id, round(o.debt, 2), o.currency, bvx_claims.client_email(o.client_id),
           (select t.notif_template from notification_templates t
             where t.notification_type = 'CLIENT_DEBT' order by t.notification_template_id limit 1),
           (select t.notif_header from notification_templates t
             where t.notification_type = 'CLIENT_DEBT' order by t.notification_template_id limit 1),
           'Created'
      from owed o
     order by o.n, o.currency
    returning notification_id, client_id, currency
  )
  select array_agg(m.notification_id order by ch.n, m.currency, m.notification_id) into v_ids
    from made m join chosen ch on ch.client_id = m.client_id;
  return coalesce(v_ids, '{}');
end
$$;
revoke all on function bvx_notifications.create_debt_notifications(bigint[]) from public;
grant execute on function bvx_notifications.create_debt_notifications(bigint[]) to brovix_staff;

-- The finance program's reports of the notifications module: what the debtor notification jobs
-- achieved, and a client's balance per currency.
create schema if not exists bvx_notification_reports authorization brovix_owner;
grant usage on schema bvx_notification_reports to brovix_staff;

-- The finished notifications of debtors (calls made, letters sent) in the period: who, when,
-- by which way, to which number or address, with what result. a_type 0 calls, 1 letters, null both.
drop function if exists bvx_notification_reports.client_debts_notifications(timestamp, timestamp, bigint, bigint, bigint);
create or replace function bvx_notification_reports.client_debts_notifications(
  a_from timestamp, a_to timestamp, a_client_group_id bigint, a_physical bigint, a_type bigint)
returns table (history_id bigint, notify_date timestamp, client_id bigint, client_name varchar,
               client_name_long varchar, client_state bigint, notification_type bigint,
               notification_type_name varchar, notify_result bigint, notify_result_name varchar,
               notify_error varchar, notify_number varchar, notify_length numeric)
language sql stable
as $$
  select h.history_id, h.notification_date, h.client_id, c.code, c.name, c.state_id, h.notification_type,
         (case h.notification_type when 0 then 'Обзвон' when 1 then 'Отсылка' end)::varchar,
         h.notify_result,
         (case h.notify_result when 0 then 'Не удалось дозвониться (уведомить)'
                               when 1 then 'Ошибка при попытке уведомления клиенту'
                               when 2 then 'Успешное оповещение' end)::varchar,
         h.notify_error, h.notify_number, h.notify_length
    from jt_client_debts_history h
    join clients c on c.client_id = h.client_id
   where h.notification_state = 5
     and h.notification_date >= coalesce(a_from, '-infinity')
     and h.notification_date < coalesce(a_to, 'infinity')
     and (a_type is null or h.notification_type = a_type)
     and bvx_client_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
   order by h.notification_date, h.history_id
$$;
grant execute on function bvx_notification_reports.client_debts_notifications(timestamp, timestamp, bigint, bigint, bigint)
  to brovix_staff;
