-- A branch's files. The file goes with its last link; the links go with the branch.
create table if not exists company_info_files (
  company_info_id bigint not null,
  file_id         bigint not null,
  primary key (company_info_id, file_id)
);
create index if not exists company_info_files_file_ix on company_info_files (file_id);
revoke insert, update, delete on company_info_files from brovix_staff;
drop trigger if exists company_info_files_unlink_t on company_info_files;
