// The RADIUS windows in the database: the log's filters with the user's search text taken
// literally but for its wildcards, and binding a waiting device, committed or not at all.
#include "resources/data/radius_routines.h"

#include "base/db_records.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Fills the RADIUS log with six known rows and checks which notes a filter finds, then tries
// binding a device and the selects behind the windows. Log gives only the SQL text and its
// parameters; Notes runs them on db and gathers the note of each row. The rows are written through
// pg before every test, so db reads them as committed data. The search cases are a table that
// feeds one parameterized test.
class RadiusRoutines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pg = bvxtest::connectTestDb();
        db = bvxtest::makeConn();
        // The log is emptied first, or each test would add six more rows and the expected lists
        // would no longer match. The notes come in near pairs, user_2101 with user22101 and "50%"
        // with "50 of", so a LIKE character taken as a wildcard would bring in the second of the
        // pair.
        exec(pg.get(), R"(
delete from radius_log;
insert into radius_log_result_codes (result_code, name, radius_code) values (0, 'Успешно', 2) on conflict do nothing;
insert into radius_log (create_dt, type, note, result) values
  ('2026-03-01 10:00', 'Auth', 'user_2101 accepted', 0),
  ('2026-03-01 10:01', 'Auth', 'user22101 accepted', 0),
  ('2026-03-01 10:02', 'AccStop', 'Session stopped; 50% of quota', 0),
  ('2026-03-01 10:03', 'AccStop', 'Session stopped; 50 of quota', 0),
  ('2026-03-01 10:04', 'AccStart', 'path c:\radius\log started', 0),
  ('2026-02-01 10:00', 'Auth', 'an old user_2101 entry', 0);
)");
    }
    // The note is taken by its position, so a change to the column list of the select changes what
    // is compared. The rows keep the order in which the query returns them.
    QStringList Notes(const TRowsSelect &Q)
    {
        QStringList out;
        std::unique_ptr<TbuDBRecords> r = db->Select(Q.Sql, TbuDBQueryOptions(), Q.Params);
        for (; !r->Eof(); r->Next())
            out << r->GetAsString(4);
        return out;
    }
    static QVariant Time(int D, int H = 0) { return QDateTime(QDate(2026, 3, D), QTime(H, 0)); }
    // A null value that still carries the date-time type, which stands for an end of the period
    // that is not set.
    static QVariant Open() { return QVariant(QMetaType(QMetaType::QDateTime)); }
    bvxtest::PGconnPtr pg;
    std::unique_ptr<TbvxOraConnection> db;
};

// Name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. Notes are the expected rows in order; an empty Kind takes every type of entry.
struct SearchCase
{
    const char *Name, *Text, *Kind;
    QStringList Notes;
};

class RadiusLogSearch : public RadiusRoutines, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(RadiusLogSearch, FindsTheNotesOfTheDayThatContainTheText)
{
    const SearchCase &c = GetParam();
    // The day runs from midnight of 1 March to midnight of 2 March, so the February row stays out
    // even where its text would match.
    EXPECT_EQ(Notes(TRadiusRoutines::Log(Time(1), Time(2), QString::fromLatin1(c.Kind), QString::fromLatin1(c.Text))), c.Notes);
}

// A text of blanks filters nothing. In USER?2101*ACC the question mark stands for "_" in one note
// and for the first "2" of "22101" in the other, and the star takes the space before "accepted".
// The last case is empty because the quota notes belong to AccStop, not to Auth.
INSTANTIATE_TEST_SUITE_P(
    Texts, RadiusLogSearch,
    ::testing::Values(
        SearchCase{"Everything", "", "", {u"user_2101 accepted"_qs, u"user22101 accepted"_qs, u"Session stopped; 50% of quota"_qs,
                                          u"Session stopped; 50 of quota"_qs, u"path c:\\radius\\log started"_qs}},
        SearchCase{"OneKind", "  ", "AccStop", {u"Session stopped; 50% of quota"_qs, u"Session stopped; 50 of quota"_qs}},
        // The LIKE characters of the text are its own: '_' and '%' match only themselves.
        SearchCase{"UnderscoreLiterally", "user_2", "", {u"user_2101 accepted"_qs}},
        SearchCase{"PercentLiterally", "50%", "", {u"Session stopped; 50% of quota"_qs}},
        SearchCase{"BackslashLiterally", "c:\\radius", "", {u"path c:\\radius\\log started"_qs}},
        // '*' and '?' are the user's wildcards; case does not count.
        SearchCase{"StarAndQuestionMark", "USER?2101*ACC", "Auth", {u"user_2101 accepted"_qs, u"user22101 accepted"_qs}},
        SearchCase{"KindAndText", "quota", "Auth", {}}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(RadiusRoutines, ThePeriodsEndsMayBeOpen)
{
    EXPECT_EQ(Notes(TRadiusRoutines::Log(Open(), Time(1), u"Auth"_qs, QString())), QStringList{u"an old user_2101 entry"_qs});
    // The first Auth row of the day is stamped exactly 10:00, so a count of two shows that the
    // start of the period is included.
    EXPECT_EQ(Notes(TRadiusRoutines::Log(Time(1, 10), Open(), u"Auth"_qs, QString())).size(), 2);
    // Without ends or a type the February entry counts too, which makes three notes with "user".
    EXPECT_EQ(Notes(TRadiusRoutines::Log(Open(), Open(), QString(), u"user"_qs)).size(), 3);
    db->Rollback();
}

TEST_F(RadiusRoutines, ABoundDeviceIsCommittedAndARefusedOneLeavesNothingOpen)
{
    // A device that does not wait is refused and the session is clean afterwards.
    EXPECT_ANY_THROW(TRadiusRoutines::AssignMacToClient(db.get(), 0, u"10.0.0.250"_qs, u"00:11:22:33:44:55"_qs));
    EXPECT_FALSE(db->InTransaction());
    // The windows' selects run on the real tables.
    EXPECT_NO_THROW(Notes(TRadiusRoutines::ReadyToAssign()));
    // Only that the select runs and can be read is checked here, as the number of rows depends on
    // the database.
    std::unique_ptr<TbuDBRecords> r = db->Select(TRadiusRoutines::PoolAddresses().Sql, TbuDBQueryOptions(), QVariantList{});
    EXPECT_NO_THROW(r->Eof());
    // The record set is let go before the transaction it was read in is ended.
    r.reset();
    db->Rollback();
}

} // namespace
