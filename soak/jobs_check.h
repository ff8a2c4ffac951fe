// The soak's check that no job reads running without its session, apart so that its test reads
// the same query: the rows looked at, the runs lost, the first of them.
#pragma once

namespace soak {

inline constexpr const char *kJobsCheckSql = R"(
select count(*), count(*) filter (where state = 'running' and not alive),
       string_agg(jt_code || ' pid ' || coalesce(backend_pid::text, '-') || ' from ' || coalesce(start_dt::text, '-'), '; ')
         filter (where state = 'running' and not alive)
  -- start_dt is to the second: a session that connected within that second and began the run
  -- at once is the run's own.
  from (select s.*, exists (select 1 from pg_stat_activity a where a.pid = s.backend_pid
                             and a.backend_start < coalesce(s.start_dt + interval '1 second',
                                                            a.backend_start + interval '1 second')) alive
          from jt_status s) x)";

} // namespace soak
