-- The loading of usage-record files: the lines of a load cut by their source's protocol into
-- waiting or broken records, a file's records taken back or undone, and the rating of one file.

-- The expression of one protocol field in the reading statement: the column of a delimited line
-- (the delimiter is its parameter $2) or the positions of a fixed-width one; null when the
-- protocol does not describe the field. Only numbers from protocol_fields go into the text: it
-- takes no text at all.
drop function if exists bvx_billing.field_sql(char, bigint, bigint, bigint);
create or replace function bvx_billing.field_sql(a_fixed boolean, a_col bigint, a_start bigint, a_len bigint)
returns text
language sql immutable
as $$
  select case when a_fixed and a_start is not null and a_len is not null
                then format('nullif(btrim(substr(l.raw, %s, %s)), '''')', a_start::int, a_len::int)
              when not a_fixed and a_col is not null
                then format('nullif(btrim(split_part(l.raw, $2, %s)), '''')', a_col::int)
              else 'null::text' end
$$;
revoke execute on function bvx_billing.field_sql(boolean, bigint, bigint, bigint) from public, brovix_staff;

-- Every staged record of a file's reading has the same two keys: the file (inserted by this
-- transaction) and the source. When both rows are there, this takes them FOR KEY SHARE as the
-- row-level checks would and says true: the session may then leave those checks out for the
-- one statement. False, having held nothing, when the session may not switch them off, a row
-- is missing (the checks then raise the constraint's error), or staged_calls or broken_calls
-- have foreign keys or triggers beyond the two known ones.
create or replace function bvx_billing.hold_staged_keys(a_file_id bigint, a_source_id bigint)
returns boolean
language plpgsql
as $$
begin
  if current_setting('session_replication_role') <> 'origin'
     or not has_parameter_privilege('session_replication_role', 'SET')
     or (select string_agg(a.attname || '>' || n.nspname || '.' || t.relname || '.' || r.attname, ',' order by a.attname)
           from pg_catalog.pg_constraint c
           join pg_catalog.pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
           join pg_catalog.pg_attribute r on r.attrelid = c.confrelid and r.attnum = c.confkey[1]
           join pg_catalog.pg_class t on t.oid = c.confrelid
           join pg_catalog.pg_namespace n on n.oid = t.relnamespace
          where c.conrelid = 'brovix.staged_calls'::regclass and c.contype = 'f')
        is distinct from 'file_id>brovix.file_sources.file_id,source_id>brovix.sources.source_id'
     or exists (select 1 from pg_catalog.pg_constraint c
                 where c.contype = 'f' and (c.conrelid = 'brovix.staged_calls'::regclass and cardinality(c.conkey) > 1
                                            or c.conrelid in (select 'brovix.broken_calls'::regclass
                                                              union all
                                                              select i.inhrelid from pg_catalog.pg_inherits i
                                                               where i.inhparent = 'brovix.broken_calls'::regclass)))
     or exists (select 1 from pg_catalog.pg_trigger t
                 where not t.tgisinternal
                   and t.tgrelid in (select 'brovix.staged_calls'::regclass
                                     union all select 'brovix.broken_calls'::regclass
                                     union all
                                     select i.inhrelid from pg_catalog.pg_inherits i
                                      where i.inhparent = 'brovix.broken_calls'::regclass))
  then
    return false;
  end if;
  perform 1 from brovix.file_sources f where f.file_id = a_file_id for key share;
  if not found then
    return false;
  end if;
  perform 1 from brovix.sources s where s.source_id = a_source_id for key share;
  return found;
end
$$;
revoke execute on function bvx_billing.hold_staged_keys(bigint, bigint) from public, brovix_staff;

-- Reads the lines of a load into staged or broken records of file a_file_id, set-based: one
-- statement cuts and checks the protocol's fields of every line, one finds the repeats (of a
-- record of this file or of one the source already delivered), one each stores the broken and
-- the staged records. Returned lines keep their line numbers and skip no heading.
create or replace procedure bvx_billing.read_lines(a_load_id bigint, a_file_id bigint, a_source_id bigint,
                                                   a_returned boolean default false)
