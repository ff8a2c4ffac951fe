// The entity selector's statements over the demo data: each target kind with its ancestors,
// filters by name, client group, restriction list, classifier, service class and period, the
// clients without a main group, and the display of previously checked entities.
#include "clientcard/data/entity_selector_sql.h"

#include "base/ora_connection.h"
#include "ground/exceptions.h"

#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QSet>

namespace {

using E = TSelectClientEntity;

// Each test sets filter fields on Q, asks Q for a display select and compares the rows it yields
// with the rows of a plain select over the base tables. Both run on the same connection, so rows a
// test inserts without committing are seen on either side. Googletest builds a new fixture for
// each test, so filters never pass from one test to another. Inside a test they stay set from one
// search to the next, and a step that no longer wants a filter has to clear it.
class EntitySelectorQuery : public ::testing::Test
{
protected:
    std::unique_ptr<TbvxOraConnection> conn = bvxtest::makeConn();
    TEntitySelectorSql Q;

    // The work date is pinned to 1 December 2026, so results that depend on it, such as the
    // greying of ended clients, do not change with the day the tests run.
    void SetUp() override { Q.WorkDate = QDateTimeToDateTime(QDateTime(QDate(2026, 12, 1), QTime(0, 0))); }
    // Undoes the uncommitted inserts and updates of a test. A test that commits has to remove its
    // own rows, as the card saving test does.
    void TearDown() override { conn->Rollback(); }

    // Yields one value as text, so ids can be pasted straight into further SQL and numbers are
    // compared as strings, such as "0" for a count.
    QString Scalar(const QString &Sql) { return conn->Select(Sql, QVariantList()).toString(); }
    // Reads the first column only. The result is a set: row order is lost and a value returned
    // twice counts once, so expected selects need neither an order nor a distinct.
    QSet<QString> Ids(const QString &Sql)
    {
        QSet<QString> Out;
        auto R = conn->Select(Sql, {}, QVariantList());
        while (!R->Eof()) {
            Out.insert(R->GetAsString(0));
            R->Next();
        }
        return Out;
    }
    // "letter:id" of every displayed row.
    QSet<QString> Shown(const QString &Display)
    {
        // The display text is itself a complete select and is run here as a subselect. It must
        // therefore not be empty or end in a semicolon, and it has to expose the columns entity
        // and id.
        return Ids(QStringLiteral("select entity || ':' || id from (") + Display + QStringLiteral(") x"));
    }
    QSet<QString> Search()
    {
        // PrepareSearch has to run before the display is read, because it stages on this
        // connection the data that the display select then shows. The filters are taken from Q as
        // they stand at this call.
        const QString D = Q.PrepareSearch(conn.get());
        return Shown(D);
    }
    // Rows of one kind.
    static QSet<QString> Of(const QSet<QString> &Rows, char Letter)
    {
        // The letter comparison is case sensitive, and that matters: 'C' marks clients and 'c'
        // contracts, 'G' client groups and 'g' service groups.
        QSet<QString> Out;
        for (const QString &R : Rows)
            if (R.startsWith(QLatin1Char(Letter) + QStringLiteral(":")))
                Out.insert(R);
        return Out;
    }
    // Puts the ids of a plain select into the same "letter:id" form that Shown yields, so id 7
    // with letter 'c' becomes "c:7" and the two sets compare directly.
    QSet<QString> Expect(char Letter, const QString &Sql)
    {
        QSet<QString> Out;
        for (const QString &I : Ids(Sql))
            Out.insert(QLatin1Char(Letter) + QStringLiteral(":") + I);
        return Out;
    }
};

} // namespace

