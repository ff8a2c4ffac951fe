-- 1 for a primary document type (no secondary document of another type), else 0.
create or replace function is_primary_doc(a_doc_type_id bigint)
returns integer
language sql stable
as $$
  select case when exists (select 1 from doc_type_refs r where r.doc_type_id = a_doc_type_id) then 0 else 1 end
$$;