language plpgsql
-- A file's statements are few and large: compiling them costs more than it saves; the file's
-- grouping for its repeats is hashed in memory. The search for repeats is planned on the row
-- count and rough spread of the columns it joins on: a small sample of those is enough, and
-- sampling every column (the raw lines too) cost a load more than a fifth of its reading.
set jit = off
set work_mem = '256MB'
set default_statistics_target = 10
-- Planned for each file: which files' staged records the search for repeats reads is known only then.
set plan_cache_mode = force_custom_plan
as $$
declare
  src record;
  v_staged bigint;
  v_broken bigint;
  v_keys_held boolean;
  v_lo timestamp(0);
  v_hi timestamp(0);
  v_dur text;
  v_files bigint[];
begin
  select s.source_id, coalesce(p.service_class, s.service_class) as service_class, p.protocol, p.file_format,
         p.delimiter, p.skip_lines,
         max(pf.col_no) filter (where pf.field_code = 'wire') as wire_col,
         max(pf.start_pos) filter (where pf.field_code = 'wire') as wire_pos,
         max(pf.len) filter (where pf.field_code = 'wire') as wire_len,
         max(pf.col_no) filter (where pf.field_code = 'phone') as phone_col,
         max(pf.start_pos) filter (where pf.field_code = 'phone') as phone_pos,
         max(pf.len) filter (where pf.field_code = 'phone') as phone_len,
         max(pf.col_no) filter (where pf.field_code = 'call_dt') as dt_col,
         max(pf.start_pos) filter (where pf.field_code = 'call_dt') as dt_pos,
         max(pf.len) filter (where pf.field_code = 'call_dt') as dt_len,
         max(pf.col_no) filter (where pf.field_code = 'value') as value_col,
         max(pf.start_pos) filter (where pf.field_code = 'value') as value_pos,
         max(pf.len) filter (where pf.field_code = 'value') as value_len,
         max(pf.col_no) filter (where pf.field_code = 'call_type') as type_col,
         max(pf.start_pos) filter (where pf.field_code = 'call_type') as type_pos,
         max(pf.len) filter (where pf.field_code = 'call_type') as type_len,
         max(pf.col_no) filter (where pf.field_code = 'ext_in') as ext_in_col,
         max(pf.start_pos) filter (where pf.field_code = 'ext_in') as ext_in_pos,
         max(pf.len) filter (where pf.field_code = 'ext_in') as ext_in_len,
         max(pf.col_no) filter (where pf.field_code = 'ext_out') as ext_out_col,
         max(pf.start_pos) filter (where pf.field_code = 'ext_out') as ext_out_pos,
         max(pf.len) filter (where pf.field_code = 'ext_out') as ext_out_len,
         max(pf.col_no) filter (where pf.field_code = 'hwa') as hwa_col,
         max(pf.start_pos) filter (where pf.field_code = 'hwa') as hwa_pos,
         max(pf.len) filter (where pf.field_code = 'hwa') as hwa_len,
         max(pf.col_no) filter (where pf.field_code = 'flags') as flags_col,
         max(pf.start_pos) filter (where pf.field_code = 'flags') as flags_pos,
         max(pf.len) filter (where pf.field_code = 'flags') as flags_len,
         max(pf.col_no) filter (where pf.field_code = 'duration') as dur_col,
         max(pf.start_pos) filter (where pf.field_code = 'duration') as dur_pos,
         max(pf.len) filter (where pf.field_code = 'duration') as dur_len
    into src
    from brovix.sources s
    left join brovix.protocols p on p.protocol = s.protocol
    left join brovix.protocol_fields pf on pf.protocol = p.protocol
   where s.source_id = a_source_id
   group by s.source_id, s.service_class, p.protocol;
  if src.protocol is null then
    perform raise_application_error(-20551, 'У источника ' || a_source_id || ' не указан протокол');
  end if;
  if src.service_class is null then
    perform raise_application_error(-20552, 'У источника ' || a_source_id || ' не указан класс услуг');
  end if;
  if (src.file_format = 'D' and (src.wire_col is null or src.dt_col is null or src.value_col is null))
     or (src.file_format = 'F' and (src.wire_pos is null or src.dt_pos is null or src.value_pos is null)) then
    perform raise_application_error(-20553,
      'В протоколе ' || src.protocol || ' не описаны поля ресурса, времени и значения');
  end if;

  -- The lines are cut by a statement made for the protocol (its fields' columns or positions are
  -- numbers from protocol_fields; the delimiter goes as a parameter), so that each line is cut
  -- only as it must; the records then wait in a table of the session with its statistics, which
  -- the search for repeats is planned on.
  if not brovix.bvx_open_temp_table('bvx_read_lines') then
    truncate pg_temp.bvx_read_lines;
  end if;
  -- Most protocols tell no collection time: their lines then cost no reading of one.
  v_dur := bvx_billing.field_sql(src.file_format = 'F', src.dur_col, src.dur_pos, src.dur_len);
  execute format($q$
    insert into pg_temp.bvx_read_lines (n, raw, wire, phone, ctype, val, dt, ext_in, ext_out, hwa, flags, dur, errmsg)
    with l as (
      select %1$s as n, ll.raw
        from bvx_billing.file_lines ll
       where ll.load_id = $1),
    f as (
      select l.n, l.raw, %2$s as wire, %3$s as phone, %4$s as dt_text, %5$s as val_text, %6$s as ctype,
             %8$s as ext_in, %9$s as ext_out, %10$s as hwa, %11$s as flags, %12$s as dur_text
        from l
       where (%7$s) and nullif(btrim(l.raw), '') is not null
      -- Not pulled up: each field is then cut once, not at every use of it below.
      offset 0),
    -- The shapes of the time and the value: their digits as 9, or the value without them.
    k as (
      select f.*, translate(f.dt_text, '0123456789', '9999999999') as dt_shape,
             translate(f.val_text, '0123456789', '') as val_rest,
             %13$s as dur_rest
        from f
      offset 0),
    c as (
      select k.n, k.raw, k.wire, k.phone, k.dt_text, k.val_text, k.ctype, k.ext_in, k.ext_out, k.hwa, k.flags,
             k.dur_text,
             -- Only a real "YYYY-MM-DD HH:MI:SS" is cast below.
             case when k.dt_shape in ('9999-99-99 99:99:99', '9999-99-99T99:99:99') then k.dt_text
                  when k.dt_shape in ('99.99.9999 99:99:99', '99.99.9999T99:99:99')
                    then substr(k.dt_text, 7, 4) || '-' || substr(k.dt_text, 4, 2) || '-' || substr(k.dt_text, 1, 2)
                         || substr(k.dt_text, 11)
             end as iso,
             case when k.val_rest = '' and length(k.val_text) <= 15
                    or k.val_rest = '.' and strpos(k.val_text, '.') between 2 and 16
                       and length(k.val_text) - strpos(k.val_text, '.') between 1 and 9
                  then k.val_text::numeric end as val,
             %14$s as dur
        from k
      offset 0),
    -- The parts of a time of the right shape are digits: compared as text, they cost no cast.
    d as (
      select c.*,
             case when substr(c.iso, 1, 4) > '0000' and substr(c.iso, 6, 2) between '01' and '12'
                  and substr(c.iso, 9, 2) between '01' and
                      case when substr(c.iso, 6, 2) in ('04', '06', '09', '11') then '30'
                           when substr(c.iso, 6, 2) <> '02' then '31'
                           when substr(c.iso, 1, 4)::int %% 4 = 0
                                and (substr(c.iso, 1, 4)::int %% 100 <> 0 or substr(c.iso, 1, 4)::int %% 400 = 0)
                             then '29'
                           else '28' end
                  and substr(c.iso, 12, 2) <= '23' and substr(c.iso, 15, 2) <= '59'
                  and substr(c.iso, 18, 2) <= '59'
             then c.iso::timestamp(0) end as dt
        from c
      offset 0)
    select d.n, d.raw, d.wire, d.phone, d.ctype, d.val, d.dt, d.ext_in, d.ext_out, d.hwa, d.flags, d.dur,
           -- The widths are those of the rated calls' columns: a record the rating cannot store
           -- would fail its whole batch there.
           case when %15$s > 0 and cardinality(string_to_array(d.raw, $2)) < %15$s
                  then 'Неполная строка: полей ' || cardinality(string_to_array(d.raw, $2)) || ' из ' || %15$s
                when d.wire is null then 'Нет ресурса'
                when length(d.wire) > 25 or length(d.phone) > 32 or length(d.ext_in) > 64 or length(d.ext_out) > 64
                     or length(d.hwa) > 64 or length(d.flags) > 32 then 'Слишком длинное поле'
                when d.dt is null then 'Неверное время: ' || coalesce(left(d.dt_text, 40), 'пусто')
                when d.val is null then 'Неверное значение: ' || coalesce(left(d.val_text, 40), 'пусто')
                when length(d.ctype) > 1 then 'Неверный тип вызова'
                when d.dur_text is not null and d.dur is null
                  then 'Неверная длительность сбора: ' || left(d.dur_text, 40)
           end as errmsg
      from d
    $q$,
    case when a_returned then 'll.line_no' else 'row_number() over (order by ll.line_no)' end,
    bvx_billing.field_sql(src.file_format = 'F', src.wire_col, src.wire_pos, src.wire_len),
    bvx_billing.field_sql(src.file_format = 'F', src.phone_col, src.phone_pos, src.phone_len),
    bvx_billing.field_sql(src.file_format = 'F', src.dt_col, src.dt_pos, src.dt_len),
    bvx_billing.field_sql(src.file_format = 'F', src.value_col, src.value_pos, src.value_len),
    bvx_billing.field_sql(src.file_format = 'F', src.type_col, src.type_pos, src.type_len),
    case when a_returned then 'true' else 'l.n > $3' end,
    bvx_billing.field_sql(src.file_format = 'F', src.ext_in_col, src.ext_in_pos, src.ext_in_len),
    bvx_billing.field_sql(src.file_format = 'F', src.ext_out_col, src.ext_out_pos, src.ext_out_len),
    bvx_billing.field_sql(src.file_format = 'F', src.hwa_col, src.hwa_pos, src.hwa_len),
    bvx_billing.field_sql(src.file_format = 'F', src.flags_col, src.flags_pos, src.flags_len),
    v_dur,
    case when v_dur = 'null::text' then 'null::text' else $e$translate(f.dur_text, '0123456789', '')$e$ end,
    -- The collection time as the value is read: seconds, with a point for their part.
    case when v_dur = 'null::text' then 'null::numeric' else $e$
             case when k.dur_rest = '' and length(k.dur_text) <= 15
                    or k.dur_rest = '.' and strpos(k.dur_text, '.') between 2 and 16
                       and length(k.dur_text) - strpos(k.dur_text, '.') between 1 and 9
                  then k.dur_text::numeric end$e$ end,
    -- A delimited line needs the fields up to the last of the resource, time and value.
    case when src.file_format = 'F' then 0 else greatest(src.wire_col, src.dt_col, src.value_col)::int end)
  using a_load_id, src.delimiter, src.skip_lines;
  analyze pg_temp.bvx_read_lines (n, wire, phone, val, dt, errmsg);

  -- A repeat of a record of this file (every line of a group but its first) or of one already
  -- held from the source is broken. Each kind is found over the whole file at once; the held
  -- records are looked for only in the months the file covers, the staged ones only among the
  -- files whose span meets this file's (each file's span holds its staged records, see below):
  -- the whole queue read again for every file made a file's load cost grow with the queue.
  select min(dt), max(dt) into v_lo, v_hi from pg_temp.bvx_read_lines where errmsg is null;
  v_files := array(select f.file_id from brovix.file_sources f where f.beg_dt <= v_hi and f.end_dt >= v_lo);
  update pg_temp.bvx_read_lines r set errmsg = 'Повтор записи'
    from (select o.n
            from pg_temp.bvx_read_lines o
            join (select x.wire, x.dt, coalesce(x.phone, '') as phone, x.val, min(x.n) as first
                    from pg_temp.bvx_read_lines x where x.errmsg is null
                   group by 1, 2, 3, 4 having count(*) > 1) g
              on g.wire = o.wire and g.dt = o.dt and g.phone = coalesce(o.phone, '') and g.val = o.val
             and g.first <> o.n
           where o.errmsg is null
          union
          select o.n from pg_temp.bvx_read_lines o join brovix.billing_calls c
              on c.source_id = a_source_id and c.wire = o.wire and c.call_dt = o.dt and c.value = o.val
             and c.phone is not distinct from o.phone
           where o.errmsg is null and c.call_dt between v_lo and v_hi
          union
          select o.n from pg_temp.bvx_read_lines o join brovix.unknown_calls u
              on u.source_id = a_source_id and u.wire = o.wire and u.call_dt = o.dt and u.value = o.val
             and u.phone is not distinct from o.phone
           where o.errmsg is null and u.call_dt between v_lo and v_hi
          union
          select o.n from pg_temp.bvx_read_lines o join brovix.staged_calls s
              on s.source_id = a_source_id and s.wire = o.wire and s.call_dt = o.dt and s.value = o.val
             and s.phone is not distinct from o.phone
           where o.errmsg is null and s.call_dt between v_lo and v_hi
             and (s.file_id = any (v_files) or s.file_id is null)) d
   where r.n = d.n and r.errmsg is null;

  call bvx_billing.ensure_months('broken_calls', localtimestamp(0), localtimestamp(0));
  insert into brovix.broken_calls (file_id, line_no, source_id, service_class, raw, errmsg, call_dt, wire, phone, value,
                                   call_type, ext_in, ext_out, hwa, flags, duration, direction, last_dt)
  select a_file_id, r.n, a_source_id, src.service_class, r.raw, r.errmsg, r.dt, r.wire, r.phone, r.val, r.ctype,
         r.ext_in, r.ext_out, r.hwa, r.flags, r.dur, ct.direction, localtimestamp(0)
    from pg_temp.bvx_read_lines r
    left join brovix.call_types ct on ct.service_class = src.service_class and ct.call_type::text = r.ctype
   where r.errmsg is not null;
  get diagnostics v_broken = row_count;
  v_keys_held := bvx_billing.hold_staged_keys(a_file_id, a_source_id);
  if v_keys_held then
    perform set_config('session_replication_role', 'replica', true);
  end if;
  insert into brovix.staged_calls (file_id, line_no, source_id, service_class, wire, phone, call_dt, value, call_type,
                                   ext_in, ext_out, hwa, flags, duration)
  select a_file_id, r.n, a_source_id, src.service_class, r.wire, r.phone, r.dt, r.val, r.ctype, r.ext_in, r.ext_out,
         r.hwa, r.flags, r.dur
    -- By the rating's bucket (bvx_billing.rate_in_buckets), in line order within it: a batch
    -- takes a few buckets and finds their records on pages of their own, where in line order
    -- every page held records of every bucket and each batch read the whole table.
    from pg_temp.bvx_read_lines r where r.errmsg is null
   order by hashtext(r.wire::text) & 63, r.n;
  get diagnostics v_staged = row_count;
  if v_keys_held then
    perform set_config('session_replication_role', 'origin', true);
  end if;
  -- The span takes in what was staged: the search for repeats above relies on it. Returned
  -- lines are few: their span is taken without the repeats just found.
  if a_returned then
    select min(dt), max(dt) into v_lo, v_hi from pg_temp.bvx_read_lines where errmsg is null;
  end if;
  update brovix.file_sources
     set total_rec = total_rec + v_staged + v_broken, staged_rec = staged_rec + v_staged,
         broken_rec = broken_rec + v_broken,
         beg_dt = case when v_staged > 0 then least(beg_dt, v_lo) else beg_dt end,
         end_dt = case when v_staged > 0 then greatest(end_dt, v_hi) else end_dt end
   where file_id = a_file_id;
  truncate pg_temp.bvx_read_lines;