TEST_F(EntitySelectorQuery, EachTargetShowsItsKindWithTheKindsAboveIt)
{
    struct Case
    {
        E target;
        // The letters follow the parent chain and not the order of the kinds. Wires hang under
        // service groups, so their case has no 's'; accounts hang directly under clients, so
        // theirs has neither 'c' nor 'g'.
        const char *letters;   // kinds shown
        // Only the target kind is compared id by id; for the kinds above it the test checks just
        // that they appear. Wires without a service group are left out because the statement joins
        // wires to their service group.
        const char *targetSql; // ids expected of the target kind
    } cases[] = {
        {E::sceClientGroups, "G", "select client_group_id from client_groups"},
        {E::sceClients, "GC", "select client_id from clients"},
        {E::sceClientContracts, "GCc", "select contract_id from client_contracts"},
        {E::sceServiceGroups, "GCcg", "select service_group_id from service_groups"},
        {E::sceServices, "GCcgs", "select service_id from services"},
        {E::sceClientWires, "GCcgw", "select wire_id from client_wires where service_group_id is not null"},
        {E::sceAccounts, "GCA", "select account_id from accounts where account_cat <> 'd'"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(EntityInfo(k.target).Name);
        Q.SetTarget(k.target);
        const QSet<QString> Rows = Search();
        const char L = EntityInfo(k.target).Letter;
        EXPECT_EQ(Of(Rows, L), Expect(L, QString::fromLatin1(k.targetSql)));
        // Collects each distinct first letter once. Finding every expected letter in it and then
        // comparing the sizes amounts to set equality without regard to order: for "GCc", three
        // letters found and a size of 3 leave no room for a fourth kind.
        QString Kinds;
        for (const QString &R : Rows)
            if (!Kinds.contains(R[0]))
                Kinds += R[0];
        for (QChar Ch : QString::fromLatin1(k.letters))
            EXPECT_TRUE(Kinds.contains(Ch)) << Ch.toLatin1();
        EXPECT_EQ(Kinds.size(), int(strlen(k.letters))) << Kinds.toStdString();
    }
}

TEST_F(EntitySelectorQuery, StatementsNameOnlyTheVisibleKinds)
{
    Q.SetTarget(E::sceClientGroups);
    QString S = Q.BuildSearchInsert(conn.get());
    // The table may be followed by a line break or by the end of the block, so both endings are
    // accepted.
    EXPECT_TRUE(S.contains(QStringLiteral("from client_groups cg\n")) || S.endsWith(QStringLiteral("client_groups cg;\nend;")))
        << S.toStdString();
    // With client groups as the target and no filter set there is nothing to join or compare, so
    // an equals sign would mean that a needless table or condition got in.
    EXPECT_FALSE(S.contains(QStringLiteral(" = ")));
    EXPECT_EQ(S.count(QStringLiteral("insert into")), 1) << "no second insert";
    Q.SetTarget(E::sceClientWires);
    S = Q.BuildSearchInsert(conn.get());
    // Services are not on the way from a wire up to its client, so neither their table nor their
    // key may occur; the wire is joined straight to its service group, as the last check requires.
    EXPECT_FALSE(S.contains(QStringLiteral("services s")));
    EXPECT_FALSE(S.contains(QStringLiteral("service_id")));
    EXPECT_TRUE(S.contains(QStringLiteral("sg.service_group_id = cw.service_group_id")));
}

TEST_F(EntitySelectorQuery, AClientWithoutAMainGroupHangsUnderTheNoGroupNode)
{
    // The insert names no client_group_id, which leaves the new client without a main group.
    bvxtest::execute(*conn, QStringLiteral("insert into clients (code, name, physical) values ('NG', 'Безгрупный', 1)"));
    const QString Id = Scalar(QStringLiteral("select client_id from clients where code = 'NG'"));
    Q.SetTarget(E::sceClients);
    const QString D = Q.PrepareSearch(conn.get());
    // The tree still needs a parent for this client, so the display supplies a made-up node with
    // tree id 'cg0' and id 0. That is why "G:0" is expected further down although the client was
    // given no group.
    EXPECT_EQ(Scalar(QStringLiteral("select tree_parent_id from (") + D + QStringLiteral(") x where entity = 'C' and id = ") + Id),
              QStringLiteral("cg0"));
    EXPECT_EQ(Scalar(QStringLiteral("select name from (") + D + QStringLiteral(") x where tree_id = 'cg0'")),
              QStringLiteral("( Основная группа не определена )"));
    // A name search in clients keeps it too.
    Q.NameText = QStringLiteral("безгруп");
    // The lower case part "безгруп" has to find "Безгрупный", so case is ignored and a piece of
    // the name is enough. The made-up group node must come along as the ancestor of the client
    // found.
    const QSet<QString> Rows = Search();
    EXPECT_EQ(Of(Rows, 'C'), QSet<QString>{QStringLiteral("C:") + Id});
    EXPECT_TRUE(Rows.contains(QStringLiteral("G:0")));
}

TEST_F(EntitySelectorQuery, NameSearchesByKind)
{
    struct Case
    {
        const char *name;
        // The kind shown and the kind whose name is matched are independent: the last case shows
        // accounts but matches the idents of their contracts.
        E target, nameKind;
        // The form of the text picks the kind of match. Plain text matches anywhere in the name, a
        // comma separated list matches whole names, and a * stands for any characters, so "ДС-*"
        // is anchored at the start like the pattern 'ДС-%'.
        const char *text;
        char letter;
        const char *sql;
    } cases[] = {
        {"clients by name", E::sceClients, E::sceClients, "иванов", 'C',
         "select client_id from clients where upper(name) like '%ИВАНОВ%'"},
        {"clients by short name too", E::sceClients, E::sceClients, "С.П.", 'C',
         "select client_id from clients where upper(name) like '%С.П.%' or upper(code) like '%С.П.%'"},
        {"a list of exact names", E::sceClients, E::sceClients, "Ромашка, Северсталь-Связь", 'C',
         "select client_id from clients where name in ('Ромашка', 'Северсталь-Связь') "
         "or code in ('Ромашка', 'Северсталь-Связь')"},
        {"clients through any group of theirs", E::sceClients, E::sceClientGroups, "Бюджет", 'C',
         "select c.client_id from clients c where c.client_group_id = 203 "
         "or exists (select 1 from clients_groups_belongs b where b.client_id = c.client_id and b.client_group_id = 203)"},
        {"services by their type's name", E::sceServices, E::sceServices, "*", 's', "select service_id from services"},
        {"accounts by their contract", E::sceAccounts, E::sceClientContracts, "ДС-*", 'A',
         "select a.account_id from accounts a join client_contracts cc on cc.contract_id = a.contract_id "
         "where cc.ident like 'ДС-%' and a.account_cat <> 'd'"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Q.SetTarget(k.target);
        Q.NameFilterEntity = k.nameKind;
        Q.NameText = QString::fromUtf8(k.text);
        const QSet<QString> Want = Expect(k.letter, QString::fromUtf8(k.sql));
        // Two empty sets would compare equal and prove nothing, so a case whose expected select
        // finds no rows in the demo stops the test here.
        ASSERT_FALSE(Want.isEmpty());
        EXPECT_EQ(Of(Search(), k.letter), Want);
    }
}

TEST_F(EntitySelectorQuery, GroupChoicesRestrictionListsAndTheirStaleRows)
{
    Q.SetTarget(E::sceClients);
    // Excluded group: its clients (main or additional) are gone.
    Q.ExcludedGroups = {203};
    // The coalesce keeps clients without a main group in the expected set. A bare "client_group_id
    // <> 203" is null for them, and the where clause would drop them.
    EXPECT_EQ(Of(Search(), 'C'), Expect('C', QStringLiteral(
        "select c.client_id from clients c where coalesce(c.client_group_id, 0) <> 203 and not exists "
        "(select 1 from clients_groups_belongs b where b.client_id = c.client_id and b.client_group_id = 203)")));
    // Checked group as additional group only.
    Q.ExcludedGroups.clear();
    Q.CheckedGroups = {203};
    // Only the rows of clients_groups_belongs count now: a client whose main group is 203 but who
    // has no such row is not expected.
    Q.ClientGroupType = cgtAdditional;
    EXPECT_EQ(Of(Search(), 'C'), Expect('C', QStringLiteral(
        "select client_id from clients_groups_belongs where client_group_id = 203")));
    // As main group.
    Q.ClientGroupType = cgtDefault;
    // The opposite case: belonging to 203 as an additional group no longer helps, and just the
    // client's own client_group_id decides.
    EXPECT_EQ(Of(Search(), 'C'), Expect('C', QStringLiteral("select client_id from clients where client_group_id = 203")));
    // A restriction list of one client, target contracts.
    Q.CheckedGroups.clear();
    Q.ClientGroupType = cgtAll;
    Q.SetTarget(E::sceClientContracts);
    const QString One = Scalar(QStringLiteral("select client_id from clients where code = 'Ромашка' or name = 'Ромашка' limit 1"));
    // Slot 1 of FilteredIDs takes client ids. The list restricts a kind above the target, so the
    // contracts shown are narrowed through their client.
    Q.FilteredIDs[1] = {One.toLongLong()};
    EXPECT_EQ(Of(Search(), 'c'), Expect('c', QStringLiteral("select contract_id from client_contracts where client_id = ") + One));
    // The next search without the list sees every contract: nothing stays behind in params_tmp.
    Q.FilteredIDs[1].clear();
    EXPECT_EQ(Of(Search(), 'c'), Expect('c', QStringLiteral("select contract_id from client_contracts")));
}

TEST_F(EntitySelectorQuery, ClassifierServiceClassTypeAndPeriodFilters)
{
    // A classifier element given to one client.
    bvxtest::execute(*conn, QStringLiteral("insert into classifiers (classifier_id, name, code) values (90001, 'VIP', 'VIP')"));
    const QString Client = Scalar(QStringLiteral("select min(client_id) from clients"));
    // The classifier element was created just above, so no demo client can carry it and exactly
    // one client is expected.
    bvxtest::execute(*conn, QStringLiteral("insert into client_classifiers (client_id, classifier_id) values (%1, 90001)").arg(Client));
    Q.SetTarget(E::sceClients);
    Q.CheckedClassifiers = {90001};
    EXPECT_EQ(Of(Search(), 'C'), QSet<QString>{QStringLiteral("C:") + Client});
    Q.CheckedClassifiers.clear();
    // Only excluded: every client but that one (an element below the excluded one counts too).
    bvxtest::execute(*conn, QStringLiteral("insert into classifiers (classifier_id, name, code, parent_classifier_id) "
                                           "values (90002, 'VIP+', 'VIP2', 90001)"));
    // The lowest and the highest client id are taken so that the two clients differ. The count
    // below adds 2 to the clients kept and would not hold if both were the same client.
    const QString Other = Scalar(QStringLiteral("select max(client_id) from clients"));
    bvxtest::execute(*conn, QStringLiteral("insert into client_classifiers (client_id, classifier_id) values (%1, 90002)").arg(Other));
    // Only the parent element is excluded. Client carries 90001 itself, while Other carries 90002,
    // which lies below it, so Other drops out only if the exclusion reaches down the classifier
    // tree.
    Q.ExcludedClassifiers = {90001};
    const QSet<QString> Kept = Of(Search(), 'C');
    EXPECT_FALSE(Kept.contains(QStringLiteral("C:") + Client));
    EXPECT_FALSE(Kept.contains(QStringLiteral("C:") + Other));
    EXPECT_EQ(Kept.size() + 2, Ids(QStringLiteral("select client_id from clients")).size());
    Q.ExcludedClassifiers.clear();

    Q.SetTarget(E::sceServiceGroups);
    Q.CheckedServiceClasses = QStringLiteral("I");
    QString S = Q.BuildSearchInsert(conn.get());
    // A service group without a class counts as class I, which is why the column is wrapped in
    // coalesce.
    EXPECT_TRUE(S.contains(QStringLiteral("coalesce(sg.service_class, 'I') = 'I'"))) << S.toStdString();
    // This expected select does not count a null class as I, unlike the statement, so the two
    // agree only as long as no service group in the data has a null class.
    EXPECT_EQ(Of(Search(), 'g'), Expect('g', QStringLiteral("select service_group_id from service_groups where service_class = 'I'")));
    Q.CheckedServiceClasses = QStringLiteral("IT");
    S = Q.BuildSearchInsert(conn.get());
    EXPECT_TRUE(S.contains(QStringLiteral("(sg.service_class is null or sg.service_class in ('I','T'))")));
    Q.CheckedServiceClasses.clear();

    // Accounting type of services: groups that have such a service.
    Q.AccountingType = QLatin1Char('C');
    // A group may have several services of the type, and one is enough for it to show.
    EXPECT_EQ(Of(Search(), 'g'), Expect('g', QStringLiteral(
        "select distinct s.service_group_id from services s join service_types st on st.service_type_id = s.service_type_id "
        "where st.accounting_type = 'C'")));
    // A default QChar is the null character and stands for no accounting type, so the searches
    // that follow are not narrowed by it.
    Q.AccountingType = QChar();

    // Resource types: the checked types and those without one.
    Q.SetTarget(E::sceClientWires);
    Q.CheckedTypes = {QStringLiteral("L"), QStringLiteral("N")};
    EXPECT_EQ(Of(Search(), 'w'), Expect('w', QStringLiteral(
        "select wire_id from client_wires where service_group_id is not null and (wire_type is null or wire_type in ('L', 'N'))")));
    Q.CheckedTypes.clear();

    // Active only in a period: the contracts that ended before it drop out.
    Q.SetTarget(E::sceClientContracts);
    Q.ActiveOnly = true;
    Q.DateFrom = QDateTimeToDateTime(QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    Q.DateTo = QDateTimeToDateTime(QDateTime(QDate(2030, 12, 31), QTime(0, 0)));
    // Two periods overlap when each begins no later than the other ends. The end is done_dt if
    // set, else end_dt, else a far date: a contract done on 31 December 2029 drops out, one begun
    // in 2026 with neither date stays.
    const QSet<QString> Want = Expect('c', QStringLiteral(
        "select contract_id from client_contracts where begin_dt <= date '2030-12-31' "
        "and coalesce(done_dt, end_dt, date '2999-01-01') >= date '2030-01-01'"));
    EXPECT_EQ(Of(Search(), 'c'), Want);
    // Guards the comparison above: if no demo contract had ended before 2030, a search that
    // ignored the period would pass as well.
    EXPECT_LT(Want.size(), Ids(QStringLiteral("select contract_id from client_contracts")).size())
        << "the demo has contracts that ended";
}

TEST_F(EntitySelectorQuery, CheckedEntitiesShowWithTheirAncestorsOnly)
{
    Q.SetTarget(E::sceServiceGroups);
    const QSet<QString> Two = Ids(QStringLiteral("select service_group_id from service_groups order by service_group_id limit 2"));
    for (const QString &I : Two)
        Q.CheckedIDs.push_back(I.toLongLong());
    // CheckedIDs are ids of the target kind, here service groups. The name and group filters play
    // no part in what is expected; the rows are the checked ones and those above them.
    const QSet<QString> Rows = Shown(Q.PrepareChecked(conn.get()));
    QSet<QString> Groups;
    for (const QString &I : Two)
        Groups.insert(QStringLiteral("g:") + I);
    EXPECT_EQ(Of(Rows, 'g'), Groups);
    // Gives a list such as "1,2" for the in clauses below. The set has no fixed order, which makes
    // no difference there.
    const QString In = QStringList(Two.begin(), Two.end()).join(u',');
    EXPECT_EQ(Of(Rows, 'c'), Expect('c', QStringLiteral("select contract_id from service_groups where service_group_id in (%1)").arg(In)));
    EXPECT_EQ(Of(Rows, 'C'), Expect('C', QStringLiteral("select cc.client_id from service_groups sg join client_contracts cc "
                                                        "on cc.contract_id = sg.contract_id where sg.service_group_id in (%1)").arg(In)));
    EXPECT_TRUE(Q.PrepareChecked(conn.get()).isEmpty() == false);
    Q.CheckedIDs.clear();
    // With nothing checked the result is an empty string and not a select that finds nothing, so a
    // caller has to test for it before wrapping the text in a subselect.
    EXPECT_TRUE(Q.PrepareChecked(conn.get()).isEmpty()) << "nothing checked: nothing to show";
}

TEST_F(EntitySelectorQuery, AccountsOfTheAuxiliaryCategoryNeverShowAndParametersFillTheirColumn)
{
    const QString Client = Scalar(QStringLiteral("select min(client_id) from clients"));
    // The category may already be in the demo data, so a conflict is ignored.
    bvxtest::execute(*conn, QStringLiteral("insert into account_cats (account_cat, name) values ('d', 'Вспомогательный') "
                                           "on conflict do nothing"));
    // Makes sure there is at least one account of category 'd' to leave out, whatever the demo
    // holds; otherwise the check could pass without the category condition.
    bvxtest::execute(*conn, QStringLiteral("insert into accounts (client_id, account_cat, name, currency, balance) "
                                           "values (%1, 'd', 'Вспомогательный', 'RUB', 0)").arg(Client));
    Q.SetTarget(E::sceAccounts);
    const QSet<QString> Rows = Search();
    EXPECT_EQ(Of(Rows, 'A'), Expect('A', QStringLiteral("select account_id from accounts where account_cat <> 'd'")));
    // A client parameter shown in the param column.
    const QString Code = Scalar(QStringLiteral("select param_code from client_params limit 1"));
    // Picks a client known to have a row for this parameter, so that the param column has
    // something to show.
    const QString With = Scalar(QStringLiteral("select client_id from client_params where param_code = '%1' limit 1").arg(Code));
    Q.SetTarget(E::sceClients);
    // The parameter's code is the last part of the colon separated text.
    Q.CustomParams = QStringLiteral("C:S::%1").arg(Code);
    const QString D = Q.PrepareSearch(conn.get());
    EXPECT_EQ(Scalar(QStringLiteral("select param from (") + D + QStringLiteral(") x where entity = 'C' and id = ") + With),
              Scalar(QStringLiteral("select get_client_param(%1, '%2', 1)").arg(With, Code)));
    // The comparison above would also hold if both sides were empty, so the value itself is
    // checked too.
    EXPECT_FALSE(Scalar(QStringLiteral("select param from (") + D + QStringLiteral(") x where entity = 'C' and id = ") + With).isEmpty());
}

TEST(EntityParamConditions, RowsGiveConditionsOnlyWithAValue)
{
    // One object serves all the cases, so a call that succeeds has to replace the values left by
    // the case before: the second case expects its date first and an empty end, the reverse of the
    // first.
    TEntityParamCondition C;
    const QString F = QStringLiteral("dd.MM.yyyy");
    struct TCase
    {
        QChar Category, Type;
        QString Value;
        QStringList Names;
        bool Gives;
        // Compared only when a condition is given; for the rows that give none this column has no
        // effect.
        QStringList Values;
    };
    // A date value is "from|to" in the given format, and each half becomes an ISO date or stays
    // empty: "|31.03.2026" gives an empty start and "2026-03-31". If neither half is a date there
    // is no condition. For types L and U the names are used and not the ids, with duplicates
    // dropped, so "5,7" named VIP twice gives a single VIP, and "5" without names gives nothing.
    const TCase Cases[] = {
        {u'S', u'D', QStringLiteral("|31.03.2026"), {}, true, {QString(), QStringLiteral("2026-03-31")}},
        {u'S', u'D', QStringLiteral("01.03.2026|"), {}, true, {QStringLiteral("2026-03-01"), QString()}},
        {u'S', u'D', QStringLiteral("|"), {}, false, {QString(), QString()}},
        {u'S', u'D', QStringLiteral("32.13.2026|нет"), {}, false, {QString(), QString()}},
        {u'C', u'L', QStringLiteral("5,7"), {QStringLiteral("VIP"), QStringLiteral("VIP")}, true, {QStringLiteral("VIP")}},
        {u'C', u'U', QStringLiteral("5"), {}, false, {}},
        {u'W', u'C', QStringLiteral("abc"), {}, true, {QStringLiteral("abc")}},
        {u'W', u'C', QString(), {}, false, {}},
        {u'X', u'C', QStringLiteral("abc"), {}, false, {}}, // a category of no kind
    };
    for (const TCase &T : Cases) {
        EXPECT_EQ(MakeEntityParamCondition(T.Category, T.Type, QStringLiteral("P"), T.Value, T.Names, F, C), T.Gives)
            << T.Value.toStdString();
        if (T.Gives) {
            EXPECT_EQ(C.Values, T.Values) << T.Value.toStdString();
        }
    }
    // Parameter categories are not the display letters: wires have category 'W' but letter 'w',
    // accounts category 'a' but letter 'A'.
    EXPECT_EQ(EntityKindOfParamCategory(u'W'), int(E::sceClientWires));
    EXPECT_EQ(EntityKindOfParamCategory(u'a'), int(E::sceAccounts));
}

TEST_F(EntitySelectorQuery, ParameterConditionsAreStagedAndEveryOneMustHold)
{
    // Despite its name the list holds three ids. It is a list and not the set that Ids gives
    // because the steps below rely on the order: the first, second and third service each get
    // their own values.
    const QStringList Two = [&] {
        QStringList L;
        auto R = conn->Select(QStringLiteral("select service_id from services order by service_id limit 3"), {}, QVariantList());
        while (!R->Eof()) {
            L << R->GetAsString(0);
            R->Next();
        }
        return L;
    }();
    // Must come before the ids are used by index, since Two[2] does not exist in a shorter list.
    ASSERT_EQ(Two.size(), 3);
    const QString Client = Scalar(QStringLiteral("select cc.client_id from services s join service_groups sg on "
                                                 "sg.service_group_id = s.service_group_id join client_contracts cc on "
                                                 "cc.contract_id = sg.contract_id where s.service_id = ") + Two[0]);
    // This is SQL text pasted into the insert, not a value: the new parameter types go under
    // whichever category has the lowest id.
    const QString Cat = QStringLiteral("(select min(param_category_id) from parameter_categories)");
    conn->Execute(QStringLiteral("insert into parameter_types (param_code, param_category_id, name, value_type) values "
                                 "('T.PORT', %1, 'Порт', 'C'), ('T.DATE', %1, 'Дата', 'D'), ('T.KIND', %1, 'Вид', 'U')")
                      .arg(Cat),
                  QVariantList{}, {});
    // Values are stored as text, dates included, so a row can hold something that is no date; the
    // second service gets one on purpose. The doubled quote in O''Brien is SQL for a single one.
    conn->Execute(QStringLiteral("insert into service_params (service_id, param_code, value) values "
                                 "(%1, 'T.PORT', 'Порт-12'), (%2, 'T.PORT', 'O''Brien'), (%3, 'T.PORT', 'Порт-3'), "
                                 "(%1, 'T.DATE', '15.03.2026'), (%2, 'T.DATE', 'мусор'), (%3, 'T.DATE', '20.04.2026')")
                      .arg(Two[0], Two[1], Two[2]),
                  QVariantList{}, {});
    conn->Execute(QStringLiteral("insert into client_params (client_id, param_code, value) values (%1, 'T.KIND', 'VIP')")
                      .arg(Client),
                  QVariantList{}, {});
    Q.SetTarget(E::sceServices);
    // Replaces the whole list of conditions and searches again, so no call inherits conditions
    // from the one before. The "s:" prefix is cut off so that the result compares with bare ids.
    const auto Services = [&](std::initializer_list<TEntityParamCondition> Conds) {
        Q.ParamConditions = Conds;
        QSet<QString> Out;
        for (const QString &R : Of(Search(), 's'))
            Out.insert(R.mid(2));
        return Out;
    };
    const auto Cond = [](QChar Cat, QChar Type, const char *Id, const QString &Value, const QStringList &Names = {}) {
        TEntityParamCondition C;
        EXPECT_TRUE(MakeEntityParamCondition(Cat, Type, QString::fromLatin1(Id), Value, Names, QStringLiteral("dd.MM.yyyy"), C));
        return C;
    };
    using S = QSet<QString>;
    // The mask has to cover the value from its start: "порт-1*" takes Порт-12 but not Порт-3.
    EXPECT_EQ(Services({Cond(u'S', u'C', "T.PORT", QStringLiteral("порт-1*"))}), S{Two[0]}) << "a mask, in any case";
    EXPECT_EQ(Services({Cond(u'S', u'C', "T.PORT", QStringLiteral("порт"))}), (S{Two[0], Two[2]})) << "wrapped in *";
    // A quote in the value is data.
    EXPECT_EQ(Services({Cond(u'S', u'C', "T.PORT", QStringLiteral("o'brien\\"))}), S{Two[1]}) << "exact";
    // Dates: the value that is no date is no match and stops nothing.
    EXPECT_EQ(Services({Cond(u'S', u'D', "T.DATE", QStringLiteral("|31.03.2026"))}), S{Two[0]});
    EXPECT_EQ(Services({Cond(u'S', u'D', "T.DATE", QStringLiteral("01.04.2026|"))}), S{Two[2]});
    EXPECT_EQ(Services({Cond(u'S', u'D', "T.DATE", QStringLiteral("01.03.2026|31.03.2026"))}), S{Two[0]});
    // Two conditions: both must hold; one of the client and one of the service.
    EXPECT_EQ(Services({Cond(u'S', u'D', "T.DATE", QStringLiteral("01.03.2026|30.04.2026")),
                        Cond(u'S', u'C', "T.PORT", QStringLiteral("*3"))}),
              S{Two[2]});
    // The condition is on a kind above the target, so it picks the client and with him the
    // services under his contracts, including those whose own parameters were never asked about.
    EXPECT_EQ(Services({Cond(u'C', u'U', "T.KIND", QStringLiteral("1"), {QStringLiteral("VIP")})}),
              Ids(QStringLiteral("select s.service_id from services s join service_groups sg on sg.service_group_id = "
                                 "s.service_group_id join client_contracts cc on cc.contract_id = sg.contract_id "
                                 "where cc.client_id = ") + Client))
        << "the services of the client whose parameter matches";
    // The client condition alone gives the client's services and the port condition alone gives
    // Порт-12; the first service is the one that meets both.
    EXPECT_EQ(Services({Cond(u'C', u'U', "T.KIND", QStringLiteral("1"), {QStringLiteral("VIP")}),
                        Cond(u'S', u'C', "T.PORT", QStringLiteral("порт-12\\"))}),
              S{Two[0]});
    // No staged value is left for the next search.
    Q.ParamConditions.clear();
    // Run for its staging alone, so the display text is dropped. The values staged by the previous
    // search must be gone from parameters_tmp after it.
    Q.PrepareSearch(conn.get());
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from parameters_tmp")), QStringLiteral("0"));
}

// Wildcards and the escape character typed into a name are only characters; the rows shown say
// whether they are active in the period and grey out what is not active on the work date.
TEST_F(EntitySelectorQuery, TypedLikeCharactersMatchOnlyThemselvesAndRowsSayWhetherTheyAreActive)
{
    // The four names differ in one character, and three of those characters are special to like.
    // Unescaped, "иск_ра" would find ESC2 as well as ESC1, and "иск%ра" would find all four.
    bvxtest::execute(*conn, QStringLiteral(
        "insert into clients (code, name, physical, begin_dt, end_dt) values "
        "('ESC1', 'Иск_ра', 1, timestamp '2020-01-01', null), ('ESC2', 'ИскXра', 1, timestamp '2020-01-01', null), "
        "('ESC3', 'Иск%ра', 1, timestamp '2020-01-01', timestamp '2021-01-01'), "
        "('ESC4', 'Иск\\ра', 1, timestamp '2020-01-01', null)"));
    const auto Client = [&](const char *Code) {
        return QStringLiteral("C:") + Scalar(QStringLiteral("select client_id from clients where code = '%1'").arg(QLatin1String(Code)));
    };
    Q.SetTarget(E::sceClients);
    Q.NameFilterEntity = E::sceClients;
    struct {
        const char *text;
        QSet<QString> found;
    } cases[] = {
        {"иск_ра", {Client("ESC1")}},
        {"иск%ра", {Client("ESC3")}},
        {"иск\\\\ра", {Client("ESC4")}},
        {"иск*ра", {Client("ESC1"), Client("ESC2"), Client("ESC3"), Client("ESC4")}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        Q.NameText = QString::fromUtf8(k.text);
        EXPECT_EQ(Of(Search(), 'C'), k.found);
    }
    // Relies on NameText still being "иск*ра" from the last case, so that the display holds all
    // four clients.
    const QString D = Q.PrepareSearch(conn.get());
    // ESC3 ended on 1 January 2021, long before the work date, so it is inactive and gets color
    // 8421504, which is 0x808080, a mid grey. The others have no end date and keep color 0.
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(code || ':' || is_active || ':' || color, ',' order by code) from (")
                     + D + QStringLiteral(") x where entity = 'C'")),
              QStringLiteral("ESC1:1:0,ESC2:1:0,ESC3:0:8421504,ESC4:1:0"));
}

// A client's row names his groups: his main group and those of his service groups, each once and
// in name order, as the client card shows them; a client of no group has none.
TEST_F(EntitySelectorQuery, AClientsRowNamesHisMainAndServiceGroupsGroups)
{
    // These updates depend on fixed ids in the demo data and are undone by the rollback in
    // TearDown.
    conn->Execute(QStringLiteral("update service_groups set client_group_id = 203 where service_group_id = 1"), QVariantList{}, {});
    conn->Execute(QStringLiteral("update service_groups set client_group_id = 201 where service_group_id = 2"), QVariantList{}, {});
    conn->Execute(QStringLiteral("update clients set client_group_id = null where client_id = 3"), QVariantList{}, {});
    Q.SetTarget(E::sceServices);
    const QString D = Q.PrepareSearch(conn.get());
    // The coalesce tells a client without groups from a client who is not in the display: the
    // first gives "-", the second gives no row and so no "-".
    const auto names = [&](qint64 Id) {
        return Scalar(QStringLiteral("select coalesce(client_groups_names, '-') from (%1) x where entity = 'C' and id = %2")
                          .arg(D)
                          .arg(Id));
    };
    EXPECT_EQ(names(1), QStringLiteral("Бюджетные организации, Корпоративные"));
    EXPECT_EQ(names(2), QStringLiteral("Корпоративные")) << "a group met twice is named once";
    EXPECT_EQ(names(3), QStringLiteral("-"));
    // "is distinct from" treats two nulls as equal and a null against a text as different. With a
    // plain <> a null on either side would make the comparison null and the row would go
    // uncounted.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from (%1) x where entity = 'C' and client_groups_names is distinct from "
                                    "bvx_client_fmt.client_group_names_by_client(id)")
                         .arg(D)),
              QStringLiteral("0"));
    // A count of zero differences also holds over no rows at all, so the display must be shown to
    // contain clients.
    EXPECT_NE(Scalar(QStringLiteral("select count(*) from (%1) x where entity = 'C'").arg(D)), QStringLiteral("0"));
}

