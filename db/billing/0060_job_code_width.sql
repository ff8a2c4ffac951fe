-- The job code is longer than the catalogue's first codes: widen the code columns. The views over
-- them are made again from their own definitions, which PostgreSQL keeps.
do $$
declare
  v record;
  defs text[] := '{}';
  names text[] := '{}';
  i int;
begin
  if (select character_maximum_length from information_schema.columns
       where table_schema = 'brovix' and table_name = 'jt_codes' and column_name = 'jt_code') >= 32 then
    return;
  end if;
  for v in select distinct c.oid::regclass::text as name, pg_get_viewdef(c.oid) as def
             from pg_depend d
             join pg_rewrite r on r.oid = d.objid
             join pg_class c on c.oid = r.ev_class
            where d.refobjid in ('brovix.jt_codes'::regclass, 'brovix.jt_status'::regclass)
              and c.relkind = 'v' loop
    names := names || v.name;
    defs := defs || v.def;
    execute 'drop view ' || v.name;
  end loop;
  alter table brovix.jt_codes alter column jt_code type varchar(32);
  alter table brovix.jt_status alter column jt_code type varchar(32);
  for i in 1 .. coalesce(array_length(names, 1), 0) loop
    execute 'create view ' || names[i] || ' as ' || defs[i];
  end loop;
end
$$;
