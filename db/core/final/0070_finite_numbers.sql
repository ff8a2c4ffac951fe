-- numeric takes NaN, Infinity and -Infinity, which no amount, rate or quantity of this system is:
-- every numeric column of the system's own tables refuses them by a CHECK named
-- <table>_<column>_finite (<column>_finite where that is too long), so that the refusal names the
-- field. Loaded after every table is made; a column added later gets its CHECK on the next load.
-- Rows already holding such a value keep the CHECK unvalidated and are reported, not rewritten.
do $$
declare
  t record;
  v_adds text;
  v_names text[];
  v_name text;
begin
  for t in
    select c.oid, n.nspname, c.relname,
           array_agg(a.attname::text order by a.attnum) cols
      from pg_class c
      join pg_namespace n on n.oid = c.relnamespace
      join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
      join pg_type ty on ty.oid = a.atttypid
     where c.relkind in ('r', 'p') and not c.relispartition
       and n.nspname not in ('pg_catalog', 'information_schema', 'pg_toast', 'pgagent')
       and n.nspname not like 'pg_temp%' and n.nspname not like 'pg_toast_temp%'
       and (a.atttypid = 'numeric'::regtype or ty.typbasetype = 'numeric'::regtype)
       -- An inherited column gets its parent's CHECK.
       and a.attinhcount = 0
       and not exists (select 1 from pg_depend d
                        where d.classid = 'pg_class'::regclass and d.objid = c.oid and d.deptype = 'e')
     group by c.oid, n.nspname, c.relname
     order by n.nspname, c.relname
  loop
    v_adds := null;
    v_names := '{}';
    foreach v_name in array t.cols loop
      declare
        v_col text := v_name;
        v_con text := t.relname || '_' || v_name || '_finite';
      begin
        if length(v_con) > 63 then
          v_con := left(v_col, 56) || '_finite';
        end if;
        continue when exists (select 1 from pg_constraint k where k.conrelid = t.oid and k.conname = v_con);
        v_adds := concat_ws(', ', v_adds,
                            format('add constraint %I check (%I not in (%L, %L, %L)) not valid', v_con, v_col,
                                   'NaN', 'Infinity', '-Infinity'));
        v_names := v_names || v_con;
      end;
    end loop;
    continue when v_adds is null;
    execute format('alter table %I.%I %s', t.nspname, t.relname, v_adds);
    foreach v_name in array v_names loop
      begin
        execute format('alter table %I.%I validate constraint %I', t.nspname, t.relname, v_name);
      exception when check_violation then
        raise warning 'Таблица %.% содержит нечисловые значения: ограничение % не проверено', t.nspname, t.relname,
          v_name;
      end;
    end loop;
  end loop;
end
$$;
