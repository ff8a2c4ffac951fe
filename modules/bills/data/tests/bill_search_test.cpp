// The select a document search builds: every value a bind, lists as arrays, the period by its
// date mode, and the refusals before any query; the number pattern and the state letters.
#include "bills/data/bill_search.h"

#include "ground/exceptions.h"

#include <gtest/gtest.h>

namespace {

using P = TBillSearch::TParams;

QString Where(const P &AParams)
{
    const QString sql = TBillSearch::BuildQuery(AParams).Sql;
    return sql.mid(sql.indexOf(QStringLiteral(" where ")) + 7);
}

} // namespace

TEST(BillSearchQuery, NoParameterListsEveryDocumentButBalances)
{
    const TBillSearch::TQuery q = TBillSearch::BuildQuery(P());
    EXPECT_EQ(q.Sql, QStringLiteral("select b.bill_id\n  from bills b\n  join client_contracts cc on cc.contract_id = "
                                    "b.contract_id\n where b.doc_type_id not in (select dt.doc_type_id from doc_types dt "
                                    "where dt.code = 'B_BALANCE')"));
    EXPECT_TRUE(q.Binds.isEmpty());
}

TEST(BillSearchQuery, PeriodByDateMode)
{
    P p;
    p.From = QDate(2020, 3, 1);
    p.To = QDate(2020, 3, 31);
    const QDateTime from(QDate(2020, 3, 1), QTime(0, 0)), after(QDate(2020, 4, 1), QTime(0, 0));
    struct Case
    {
        int Mode;
        const char *Condition;
    } cases[] = {
        // The billing period meets the searched one: a document enclosing the month is found too.
        {TBillSearch::dmPeriod, "tsrange(b.begin_date, b.end_date, '[]') && tsrange(cast(:1 as timestamp), "
                                "cast(:2 as timestamp), '[)')"},
        {TBillSearch::dmBillDate, "b.bill_date >= cast(:1 as timestamp) and b.bill_date < cast(:2 as timestamp)"},
        // No state checked: the period bounds the date of any state.
        {TBillSearch::dmStateDate, "exists (select 1 from bill_states bs where bs.bill_id = b.bill_id and bs.create_dt "
                                   ">= cast(:1 as timestamp) and bs.create_dt < cast(:2 as timestamp))"},
        {TBillSearch::dmPayDate, "b.bill_id in (select j.bill_id from joper j where j.bill_id is not null and "
                                 "j.oper_type = 'I' and j.oper_dt >= cast(:1 as timestamp) and j.oper_dt < cast(:2 as "
                                 "timestamp))"},
    };
    for (const Case &c : cases) {
        p.DateMode = c.Mode;
        const TBillSearch::TQuery q = TBillSearch::BuildQuery(p);
        EXPECT_TRUE(q.Sql.contains(QString::fromUtf8(c.Condition))) << c.Mode << ": " << q.Sql.toStdString();
        EXPECT_EQ(q.Binds, (QVariantList{from, after})) << c.Mode;
    }
    // An open end is an unbounded side of the range, not a far date.
    p.DateMode = TBillSearch::dmPeriod;
    p.To = QDate();
    EXPECT_TRUE(Where(p).contains(QStringLiteral("tsrange(cast(:1 as timestamp), null, '[)')")));
    p.DateMode = TBillSearch::dmBillDate;
    EXPECT_TRUE(Where(p).endsWith(QStringLiteral("b.bill_date >= cast(:1 as timestamp)")));
}

TEST(BillSearchQuery, RefusesAReversedPeriodAndAnUnknownDateMode)
{
    P p;
    p.From = QDate(2020, 4, 1);
    p.To = QDate(2020, 3, 1);
    EXPECT_THROW(TBillSearch::BuildQuery(p), EbvxException);
    p.To = QDate();
    p.DateMode = 4;
    EXPECT_THROW(TBillSearch::BuildQuery(p), EbvxException);
    // Without a period the mode matters to nothing.
    p.From = QDate();
    EXPECT_NO_THROW(TBillSearch::BuildQuery(p));
}

TEST(BillSearchQuery, ValuesAreBindsAndListsAreArrays)
{
    P p;
    p.BillGroupId = 7;
    p.DocTypes = {201, 202};
    p.Clients = {5000000000LL};
    p.KnownBuildings = {0, 15};
    p.ClassifiersIn = {3};
    p.ClassifiersOut = {7};
    p.Operator = TBillSearch::ocCode;
    p.OperCode = QStringLiteral("O'R");
    p.BillNumber = QStringLiteral("  a'b* ");
    p.ClientGroupId = 4;
    p.CompanyInfoId = 9;
    const TBillSearch::TQuery q = TBillSearch::BuildQuery(p);
    EXPECT_FALSE(q.Sql.contains(QStringLiteral("O'R")));
    EXPECT_FALSE(q.Sql.contains(QStringLiteral("5000000000")));
    EXPECT_FALSE(q.Sql.contains(QStringLiteral("A'B")));
    EXPECT_EQ(q.Binds, (QVariantList{qint64(7), QStringLiteral("{201,202}"), QStringLiteral("{5000000000}"),
                                     QStringLiteral("{0,15}"), QStringLiteral("{3}"), QStringLiteral("{7}"),
                                     QStringLiteral("O'R"), QStringLiteral("A'B%"), qint64(4), qint64(9)}));
    EXPECT_TRUE(q.Sql.contains(QStringLiteral("b.doc_type_id = any (cast(:2 as bigint[]))")));
    EXPECT_TRUE(q.Sql.contains(QStringLiteral("bvx_get.bill_kb_is_in_list(b.bill_id, cast(:4 as bigint[])) = 1")));
    EXPECT_TRUE(q.Sql.contains(QStringLiteral("upper(b.bill_number) like :8 escape '\\'")));

    P none;
    none.Operator = TBillSearch::ocNone;
    EXPECT_TRUE(Where(none).endsWith(QStringLiteral("b.oper_code is null")));
}

