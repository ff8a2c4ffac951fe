set role brovix_owner;

-- Company branches: one default branch per company (a branch without a company counts as one
-- company of its own), and the stored files attached to a branch.

drop index if exists company_info_one_default;
create unique index if not exists company_info_one_default_per_company
  on company_info ((coalesce(company_id, 0))) where is_default = 1;

-- A branch's files. The file goes with its last link; the links go with the branch.
create table if not exists company_info_files (
  company_info_id bigint not null references company_info on delete cascade,
  file_id         bigint not null references files,
  primary key (company_info_id, file_id)
);
create index if not exists company_info_files_file_ix on company_info_files (file_id);
revoke insert, update, delete on company_info_files from brovix_staff;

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
drop trigger if exists company_info_files_unlink_t on company_info_files;
create or replace trigger company_info_files_unlink_t after delete on company_info_files
  for each row execute function bvx_company_info_files_unlink();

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
