-- History keys logged before dates and times in keys were written as fourteen digits carry the
-- column's text form ("2026-03-04" or "2026-03-04 05:06:07"): rewritten to the digits, so the
-- record's history is found by the key the programs build.
do $$
declare
  r record;
  v_args text[];
  v_type regtype;
begin
  for r in select g.tgrelid, upper(c.relname) tbl, g.tgargs
             from pg_trigger g join pg_class c on c.oid = g.tgrelid
            where g.tgfoid = 'brovix.bvx_lg_track'::regproc and g.tgnargs > 0 loop
    v_args := string_to_array(encode(r.tgargs, 'escape'), '\000');
    for i in 1 .. coalesce(array_length(v_args, 1), 0) loop
      select a.atttypid::regtype into v_type from pg_attribute a where a.attrelid = r.tgrelid and a.attname = v_args[i];
      if v_type in ('date'::regtype, 'timestamp'::regtype, 'timestamptz'::regtype) then
        update lg_history h
           set pk_ids = (select string_agg(case when u.o = i then to_char(u.p::timestamptz, 'YYYYMMDDHH24MISS') else u.p end,
                                           '|' order by u.o)
                           from unnest(string_to_array(h.pk_ids, '|')) with ordinality u(p, o))
         where h.table_field_name like r.tbl || '.%'
           and split_part(h.pk_ids, '|', i) ~ '^\d{4}-\d{2}-\d{2}( \d{2}:\d{2}:\d{2}(\.\d+)?([+-]\d{2}(:\d{2})?)?)?$';
      end if;
    end loop;
  end loop;
end
$$;
