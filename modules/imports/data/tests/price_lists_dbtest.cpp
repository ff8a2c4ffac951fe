// Price lists and LCR tables as the demo operator builds them from the two demo price files
// (Rostelecom and TransTeleCom) once processed: the list's prices and flags, exact, side A by a
// grid and masks, parameters kept once; the routing table's choices, its children for new
// choices and for price checking, an owner's table; the matrices with their colours and hints;
// and the deletes that are refused while something uses the list or table.
#include "imports/data/aot_tables.h"
#include "imports/data/lcr_files.h"
#include "imports/data/price_imports.h"
#include "imports/data/price_lists.h"

#include "error_text.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/db_connection.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;
using L = TOPCPriceLists;
using T = TLCRTables;
using C = TLCRMatrix::TColor;
using K = TLCRMatrix::TColumn;

// The one date for the lists, tables and matrix loads of these tests, so that the results do not
// depend on the day the tests run.
const QDate kDay(2026, 12, 15);

// Each test works over two connections to the test database: db runs the code under test, c
// prepares rows and reads results. They are separate sessions, so what Q returns is what db has
// already committed, not what it still holds in an open transaction.
class PriceLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        c = bvxtest::connectTestDb();
        // The queries below name tables without a schema, so they depend on this path being set on
        // c before the first of them.
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        db = bvxtest::makeIdleConn();
        // The user and password go in before Connect, which logs in with them; the imports and
        // builds then run under an application user rather than as the session of c.
        db->SetUser(QStringLiteral("ivanov"));
        db->SetPassword(QStringLiteral("Ivanov2026"));
        db->Connect();
        // The two demo files made into the operators' plans.
        TPriceImports::Process(db.get(), 9021);
        // Both files have to be processed before any list is built: the MGRT prices expected below
        // come from the first plan, the MGTT prices from the second.
        TPriceImports::Process(db.get(), 9022);
    }
    void TearDown() override
    {
        // A test that stops halfway may leave a transaction open; it is rolled back here. The null
        // check covers a SetUp that failed before db was made.
        if (db && db->InTransaction())
            db->Rollback();
    }
    std::string Q(const std::string &sql) { return scalar(c.get(), sql); }
    // Shows a list's lines as one string, code:operator=price/flag, so that a whole list is
    // compared at once. The order by makes the string repeatable. Prices keep the digits they are
    // stored with, so 2.05 and 2.0500 would differ. A line with a null in any of these columns
    // would drop out of the string, since string_agg skips nulls.
    std::string Lines(qint64 AId)
    {
        return Q("select string_agg(full_phone_code || ':' || oper_code || '=' || price || '/' || flag, ' ' "
                 "order by full_phone_code, oper_code) from opc_price_list_lines where opc_price_list_id = " + std::to_string(AId));
    }
    // Shows a routing table as owner:code#choice=operator price, with "<old price" added when the
    // line has a parent price. The coalesce calls keep lines with missing parts visible: "-" for
    // no owner, "?" for no operator. For example, "MGRT:49#1=MGTT 2.95" is the first choice for
    // code 49 in MGRT's own routing.
    std::string Choices(qint64 AId)
    {
        return Q("select string_agg(coalesce(owner_oper_code, '-') || ':' || full_phone_code || '#' || choice || '=' || "
                 "coalesce(oper_code, '?') || ' ' || coalesce(price::text, '') || coalesce('<' || parent_price, ''), ' ' "
                 "order by owner_oper_code nulls first, full_phone_code, choice) from lcr_table_lines where lcr_table_id = "
                 + std::to_string(AId));
    }
    // Saves the table's header and parameters and returns its id; the lines come only from a later
    // T::Build. A zero price list goes with tables that take their prices from a parent or from
    // their own parameters.
    qint64 NewTable(const QString &AName, int AChoices, qint64 APriceList, const QString &AOwner = {}, qint64 AParent = 0,
                    TLCRChildRule ARule = TLCRChildRule::crNone, const QList<TListParam> &AParams = {})
    {
        T::TTable t;
        t.Name = AName;
        t.Dt = kDay;
        t.Currency = QStringLiteral("RUB");
        t.ChoiceCnt = AChoices;
        t.PriceListId = APriceList;
        t.OperCode = AOwner;
        t.ParentId = AParent;
        t.ChildRule = ARule;
        return T::Save(db.get(), t, AParams);
    }
    bvxtest::PGconnPtr c;
    std::unique_ptr<TbvxOraConnection> db;
};

