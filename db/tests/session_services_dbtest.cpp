// The event log, server output, named locks, work date and currencies as a staff login uses
// them: what it may call, and what it may not change.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *kPassword = "Serv1ces-pass";

using Staff = StaffLogin;

// Made once, on first use, and shared by both tests, so each connection below belongs to the same
// staff member.
Staff &staff()
{
    static Staff s = createStaffLogin("svc", kPassword, "Кузнецов");
    return s;
}

} // namespace

TEST(SessionServices, EventLogWrittenOnlyThroughItsProcedure)
{
    PGconnPtr c = loginAs(staff().role, kPassword);
    ASSERT_TRUE(c);
    exec(c.get(), "call write_event_log('bxTest', 2, 'SVC_TEST', 'запись')");
    std::string login = staff().role;
    for (char &ch : login)
        ch = char(toupper(static_cast<unsigned char>(ch)));
    // The call passed neither login nor personal id: the procedure takes them from the session,
    // with the login in upper case.
    EXPECT_EQ(scalar(c.get(), "select event_level || '/' || user_login || '/' || personal_id from event_log"
                              " where event_code = 'SVC_TEST'"),
              "2/" + login + "/" + std::to_string(staff().id));
    EXPECT_EQ(failure(c.get(), "delete from event_log").first, "42501");
    EXPECT_EQ(failure(c.get(), "insert into event_log (event_level) values ('0')").first, "42501");
    // Level 10 is refused by the procedure's own error code, not by a PostgreSQL one, while level
    // 2 above was accepted.
    EXPECT_EQ(failure(c.get(), "call write_event_log('bxTest', 10, 'SVC_TEST', 'x')").first, "BX130");
    exec(c.get(), "insert into event_types (event_code, description) values ('SVC_TEST', 'код')");
}

TEST(SessionServices, LocksOutputWorkDateAndCurrencies)
{
    PGconnPtr c = loginAs(staff().role, kPassword);
    // The same login twice, so what differs below belongs to the session and not to the user.
    PGconnPtr other = loginAs(staff().role, kPassword);
    ASSERT_TRUE(c && other);
    const std::string ownWait = scalar(c.get(), "show lock_timeout");
    const std::string h = scalar(c.get(), "call dbms_lock.allocate_unique('svc.lock', null)");
    // The answers follow Oracle's DBMS_LOCK: 0 is success, 1 a time-out, 3 a parameter error, and
    // 4 means that the caller already holds the lock on a request, or does not hold it on a
    // release. With a wait of 0 the other session gets its 1 at once.
    EXPECT_EQ(scalar(c.get(), "select dbms_lock.request('" + h + "', dbms_lock.x_mode(), 0)"), "0");
    EXPECT_EQ(scalar(other.get(), "select dbms_lock.request('" + h + "', dbms_lock.x_mode(), 0)"), "1");
    EXPECT_EQ(scalar(other.get(), "select dbms_lock.release('" + h + "')"), "4");
    EXPECT_EQ(scalar(c.get(), "select dbms_lock.request('" + h + "')"), "4");
    EXPECT_EQ(scalar(c.get(), "select dbms_lock.release('" + h + "')"), "0");
    // Possible only because the exclusive lock was released just before.
    EXPECT_EQ(scalar(other.get(), "select dbms_lock.request('" + h + "', dbms_lock.s_mode(), 0)"), "0");
    EXPECT_EQ(scalar(c.get(), "select dbms_lock.request('" + h + "', dbms_lock.s_mode(), 0)"), "0")
        << "shared locks go together";
    EXPECT_EQ(scalar(c.get(), "select dbms_lock.request('BVXLK1', dbms_lock.sx_mode(), 0)"), "3");
    // Compared with the value read before the first request, so a request that changed the
    // session's setting must have put it back.
    EXPECT_EQ(scalar(c.get(), "show lock_timeout"), ownWait) << "the time-out of a request is its own";

    exec(c.get(), "select dbms_output.enable(null)");
    exec(c.get(), "select dbms_output.put_line('строка')");
    // Output is buffered in the session and fetched as rows, one for each line.
    EXPECT_EQ(scalar(c.get(), "select string_agg(column_value, '|') from get_dbms_output()"), "строка");

    exec(c.get(), "call bvx_session.set_work_date(timestamp '2025-02-03 04:05:06')");
    EXPECT_EQ(scalar(c.get(), "select bvx_session.work_date()"), "2025-02-03 04:05:06");
    EXPECT_NE(scalar(other.get(), "select bvx_session.work_date()"), "2025-02-03 04:05:06")
        << "one session's work date is its own";

    EXPECT_EQ(scalar(c.get(), "select major_str2 || ' ' || minor_str_short from currencies where currency = 'RUB'"),
              "рубля коп.");
}
