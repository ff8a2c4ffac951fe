-- A site may replace three reports over all clients with views of its own, named by the global
-- parameters "all_client_payments_view", "all_bill_sums_view" and "all_client_balances_view".
-- Such a view reads the report's options from the session's parameter tables, which the program
-- fills in the transaction of the read and rolls back after it.

-- company_info_temp, account_types_temp: the checked branches and balance-account types (cause 0
-- for the reports). payment_docs_temp: the options of the payments view (payment_doc_id 0,
-- client_type 1 individuals, 0 legal entities; paym_date_chk_mode 0 payment date, 1 operation
-- date, 2 receipt date). params_tmp (db 170) carries the options of the other two.
insert into bvx_temp_table_defs (table_name, columns, on_commit)
select t.table_name, t.columns, 'preserve rows'
  from (values
    ('company_info_temp', 'company_info_id bigint, cause bigint, error varchar(4000)'),
    ('account_types_temp', 'account_type varchar(16), cause bigint'),
    ('payment_docs_temp', 'payment_doc_id bigint, cause bigint, error varchar(4000), begin_dt timestamp(0), '
                          'end_dt timestamp(0), client_group_id bigint, ac_type_be_payed smallint, '
                          'ac_type_on_period smallint, client_type smallint, paym_date_chk_mode smallint')
  ) t(table_name, columns)
 where not exists (select 1 from bvx_temp_table_defs d where d.table_name = t.table_name);

-- The relation a report view parameter names, quoted for a select: a name or schema.name of plain
-- identifiers (anything else is refused, it is never spliced as SQL text), of a relation that
-- exists and that the user may read.
create or replace function bvx_pos_reports.view_relation(a_name varchar)
returns varchar
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_name  text := btrim(coalesce(a_name, ''));
  v_parts text[];
  v_rel   regclass;
begin
  if v_name !~ '^[A-Za-z_][A-Za-z0-9_$]*(\.[A-Za-z_][A-Za-z0-9_$]*)?$' then
    raise exception 'Имя представления отчёта "%" не является именем объекта базы данных', a_name
      using errcode = '42602';
  end if;
  v_parts := string_to_array(lower(v_name), '.');
  v_rel := to_regclass(array_to_string(array(select quote_ident(p) from unnest(v_parts) p), '.'));
  if v_rel is null then
    raise exception 'relation "%" does not exist', v_name using errcode = '42P01';
  end if;
  if not has_table_privilege(v_rel, 'SELECT') then
    raise exception 'permission denied for relation %', v_name using errcode = '42501';
  end if;
  -- Qualified, so that the caller's search path cannot make it another relation.
  return (select quote_ident(n.nspname) || '.' || quote_ident(c.relname)
            from pg_class c join pg_namespace n on n.oid = c.relnamespace
           where c.oid = v_rel);
end
$$;

create or replace function bvx_pos_reports.view_payment_params()
returns table (begin_dt timestamp, end_dt timestamp, client_group_id bigint, ac_type_be_payed smallint,
               ac_type_on_period smallint, client_type smallint, paym_date_chk_mode smallint)
language plpgsql stable
as $$
begin
  if to_regclass('pg_temp.payment_docs_temp') is not null then
    return query select t.begin_dt::timestamp, t.end_dt::timestamp, t.client_group_id, t.ac_type_be_payed,
                        t.ac_type_on_period, t.client_type, t.paym_date_chk_mode
                   from pg_temp.payment_docs_temp t where t.payment_doc_id = 0;
  end if;
end
$$;

create or replace function bvx_pos_reports.view_company_infos()
returns setof bigint
language plpgsql stable
as $$
begin
  if to_regclass('pg_temp.company_info_temp') is not null then
    return query select t.company_info_id from pg_temp.company_info_temp t where t.cause = 0;
  end if;
end
$$;

create or replace function bvx_pos_reports.view_account_types()
returns setof varchar
language plpgsql stable
as $$
begin
  if to_regclass('pg_temp.account_types_temp') is not null then
    return query select t.account_type from pg_temp.account_types_temp t where t.cause = 0;
  end if;
end
$$;
grant execute on function bvx_pos_reports.view_relation(varchar) to brovix_staff;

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