end
$$;
revoke execute on procedure bvx_billing.read_lines(bigint, bigint, bigint, boolean) from public, brovix_staff;

-- Takes back what a file produced: its rated calls leave the statistics, its records of every
-- state go and its counts start again from 0; the file stays loaded.
create or replace procedure bvx_billing.clear_file(a_file_id bigint)
language plpgsql
as $$
declare
  v_batch bigint := nextval('brovix.billing_rate_batch_seq');
begin
  perform 1 from brovix.file_sources where file_id = a_file_id and state = 'loaded' for update;
  if not found then
    perform raise_application_error(-20554, 'Файл ' || coalesce(a_file_id::text, '') || ' не загружен');
  end if;
  if to_regclass('brovix.billing_calls_arc') is not null
     and exists (select 1 from brovix.billing_calls_arc a where a.file_id = a_file_id) then
    perform raise_application_error(-20559, 'Звонки файла ' || a_file_id || ' уже в архиве: загрузку не отменить');
  end if;
  with gone as (delete from brovix.billing_calls c where c.file_id = a_file_id
                returning c.call_id, c.service_id, c.wire_id, c.call_dt, c.value, c.cost)
  insert into brovix.billing_rate_work (batch_id, rec_id, service_id, wire_id, call_dt, value, cost)
  select v_batch, g.call_id, g.service_id, g.wire_id, g.call_dt, g.value, g.cost from gone g;
  call bvx_billing.add_stat(v_batch, -1);
  delete from brovix.billing_rate_work where batch_id = v_batch;
  delete from brovix.jt_rebill_calls j where not exists (select 1 from brovix.billing_calls c
                                                           where c.call_id = j.call_id and c.call_dt = j.call_dt);
  delete from brovix.jt_del_calls j where not exists (select 1 from brovix.billing_calls c
                                                        where c.call_id = j.call_id and c.call_dt = j.call_dt);
  delete from brovix.unknown_calls where file_id = a_file_id;
  delete from brovix.broken_calls where file_id = a_file_id;
  delete from brovix.staged_calls where file_id = a_file_id;
  update brovix.file_sources
     set total_rec = 0, staged_rec = 0, rated_rec = 0, unknown_rec = 0, broken_rec = 0, deleted_rec = 0
   where file_id = a_file_id;