// Checks a built list twice, first as stored lines and then through the matrix that shows it. A
// code that an operator does not price, even through a parent code, gets no line for that
// operator: 39 has MGTT only and 77 has MGRT only.
TEST_F(PriceLists, AListPricesEachCodeByEachOperatorsPlanExactly)
{
    L::Build(db.get(), 9221);
    // TransTeleCom has no French mobile codes: the price of France (its parent code) stands in.
    EXPECT_EQ(Lines(9221), "33:MGRT=2.0500/0 33:MGTT=2.1500/0 336:MGRT=6.4000/0 336:MGTT=2.1500/1 337:MGRT=6.4000/0 "
                           "337:MGTT=2.1500/1 39:MGTT=2.4000/0 49:MGRT=3.1000/0 49:MGTT=2.9500/0 4915:MGRT=7.2500/0 "
                           "4915:MGTT=7.1000/0 4916:MGRT=7.2500/0 4916:MGTT=7.1000/0 4917:MGRT=7.2500/0 "
                           "4917:MGTT=7.1000/0 77:MGRT=4.3333/0");
    // Building stamps the list with its date and time. If the list were not found, value(0) would
    // give an empty one and the two checks would fail instead of reading past the end.
    const auto list = L::Lists(db.get(), {}, {}, false, 9221).value(0);
    EXPECT_TRUE(list.ProcessDt.isValid());
    EXPECT_FALSE(list.ProcessTime.isEmpty());

    // The matrix: a row per code, a column per operator (by name), empty where none prices it;
    // names and zones in the chosen scheme, none without one.
    const qint64 zg = std::stoll(Q("select zone_group_id from opc_files where opc_file_id = 9021"));
    TPriceListMatrix m;
    m.Load(db.get(), 9221, 0, zg, kDay);
    ASSERT_EQ(m.Opers().size(), 2);
    EXPECT_EQ(m.Opers()[0].Name, QStringLiteral("Ростелеком"));
    // Nine distinct codes stand in the lines above: 33, 336, 337, 39, 49, 4915, 4916, 4917 and 77.
    // A code priced by both operators still makes one row.
    ASSERT_EQ(m.RowCount(), 9);
    // Rows are looked up by code, so the checks below do not rely on the order in which the matrix
    // keeps them.
    int r336 = -1, r39 = -1, r4916 = -1;
    for (int i = 0; i < m.RowCount(); ++i) {
        if (m.Row(i).Code == u"336")
            r336 = i;
        if (m.Row(i).Code == u"39")
            r39 = i;
        if (m.Row(i).Code == u"4916")
            r4916 = i;
    }
    // Column 0 is Rostelecom, as checked above, so column 1 is TransTeleCom. Its price for 336 is
    // the 2.1500 of code 33.
    EXPECT_EQ(FormatPrice(m.Cell(r336, 1).Price), QStringLiteral("2.1500"));
    // The flag is the character '1' for a price taken from a parent code. An empty cell, such as
    // Rostelecom's for 39, has the value 0 and not the character '0'.
    EXPECT_EQ(m.Cell(r336, 1).Flag, '1');
    EXPECT_EQ(m.Cell(r39, 0).Flag, 0);
    EXPECT_EQ(m.Row(r4916).Zone, QStringLiteral("Германия моб."));
    // Changing the naming scheme reloads names alone: the zone becomes empty while the nine rows
    // and their prices stay as loaded.
    m.ReloadNames(db.get(), 0, 0);
    EXPECT_EQ(m.Row(r4916).Zone, QString());
    EXPECT_EQ(m.RowCount(), 9);
    EXPECT_EQ(FormatPrice(m.Cell(r4916, 0).Price), QStringLiteral("7.2500"));

    // A list never built shows nothing.
    L::TPriceList empty;
    empty.Name = QStringLiteral("Пустой");
    empty.Currency = QStringLiteral("RUB");
    // The list is saved but not built, so it has a header and no lines; the matrix, still full
    // from 9221, must come out empty after this load.
    m.Load(db.get(), L::Save(db.get(), empty, {}), 0, 0, kDay);
    EXPECT_EQ(m.RowCount(), 0);
    EXPECT_TRUE(m.Opers().isEmpty());
}

