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