end
$$;
revoke execute on procedure bvx_billing.clear_file(bigint) from public, brovix_staff;

-- Undoes what a file produced and keeps the file as undone, without its primary data.
create or replace procedure bvx_billing.undo_file(a_file_id bigint)
language plpgsql
as $$
begin
  call bvx_billing.clear_file(a_file_id);
  delete from brovix.file_raw_lines where file_id = a_file_id;
  update brovix.file_sources set state = 'undone', undone_dt = localtimestamp(0) where file_id = a_file_id;
end
$$;
revoke execute on procedure bvx_billing.undo_file(bigint) from public, brovix_staff;

-- The time span of a file's records, from those it holds in any state.
create or replace procedure bvx_billing.file_span(a_file_id bigint)
language sql
as $$
  update brovix.file_sources f
     set beg_dt = x.lo, end_dt = x.hi
    from (select min(t.call_dt) lo, max(t.call_dt) hi
            from (select call_dt from brovix.staged_calls where file_id = a_file_id
                  union all select call_dt from brovix.billing_calls where file_id = a_file_id
                  union all select call_dt from brovix.unknown_calls where file_id = a_file_id) t) x
   where f.file_id = a_file_id
$$;
revoke execute on procedure bvx_billing.file_span(bigint) from public, brovix_staff;