// Parameters starting with "a_" choose the codes of a list and those starting with "b_" the
// operators. Here the codes come from a grid narrowed by a mask, and the operators are named one
// by one.
TEST_F(PriceLists, SideAByGridAndMasksAndParametersKeptOnce)
{
    // A grid with the code "4" only: the operators price codes below it, the dearest counts.
    exec(c.get(), "insert into phone_code_groups (phone_code_group_id, name) values (92201, 'Сетка теста')");
    // Code 3 is in the grid to show that the mask works: with "4*" it must be missing from the
    // built list.
    exec(c.get(), "insert into phone_codes (phone_code_id, full_phone_code, phone_code_name, phone_code_group_id) "
                  "values (92201, '4', 'Европа 4', 92201), (92202, '3', 'Европа 3', 92201)");
    L::TPriceList l;
    l.Name = QStringLiteral("Европа");
    l.Dt = kDay;
    l.Currency = QStringLiteral("RUB");
    // MGTT is given twice on purpose: five parameters go in and four rows are stored. The mask is
    // converted before saving, so the table holds "4%" for the typed "4*".
    QList<TListParam> params{{QStringLiteral("a_phone_code_group_id"), QStringLiteral("92201")},
                             {QStringLiteral("a_full_phone_code"), MaskFromUser(QStringLiteral("4*"))},
                             {QStringLiteral("b_oper_code"), QStringLiteral("MGRT")},
                             {QStringLiteral("b_oper_code"), QStringLiteral("MGTT")},
                             {QStringLiteral("b_oper_code"), QStringLiteral("MGTT")}};
    // The id is kept in l so that the second Save below changes this list instead of adding
    // another.
    l.Id = L::Save(db.get(), l, params);
    EXPECT_EQ(Q("select string_agg(param_code || '=' || param_value, ' ' order by 1) from opc_price_list_params "
                "where opc_price_list_id = " + std::to_string(l.Id)),
              "a_full_phone_code=4% a_phone_code_group_id=92201 b_oper_code=MGRT b_oper_code=MGTT");
    EXPECT_EQ(MaskToUser(QStringLiteral("4%_")), QStringLiteral("4*?"));
    // A typed percent sign is the character, not a wildcard, both ways.
    EXPECT_EQ(MaskFromUser(QStringLiteral("4%*")), QStringLiteral("4\\%%"));
    // The text holds both wildcards and both of the characters that SQL uses for them. It comes
    // back unchanged only if the typed percent and underscore are told apart from those made out
    // of * and ?.
    EXPECT_EQ(MaskToUser(MaskFromUser(QStringLiteral("4%*_?"))), QStringLiteral("4%*_?"));
    L::Build(db.get(), l.Id);
    // Neither operator prices 4 itself, so the dearest code below it is taken: for MGRT the larger
    // of 3.1000 (49) and 7.2500 (4915 to 4917), for MGTT the larger of 2.9500 and 7.1000. Flag 2
    // marks a price found this way.
    EXPECT_EQ(Lines(l.Id), "4:MGRT=7.2500/2 4:MGTT=7.1000/2");

    // Saved again unchanged: the parameter rows stay the rows they were.
    const std::string before = Q("select string_agg(xmin::text, ',' order by param_value) from opc_price_list_params "
                                 "where opc_price_list_id = " + std::to_string(l.Id));
    // xmin is the transaction that wrote a row version, so deleting and inserting the same values
    // again would change it even though the contents look equal. Save therefore has to compare the
    // parameters and leave unchanged rows alone.
    L::Save(db.get(), l, L::Params(db.get(), l.Id));
    EXPECT_EQ(Q("select string_agg(xmin::text, ',' order by param_value) from opc_price_list_params where opc_price_list_id = "
                + std::to_string(l.Id)),
              before);
    EXPECT_EQ(DedupParams(params).size(), 4);
    // Name and currency are required.
    l.Name.clear();
    EXPECT_TRUE(bvxtest::MessageOf([&] { L::Save(db.get(), l, {}); }).startsWith(QStringLiteral("Укажите наименование")));
    // The refused Save must not leave a transaction open on the connection, or the next operation
    // would run inside it.
    EXPECT_FALSE(db->InTransaction());
}