// A card opened from the selector saves on the same connection right after a search: the search
// must leave no transaction behind that the save would take for its caller's and not commit.
TEST_F(EntitySelectorQuery, ACardSavedAfterASearchCommitsItsOwnWork)
{
    // A second connection sees only what the first has committed, which makes it the witness that
    // the card's work was really saved.
    auto other = bvxtest::makeConn();
    const auto Visible = [&] {
        const QString N = other->Select(QStringLiteral("select count(*) from clients where code = 'SEL-SAVE'"),
                                        QVariantList()).toString();
        // Ends whatever transaction the read opened on this connection, so the next call does not
        // look at the data from within an old one.
        other->Rollback();
        return N;
    };
    for (const bool Checked : {false, true}) {
        SCOPED_TRACE(Checked ? "checked entities shown" : "search");
        Q.SetTarget(E::sceClients);
        Q.NameText = QStringLiteral("иванов");
        Q.CheckedIDs.clear();
        if (Checked)
            Q.CheckedIDs = {Scalar(QStringLiteral("select min(client_id) from clients")).toLongLong()};
        const QString D = Checked ? Q.PrepareChecked(conn.get()) : Q.PrepareSearch(conn.get());
        // The display is read before the transaction state is checked, because reading the rows
        // belongs to showing the search and could leave a transaction open just as the staging
        // could.
        ASSERT_FALSE(Shown(D).isEmpty());
        // As a card saves: its own transaction unless the caller holds one open.
        const bool Nested = conn->InTransaction() || conn->InWriteTransaction();
        EXPECT_FALSE(Nested);
        // If a transaction had been left open, the block would neither start nor commit one, the
        // row would stay unseen by the other connection and the check of "1" would fail too.
        if (!Nested)
            conn->StartTransaction();
        bvxtest::execute(*conn, QStringLiteral("insert into clients (code, name, physical) values ('SEL-SAVE', 'Карточка', 1)"));
        if (!Nested)
            conn->Commit();
        EXPECT_EQ(Visible(), QStringLiteral("1"));
        // The row was committed, so the rollback in TearDown cannot remove it. It is deleted and
        // committed here, which also lets the second pass start without it.
        bvxtest::execute(*conn, QStringLiteral("delete from clients where code = 'SEL-SAVE'"));
        conn->Commit();
        EXPECT_EQ(Visible(), QStringLiteral("0"));
    }
}

