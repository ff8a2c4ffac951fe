-- Template bodies are kept as the bytes of their files, so that a body in the ANSI code page or
-- in UTF-16 is stored as it is (db/clientcard/0280_print_template_rules.sql). Applied once.
do $$
begin
  if exists (select 1 from information_schema.columns
              where table_schema = 'brovix' and table_name = 'doc_templates' and column_name = 'body'
                and data_type = 'text') then
    alter table brovix.doc_templates alter column body type bytea using convert_to(body, 'UTF8');
  end if;
end
$$;
drop procedure if exists bvx_doc_templates.set_body(bigint, text);
