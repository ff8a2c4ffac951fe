-- The finance program's reports over all clients: balances, balance accounts, payments and their
-- sums, payment documents and their sums, prepayments, and the distribution of payments and debts
-- by periods. Each report is one read-only function whose options are its arguments (lists as
-- arrays), so that the program binds values and never splices text into a select.
--
-- Common arguments: a_client_group_id (null: any group; subgroups count), a_physical (1
-- individuals, 0 legal entities, null: any), a_company_infos (branches; null or empty: any).
-- Periods are half-open: [a_from, a_to) with the caller passing the day after the last day; a
-- null bound is open. Money is numeric throughout.
--
-- The reports read the rows of their modules, so each module keeps its own in a schema of its
-- reports (bvx_client_reports, bvx_bill_reports, bvx_payment_reports, bvx_call_reports,
-- bvx_notification_reports); this one holds what they share: the buckets of the periods, the
-- calculation mode of debts and the parameters of a site's report views.

create schema if not exists bvx_pos_reports;
grant usage on schema bvx_pos_reports to brovix_staff;

-- The bucket of a document for the month M (the first day of the report's last month) by the
-- document's begin date, so that every day falls into exactly one bucket: 1 timely (from the
-- month before M on), 2 short-term (the three months before that), 3 long-term (earlier).
create or replace function bvx_pos_reports.payment_bucket(a_begin timestamp, a_month timestamp)
returns smallint
language sql immutable
as $$
  select case when a_begin >= a_month - interval '1 month' then 1
              when a_begin >= a_month - interval '4 months' then 2
              else 3 end::smallint
$$;

-- The calculation mode of debts is one row for all users: the option of the debtor notifications.
create table if not exists jt_client_debts_options (
  id             smallint primary key default 1 check (id = 1),
  calc_debt_mode smallint not null default 0 check (calc_debt_mode in (0, 1, 2)),
  waittime       integer,
  -- The options row of the notification job (one row, made by the pos reports). A null call-file
  -- parameter means "the global default", so a changed default reaches every later run.
  date_on date,
  date_from date,
  files_path varchar(256),
  channel varchar(64),
  callerid varchar(32),
  maxretries integer,
  retrytime integer
);
insert into jt_client_debts_options (id) values (1) on conflict do nothing;
revoke insert, update, delete on jt_client_debts_options from brovix_staff;
grant select on jt_client_debts_options to brovix_staff;

-- Changes the calculation mode of debts; the caller commits.
create or replace procedure bvx_pos_reports.set_calc_debt_mode(a_mode bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('jt_client_debts_options', 'E');
  if a_mode is null or a_mode not in (0, 1, 2) then
    perform raise_application_error(-20740, format('Неизвестный режим расчёта задолженности: %s', coalesce(a_mode::text, 'null')));
  end if;
  insert into jt_client_debts_options (id, calc_debt_mode) values (1, a_mode)
  on conflict (id) do update set calc_debt_mode = excluded.calc_debt_mode;
end
$$;
revoke execute on procedure bvx_pos_reports.set_calc_debt_mode(bigint) from public;
grant execute on procedure bvx_pos_reports.set_calc_debt_mode(bigint) to brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Режим расчёта задолженности', 'jt_client_debts_options', 'E', 'Касса'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'jt_client_debts_options');
