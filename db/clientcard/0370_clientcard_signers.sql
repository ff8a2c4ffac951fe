-- The classifiers of a signing document (their table is the classifiers' own) go with it.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k join pg_catalog.pg_attribute a on a.attrelid = k.conrelid and a.attnum = k.conkey[1] where k.conrelid = 'sign_doc_classifiers'::regclass and k.contype = 'f' and a.attname = 'sign_doc_id') then
    alter table sign_doc_classifiers add foreign key (sign_doc_id) references sign_docs on delete cascade;
  end if;
end
$$;
