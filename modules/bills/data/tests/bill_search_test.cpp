// The select a document search builds: every value a bind, lists as arrays, the period by its
// date mode, and the refusals before any query; the number pattern and the state letters.
#include "bills/data/bill_search.h"

#include "ground/exceptions.h"

#include <gtest/gtest.h>

namespace {

using P = TBillSearch::TParams;

// Returns only what follows the first " where ", 7 being the length of that word with its two
// spaces. Sub-selects have their own " where ", but those come later in the text, so the cut falls
// at the outer one.
QString Where(const P &AParams)
{
    const QString sql = TBillSearch::BuildQuery(AParams).Sql;
    return sql.mid(sql.indexOf(QStringLiteral(" where ")) + 7);
}

} // namespace

TEST(BillSearchQuery, NoParameterListsEveryDocumentButBalances)
{
    // The text is compared as a whole, line breaks included, so any change in the fixed part of
    // the select fails here. The join to client_contracts stands even when no condition uses it.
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
    // The upper bound is the midnight after the last day: To of 31 March becomes 1 April 00:00.
    // Compared with a strict "less than", it takes in all of 31 March whatever the time of day.
    const QDateTime from(QDate(2020, 3, 1), QTime(0, 0)), after(QDate(2020, 4, 1), QTime(0, 0));
    struct Case
    {
        // Each case sets one mode on the same parameters and names a fragment the select must then
        // contain.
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
    // Only the condition changes with the mode. The two binds and their order stay the same, so :1
    // is the start and :2 the exclusive end in every case.
    for (const Case &c : cases) {
        p.DateMode = c.Mode;
        const TBillSearch::TQuery q = TBillSearch::BuildQuery(p);
        EXPECT_TRUE(q.Sql.contains(QString::fromUtf8(c.Condition))) << c.Mode << ": " << q.Sql.toStdString();
        EXPECT_EQ(q.Binds, (QVariantList{from, after})) << c.Mode;
    }
    // An open end is an unbounded side of the range, not a far date.
    p.DateMode = TBillSearch::dmPeriod;
    // A null end takes its bind away as well: only :1 remains, and the range gets a literal null,
    // which PostgreSQL reads as unbounded.
    p.To = QDate();
    EXPECT_TRUE(Where(p).contains(QStringLiteral("tsrange(cast(:1 as timestamp), null, '[)')")));
    p.DateMode = TBillSearch::dmBillDate;
    // endsWith, not contains: it proves that no upper comparison follows the lower one.
    EXPECT_TRUE(Where(p).endsWith(QStringLiteral("b.bill_date >= cast(:1 as timestamp)")));
}

TEST(BillSearchQuery, RefusesAReversedPeriodAndAnUnknownDateMode)
{
    // From is 1 April and To 1 March. The refusal comes from BuildQuery itself, so no database is
    // needed to see it.
    P p;
    p.From = QDate(2020, 4, 1);
    p.To = QDate(2020, 3, 1);
    EXPECT_THROW(TBillSearch::BuildQuery(p), EbvxException);
    // To is cleared first, so the reversed period can no longer be the reason of the refusal and
    // only the mode 4 is left to cause it.
    p.To = QDate();
    p.DateMode = 4;
    EXPECT_THROW(TBillSearch::BuildQuery(p), EbvxException);
    // Without a period the mode matters to nothing.
    p.From = QDate();
    // DateMode is still 4 here. With From and To both null no period condition is built, and the
    // bad mode passes.
    EXPECT_NO_THROW(TBillSearch::BuildQuery(p));
}

TEST(BillSearchQuery, ValuesAreBindsAndListsAreArrays)
{
    // Every parameter gets its own value, so the position of a value in Binds tells which
    // placeholder it belongs to. The order is that of the conditions in the text, :1 for the bill
    // group up to :10 for the company.
    P p;
    p.BillGroupId = 7;
    p.DocTypes = {201, 202};
    // An id above the 32-bit range: it must come through whole in the array text, which a
    // narrowing to int would break.
    p.Clients = {5000000000LL};
    // 0 is an ordinary element of this list and must reach the array as {0,15}, not be dropped as
    // "not set".
    p.KnownBuildings = {0, 15};
    p.ClassifiersIn = {3};
    p.ClassifiersOut = {7};
    p.Operator = TBillSearch::ocCode;
    p.OperCode = QStringLiteral("O'R");
    // Three changes meet in this one value: the outer spaces go, the letters become capitals and
    // the star becomes a percent sign, which gives A'B% in the binds. The quote stays single, as a
    // bind needs no doubling.
    p.BillNumber = QStringLiteral("  a'b* ");
    p.ClientGroupId = 4;
    p.CompanyInfoId = 9;
    const TBillSearch::TQuery q = TBillSearch::BuildQuery(p);
    // None of the values may appear in the text. The number is looked for in capitals, since that
    // is the form it would have after the pattern is made.
    EXPECT_FALSE(q.Sql.contains(QStringLiteral("O'R")));
    EXPECT_FALSE(q.Sql.contains(QStringLiteral("5000000000")));
    EXPECT_FALSE(q.Sql.contains(QStringLiteral("A'B")));
    // A list is one bind, written as a PostgreSQL array literal and cast in the text. The count of
    // placeholders therefore does not depend on the length of a list, and {201,202} takes :2
    // alone.
    EXPECT_EQ(q.Binds, (QVariantList{qint64(7), QStringLiteral("{201,202}"), QStringLiteral("{5000000000}"),
                                     QStringLiteral("{0,15}"), QStringLiteral("{3}"), QStringLiteral("{7}"),
                                     QStringLiteral("O'R"), QStringLiteral("A'B%"), qint64(4), qint64(9)}));
    EXPECT_TRUE(q.Sql.contains(QStringLiteral("b.doc_type_id = any (cast(:2 as bigint[]))")));
    EXPECT_TRUE(q.Sql.contains(QStringLiteral("bvx_bill.bill_kb_is_in_list(b.bill_id, cast(:4 as bigint[])) = 1")));
    // The escape character is a single backslash, the one NumberPattern puts before a literal
    // percent sign or underscore; the two must agree. Applying upper to the column matches the
    // capitals of the pattern, so case does not matter.
    EXPECT_TRUE(q.Sql.contains(QStringLiteral("upper(b.bill_number) like :8 escape '\\'")));

    // Searching for documents without an operator code is a condition of its own, "is null", and
    // takes no value.
    P none;
    none.Operator = TBillSearch::ocNone;
    EXPECT_TRUE(Where(none).endsWith(QStringLiteral("b.oper_code is null")));
}

TEST(BillSearchQuery, StatesAndEntryConditions)
{
    // Checked states must be present on a document, unchecked ones absent. The ids are split over
    // both lists to see each side's condition in one select.
    P p;
    p.CheckedStates = {2, 8};
    p.UncheckedStates = {11};
    p.NegEntries = TBillSearch::tsWith;
    p.ManualEntries = TBillSearch::tsWithout;
    const TBillSearch::TQuery q = TBillSearch::BuildQuery(p);
    // A state is met in two ways: by a row in bill_states, or by the payment code worked out from
    // the total and the paid sum. Both halves use the same :1, so the list is bound once though it
    // is named twice.
    EXPECT_TRUE(q.Sql.contains(QStringLiteral(
        "(exists (select 1 from bill_states bs where bs.bill_id = b.bill_id and bs.bill_state_type_id = any (cast(:1 as "
        "bigint[])))\n        or bvx_bill_payed_code(b.total_sum, b.payed_sum) in (select t.code from bill_state_types t "
        "where t.bill_state_type_id = any (cast(:1 as bigint[]))))")))
        << q.Sql.toStdString();
    // The function's null has to become an empty string here: in SQL "null not in (...)" over a
    // non-empty list is null, not true, and the document would fall out of the result.
    EXPECT_TRUE(q.Sql.contains(QStringLiteral("coalesce(bvx_bill_payed_code(b.total_sum, b.payed_sum), '') not in (select "
                                              "t.code from bill_state_types t where t.bill_state_type_id = any (cast(:2 as "
                                              "bigint[])))")));
    EXPECT_TRUE(q.Sql.contains(QStringLiteral(
        " exists (select 1 from doc_entries be where be.bill_id = b.bill_id and be.amount < 0)")));
    EXPECT_TRUE(q.Sql.contains(QStringLiteral(
        "not exists (select 1 from doc_entries be where be.bill_id = b.bill_id and be.is_manual = 1)")));
    // Two binds for four parameters: the conditions on negative and manual entries are fixed text
    // and take no value.
    EXPECT_EQ(q.Binds, (QVariantList{QStringLiteral("{2,8}"), QStringLiteral("{11}")}));

    // In the state-date mode the period bounds the checked states' dates only.
    p.From = QDate(2020, 1, 1);
    p.DateMode = TBillSearch::dmStateDate;
    const QString sql = TBillSearch::BuildQuery(p).Sql;
    EXPECT_TRUE(sql.contains(QStringLiteral("bs.bill_state_type_id = any (cast(:1 as bigint[])) and bs.create_dt >= "
                                            "cast(:2 as timestamp))")))
        << sql.toStdString();
    // The count covers the whole select: one create_dt means that the condition on the unchecked
    // states carries no date bound, and with no end date there is no second comparison.
    EXPECT_EQ(sql.count(QStringLiteral("create_dt")), 1);
}

TEST(BillSearchQuery, NumberPattern)
{
    // The rules are tried apart: * gives a percent sign and a run of stars just one, ? gives an
    // underscore, and a literal percent sign, underscore or backslash gets a backslash before it.
    // In C++ notation "x\\y" is x\y, and its pattern is X\\Y with two backslashes. " ab " gives AB
    // without a wildcard, so it matches that number only.
    const struct
    {
        const char *Text, *Pattern;
    } cases[] = {
        {"ab*", "AB%"}, {" ab ", "AB"}, {"a_b", "A\\_B"}, {"a?b", "A_B"}, {"a***b", "A%B"},
        {"50%", "50\\%"}, {"x\\y", "X\\\\Y"}, {"сч-*1", "СЧ-%1"}, {"o'r", "O'R"},
    };
    // The text is read as UTF-8 because one case is Cyrillic, and its letters must be made
    // capitals too.
    for (const auto &c : cases)
        EXPECT_EQ(TBillSearch::NumberPattern(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Pattern)) << c.Text;
}

TEST(BillSearchLetters, FlagsFirstStatesOnceStornoLast)
{
    const struct
    {
        bool Manual, Incorrect, Negative;
        // A code in small letters ("printed") is recognised too. An unknown code adds no letter,
        // and the second SENT of the last case adds nothing to the first.
        QStringList Codes;
        // Case carries meaning: Y stands for PAYED and y for SOMEPAYED, S for SENT and s for
        // STORNED.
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
    // Both lists hold the id 2, with different totals, so it can be told which of the two rows
    // survived.
    QList<TBillSearch::TBill> list(2);
    list[0].Id = 1;
    list[1].Id = 2;
    list[1].Total = QStringLiteral("10.00");
    QList<TBillSearch::TBill> add(2);
    add[0].Id = 2;
    add[0].Total = QStringLiteral("12.00");
    add[1].Id = 3;
    TBillSearch::Merge(list, add);
    // Ids 1, 2 and 2, 3 give three rows, not four: 2 is replaced where it stood and 3 goes to the
    // end. The size is asserted because list[2] is read below.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[1].Id, 2);
    EXPECT_EQ(list[1].Total, QStringLiteral("12.00"));
    EXPECT_EQ(list[2].Id, 3);
}

#include "bills/data/bill_info.h"

namespace {

// Sums are passed as decimal text, the form TBill keeps them in, so no test value goes through a
// double.
TBillSearch::TBill Doc(qint64 AId, const char *ATotal, const char *ANds, const char *ACurrency = "RUB")
{
    TBillSearch::TBill b;
    b.Id = AId;
    b.Total = QString::fromLatin1(ATotal);
    b.Nds = QString::fromLatin1(ANds);
    b.Currency = QString::fromLatin1(ACurrency);
    return b;
}

// The name alone is read as UTF-8, since the tests give Cyrillic names. AQty goes to ValueSum,
// which is added up into the last column of the copied text.
TBillSearch::TEntry Line(qint64 ABill, const char *AName, const char *ACurrency, const char *ATotal, const char *ANds,
                         const char *AQty)
{
    TBillSearch::TEntry e;
    e.BillId = ABill;
    e.Name = QString::fromUtf8(AName);
    e.Currency = QString::fromLatin1(ACurrency);
    e.Total = QString::fromLatin1(ATotal);
    e.Nds = QString::fromLatin1(ANds);
    e.ValueSum = QString::fromLatin1(AQty);
    return e;
}

} // namespace

TEST(BillInfoSums, PerCurrencyExactWithCountAndCopyText)
{
    const QList<TBillSearch::TBill> bills{Doc(1, "1000.00", "180.00"), Doc(2, "500.00", "90.00")};
    const QList<TBillSearch::TEntry> entries{Line(1, "Связь", "RUB", "1000.00", "180.00", "2"),
                                             Line(2, "Связь", "RUB", "500.00", "90.00", "1.5")};
    const TBillInfo::TSums s = TBillInfo::Sums(bills, entries, false, false);
    EXPECT_TRUE(s.Html.contains(QStringLiteral("<b>RUB</b> [2]"))) << s.Html.toStdString();
    // Money takes ten-thousandths of a unit: 1500.00 is 15000000.
    EXPECT_TRUE(s.Html.contains(TBillInfo::Money(15000000)));
    // The middle sum is the total less the VAT: 1500.00 - 270.00 = 1230.00.
    EXPECT_TRUE(s.Html.contains(QStringLiteral(">%1</td>").arg(TBillInfo::Money(12300000))));
    EXPECT_TRUE(s.Html.contains(QStringLiteral(" +%1 НДС").arg(TBillInfo::Money(2700000))));
    // Tab-separated and closed by CR LF. The count 2 is of documents, while 3.50 is the quantity
    // of the entries, 2 + 1.5.
    EXPECT_EQ(s.Csv, QStringLiteral("RUB\t2\t1500.00\t1230.00\t270.00\tНДС\t3.50\r\n"));
    // Tenths of a kopeck add up exactly; a negative VAT has no plus.
    const TBillInfo::TSums neg = TBillInfo::Sums({Doc(3, "0.10", "-0.20"), Doc(4, "0.20", "-0.10")}, {}, false, false);
    // Taking away a negative VAT raises the net sum: 0.30 - (-0.30) = 0.60. With no entries given
    // the quantity is 0.00.
    EXPECT_EQ(neg.Csv, QStringLiteral("RUB\t2\t0.30\t0.60\t-0.30\tНДС\t0.00\r\n"));
    EXPECT_FALSE(neg.Html.contains(QStringLiteral("+")));
    EXPECT_TRUE(TBillInfo::Sums({}, {}, false, false).Html.contains(QStringLiteral("Нет выбранных документов")));
}

TEST(BillInfoSums, PerEntryOneNameCellSpansItsCurrenciesAndTextIsEscaped)
{
    // The same name occurs in two currencies, and the name that sorts first is given last, so
    // grouping and sorting both show in the result.
    const QList<TBillSearch::TBill> bills{Doc(1, "300.00", "50.00"), Doc(2, "10.00", "0", "USD")};
    const QList<TBillSearch::TEntry> entries{Line(1, "Связь <межгород>", "RUB", "200.00", "30.00", "1"),
                                             Line(2, "Связь <межгород>", "USD", "10.00", "0", "1"),
                                             Line(1, "Аренда & обслуживание", "RUB", "100.00", "20.00", "1")};
    const TBillInfo::TSums s = TBillInfo::Sums(bills, entries, true, true);
    // The name's cell covers its two currency rows, and its [2] counts the documents of both
    // currencies together, while each currency row counts its own.
    EXPECT_TRUE(s.Html.contains(QStringLiteral("<td rowspan=2 valign=top><font color=navy>Связь &lt;межгород&gt;</font> [2]")))
        << s.Html.toStdString();
    EXPECT_TRUE(s.Html.contains(QStringLiteral("Аренда &amp; обслуживание")));
    // Escaping belongs to the HTML only: the copied text below keeps the brackets and the
    // ampersand as they are.
    EXPECT_FALSE(s.Html.contains(QStringLiteral("<межгород>")));
    // Names sorted; the second currency of a name continues under its cell.
    EXPECT_EQ(s.Csv, QStringLiteral("Аренда & обслуживание\t1\tRUB\t1\t100.00\t80.00\t20.00\tНДС\t1.00\r\n"
                                    "Связь <межгород>\t2\tRUB\t1\t200.00\t170.00\t30.00\tНДС\t1.00\r\n"
                                    "\t\tUSD\t1\t10.00\t10.00\t0.00\tНДС\t1.00\r\n"));
}

TEST(BillInfoIcons, SlotsOfTheStateColumn)
{
    using I = TBillInfo::TIcon;
    // Builds a document from its state letters, the same ones StateLetters gives, and from whether
    // it can be returned; StateIcons is given nothing else.
    const auto icons = [](const char *ALetters, bool AReturns) {
        TBillSearch::TBill b;
        b.States = QString::fromLatin1(ALetters);
        b.CanBeReturned = AReturns;
        return TBillInfo::StateIcons(b);
    };
    // Icons for a document with no state at all, in the order of the slots. There are seven
    // because a missing storno mark takes no place.
    const QList<I> absent{{TBillInfo::ilStates3, 0}, {TBillInfo::ilStates3, 1}, {TBillInfo::ilStates3, 5},
                          {TBillInfo::ilStates3, 6}, {TBillInfo::ilStates3, 2}, {TBillInfo::ilStates3, 11},
                          {TBillInfo::ilStates3, 10}};
    // Without returns eight slots less the absent storno mark; with returns the ninth waits.
    EXPECT_EQ(icons("", false), absent);
    // Without a storno mark the return icon is the eighth; with one, as in the next case, it moves
    // to index 8. An index past the seventh icon therefore depends on the storno.
    EXPECT_EQ(icons("", true), (absent + QList<I>{{TBillInfo::ilStates2, 13}}));
    const QList<I> got = icons("ERy-st", true);
    EXPECT_EQ(got[1], (I{TBillInfo::ilMain, 23}));    // exported beats registered
    EXPECT_EQ(got[2], (I{TBillInfo::ilStates1, 8}));  // partly paid
    EXPECT_EQ(got[3], (I{TBillInfo::ilStates1, 9}));  // a negative entry
    EXPECT_EQ(got[7], (I{TBillInfo::ilStates1, 12})); // storned
    EXPECT_EQ(got[8], (I{TBillInfo::ilStates1, 13})); // returned
    // Registered and exported share slot 1, so each is also tried alone to show its own icon.
    EXPECT_EQ(icons("E", false)[1], (I{TBillInfo::ilMain, 23}));
    EXPECT_EQ(icons("R", false)[1], (I{TBillInfo::ilStates1, 1}));
}

TEST(BillInfoAccept, WhichDocumentsTheListShows)
{
    // A zero total hides a document unless the second argument is set, or unless its type is
    // BILL_CORR, as set below.
    TBillSearch::TBill zero = Doc(1, "0.00", "0");
    EXPECT_FALSE(TBillInfo::Accept(zero, false, {}));
    EXPECT_TRUE(TBillInfo::Accept(zero, true, {}));
    zero.DocTypeCode = QStringLiteral("BILL_CORR");
    EXPECT_TRUE(TBillInfo::Accept(zero, false, {}));
    // The states come from the letters in States: Y is PAYED, so excluding PAYED hides the
    // document, while SOMEPAYED, whose letter is y, does not concern it.
    TBillSearch::TBill paid = Doc(2, "10.00", "0");
    paid.States = QStringLiteral("Y");
    EXPECT_FALSE(TBillInfo::Accept(paid, false, {QStringLiteral("PAYED")}));
    EXPECT_TRUE(TBillInfo::Accept(paid, false, {QStringLiteral("SOMEPAYED")}));
    // What a command added stays in sight whatever the last search excluded.
    EXPECT_TRUE(TBillInfo::Accept(paid, false, {QStringLiteral("PAYED")}, true));
    // The total is not zero, no state is excluded and the second argument is true, so only
    // HideInList can be the reason for the refusal.
    TBillSearch::TBill hidden = Doc(3, "10.00", "0");
    hidden.HideInList = true;
    EXPECT_FALSE(TBillInfo::Accept(hidden, true, {}));
}
