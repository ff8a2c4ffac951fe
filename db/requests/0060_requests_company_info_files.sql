create or replace function bvx_company_info_files_unlink()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if not exists (select 1 from company_info_files l where l.file_id = old.file_id)
     and not exists (select 1 from iz36_cmplnt_files l where l.file_id = old.file_id) then
    delete from files where file_id = old.file_id;
  end if;
  return null;
end
$$;
create or replace trigger company_info_files_unlink_t after delete on company_info_files
  for each row execute function bvx_company_info_files_unlink();

-- Stores a file and links it to the branch; returns the file's id. No commit: the branch's card
-- writes its files with the branch, in the card's transaction.
create or replace function bvx_company_info.attach_file(a_company_info_id bigint, a_file_name varchar,
                                                        a_file_date timestamp, a_remark varchar, a_data bytea)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
-- A custom plan would hold the file's bytes as a constant, copied with the plan.
set plan_cache_mode = force_generic_plan
as $$
declare
  v_id bigint;
begin
  perform bvx_company_info.check_edit();
  if not exists (select 1 from company_info where company_info_id = a_company_info_id) then
    perform raise_application_error(-20941, 'Филиал не найден в БД');
  end if;
  if coalesce(a_file_name, '') = '' then
    perform raise_application_error(-20942, 'Не выбран файл');
  end if;
  insert into files (file_name, file_date, remark, rawdata, file_size)
  values (a_file_name, coalesce(a_file_date, localtimestamp(0)), nullif(a_remark, ''), coalesce(a_data, ''::bytea),
          coalesce(octet_length(a_data), 0))
  returning file_id into v_id;
  insert into company_info_files (company_info_id, file_id) values (a_company_info_id, v_id);
  return v_id;
end
$$;
