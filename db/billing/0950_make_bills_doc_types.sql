-- The document types a run may make, ordered as the dialog lists them: types in no relation,
-- then the pure base types, then those both base and secondary, then the pure secondary ones.
create or replace view doc_types_for_make_bills as
select t.doc_type_id, t.name,
       case when b.is_base and s.is_secondary then 3
            when s.is_secondary then 4
            when b.is_base then 2
            else 1 end as type_group
  from doc_types t
  cross join lateral (select exists (select 1 from doc_type_refs r where r.ref_doc_type_id = t.doc_type_id)) b(is_base)
  cross join lateral (select exists (select 1 from doc_type_refs r where r.doc_type_id = t.doc_type_id)) s(is_secondary);