-- A new load: its id, also set for the session so that COPY into bvx_billing.file_lines takes it.
create or replace function bvx_billing.begin_load()
returns bigint
language plpgsql
as $$
declare
  v_id bigint := bvx_billing.claim_load();
begin
  perform set_config('bvx.load_id', v_id::text, false);
  return v_id;
end
$$;

-- Loads the lines COPY put under a_load_id as file a_file_name of source a_source_id and, unless
-- a_rate is 0, rates them at once. A file already loaded from the source (the same text) is
-- refused unless a_reload is 1, which first undoes the earlier load. Returns the file's id.
create or replace function bvx_billing.load_lines(a_load_id bigint, a_source_id bigint, a_file_name varchar,
                                                  a_reload bigint default 0, a_rate bigint default 1)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
-- The file's lines are sorted into their chunks in memory, not on disk.
set work_mem = '256MB'
as $$
declare
  v_hash varchar(32);
  v_old bigint;
  v_file bigint;
  v_class char(1);
begin
  if a_load_id is null or nullif(btrim(a_file_name), '') is null then
    perform raise_application_error(-20555, 'Не указаны загрузка или имя файла');
  end if;
  -- One load of a source at a time: a repeat is then always seen.
  select coalesce(s.service_class, 'T') into v_class from sources s where s.source_id = a_source_id for update;
  if not found then
    perform raise_application_error(-20556, 'Источник ' || coalesce(a_source_id::text, '') || ' не найден');
  end if;
  if not exists (select 1 from bvx_billing.file_lines l where l.load_id = a_load_id) then
    perform raise_application_error(-20557, 'Файл ' || a_file_name || ' пуст или не передан');
  end if;
  -- The file's primary data first, in chunks of lines: its digest (of the lines joined by line
  -- feeds, the empty ones left out) is then taken from the chunks, not line by line. Until it is
  -- known the file stands under a mark of its own load.
  insert into file_sources (file_id, source_id, file_name, file_hash)
  values (a_load_id, a_source_id, a_file_name, 'load ' || a_load_id)
  returning file_id into v_file;
  insert into file_raw_lines (file_id, line_from, lines)
  select v_file, min(x.n), array_agg(x.raw order by x.n)
    from (select row_number() over (order by l.line_no) as n, l.raw
            from bvx_billing.file_lines l where l.load_id = a_load_id) x
   group by (x.n - 1) / 10000;
  select md5(coalesce(string_agg(nullif(array_to_string(r.lines, E'\n'), ''), E'\n' order by r.line_from), ''))
    into v_hash
    from file_raw_lines r where r.file_id = v_file;
  select f.file_id into v_old from file_sources f
   where f.source_id = a_source_id and f.file_hash = v_hash and f.state = 'loaded';
  if v_old is not null then
    if coalesce(a_reload, 0) <> 1 then
      perform raise_application_error(-20558,
        'Файл ' || a_file_name || ' уже загружен (загрузка ' || v_old || '); выберите повторную загрузку');
    end if;
    call bvx_billing.undo_file(v_old);
  end if;
  update file_sources set file_hash = v_hash where file_id = v_file;
  call bvx_billing.read_lines(a_load_id, v_file, a_source_id);
  delete from bvx_billing.file_lines where load_id = a_load_id;
  delete from bvx_billing.open_loads where load_id = a_load_id;
  call bvx_billing.file_span(v_file);
  if coalesce(a_rate, 1) = 1 then
    perform bvx_billing.rate_file_staged(v_file);
  end if;
  return v_file;
