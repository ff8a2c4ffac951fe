/*
 * Runs the session's query helpers against a live test database: one-value selects, existence
 * checks, and id lists that are written into the SQL or stored in params_tmp. The fixture opens a
 * session for each test; helpers called without a connection rely on it being the current one,
 * while the overloads taking db get its connection directly. Rows reads params_tmp back over that
 * same connection, so a test can also see rows of a transaction that is still open.
 */
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "session/session.h"
#include "session/session_db_helpers.h"

#include "qt_printers.h"
#include "testdb.h"

#include <QDateTime>

#include <algorithm>

using namespace bvxtest;

namespace {

class TestSession : public TBrovix3Connection
{
public:
    TestSession() : TBrovix3Connection(QStringList{QStringLiteral("test")})
    {
        SetConnection(std::make_unique<TbvxOraConnection>(), QString(), crConnected);
        DB()->SetDatabase(QString::fromStdString(testHost() + "/" + testDatabaseName()));
        // Has to come before Connect: an unattended run has nobody to answer a login prompt.
        DB()->SetLoginPrompt(lmNone);
        DB()->Connect();
    }
};

class SessionHelpers : public ::testing::Test
{
protected:
    TestSession session; // the first session of the process: the current one
    // Declared after session because it is initialised from it, and good only while session keeps
    // this connection.
    TbuDBConnection &db = *session.DB();

    // A fatal failure in SetUp skips the test body, so no helper runs against another session.
    void SetUp() override { ASSERT_EQ(CurrentConnection(), &session); }
    // Returns the matching ids in ascending order, so expected lists must be ascending too. The
    // condition goes into the SQL as it stands: quotes inside a literal must already be doubled.
    QList<qint64> Rows(const QString &where)
    {
        QList<qint64> out;
        auto rows = db.Select(QStringLiteral("select id from params_tmp where ") + where + QStringLiteral(" order by id"),
                              TbuDBQueryOptions(), QVariantList());
        for (; !rows->Eof(); rows->Next())
            out.append(rows->GetAsInteger(0));
        return out;
    }
};

TEST_F(SessionHelpers, OneValueSelects)
{
    // Differs from the expected 43, so an output left untouched cannot pass.
    qint32 i = 42;
    // With true as the last argument the text is a bare expression; the calls without it pass a
    // whole select.
    EXPECT_TRUE(SelectInteger(QStringLiteral("6 * 7 + 1"), i, true));
    EXPECT_EQ(i, 43);
    EXPECT_TRUE(SelectInteger(QStringLiteral("null"), i, true)); // a null is a value: 0
    EXPECT_EQ(i, 0);
    i = 42;
    EXPECT_FALSE(SelectInteger(QStringLiteral("select 1 from dual where 1 = 0"), i));
    EXPECT_EQ(i, 42); // no row leaves the value alone
    // Of several rows the first one counts: 5, not 6.
    EXPECT_TRUE(SelectInteger(db, QStringLiteral("select 5 from dual union all select 6 from dual"), i));
    EXPECT_EQ(i, 5);

    qint64 big = 0;
    // Above the 32-bit maximum of 2147483647, so a value narrowed on the way would differ.
    EXPECT_TRUE(SelectInt64(QStringLiteral("9000000000"), big, true));
    EXPECT_EQ(big, 9000000000LL);

    double f = 0;
    EXPECT_TRUE(SelectFloat(QStringLiteral("2.5 / 2"), f, true));
    EXPECT_DOUBLE_EQ(f, 1.25);

    TDateTime d = 0;
    EXPECT_TRUE(SelectDateTime(QStringLiteral("to_date('19.12.2026', 'dd.mm.yyyy')"), d, true));
    EXPECT_DOUBLE_EQ(d, 46375.0); // days since 30.12.1899

    QString s = QStringLiteral("old");
    EXPECT_TRUE(SelectString(QStringLiteral("'abc' || 'd'"), s, true));
    EXPECT_EQ(s, QStringLiteral("abcd"));
    EXPECT_TRUE(SelectWideString(db, QStringLiteral("select 'Привет' w from dual"), s));
    EXPECT_EQ(s, QStringLiteral("Привет"));
    EXPECT_TRUE(SelectString(QStringLiteral("null"), s, true));
    // The old text is overwritten. QString compares null and empty as equal, so this does not tell
    // the two apart.
    EXPECT_EQ(s, QString());
    // Errors of the server come through.
    EXPECT_ANY_THROW(SelectInteger(QStringLiteral("no_such_function()"), i, true));
}

TEST_F(SessionHelpers, ServerDateAndExistenceTests)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Same scale as TDateTime: whole days plus the time as a fraction of a day, so noon adds
    // 43200000 / 86400000 = 0.5.
    const double local = QDate(1899, 12, 30).daysTo(now.date()) + now.time().msecsSinceStartOfDay() / 86400000.0;
    EXPECT_NEAR(GetServerDate(), local, 1.0); // the server's clock, whatever its time zone
    EXPECT_NEAR(GetServerDate(db), local, 1.0);

