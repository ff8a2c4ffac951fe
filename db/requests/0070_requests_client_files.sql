-- A file is kept while any owner still links it (the other link tables may come later in the load).
create or replace function bvx_files_linked(a_file_id bigint)
returns boolean
language plpgsql stable
as $$
begin
  return exists (select 1 from client_files l where l.file_id = a_file_id)
      or exists (select 1 from iz36_cmplnt_files l where l.file_id = a_file_id)
      or (to_regclass('complaint_files') is not null
          and exists (select 1 from complaint_files l where l.file_id = a_file_id));
end
$$;

-- Staff hold no delete on files (a file may be another owner's): the orphan goes as the owner.
create or replace function bvx_client_files_unlink()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if not brovix.bvx_files_linked(old.file_id) then
    delete from brovix.files f where f.file_id = old.file_id;
  end if;
  return null;
end
$$;
revoke execute on function bvx_client_files_unlink() from public;
create or replace trigger client_files_unlink_t after delete on client_files
  for each row execute function bvx_client_files_unlink();

-- A stored file comes with its link: whoever may link a file to a client may store it. Staff
-- never change or delete a file row themselves; it goes with its last link.
insert into rights_tables (table_name, obj_code, verbs, when_unset)
select 'files', 'client_files', 'C', 1
 where not exists (select 1 from rights_tables r where r.table_name = 'files' and r.obj_code = 'client_files');