TEST(BillSearchQuery, StatesAndEntryConditions)
{
    P p;
    p.CheckedStates = {2, 8};
    p.UncheckedStates = {11};
    p.NegEntries = TBillSearch::tsWith;
    p.ManualEntries = TBillSearch::tsWithout;
    const TBillSearch::TQuery q = TBillSearch::BuildQuery(p);
    EXPECT_TRUE(q.Sql.contains(QStringLiteral(
        "(exists (select 1 from bill_states bs where bs.bill_id = b.bill_id and bs.bill_state_type_id = any (cast(:1 as "
        "bigint[])))\n        or bvx_bill_payed_code(b.total_sum, b.payed_sum) in (select t.code from bill_state_types t "
        "where t.bill_state_type_id = any (cast(:1 as bigint[]))))")))
        << q.Sql.toStdString();
    EXPECT_TRUE(q.Sql.contains(QStringLiteral("coalesce(bvx_bill_payed_code(b.total_sum, b.payed_sum), '') not in (select "
                                              "t.code from bill_state_types t where t.bill_state_type_id = any (cast(:2 as "
                                              "bigint[])))")));
    EXPECT_TRUE(q.Sql.contains(QStringLiteral(
        " exists (select 1 from doc_entries be where be.bill_id = b.bill_id and be.amount < 0)")));
    EXPECT_TRUE(q.Sql.contains(QStringLiteral(
        "not exists (select 1 from doc_entries be where be.bill_id = b.bill_id and be.is_manual = 1)")));
    EXPECT_EQ(q.Binds, (QVariantList{QStringLiteral("{2,8}"), QStringLiteral("{11}")}));

    // In the state-date mode the period bounds the checked states' dates only.
    p.From = QDate(2020, 1, 1);
    p.DateMode = TBillSearch::dmStateDate;
    const QString sql = TBillSearch::BuildQuery(p).Sql;
    EXPECT_TRUE(sql.contains(QStringLiteral("bs.bill_state_type_id = any (cast(:1 as bigint[])) and bs.create_dt >= "
                                            "cast(:2 as timestamp))")))
        << sql.toStdString();
    EXPECT_EQ(sql.count(QStringLiteral("create_dt")), 1);
}

TEST(BillSearchQuery, NumberPattern)
{
    const struct
    {
        const char *Text, *Pattern;
    } cases[] = {
        {"ab*", "AB%"}, {" ab ", "AB"}, {"a_b", "A\\_B"}, {"a?b", "A_B"}, {"a***b", "A%B"},
        {"50%", "50\\%"}, {"x\\y", "X\\\\Y"}, {"сч-*1", "СЧ-%1"}, {"o'r", "O'R"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TBillSearch::NumberPattern(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Pattern)) << c.Text;
}

TEST(BillSearchLetters, FlagsFirstStatesOnceStornoLast)
{
    const struct
    {
        bool Manual, Incorrect, Negative;
        QStringList Codes;
        const char *Letters;
    } cases[] = {
        {false, false, false, {}, ""},
        {true, true, true, {QStringLiteral("printed")}, "MI-P"},
        {false, false, false, {QStringLiteral("STORNED"), QStringLiteral("REGISTERED"), QStringLiteral("PAYED")}, "RYs"},
        {false, false, false, {QStringLiteral("SENT"), QStringLiteral("RECEIVED"), QStringLiteral("SOMEPAYED"),
                               QStringLiteral("RETURNED"), QStringLiteral("EXPORTED"), QStringLiteral("DELETED"),
                               QStringLiteral("PROCESSED"), QStringLiteral("UNKNOWN"), QStringLiteral("SENT")},
         "SrytEDO"},
    };
    for (const auto &c : cases) {
        TBillSearch::TBill b;
        b.IsManual = c.Manual;
        b.IsIncorrect = c.Incorrect;
        b.IsNegative = c.Negative;
        b.StateCodes = c.Codes;
        EXPECT_EQ(TBillSearch::StateLetters(b), QString::fromLatin1(c.Letters));
    }
}

TEST(BillSearchMerge, AFoundAgainDocumentTakesItsNewRowInItsPlace)
{
    QList<TBillSearch::TBill> list(2);
    list[0].Id = 1;
    list[1].Id = 2;
    list[1].Total = QStringLiteral("10.00");
    QList<TBillSearch::TBill> add(2);
    add[0].Id = 2;
    add[0].Total = QStringLiteral("12.00");
    add[1].Id = 3;
    TBillSearch::Merge(list, add);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[1].Id, 2);
    EXPECT_EQ(list[1].Total, QStringLiteral("12.00"));
    EXPECT_EQ(list[2].Id, 3);
}
