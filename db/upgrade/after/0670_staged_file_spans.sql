-- A file's span now holds each of its staged records (the loader looks for repeats among the
-- staged records of the files whose span meets a new file's); lines read back before this kept
-- the span they had. Widened once from the records waiting. After the module files: the loader
-- that relies on it comes with them.
update brovix.file_sources f
   set beg_dt = least(f.beg_dt, s.lo), end_dt = greatest(f.end_dt, s.hi)
  from (select file_id, min(call_dt) as lo, max(call_dt) as hi
          from brovix.staged_calls where file_id is not null group by file_id) s
 where f.file_id = s.file_id
   and (f.beg_dt is null or f.end_dt is null or s.lo < f.beg_dt or s.hi > f.end_dt);