// A found row brings the rows above it in its own kind too, and none of their other children.
TEST_F(EntitySelectorQuery, ANestedServiceGroupFoundByNameBringsItsParentGroup)
{
    // Takes a group with no parent of its own, so the chain above the new group within its kind is
    // exactly one row long.
    const QString Parent = Scalar(QStringLiteral("select min(service_group_id) from service_groups where "
                                                 "inner_par_service_group_id is null"));
    ASSERT_FALSE(Parent.isEmpty());
    // Contract and begin date are copied from the parent, which puts the nested group in the same
    // contract. The id is set by hand so that the expected row can be written out.
    bvxtest::execute(*conn, QStringLiteral("insert into service_groups (service_group_id, contract_id, name, begin_dt, "
                                           "inner_par_service_group_id) select 990000001, contract_id, 'Вложенная проба', "
                                           "begin_dt, service_group_id from service_groups where service_group_id = %1")
                                .arg(Parent));
    Q.SetTarget(E::sceServiceGroups);
    Q.NameFilterEntity = E::sceServiceGroups;
    Q.NameText = QStringLiteral("Вложенная проба");
    const QSet<QString> Rows = Search();
    // The parent's name does not match the text, so it can only be there as an ancestor. The exact
    // set also rules out other service groups of the same contract.
    EXPECT_EQ(Of(Rows, 'g'), (QSet<QString>{QStringLiteral("g:990000001"), QStringLiteral("g:") + Parent}));
    EXPECT_EQ(Of(Rows, 'c'), Expect('c', QStringLiteral("select contract_id from service_groups where service_group_id = %1")
                                             .arg(Parent)));
}