// Follows one table through ranking, a child that adds choices, a child that compares prices, and
// the deletes, which have to go from the children up.
TEST_F(PriceLists, ARoutingTableRanksTheOperatorsAndItsChildrenExtendOrCheckIt)
{
    // The demo table: two choices from the demo list, cheapest first.
    T::Build(db.get(), 9221);
    // Choices are numbered from 1 by rising price within a code. For 336, MGTT comes first with
    // its borrowed 2.1500 against MGRT's own 6.4000. Codes 39 and 77 are priced by one operator
    // each, so they have no second choice.
    EXPECT_EQ(Choices(9221), "-:33#1=MGRT 2.0500 -:33#2=MGTT 2.1500 -:336#1=MGTT 2.1500 -:336#2=MGRT 6.4000 "
                             "-:337#1=MGTT 2.1500 -:337#2=MGRT 6.4000 -:39#1=MGTT 2.4000 -:49#1=MGTT 2.9500 "
                             "-:49#2=MGRT 3.1000 -:4915#1=MGTT 7.1000 -:4915#2=MGRT 7.2500 -:4916#1=MGTT 7.1000 "
                             "-:4916#2=MGRT 7.2500 -:4917#1=MGTT 7.1000 -:4917#2=MGRT 7.2500 -:77#1=MGRT 4.3333");

    // One choice, then a child for new choices with two: the parent's first, the next new.
    const qint64 one = NewTable(QStringLiteral("Один выбор"), 1, 9221);
    // The parent is built before its child, because the child takes over the choices that the
    // parent already has.
    T::Build(db.get(), one);
    const qint64 more = NewTable(T::ChildName(TLCRChildRule::crNewChoices, QStringLiteral("Один выбор")), 2, 9221, {}, one,
                                 TLCRChildRule::crNewChoices);
    EXPECT_EQ(T::Tables(db.get(), {}, {}, false, more).value(0).Name, QStringLiteral("Новые выборы для Один выбор"));
    T::Build(db.get(), more);
    EXPECT_EQ(Q("select string_agg(choice || '=' || oper_code, ' ' order by choice) from lcr_table_lines "
                "where full_phone_code = '49' and lcr_table_id = " + std::to_string(more)),
              "1=MGTT 2=MGRT");
    TLCRMatrix m;
    // The matrix is given the parent and the child rule, as the colours depend on both. The parent
    // has one choice and the child two, so choice 2 counts as new and is blue while choice 1 stays
    // plain.
    m.Load(db.get(), more, one, TLCRChildRule::crNewChoices, kDay, 0, 0);
    EXPECT_EQ(m.ParentChoiceCount(), 1);
    EXPECT_EQ(m.ChoiceCount(), 2);
    EXPECT_FALSE(m.HasOwners());
    EXPECT_TRUE(m.Style(0, K::Price, 2) == (TLCRMatrix::TStyle{C::Blue, C::None}));
    EXPECT_TRUE(m.Style(0, K::Oper, 1) == TLCRMatrix::TStyle{});

    // TransTeleCom makes Germany cheaper: a child for price checking shows old and new.
    exec(c.get(), "update tariff_tables r set qty_units = 2.5 from opc_files f, zones z where f.opc_file_id = 9022 "
                  "and r.tariff_plan_id = f.tariff_plan_id and z.zone_id = r.zone_id and z.zone_name = 'Германия'");
    // This child has no price list, just a parent: it compares today's prices with those in the
    // lines of 9221.
    const qint64 check = NewTable(QStringLiteral("Проверка"), 2, 0, {}, 9221, TLCRChildRule::crCheckPrices);
    T::Build(db.get(), check);
    // List 9221 is not built again, yet the new 2.5 appears, so the check works from the changed
    // tariff and not from the list's stored lines. The parent price stays at the 2.9500 that 9221
    // was built with. MGRT did not change, hence 3.1000 on both sides.
    EXPECT_EQ(Q("select string_agg(choice || '=' || oper_code || ' ' || price || '<' || parent_price, ' ' order by choice) "
                "from lcr_table_lines where full_phone_code = '49' and lcr_table_id = " + std::to_string(check)),
              "1=MGTT 2.5<2.9500 2=MGRT 3.1000<3.1000");
    m.Load(db.get(), check, 9221, TLCRChildRule::crCheckPrices, kDay, 0, 0);
    int r49 = -1;
    for (int i = 0; i < m.RowCount(); ++i)
        if (m.Row(i).Code == u"49")
            r49 = i;
    ASSERT_GE(r49, 0);
    // A price that fell, 2.9500 to 2.5, is shown white and green; an unchanged one gets neither a
    // colour nor a hint.
    EXPECT_TRUE(m.Style(r49, K::Price, 1) == (TLCRMatrix::TStyle{C::White, C::Green}));
    EXPECT_TRUE(m.Style(r49, K::Price, 2) == TLCRMatrix::TStyle{});
    // The hint pads prices to four decimals, so the stored 2.5 reads 2.5000.
    EXPECT_EQ(m.Hint(r49, K::Price, 1), QStringLiteral("Старая цена: 2.9500\n Новая цена: 2.5000"));
    EXPECT_EQ(m.Hint(r49, K::Price, 2), QString());

    // Refused while used: the parent with its children, the list with its tables.
    EXPECT_TRUE(bvxtest::MessageOf([&] { T::Delete(db.get(), 9221); }).contains(QStringLiteral("дочерние таблицы")));
    // Routing table 9221 is still there, as its own delete was just refused, and it uses the list
    // of the same number.
    EXPECT_TRUE(bvxtest::MessageOf([&] { L::Delete(db.get(), 9221); }).contains(QStringLiteral("используется таблицами LCR")));
    EXPECT_EQ(Q("select count(*) from lcr_tables where lcr_table_id = 9221"), "1");
    // The two children have no children of their own, so these deletes go through where the
    // parent's did not.
    T::Delete(db.get(), check);
    T::Delete(db.get(), more);
    EXPECT_EQ(Q("select count(*) from lcr_tables where lcr_table_id in (" + std::to_string(check) + "," + std::to_string(more) + ")"),
              "0");
}

