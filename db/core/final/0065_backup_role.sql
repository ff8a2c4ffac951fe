-- The login of the backups (bxdb --server ... backup, brovix-backup@.service): it reads the whole
-- database, as pg_dump must, the rows row-level security hides from staff included, and writes
-- nothing; no staff member, no owner, no superuser. Its password is set by the server's
-- administrator (bxdb --server ... role-password brovix_backup). A restore needs a superuser.
reset role;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_roles where rolname = 'brovix_backup') then
    create role brovix_backup login;
  end if;
end
$$;
alter role brovix_backup nosuperuser nocreatedb nocreaterole inherit noreplication bypassrls login;
grant pg_read_all_data to brovix_backup;
set role brovix_owner;