// The statements' kinds are the selector's own: a letter, parent, type field or parameter
// category that drifted apart would stage ids under one code and read them under another.
TEST(EntitySelectorKinds, TheStatementsKindsAgreeWithTheSelectors)
{
    // The kinds run from 0 without gaps, so a number can be cast to a kind and also serves as the
    // index into EntityLetters below.
    for (int K = 0; K < kSelectClientEntityCount; ++K) {
        const E Kind = E(K);
        SCOPED_TRACE(EntityInfo(Kind).Name);
        EXPECT_EQ(TEntitySelectorSql::Letter(Kind), EntityInfo(Kind).Letter);
        EXPECT_EQ(TEntitySelectorSql::Parent(Kind), EntityInfo(Kind).Parent);
        // Compares the text and not the pointers, and accepts two null pointers as equal.
        EXPECT_STREQ(TEntitySelectorSql::TypeIdField(Kind), EntityInfo(Kind).TypeIdField);
        EXPECT_EQ(TEntitySelectorSql::ParamCategory(Kind), EntityInfo(Kind).ParamCategory);
        // Goes from kind to category and back. A kind without a category has 0 there, which must
        // give -1; two kinds sharing one category would fail, as the way back can name only one of
        // them.
        EXPECT_EQ(EntityKindOfParamCategory(QLatin1Char(EntityInfo(Kind).ParamCategory)),
                  EntityInfo(Kind).ParamCategory ? K : -1);
    }
    EXPECT_EQ(EntityLetters().size(), kSelectClientEntityCount);
    for (int K = 0; K < kSelectClientEntityCount; ++K)
        EXPECT_EQ(EntityLetters()[K], QLatin1Char(TEntitySelectorSql::Letter(E(K))));
}