end
$$;
revoke execute on function bvx_billing.load_lines(bigint, bigint, varchar, bigint, bigint) from public, brovix_staff;

-- The same for staff, with the right to load files.
create or replace function bvx_billing.load_file(a_load_id bigint, a_source_id bigint, a_file_name varchar,
                                                 a_reload bigint default 0, a_rate bigint default 1)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('file_sources', 'C');
  return bvx_billing.load_lines(a_load_id, a_source_id, a_file_name, a_reload, a_rate);
end
$$;

-- Rates the staged records of one file.
create or replace function bvx_billing.rate_file_staged(a_file_id bigint)
returns bigint
language plpgsql
as $$
declare
  v_n bigint;
begin
  -- The file's months, if the tables are free at once: the loading session may hold rows (the
  -- statistics an undone load gave back) that a rating in another session waits for.
  call bvx_billing.prepare_months(null, '0', array[a_file_id]);
  -- Into the session's records, stored from there as they are priced (as BILLING takes them).
  call bvx_billing.prepare_rate_recs();
  with taken as (
    delete from brovix.staged_calls s where s.file_id = a_file_id returning s.*)
  insert into pg_temp.billing_rate_recs (rec_id, file_id, line_no, source_id, service_class, wire, phone, call_dt,
                                         value, call_type, ext_in, ext_out, hwa, flags, duration)
  select t.staged_id, t.file_id, t.line_no, t.source_id, t.service_class, t.wire, t.phone, t.call_dt, t.value,
         t.call_type, t.ext_in, t.ext_out, t.hwa, t.flags, t.duration
    from taken t;
  get diagnostics v_n = row_count;
  if v_n > 0 then
    call bvx_billing.find_recs();
    call bvx_billing.store_priced('staged');
  end if;
  return v_n;
end
$$;
revoke execute on function bvx_billing.rate_file_staged(bigint) from public, brovix_staff;
