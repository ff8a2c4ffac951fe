-- Whose older complaints a staff member sees, held by the server as the programs hold it: a user
-- without the right "complaints:nonowned" (view) sees only the complaints he registered (owner),
-- changes others' only with its edit right and deletes them only with its delete right; no row
-- deciding allows, as in the programs. Remarks and files follow their complaint. The schema's
-- owner (the loader, the jobs, SECURITY DEFINER routines) and the cascades of the foreign keys
-- are not bound by these rules. Each right and the caller's staff id are scalar sub-selects: the
-- server works them out once a statement, not for every row.
create index if not exists complaints_owner_ix on complaints (owner);

alter table complaints enable row level security;
alter table complaint_remarks enable row level security;
alter table complaint_files enable row level security;
-- The rules' trigger stamps the author of a new one.
drop policy if exists complaints_added on complaints;
create policy complaints_added on complaints for insert to brovix_staff
  with check (true);

do $$
declare
  -- The right of a verb to others' complaints.
  v_right constant text := '(select bvx_rights.allowed_or(''complaints:nonowned'', %L, true))';
  -- The complaint of a remark or file is the caller's own.
  v_own_link constant text := 'exists (select 1 from brovix.complaints c where c.complaint_id = %I.complaint_id '
                              'and c.owner = (select brovix.bvx_current_personal_id()))';
  r record;
begin
  -- One rule for each verb: the verb's right, or his own complaint.
  for r in select * from (values ('complaints_seen', 'select', 'B'), ('complaints_changed', 'update', 'E'),
                                 ('complaints_deleted', 'delete', 'D')) v (name, command, verb) loop
    execute format('drop policy if exists %I on brovix.complaints', r.name);
    execute format('create policy %I on brovix.complaints for %s to brovix_staff using ('
                   || v_right || ' or owner = (select brovix.bvx_current_personal_id()))',
                   r.name, r.command, r.verb);
  end loop;
  -- Remarks and files are seen with their complaint; a remark is added and changed with it too
  -- (the remarks' own rights decide the rest).
  for r in select * from unnest(array['complaint_remarks', 'complaint_files']) t (name) loop
    execute format('drop policy if exists %I on brovix.%I', r.name || '_of_seen', r.name);
    execute format('create policy %I on brovix.%I to brovix_staff using (' || v_right || ' or ' || v_own_link || ')',
                   r.name || '_of_seen', r.name, 'B', r.name);
  end loop;
  -- A file is attached and detached as its complaint is changed: the card locks another's files
  -- without the edit right.
  for r in select * from (values ('complaint_files_attached', 'insert', 'with check'),
                                 ('complaint_files_detached', 'delete', 'using')) v (name, command, clause) loop
    execute format('drop policy if exists %I on brovix.complaint_files', r.name);
    execute format('create policy %I on brovix.complaint_files as restrictive for %s to brovix_staff %s ('
                   || v_right || ' or ' || v_own_link || ')',
                   r.name, r.command, r.clause, 'E', 'complaint_files');
  end loop;
end
$$;
