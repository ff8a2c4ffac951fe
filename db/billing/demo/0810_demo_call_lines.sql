-- What the demo switch told of the calls of the demo file beside their numbers: the trunk a call
-- came in on and the one it left by, and a flag on the long ones, so that the call list's line and
-- flag filters find something.
update billing_calls c
   set ext_in = 'TG-IN-' || (1 + coalesce(c.line_no, 0) % 2),
       ext_out = case when c.phone like '7916%' then 'TG-MOB' else 'TG-CITY' end,
       flags = case when c.value > 60 then 'L' end
  from file_sources f
 where f.file_id = c.file_id and f.file_name = '550_demo_calls.cdr'
   and c.ext_in is null and c.ext_out is null;
