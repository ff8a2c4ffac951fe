-- Whose older complaints a staff member sees, held by the server as the programs hold it: a user
-- without the right "complaints:nonowned" (view) sees only the complaints he registered (owner),
-- changes others' only with its edit right and deletes them only with its delete right; no row
-- deciding allows, as in the programs. Remarks and files follow their complaint. The schema's
-- owner (the loader, the jobs, SECURITY DEFINER routines) and the cascades of the foreign keys
-- are not bound by these rules. Each right and the caller's staff id are scalar sub-selects: the
-- server works them out once a statement, not for every row.
create index if not exists complaints_owner_ix on complaints (owner);

alter table complaints enable row level security;
drop policy if exists complaints_seen on complaints;
create policy complaints_seen on complaints for select to brovix_staff
  using ((select bvx_rights.allowed_or('complaints:nonowned', 'B', true))
         or owner = (select brovix.bvx_current_personal_id()));
-- The rules' trigger stamps the author of a new one.
drop policy if exists complaints_added on complaints;
create policy complaints_added on complaints for insert to brovix_staff
  with check (true);
drop policy if exists complaints_changed on complaints;
create policy complaints_changed on complaints for update to brovix_staff
  using ((select bvx_rights.allowed_or('complaints:nonowned', 'E', true))
         or owner = (select brovix.bvx_current_personal_id()));
drop policy if exists complaints_deleted on complaints;
create policy complaints_deleted on complaints for delete to brovix_staff
  using ((select bvx_rights.allowed_or('complaints:nonowned', 'D', true))
         or owner = (select brovix.bvx_current_personal_id()));

-- A remark is seen, added and changed with its complaint (the remarks' own rights decide the rest).
alter table complaint_remarks enable row level security;
drop policy if exists complaint_remarks_of_seen on complaint_remarks;
create policy complaint_remarks_of_seen on complaint_remarks to brovix_staff
  using ((select bvx_rights.allowed_or('complaints:nonowned', 'B', true))
         or exists (select 1 from brovix.complaints c
                     where c.complaint_id = complaint_remarks.complaint_id
                       and c.owner = (select brovix.bvx_current_personal_id())));

-- A file is listed with its complaint; attached and detached as the complaint is changed (the
-- card locks another's files without the edit right).
alter table complaint_files enable row level security;
drop policy if exists complaint_files_of_seen on complaint_files;
create policy complaint_files_of_seen on complaint_files to brovix_staff
  using ((select bvx_rights.allowed_or('complaints:nonowned', 'B', true))
         or exists (select 1 from brovix.complaints c
                     where c.complaint_id = complaint_files.complaint_id
                       and c.owner = (select brovix.bvx_current_personal_id())))
  with check ((select bvx_rights.allowed_or('complaints:nonowned', 'B', true)
                      and bvx_rights.allowed_or('complaints:nonowned', 'E', true))
              or exists (select 1 from brovix.complaints c
                          where c.complaint_id = complaint_files.complaint_id
                            and c.owner = (select brovix.bvx_current_personal_id())));
drop policy if exists complaint_files_detached on complaint_files;
create policy complaint_files_detached on complaint_files as restrictive for delete to brovix_staff
  using ((select bvx_rights.allowed_or('complaints:nonowned', 'E', true))
         or exists (select 1 from brovix.complaints c
                     where c.complaint_id = complaint_files.complaint_id
                       and c.owner = (select brovix.bvx_current_personal_id())));