// The selector in the core reaches these statements only once they are installed; until then it
// says the search is not available, and with them it finds what they find.
TEST_F(EntitySelectorQuery, TheSelectorSearchesThroughTheInstalledStatements)
{
    // The installed statements are shared by the whole process, so the test first clears them to
    // reach the unavailable state and clears them again at its end.
    SetEntitySelectorStatements({});
    TEntitySelectorQuery Plain;
    Plain.WorkDate = Q.WorkDate;
    Plain.SetTarget(E::sceClientContracts);
    const QString Contract = Scalar(QStringLiteral("select min(contract_id) from client_contracts"));
    Plain.CheckedIDs = {Contract.toLongLong()};
    EXPECT_FALSE(EntitySelectorAvailable());
    for (bool Checked : {false, true}) {
        // ADD_FAILURE does not throw, so it is reached only when the call returned normally; the
        // expected path is the exception with the unavailable text, for a search and for checked
        // entities alike.
        try {
            Checked ? Plain.PrepareChecked(conn.get()) : Plain.PrepareSearch(conn.get());
            ADD_FAILURE() << "a search without the statements";
        } catch (const Exception &X) {
            EXPECT_EQ(X.Message(), EntitySelectorUnavailableText());
        }
    }
    InstallEntitySelectorSql();
    ASSERT_TRUE(EntitySelectorAvailable());
    Q.SetTarget(E::sceClientContracts);
    // Plain already has a checked id and Q has none, yet both must find the same rows: checked ids
    // do not narrow a search.
    EXPECT_EQ(Shown(Plain.PrepareSearch(conn.get())), Search());
    Q.CheckedIDs = Plain.CheckedIDs;
    const QSet<QString> Checked = Shown(Plain.PrepareChecked(conn.get()));
    EXPECT_TRUE(Checked.contains(QStringLiteral("c:") + Contract));
    EXPECT_EQ(Checked, Shown(Q.PrepareChecked(conn.get())));
    SetEntitySelectorStatements({});
}