// With an owner, the table keeps the owner's own price as choice 0 and ranks the other operators
// from 1. The matrix then colours the owner's price by comparing it with the dearest of those
// choices.
TEST_F(PriceLists, AnOwnersTableFromItsOwnParametersColoursTheOwnersPrice)
{
    // Parameters instead of a list: a private list is made for the table and goes with it.
    const qint64 own = NewTable(QStringLiteral("Для Ростелекома"), 3, 0, QStringLiteral("MGRT"), 0, TLCRChildRule::crNone,
                                {{QStringLiteral("b_oper_code"), QStringLiteral("MGRT")},
                                 {QStringLiteral("b_oper_code"), QStringLiteral("MGTT")},
                                 {QStringLiteral("a_full_phone_code"), QStringLiteral("%")},
                                 {QStringLiteral("a_full_phone_code"), QStringLiteral("%")}});
    // Four parameters were given, the "%" mask twice; the repeated one is stored once, as with
    // lists.
    EXPECT_EQ(Q("select count(*) from lcr_table_params where lcr_table_id = " + std::to_string(own)), "3");
    T::Build(db.get(), own);
    // The id of the private list is read now, because the row that holds it disappears when the
    // table is deleted at the end.
    const std::string pl = Q("select own_price_list_id from lcr_tables where lcr_table_id = " + std::to_string(own));
    EXPECT_EQ(Q("select is_private from opc_price_list where opc_price_list_id = " + pl), "1");
    // Private lists are left out unless the last argument asks for them, so the same query finds
    // more lists with true than with false.
    EXPECT_TRUE(L::Lists(db.get(), {}, {}, false).size() < L::Lists(db.get(), {}, {}, true).size());
    // MGRT owns the table, so it is choice 0 and takes no part in the ranking. Three choices were
    // allowed, but MGTT is the one operator left and only choice 1 is filled.
    EXPECT_EQ(Q("select string_agg(choice || '=' || oper_code || ' ' || price, ' ' order by choice) from lcr_table_lines "
                "where full_phone_code = '4915' and lcr_table_id = " + std::to_string(own)),
              "0=MGRT 7.2500 1=MGTT 7.1000");

    TLCRMatrix m;
    m.Load(db.get(), own, 0, TLCRChildRule::crNone, kDay, 0, 0);
    EXPECT_TRUE(m.HasOwners());
    int r4915 = -1, r77 = -1, r39 = -1;
    for (int i = 0; i < m.RowCount(); ++i) {
        // The owner is set on rows without an owner's price too, such as 39, which only MGTT
        // prices.
        EXPECT_EQ(m.Row(i).Owner, QStringLiteral("MGRT"));
        if (m.Row(i).Code == u"4915")
            r4915 = i;
        if (m.Row(i).Code == u"77")
            r77 = i;
        if (m.Row(i).Code == u"39")
            r39 = i;
    }
    // The owner's 7.25 above its dearest choice 7.10: nothing; 77 priced by the owner alone: red
    // row; 39 not priced by the owner at all.
    EXPECT_TRUE(m.Style(r4915, K::OwnerPrice, 0) == TLCRMatrix::TStyle{});
    // For 77 the owner has 4.3333 and there is no other choice to route to; the colour is checked
    // on the fixed column because it belongs to the row, not to the price.
    EXPECT_TRUE(m.Style(r77, K::Fixed, 0) == (TLCRMatrix::TStyle{C::None, C::Red}));
    EXPECT_TRUE(m.Style(r39, K::OwnerPrice, 0) == TLCRMatrix::TStyle{});
    // Equal to the dearest choice: blue; the owner dearer... cheaper than it: red.
    exec(c.get(), "update lcr_table_lines set price = 7.1 where choice = 0 and full_phone_code = '4915' and lcr_table_id = "
                      + std::to_string(own));
    // For 49 the dearest choice is MGTT at 2.9500, so an owner's price of 2.0 falls below it.
    exec(c.get(), "update lcr_table_lines set price = 2.0 where choice = 0 and full_phone_code = '49' and lcr_table_id = "
                      + std::to_string(own));
    // The prices were changed directly in the database, so the matrix has to be loaded again to
    // see them.
    m.Load(db.get(), own, 0, TLCRChildRule::crNone, kDay, 0, 0);
    int r49 = -1;
    for (int i = 0; i < m.RowCount(); ++i)
        if (m.Row(i).Code == u"49")
            r49 = i;
    // The comparison is by value and not by text: 7.1 equals the choice's 7.1000 although the
    // digits differ.
    EXPECT_TRUE(m.Style(r4915, K::OwnerPrice, 0) == (TLCRMatrix::TStyle{C::White, C::Blue}));
    EXPECT_TRUE(m.Style(r49, K::OwnerPrice, 0) == (TLCRMatrix::TStyle{C::White, C::Red}));

    T::Delete(db.get(), own);
    EXPECT_EQ(Q("select count(*) from opc_price_list where opc_price_list_id = " + pl), "0");
}

// Makes one file line as the import receives it, with the values as text so that prices keep their
// digits. p0 is the owner's price, o1 and p1 the first choice, o2 and p2 the second. What is not
// given is left out of the map rather than inserted empty.
QVariantMap LcrLine(const char *ACode, const char *AP0, const char *AO1, const char *AP1, const char *AO2 = nullptr,
                    const char *AP2 = nullptr)
{
    QVariantMap m{{QStringLiteral("code"), QString::fromLatin1(ACode)}, {QStringLiteral("o1"), QString::fromLatin1(AO1)},
                  {QStringLiteral("p1"), QString::fromLatin1(AP1)}};
    if (AP0)
        m.insert(QStringLiteral("p0"), QString::fromLatin1(AP0));
    if (AO2) {
        m.insert(QStringLiteral("o2"), QString::fromLatin1(AO2));
        m.insert(QStringLiteral("p2"), QString::fromLatin1(AP2));
    }
    return m;
}

