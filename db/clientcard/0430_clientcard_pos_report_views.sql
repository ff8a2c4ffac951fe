-- Fills the parameter rows of a report view for the session (kinds: 3 payments, 5 document
-- sums, 6 balances). Only the session's own temporary tables are written, so no right is checked:
-- the read itself is what the user's rights govern. Missing tables (a session opened before they
-- were defined) are made first.
create or replace procedure bvx_pos_reports.fill_view_params(
  a_kind bigint, a_from timestamp, a_to timestamp, a_client_group_id bigint, a_physical bigint,
  a_date_kind bigint, a_on_period bigint, a_be_payed bigint, a_flags bigint,
  a_account_types varchar[], a_company_infos bigint[])
language plpgsql
as $$
begin
  perform brovix.bvx_open_temp_table(t)
     from unnest(array['params_tmp', 'company_info_temp', 'account_types_temp', 'payment_docs_temp']) t;

  delete from pg_temp.company_info_temp where cause = 0;
  insert into pg_temp.company_info_temp (company_info_id, cause)
  select distinct ci, 0 from unnest(a_company_infos) ci where ci is not null;

  if a_kind = 3 then
    delete from pg_temp.payment_docs_temp;
    insert into pg_temp.payment_docs_temp (payment_doc_id, begin_dt, end_dt, client_group_id, ac_type_be_payed,
                                           ac_type_on_period, client_type, paym_date_chk_mode)
    values (0, a_from, a_to, a_client_group_id, coalesce(a_be_payed, 0), coalesce(a_on_period, 0), a_physical,
            coalesce(a_date_kind, 0));
  elsif a_kind in (5, 6) then
    delete from pg_temp.params_tmp;
    insert into pg_temp.params_tmp (id, code, beg_dt, end_dt, flags)
    values (coalesce(a_client_group_id, 0), coalesce(a_physical::text, '-'), a_from, a_to,
            case when a_kind = 6 then coalesce(a_flags, 0) end);
    if a_kind = 6 then
      delete from pg_temp.account_types_temp where cause = 0;
      insert into pg_temp.account_types_temp (account_type, cause)
      select distinct t, 0 from unnest(a_account_types) t where t is not null;
    end if;
  else
    raise exception 'Отчёт % не читает представление', a_kind using errcode = '22023';
  end if;
end
$$;

-- The parameter rows as a site's view reads them. A view over a temporary table would itself be
-- temporary, so a lasting view reads them through these functions (nothing before a fill).
create or replace function bvx_pos_reports.view_params()
returns table (id bigint, code char(1), beg_dt timestamp, end_dt timestamp, flags integer)
language plpgsql stable
as $$
begin
  if to_regclass('pg_temp.params_tmp') is not null then
    return query select t.id, t.code, t.beg_dt::timestamp, t.end_dt::timestamp, t.flags from pg_temp.params_tmp t;
  end if;
end
$$;

grant execute on function bvx_pos_reports.view_params(), bvx_pos_reports.view_payment_params(),
  bvx_pos_reports.view_company_infos(), bvx_pos_reports.view_account_types() to brovix_staff;
grant execute on procedure bvx_pos_reports.fill_view_params(bigint, timestamp, timestamp, bigint, bigint, bigint,
  bigint, bigint, bigint, varchar[], bigint[]) to brovix_staff;
