create schema if not exists bvx_company_info authorization brovix_owner;
grant usage on schema bvx_company_info to brovix_staff;

-- Files of a branch are written by whoever may change the branch itself: the same rule as the
-- guard of company_info (the rights the suite gives, when_unset included).
create or replace function bvx_company_info.check_edit()
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if pg_has_role(session_user, 'brovix_owner', 'MEMBER') then
    return;
  end if;
  if not exists (select 1 from rights_granted g
                  where g.table_name = 'company_info' and g.privilege = 'UPDATE'
                    and g.grantee in ('brovix_staff', session_user)) then
    perform bvx_rights.refuse('company_info', 'E');
  end if;
end
$$;

-- Unlinks a file from the branch; the file goes with its last link.
create or replace procedure bvx_company_info.detach_file(a_company_info_id bigint, a_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_company_info.check_edit();
  delete from company_info_files where company_info_id = a_company_info_id and file_id = a_file_id;
  if not found then
    perform raise_application_error(-20943, 'Файл не найден в БД');
  end if;
end
$$;