// Takes three files through import, processing, joint processing and undo. A file's operator
// becomes the owner of its lines; a file without one gives lines with no owner.
TEST_F(PriceLists, RoutingFilesLoadIntoTablesOneByOneOrSeveralIntoOne)
{
    using F = TLCRFiles;
    EXPECT_TRUE(bvxtest::MessageOf([&] { F::ImportFile(db.get(), QStringLiteral("x.csv"), {}, {}, {LcrLine("49", nullptr, "MGTT", "1")}); })
                    .startsWith(QStringLiteral("Укажите валюту")));
    // Rostelecom's own routing: its price as choice 0; a bad code and an unknown operator fail.
    const qint64 own = F::ImportFile(db.get(), QStringLiteral("rt.csv"), QStringLiteral("MGRT"), QStringLiteral("RUB"),
                                     {LcrLine("49", "3.1", "MGTT", "2.95", "LOCAL", "3.2"), LcrLine("4x", nullptr, "MGTT", "1"),
                                      LcrLine("33", nullptr, "NOPE", "1")});
    const qint64 common = F::ImportFile(db.get(), QStringLiteral("common.csv"), {}, QStringLiteral("RUB"),
                                        {LcrLine("49", nullptr, "MGTT", "2.9500")});
    // Code 55 is in this file twice with different prices, so neither line can be chosen over the
    // other; 33 is the line that should load.
    const qint64 other = F::ImportFile(db.get(), QStringLiteral("tt.csv"), QStringLiteral("MGTT"), QStringLiteral("RUB"),
                                       {LcrLine("33", "2.15", "MGRT", "2.05"), LcrLine("55", "1", "MGRT", "1"),
                                        LcrLine("55", "2", "MGRT", "2")});
    auto files = F::Files(db.get(), {}, {}, own);
    ASSERT_EQ(files.size(), 1);
    // The count covers every imported line, including the two that fail later, since the lines are
    // not checked until processing.
    EXPECT_EQ(files[0].Cnt, 3);
    EXPECT_TRUE(F::MayProcessIntoOne(F::Files(db.get(), {}, {}, own) + F::Files(db.get(), {}, {}, common)));
    // One file is not enough for a joint table; it takes at least two, as in the check above.
    EXPECT_FALSE(F::MayProcessIntoOne(F::Files(db.get(), {}, {}, own)));
    F::Process(db.get(), own);
    files = F::Files(db.get(), {}, {}, own);
    // State E does not mean that nothing was loaded: the two wrong lines are counted and the good
    // line for 49 still makes a table.
    EXPECT_EQ(files[0].State, u'E');
    EXPECT_EQ(files[0].ErrCnt, 2);
    // Choice 0 is the owner's price and is not counted, so the line with p0, o1 and o2 gives two
    // choices.
    EXPECT_EQ(files[0].ChoiceCnt, 2);
    const qint64 table = files[0].LcrTableId;
    ASSERT_GT(table, 0);
    EXPECT_EQ(Choices(table), "MGRT:49#0=MGRT 3.1 MGRT:49#1=MGTT 2.95 MGRT:49#2=LOCAL 3.2");
    const auto lines = F::Lines(db.get(), own);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2].ProcessMsg, QStringLiteral("Неизвестный оператор: NOPE"));
    EXPECT_EQ(lines[0].P[1], QStringLiteral("2.95"));
    // A loaded file's table cannot go while the file keeps it.
    EXPECT_TRUE(bvxtest::MessageOf([&] { T::Delete(db.get(), table); }).contains(QStringLiteral("используется")));
    // Loaded files are not loaded into one; two others of different operators are.
    EXPECT_FALSE(F::MayProcessIntoOne(F::Files(db.get(), {}, {}, own) + F::Files(db.get(), {}, {}, common)));
    // Both files end up pointing at one new table, where their lines stay apart by owner: none for
    // the common file, MGTT for the other.
    F::ProcessIntoOne(db.get(), {common, other});
    const qint64 joint = F::Files(db.get(), {}, {}, common).value(0).LcrTableId;
    EXPECT_EQ(F::Files(db.get(), {}, {}, other).value(0).LcrTableId, joint);
    // The line without an owner comes first because Choices sorts nulls first. Code 55 is missing,
    // as both of its lines failed.
    EXPECT_EQ(Choices(joint), "-:49#1=MGTT 2.9500 MGTT:33#0=MGTT 2.15 MGTT:33#1=MGRT 2.05");
    // A code given twice in a file fails on both of its lines.
    const auto twice = F::Lines(db.get(), other);
    ASSERT_EQ(twice.size(), 3);
    EXPECT_EQ(twice[1].ProcessMsg, QStringLiteral("Код направления указан в файле дважды"));
    EXPECT_EQ(twice[2].ProcessMsg, QStringLiteral("Код направления указан в файле дважды"));
    // Undone: the file's lines leave the table; the last file's undo removes the table.
    F::FileOperation(db.get(), QStringLiteral("cancel_process_file"), {other});
    // The joint table stays, because the common file still uses it; what went is the MGTT lines of
    // the cancelled file.
    EXPECT_EQ(Choices(joint), "-:49#1=MGTT 2.9500");
    // Each of these files is by now the last one of its table, so both tables go along with the
    // files.
    F::FileOperation(db.get(), QStringLiteral("cancel_process_and_delete_file"), {common, own});
    EXPECT_EQ(Q("select count(*) from lcr_tables where lcr_table_id in (" + std::to_string(joint) + "," + std::to_string(table) + ")"),
              "0");
    EXPECT_EQ(Q("select count(*) from lcr_files where lcr_file_id in (" + std::to_string(common) + "," + std::to_string(own) + ")"),
              "0");
    EXPECT_FALSE(db->InTransaction());
}

