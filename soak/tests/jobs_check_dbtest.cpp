// The soak's check of runs shown running: a run is its session's own when the session connected
// before the run began, to the second the run's start is kept in; a run whose session is gone, or
// whose pid a later session took, is lost.
#include <gtest/gtest.h>

#include "jobs_check.h"
#include "testdb.h"

using namespace bvxtest;

TEST(JobsCheck, ARunIsItsSessionsOwnToTheSecondOfItsStart)
{
    PGconnPtr db = connectTestDb(), run = connectTestDb();
    const std::string pid = scalar(run.get(), "select pg_backend_pid()");
    const std::string connected = "(select date_trunc('second', backend_start)::timestamp from pg_stat_activity where pid = "
                                  + pid + ")";
    struct Case {
        const char *what;
        std::string pid, start;
        const char *lost;
    };
    const Case cases[] = {
        {"started in the second its session connected", pid, connected, "0"},
        {"started a minute after", pid, connected + " + interval '1 minute'", "0"},
        {"pid taken by a session that connected after the run began", pid, connected + " - interval '2 seconds'", "1"},
        {"session gone", "-1", connected, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        exec(db.get(), "begin");
        exec(db.get(), "delete from jt_status");
        exec(db.get(), "insert into jt_status (jt_code, company_id, state, backend_pid, start_dt) "
                       "select jt_code, 0, 'running', " + c.pid + ", " + c.start + " from jt_codes order by jt_code limit 1");
        EXPECT_EQ(scalar(db.get(), std::string("select lost from (") + soak::kJobsCheckSql + ") z (checked, lost, sample)"),
                  c.lost);
        exec(db.get(), "rollback");
    }
}
