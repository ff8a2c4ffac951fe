// The work date in the program, in the cells' "now" and in the server session.
#include "core_session_fixture.h"

#include "session/work_date.h"

#include <QDateTime>

#include <cmath>

using namespace bvxtest;

namespace {

// Without a time the result is midnight, so dt(2024, 2, 29) must come back from the server as
// QTime(0, 0).
TDateTime dt(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return QDateTimeToDateTime(QDateTime(QDate(y, m, d), QTime(hh, mm, ss)));
}

class WorkDateDb : public ::testing::Test
{
protected:
    CoreSession s;
    TbuDBConnection &db = *s.DB();
    void TearDown() override
    {
        // The work date and the cells' hook belong to the whole program, so a test that left them
        // set would shift "now" for the tests after it. The null session keeps this cleanup off
        // the server.
        SetCustomWorkDate(0, nullptr);
        RemoveWorkDateNowHook();
    }
    QDateTime ServerWorkDate()
    {
        return db.Select(u"select bvx_session.work_date()"_qs, static_cast<TbuBindVariables *>(nullptr)).toDateTime();
    }
};

} // namespace

TEST_F(WorkDateDb, RoutinesSeeTheWorkDateWhileSysdateStaysReal)
{
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_LE(std::abs(ServerWorkDate().secsTo(now)), 60) << "no work date: the server's clock";

    SetCustomWorkDate(dt(2025, 3, 15, 10, 20, 30), &s);
    EXPECT_FALSE(db.InTransaction()) << "sent on its own outside a transaction";
    // A value sent inside an open transaction would be taken back here, so the next read shows
    // that it was committed.
    db.Rollback();
    EXPECT_EQ(ServerWorkDate(), QDateTime(QDate(2025, 3, 15), QTime(10, 20, 30)));
    const QDateTime sysdate = db.Select(u"select sysdate from dual"_qs, static_cast<TbuBindVariables *>(nullptr)).toDateTime();
    EXPECT_LE(std::abs(sysdate.secsTo(now)), 60);

    // Inside a transaction it joins the caller's work and commits none of it.
    db.Execute(u"insert into event_types (event_code) values ('WD_TX')"_qs, TbuDBQueryOptions(),
               static_cast<TbuBindVariables *>(nullptr));
    SetCustomWorkDate(dt(2024, 2, 29), &s);
    EXPECT_TRUE(db.InTransaction());
    EXPECT_EQ(ServerWorkDate(), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    // The inserted row is the witness: a commit made by SetCustomWorkDate would have kept it, and
    // the count below would be 1.
    db.Rollback();
    EXPECT_EQ(db.Select(u"select count(*) from event_types where event_code = 'WD_TX'"_qs,
                        static_cast<TbuBindVariables *>(nullptr))
                  .toInt(),
              0);

    // An empty work date sends null: the clock again.
    SetCustomWorkDate(0, &s);
    EXPECT_LE(std::abs(ServerWorkDate().secsTo(now)), 60);
    EXPECT_FALSE(IsCustomWorkDate());
    EXPECT_FALSE(GetVarDateTime().isValid());
}

TEST_F(WorkDateDb, SentAgainToANewServerSession)
{
    SetCustomWorkDate(dt(2025, 1, 10), nullptr); // no session yet: kept in the program only
    EXPECT_TRUE(IsCustomWorkDate());
    // The value stored above with a null session reaches the server only with this call.
    SendWorkDate(&s);
    EXPECT_EQ(ServerWorkDate().date(), QDate(2025, 1, 10));
    db.Disconnect();
    EXPECT_NO_THROW(SendWorkDate(&s)) << "a closed connection leaves it a program setting";
}

TEST_F(WorkDateDb, WorkDateInTheProgram)
{
    const TDateTime today = std::trunc(QDateTimeToDateTime(QDateTime::currentDateTime()));
    EXPECT_EQ(WorkDate(), today);
    // 1.0 / 86400 is one second as a fraction of a day, so the two clock reads may differ by five
    // seconds.
    EXPECT_NEAR(WorkDateTime(), QDateTimeToDateTime(QDateTime::currentDateTime()), 1.0 / 86400 * 5);

    const TDateTime yesterday = today - 1;
    EXPECT_TRUE(IsNowInRange(0, 0));
    EXPECT_FALSE(IsNowInRange(yesterday - 10, yesterday)) << "a range that ended yesterday";
    EXPECT_TRUE(IsNowInRange(yesterday, 0));

    SetCustomWorkDate(yesterday + 0.5, nullptr);
    EXPECT_EQ(WorkDate(), yesterday);
    EXPECT_EQ(WorkDateTime(), yesterday + 0.5);
    // The work date is noon yesterday: 0.5 lies before the upper bound of 0.75, which is 18:00,
    // but half a day before today's midnight, so the next check fails the range.
    EXPECT_TRUE(IsNowInRange(yesterday - 10, yesterday + 0.75));
    EXPECT_FALSE(IsNowInRange(today, 0));
    EXPECT_EQ(GetVarDateTime().toDateTime(), DateTimeToQDateTime(yesterday + 0.5));
}

TEST_F(WorkDateDb, NowInCellsIsTheWorkDaysDateWithTheClocksTime)
{
    InstallWorkDateNowHook();
    const TDateTime clock = QDateTimeToDateTime(QDateTime::currentDateTime());
    EXPECT_NEAR(NowFunc(), clock, 1.0 / 86400 * 5) << "no work date: the clock";

    SetCustomWorkDate(dt(2020, 6, 1, 23, 0, 0), nullptr);
    const QDateTime now = DateTimeToQDateTime(NowFunc());
    // The stored 23:00 is dropped: the day comes from the work date and the fraction from the
    // clock.
    EXPECT_EQ(now.date(), QDate(2020, 6, 1));
    EXPECT_LE(std::abs(now.time().secsTo(QTime::currentTime())), 5) << "the time of day is kept";

    RemoveWorkDateNowHook();
    // The work date is still set, so today's date here shows that the default function answers
    // again.
    EXPECT_EQ(DateTimeToQDateTime(NowFunc()).date(), QDate::currentDate());
}