// A file of targets: each line takes its first error, lines sharing a code both fail, and only
// the good line reaches the table; a second run changes nothing.
TEST_F(PriceLists, AnAnalysisFileKeepsEachLinesFirstErrorAndWritesTheRestOnce)
{
    using F = TAOTFiles;
    // A null price leaves the key out of the map, which is how the line for 81 comes to have no
    // price.
    auto line = [](const char *ACodes, const char *APrice) {
        QVariantMap m{{QStringLiteral("codes"), QString::fromLatin1(ACodes)}};
        if (APrice)
            m.insert(QStringLiteral("price"), QString::fromLatin1(APrice));
        return m;
    };
    const qint64 id = F::ImportFile(db.get(), QStringLiteral("aot.csv"), QStringLiteral("RUB"),
                                    QString::fromStdString(Q("select min(aot_code) from aot_codes")),
                                    {line("49", "1.25"), line("7x", "1"), line("33", "2"), line("33", "3"), line("81", nullptr)});
    // Line ids follow the order of the file, so the states can be compared as one string in that
    // order.
    const std::string states = "select string_agg(codes || '=' || process_state || ':' || coalesce(process_msg, ''), ' | ' "
                               "order by aot_file_line_id) from aot_file_lines where aot_file_id = " + std::to_string(id);
    // The table is reached through the file's own link, so the query follows whichever table the
    // file has after each run.
    const std::string written = "select string_agg(l.full_phone_code || '=' || l.tariff, ' ' order by l.full_phone_code) "
                                "from aot_table_lines l join aot_files f on f.aot_table_id = l.aot_table_id "
                                "where f.aot_file_id = " + std::to_string(id);
    const std::string expected = "49=P: | 7x=E:Неверный код направления: 7x | 33=E:Код направления указан в файле дважды"
                                 " | 33=E:Код направления указан в файле дважды | 81=E:Не указана стоимость";
    // The second pass must give the same messages, the same single written line and the same count
    // of four errors (7x, 33 twice and 81). Doubled lines or errors added up over the runs would
    // show here.
    for (int run = 0; run < 2; ++run) {
        F::Process(db.get(), id);
        EXPECT_EQ(Q(states), expected) << run;
        EXPECT_EQ(Q(written), "49=1.25") << run;
        const auto files = F::Files(db.get(), {}, {}, id);
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files[0].State, u'E');
        EXPECT_EQ(files[0].ErrCnt, 4);
    }
}

// Code, tariff and duration are text, as typed in the form, so that decimals such as 0.1 reach the
// calculation exactly.
TAOTTables::TLine Typed(const char *ACode, const char *ATariff, const char *ADuration = "")
{
    TAOTTables::TLine l;
    l.Code = QString::fromLatin1(ACode);
    l.Tariff = QString::fromLatin1(ATariff);
    l.Duration = QString::fromLatin1(ADuration);
    return l;
}

