-- Deletion with its notice, for a set of subscribers in one unit: their logins go to quarantine.
create or replace procedure zntrs_clnt_wzrd.notify_clients_and_delete(a_client_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_days bigint := coalesce(nullif(bvx_wire_global_param('49.LOGIN_QUARANTINE_DAYS'), '')::bigint, 90);
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  with gone as (
    update zntrs_subscribers s set nt_has_been_deleted_dt = localtimestamp(0), nt_has_been_deleted_chk = 1
     where s.client_id = any(a_client_ids) and s.is_abonent = 1 and s.nt_has_been_deleted_dt is null
       and not exists (select 1 from zntrs_deleted_clients d where d.client_id = s.client_id)
    returning s.client_id),
  noticed as (insert into zntrs_client_notices (client_id, kind) select g.client_id, 'HBD' from gone g returning client_id)
  insert into zntrs_deleted_clients (client_id, delete_dt, quarantine_till)
  select n.client_id, localtimestamp(0), localtimestamp(0) + make_interval(days => v_days::int) from noticed n;
end
$$;

-- A planned switch of the payment scheme (1 prepaid, 2 postpaid) from a date, and its cancellation.
create or replace procedure zntrs_clnt_wzrd.switch_client_pmnt_schm(a_client_id bigint, a_payment_scheme_id bigint,
                                                                   a_date timestamp)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  if a_payment_scheme_id not in (1, 2) or a_date is null then
    perform raise_application_error(-20994, 'Укажите схему оплаты и дату смены');
  end if;
  update zntrs_subscribers set next_payment_scheme_id = a_payment_scheme_id, next_payment_scheme_dt = a_date
   where client_id = a_client_id and is_abonent = 1 and payment_scheme_id is distinct from a_payment_scheme_id
     and not exists (select 1 from zntrs_deleted_clients d where d.client_id = a_client_id);
  if not found then
    perform raise_application_error(-20995, 'Схему оплаты этого клиента сменить нельзя');
  end if;
end
$$;

create or replace procedure zntrs_clnt_wzrd.cancel_switch_pmnt_schm(a_client_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  update zntrs_subscribers set next_payment_scheme_id = null, next_payment_scheme_dt = null
   where client_id = a_client_id and next_payment_scheme_id is not null;
  if not found then
    perform raise_application_error(-20996, 'Смена схемы оплаты не запланирована');
  end if;
end
$$;