    EXPECT_TRUE(RowExists(QStringLiteral("select 1 from dual")));
    EXPECT_FALSE(RowExists(db, QStringLiteral("select 1 from dual where 1 = 0")));
    EXPECT_TRUE(RecordExists(QStringLiteral("global_params"), QStringLiteral("param_code = 'brovix_db_version'")));
    EXPECT_FALSE(RecordExists(QStringLiteral("global_params"), QStringLiteral("param_code = 'no such parameter'")));
    // An incomplete predicate is a server error, not an answer.
    EXPECT_ANY_THROW(RecordExists(QStringLiteral("global_params"), QStringLiteral("param_code =")));
}

TEST_F(SessionHelpers, IdListsUpToTenAreWrittenOut)
{
    // The condition begins with a space so that it can follow a column name directly.
    EXPECT_EQ(IDListCondition({7}, QLatin1Char('a')), QStringLiteral(" = 7"));
    EXPECT_EQ(IDListCondition({qint64(1) << 40, 5}, QChar(0)), QStringLiteral(" in (1099511627776, 5)"));
    EXPECT_EQ(IDListCondition({3, 1, 2}, QChar(0)), QStringLiteral(" in (3, 1, 2)"));
    // Ten ids still fit the written-out form, and the code 'a' leaves no mark on the text.
    EXPECT_EQ(IDListCondition({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, QLatin1Char('a')),
              QStringLiteral(" in (1, 2, 3, 4, 5, 6, 7, 8, 9, 10)"));
    EXPECT_EQ(Rows(QStringLiteral("1 = 1")), QList<qint64>()); // nothing went to the table
}

TEST_F(SessionHelpers, LongIdListsGoThroughParamsTmpUnderTheirCode)
{
    QList<qint64> a, b;
    // Eleven ids, one past the written-out limit.
    for (int i = 1; i <= 11; ++i)
        a.append(i);
    // Ids beyond 32 bits go in whole.
    for (int i = 101; i <= 112; ++i)
        b.append((qint64(1) << 40) + i);

    const QString condA = IDListCondition(a, QLatin1Char('a'));
    EXPECT_EQ(condA, QStringLiteral(" in (select id from params_tmp where code = 'a')"));
    // Called for its side effect of filling the table; the returned text is not needed.
    IDListCondition(b, QLatin1Char('b'));
    EXPECT_EQ(Rows(QStringLiteral("code = 'a'")), a);
    EXPECT_EQ(Rows(QStringLiteral("code = 'b'")), b);
    // Uses the condition as a caller would. The ids of b lie above 2^40 and cannot match, which
    // leaves the 11 rows of a.
    EXPECT_TRUE(RowExists(QStringLiteral("select 1 from dual where 11 = (select count(*) from params_tmp where id") +
                          condA + QStringLiteral(")")));

    // A new list of one code replaces only that code's rows.
    FillParamsTmp({5, 6}, QLatin1Char('a'));
    EXPECT_EQ(Rows(QStringLiteral("code = 'a'")), (QList<qint64>{5, 6}));
    EXPECT_EQ(Rows(QStringLiteral("code = 'b'")), b);

    // Without a code the whole table is the list.
    EXPECT_EQ(IDListCondition(b, QChar(0)), QStringLiteral(" in (select id from params_tmp)"));
    // The rows of codes 'a' and 'b' are gone: a fill without a code also discards lists stored
    // under other codes.
    EXPECT_EQ(Rows(QStringLiteral("1 = 1")), b);

    // A quote as code stays a value.
    EXPECT_EQ(IDListCondition(a, QLatin1Char('\'')), QStringLiteral(" in (select id from params_tmp where code = '''')"));
    EXPECT_EQ(Rows(QStringLiteral("code = ''''")), a);

    // The container the session's database holds for the table.
    TbuDataContainer *cont = ParamsTmpContainer();
    ASSERT_NE(cont, nullptr);
    EXPECT_EQ(cont, session.Database()->FindContainer(QStringLiteral("params_tmp")));
    EXPECT_NE(cont->FindField(u"id"), nullptr);
    EXPECT_NE(cont->FindField(u"code"), nullptr);
}

TEST_F(SessionHelpers, ListsLongerThanOneStatementKeepEveryId)
{
    QList<qint64> ids;
    for (int i = 0; i < 1001; ++i)
        ids.append(1000 - i); // in reverse, with 0 among them
    FillParamsTmp(ids, QLatin1Char('L'));
    QList<qint64> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    // Compares whole lists and not just sizes, so an id lost or doubled between two statements
    // shows up.
    EXPECT_EQ(Rows(QStringLiteral("code = 'L'")), sorted);
}

TEST_F(SessionHelpers, ParamsTmpRowsStayInTheCallersTransaction)
{
    // The fill has to join this transaction; if it committed on its own, the rows would outlive
    // the rollback.
    db.StartTransaction();
    FillParamsTmp({1, 2, 3}, QLatin1Char('t'));
    EXPECT_EQ(Rows(QStringLiteral("code = 't'")), (QList<qint64>{1, 2, 3}));
    db.Rollback();
    EXPECT_EQ(Rows(QStringLiteral("code = 't'")), QList<qint64>());
}

} // namespace