// Income is the tariff less the route's rate, times the duration. The route comes from routing
// table 9221, which is therefore built first.
TEST_F(PriceLists, AnAnalysisPricesTargetsAgainstTheRoutingTableExactly)
{
    using A = TAOTTables;
    T::Build(db.get(), 9221);
    A::TTable t;
    t.Name = QStringLiteral("Таргеты");
    t.Dt = kDay;
    t.Code = QStringLiteral("C");
    t.Currency = QStringLiteral("RUB");
    t.LcrTableId = 9221;
    // A code typed twice is refused, with nothing saved.
    const auto before = Q("select count(*) from aot_tables");
    EXPECT_TRUE(bvxtest::MessageOf([&] {
                    A::Save(db.get(), t, {Typed("49", "1"), Typed("49", "2")});
                }).startsWith(QStringLiteral("Код направления указан в строках дважды")));
    // The refusal must come before anything is kept: not even the table's header may remain
    // without its lines.
    EXPECT_EQ(Q("select count(*) from aot_tables"), before);
    // The three lines cover a code found in the routing table itself (4916), one found through its
    // parent (390 by 39) and one with no route (81).
    t.Id = A::Save(db.get(), t,
                   {Typed("4916", "8.1", "100"), Typed("390", "0.1", "0.2"), Typed("81", "1", "1")});
    EXPECT_EQ(A::Lines(db.get(), t.Id, false).size(), 3);
    A::Process(db.get(), t.Id);
    const auto lines = A::Lines(db.get(), t.Id, true);
    // A table cannot hold a code twice, as the refusal above shows, so no line is lost when they
    // are put in a map by code.
    QMap<QString, A::TLine> by;
    for (const auto &l : lines)
        by.insert(l.Code, l);
    // 4916 by its own code, 390 by its parent 39; incomes exact: (0.1 - 2.4) * 0.2.
    EXPECT_EQ(by[QStringLiteral("4916")].Oper1, QStringLiteral("MGTT"));
    // MinIncome goes with the cheapest rate and MaxIncome with the dearest, so the first is the
    // larger number here: (8.1 - 7.1000) * 100 = 100.0000 against (8.1 - 7.2500) * 100 = 85.0000.
    EXPECT_EQ(by[QStringLiteral("4916")].MinIncome, QStringLiteral("100.0000"));
    EXPECT_EQ(by[QStringLiteral("4916")].MaxIncome, QStringLiteral("85.0000"));
    // The fifth decimal comes from exact multiplication: four decimals of the difference, -2.3000,
    // and one of the duration, 0.2.
    EXPECT_EQ(by[QStringLiteral("390")].MinIncome, QStringLiteral("-0.46000"));
    // No route for 81; the LCR's other codes are added.
    EXPECT_EQ(by[QStringLiteral("81")].Oper1, QString());
    // IsAdded tells the codes brought in from the routing table from those typed by the user; 33
    // was not typed, 390 was.
    EXPECT_TRUE(by[QStringLiteral("33")].IsAdded);
    EXPECT_FALSE(by[QStringLiteral("390")].IsAdded);
    // A second run clears a route that nothing in the table backs any more.
    exec(c.get(), "update aot_table_lines set oper1 = 'MGRT', rate1 = 1 where full_phone_code = '81' and aot_table_id = "
                      + std::to_string(t.Id));
    A::Process(db.get(), t.Id);
    // The expected "--" is an empty operator followed by an empty rate: the planted MGRT and 1 are
    // both gone. The route of 390, which the table still backs, must stay as it was after the
    // first run.
    EXPECT_EQ(Q("select coalesce(oper1, '-') || coalesce(rate1::text, '-') from aot_table_lines where full_phone_code = '81' "
                "and aot_table_id = " + std::to_string(t.Id)),
              "--");
    EXPECT_EQ(Q("select oper1 from aot_table_lines where full_phone_code = '390' and aot_table_id = " + std::to_string(t.Id)),
              by[QStringLiteral("390")].Oper1.toStdString());
    // A price changed in the results follows in the income.
    A::UpdateLine(db.get(), t.Id, QStringLiteral("4916"), QStringLiteral("7.2"), QStringLiteral("100"));
    // The income follows without another Process: (7.2 - 7.1000) * 100 = 10.0000.
    for (const auto &l : A::Lines(db.get(), t.Id, true)) {
        if (l.Code == u"4916") {
            EXPECT_EQ(l.MinIncome, QStringLiteral("10.0000"));
        }
    }
    // The analysis keeps its LCR table.
    EXPECT_TRUE(bvxtest::MessageOf([&] { T::Delete(db.get(), 9221); }).contains(QStringLiteral("LCR")));
    // Deleting the analysis takes its lines with it, both the typed ones and those added from the
    // routing table.
    A::Delete(db.get(), t.Id);
    EXPECT_EQ(Q("select count(*) from aot_table_lines where aot_table_id = " + std::to_string(t.Id)), "0");

    // A supplier's tariff file processed into a table of its type.
    EXPECT_TRUE(bvxtest::MessageOf([&] {
                    TAOTFiles::ImportFile(db.get(), QStringLiteral("s.csv"), QStringLiteral("RUB"), {},
                                          {QVariantMap{{QStringLiteral("codes"), QStringLiteral("49")}}});
                }).startsWith(QStringLiteral("Укажите тип аналитики AOT")));
    // One file line may hold a range: 4915-4916 becomes two table lines with the same price of
    // 6.9. The second line has a letter in its code and is the single error counted below.
    const qint64 f = TAOTFiles::ImportFile(
        db.get(), QStringLiteral("s.csv"), QStringLiteral("RUB"), QStringLiteral("S"),
        {QVariantMap{{QStringLiteral("codes"), QStringLiteral("4915-4916")}, {QStringLiteral("price"), QStringLiteral("6.9")},
                     {QStringLiteral("duration"), QStringLiteral("10")}},
         QVariantMap{{QStringLiteral("codes"), QStringLiteral("4x")}, {QStringLiteral("price"), QStringLiteral("1")}}});
    TAOTFiles::Process(db.get(), f);
    const auto file = TAOTFiles::Files(db.get(), {}, {}, f).value(0);
    EXPECT_EQ(file.State, u'E');
    EXPECT_EQ(file.ErrCnt, 1);
    // The id is used in the queries that follow; with zero they would find nothing and the last
    // check would pass without proving that a table was removed.
    ASSERT_GT(file.AOTTableId, 0);
    EXPECT_EQ(Q("select string_agg(full_phone_code || '=' || tariff, ' ' order by full_phone_code) from aot_table_lines "
                "where aot_table_id = " + std::to_string(file.AOTTableId)),
              "4915=6.9 4916=6.9");
    // The table was made by processing this file, so undoing and deleting the file removes the
    // table as well.
    TAOTFiles::FileOperation(db.get(), QStringLiteral("cancel_process_and_delete_file"), {f});
    EXPECT_EQ(Q("select count(*) from aot_tables where aot_table_id = " + std::to_string(file.AOTTableId)), "0");
}

} // namespace
