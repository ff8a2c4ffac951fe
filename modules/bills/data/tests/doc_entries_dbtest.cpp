// Document entries through their routines: a client's own group with two lines made with its
// first entry in one unit, and the documents made for the client then carry those lines; the
// database refuses a second group of a level and a service type in two entries; excluding or
// moving the last service types drops the entry and the group; the transfer between contracts;
// the level tree of an opener and of all levels; the order, filter and template rules.
#include "modules_session.h"

#include "bills/data/doc_entries.h"
#include "bills/data/payment_plans.h"

#include "ground/exceptions.h"

#include "added_rows.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs against a real database. SetUp looks up a contract, its client and a second contract of
// another client; the tests make groups for them through TDocEntries, and TearDown takes the added
// rows back so that the next test finds the same data.
class DocEntries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each lookup builds on the one before: the contract by its export code, its client, then
        // the lowest contract id of any other client and that client. The order of the four cannot
        // be changed.
        contract = Q("select contract_id from client_contracts where export_code = 'CNT-2001'").toLongLong();
        client = Q(QStringLiteral("select client_id from client_contracts where contract_id = %1").arg(contract)).toLongLong();
        other = Q(QStringLiteral("select min(contract_id) from client_contracts where client_id <> %1").arg(client)).toLongLong();
        otherClient = Q(QStringLiteral("select client_id from client_contracts where contract_id = %1").arg(other)).toLongLong();
        // The service types the contract's December charges are of, in two halves.
        const QStringList types = Q(QStringLiteral(
            "select string_agg(distinct s.service_type_id::text, ',') from soper o join services s on s.service_id = o.service_id "
            "join service_groups sg on sg.service_group_id = s.service_group_id where sg.contract_id = %1 "
            "and o.bill_id is null")
                                        .arg(contract))
                                      .split(QLatin1Char(','), Qt::SkipEmptyParts);
        // Two types are the least that leaves neither half empty. A fatal failure in SetUp makes
        // gtest skip the test's body, so no test meets an empty list.
        ASSERT_GE(types.size(), 2);
        // The halves are disjoint and together cover all the types: of three, the first half gets
        // one and the second two.
        for (int i = 0; i < types.size(); ++i)
            (i < types.size() / 2 ? first : second) << types[i].toLongLong();
        // A name not found gives an empty text, which toLongLong turns into 0; the assertions
        // below catch that before a test would use 0 as a type.
        fee = Q("select bill_entry_type_id from bill_entry_types where name = 'Абонентская плата'").toLongLong();
        calls = Q("select bill_entry_type_id from bill_entry_types where name = 'Услуги связи'").toLongLong();
        ASSERT_GT(fee, 0);
        ASSERT_GT(calls, 0);
    }
    // The bills, plans and groups a test made go, and the charges it billed are open again.
    void TearDown() override
    {
        // A test that stopped halfway may have left a transaction open; it is dropped before the
        // clean-up starts its own statements.
        s.DB()->Rollback();
        // The charges are freed by the statement handed over here: those whose bill id lies above
        // the mark for bills lose their bill, and the older ones keep theirs.
        added.takeBack({"update soper set bill_id = null where bill_id > " + added.since("bills")});
    }
    // Gives the value a query selects as text, and the callers turn it into a number where they
    // need one. The overload for plain literals reads UTF-8, because some queries contain Cyrillic
    // names.
    QString Q(const QString &sql) { return s.DB()->Select(sql, QVariantList{}).toString(); }
    QString Q(const char *sql) { return Q(QString::fromUtf8(sql)); }
    // Commits only if the statement succeeded. When it throws, the commit is not reached, and the
    // caller has to roll back itself.
    void Exec(const QString &sql)
    {
        s.DB()->Execute(sql, QVariantList{}, {});
        s.DB()->Commit();
    }
    // Only the client is named: the level is told by which ids are set.
    TDocEntries::TLevelIds ClientLevel() const
    {
        TDocEntries::TLevelIds ids;
        ids.ClientId = client;
        return ids;
    }
    // The client is a separate argument, not looked up from the contract, so that a test can also
    // pass a pair that does not belong together.
    TDocEntries::TLevelIds ContractLevel(qint64 c, qint64 cl) const
    {
        TDocEntries::TLevelIds ids;
        ids.ClientId = cl;
        ids.ContractId = c;
        return ids;
    }
    // An empty own name by default.
    static TDocEntries::TEntry Entry(qint64 type, const char *own = "")
    {
        TDocEntries::TEntry e;
        e.EntryTypeId = type;
        e.OwnName = QString::fromUtf8(own);
        return e;
    }
    qint64 Groups(const QString &where) { return Q(QStringLiteral("select count(*) from doc_entry_groups where ") + where).toLongLong(); }
    // The client's own group with its two lines.
    qint64 TwoLines()
    {
        // Group 0 asks for a new group, whose id comes back. The 0 before the service types says
        // that the entry is new; an edit passes the entry's type there instead.
        const qint64 g = TDocEntries::SaveEntry(s.DB(), 0, 201, ClientLevel(), Entry(fee, "Абонентская плата клиента"), 0, first);
        // The second entry is saved into that group and must return the same id, not make another
        // group.
        EXPECT_EQ(TDocEntries::SaveEntry(s.DB(), g, 201, ClientLevel(), Entry(calls, "Связь клиента"), 0, second), g);
        return g;
    }
    // A refusal has three parts here: an exception, a message containing the given text, and no
    // transaction left open afterwards. The last is checked on every path, so a routine that
    // throws without ending its unit fails too.
    void ExpectRefused(const std::function<void()> &f, const QString &part)
    {
        try {
            f();
            // Records a failure without leaving the function, so the transaction check below still
            // runs.
            ADD_FAILURE() << "not refused: " << part.toStdString();
        } catch (const std::exception &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(part)) << e.what();
        }
        EXPECT_FALSE(s.DB()->InTransaction());
    }

    // Pairs each table the tests add rows to with its key column.
    bvxtest::AddedRows added{{{"bills", "bill_id"}, {"payment_plans", "payment_plan_id"},
                              {"doc_entry_groups", "doc_entry_group_id"}}};
    TModulesSession s;
    qint64 client = 0, contract = 0, other = 0, otherClient = 0, fee = 0, calls = 0;
    // The two halves of the contract's service types, one for each line of TwoLines.
    QList<qint64> first, second;
};

TEST_F(DocEntries, ClientGroupWithTwoLinesAndPlanMakesThoseLines)
{
    const qint64 g = TwoLines();
    const QList<TDocEntries::TEntry> entries = TDocEntries::Entries(s.DB(), g);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].Name(), QStringLiteral("Абонентская плата клиента"));
    // Nobody set an order: the entries are numbered 1, 2 as they were saved.
    EXPECT_EQ(entries[0].SortOrder, 1);
    EXPECT_EQ(entries[1].SortOrder, 2);
    // One detail for each service type, so the sizes of the two halves add up to the whole.
    EXPECT_EQ(TDocEntries::Details(s.DB(), g).size(), first.size() + second.size());

    // A plan for the same contract and document type, so that the bill made below has a plan to
    // carry.
    TPaymentPlans::TPlan plan;
    plan.Link.ContractId = contract;
    plan.DocTypeId = 201;
    plan.BillGroupId = 1;
    plan.Currency = QStringLiteral("RUB");
    const qint64 planId = TPaymentPlans::Save(s.DB(), plan, {}, nullptr);
    // The highest bill id before the run. Both queries below look above it and so see only the
    // bills this call made; coalesce covers an empty table.
    const qint64 last = Q("select coalesce(max(bill_id), 0) from bills").toLongLong();

    // The nulls are cast because a bare null has no type by which the database could match the
    // procedure's parameters.
    s.DB()->Execute(QStringLiteral("call bvx_make_bill.make_bill(cast(null as bigint), %1, cast(null as bigint), 201, "
                                   "timestamp '2026-12-01', timestamp '2026-12-31', timestamp '2026-12-31', cast(null as varchar))")
                        .arg(contract),
                    QVariantList{}, {});
    s.DB()->Commit();
    // The two lines cover all service types of the contract's open charges, so a charge put under
    // any other entry would show up as a further name here.
    EXPECT_EQ(Q(QStringLiteral("select string_agg(distinct e.name, ' | ' order by e.name) from doc_entries e join bills b "
                               "on b.bill_id = e.bill_id where b.contract_id = %1 and b.bill_id > %2")
                    .arg(contract).arg(last)),
              QStringLiteral("Абонентская плата клиента | Связь клиента"));
    // A bill without a plan would count as 0 and add a second value to the list, so a single id
    // means that every new bill carries the plan.
    EXPECT_EQ(Q(QStringLiteral("select string_agg(distinct coalesce(payment_plan_id, 0)::text, ',') from bills "
                               "where contract_id = %1 and bill_id > %2")
                    .arg(contract).arg(last)),
              QString::number(planId));
}

TEST_F(DocEntries, GroupComesOnlyWithItsFirstEntryAndServices)
{
    // Counted before and compared after, since the database may hold client groups of its own.
    const qint64 before = Groups(QStringLiteral("client_id is not null"));
    // No entry without service types, and a failing service type leaves no group behind.
    ExpectRefused([&] { TDocEntries::SaveEntry(s.DB(), 0, 201, ClientLevel(), Entry(fee), 0, {}); }, QStringLiteral("В статье нет услуг"));
    // One real service type and one made up: the count below shows that the real one did not leave
    // a group behind either.
    EXPECT_ANY_THROW(TDocEntries::SaveEntry(s.DB(), 0, 201, ClientLevel(), Entry(fee), 0, {first[0], 987654321}));
    EXPECT_EQ(Groups(QStringLiteral("client_id is not null")), before);
    // A contract level must name the contract's own client.
    ExpectRefused([&] { TDocEntries::SaveEntry(s.DB(), 0, 201, ContractLevel(contract, otherClient), Entry(fee), 0, first); },
                  QStringLiteral("Договор не относится к клиенту"));
}

TEST_F(DocEntries, DatabaseKeepsGroupsAndServiceTypesUnique)
{
    const qint64 g = TwoLines();
    // A second group of the same level and document type, whatever a screen has loaded.
    EXPECT_ANY_THROW(Exec(QStringLiteral("insert into doc_entry_groups (doc_type_id, client_id) values (201, %1)").arg(client)));
    // Exec threw before its commit, so the failed transaction is still open, and PostgreSQL would
    // refuse further statements in it.
    s.DB()->Rollback();
    // A service type of one entry is refused in another by name, and the entry type twice.
    ExpectRefused([&] { TDocEntries::SetServices(s.DB(), g, calls, TDocEntries::smInclude, {first[0]}); },
                  QStringLiteral("уже есть в статье \"Абонентская плата клиента\""));
    // The entry is passed as new, with 0 for its old type, while the group already has an entry of
    // the type fee. The refusal is about that type, not about the service type given.
    ExpectRefused([&] { TDocEntries::SaveEntry(s.DB(), g, 201, ClientLevel(), Entry(fee), 0, {987}); },
                  QStringLiteral("Статья этого типа уже есть в документе"));
}

TEST_F(DocEntries, EmptiedEntriesAndGroupsGoInTheSameUnit)
{
    // The routines that remove something return how far it went: 0 when the entry stays, 1 when
    // the entry is dropped, 2 when its group goes with it.
    qint64 g = TwoLines();
    // Moving all of one entry's service types to the other drops it.
    EXPECT_EQ(TDocEntries::SetServices(s.DB(), g, calls, TDocEntries::smMove, second, fee), 1);
    // Nothing is lost in the move: one entry is left and it holds the service types of both.
    ASSERT_EQ(TDocEntries::Entries(s.DB(), g).size(), 1);
    EXPECT_EQ(TDocEntries::Details(s.DB(), g).size(), first.size() + second.size());
    // A move needs a target entry; 0 is refused with a message and changes nothing, as the
    // exclusions below rely on.
    ExpectRefused([&] { TDocEntries::SetServices(s.DB(), g, fee, TDocEntries::smMove, first, 0); },
                  QStringLiteral("Не выбрана статья для переноса!"));
    // Excluding some keeps it; excluding the rest drops the entry and its group.
    EXPECT_EQ(TDocEntries::SetServices(s.DB(), g, fee, TDocEntries::smExclude, {first[0]}), 0);
    // After the move the entry fee holds both halves. One type of the first was just excluded, so
    // these are all that remain.
    QList<qint64> rest = first.mid(1) + second;
    EXPECT_EQ(TDocEntries::SetServices(s.DB(), g, fee, TDocEntries::smExclude, rest), 2);
    EXPECT_EQ(Groups(QStringLiteral("doc_entry_group_id = %1").arg(g)), 0);

    // Deleting the last service type of the last entry takes both along.
    g = TDocEntries::SaveEntry(s.DB(), 0, 201, ClientLevel(), Entry(fee), 0, {first[0]});
    EXPECT_EQ(TDocEntries::DeleteDetail(s.DB(), g, fee, first[0]), 2);
    // The former group is gone, so g takes the id of a new one.
    g = TwoLines();
    // The first deletion leaves the group, which still has the entry calls; the second empties it
    // and takes it along.
    EXPECT_EQ(TDocEntries::DeleteEntry(s.DB(), g, fee), 1);
    EXPECT_EQ(TDocEntries::DeleteEntry(s.DB(), g, calls), 2);
    ExpectRefused([&] { TDocEntries::DeleteEntry(s.DB(), g, calls); }, QStringLiteral("Статья не найдена"));
}

TEST_F(DocEntries, EditsKeepServicesOrdersAndValueSums)
{
    const qint64 g = TwoLines();
    // A loaded copy is changed and saved back, so the fields not touched here keep their stored
    // values.
    TDocEntries::TEntry e = TDocEntries::Entries(s.DB(), g)[0];
    e.UseSeparate = true;
    e.DocNo = 3;
    e.BeTemplate = QStringLiteral("%name% за %month%");
    // The type fee in the sixth place names the entry being edited. The empty list means "leave
    // the service types alone" here, while for a new entry it is refused.
    TDocEntries::SaveEntry(s.DB(), g, 201, ClientLevel(), e, fee, {});
    const TDocEntries::TEntry back = TDocEntries::Entries(s.DB(), g)[0];
    EXPECT_TRUE(back.UseSeparate);
    EXPECT_EQ(back.DocNo, 3);
    EXPECT_EQ(back.BeTemplate, e.BeTemplate);
    EXPECT_EQ(TDocEntries::Details(s.DB(), g).size(), first.size() + second.size());

    // Entries come back sorted by their order, so after the swap calls is the first. The result 2
    // is the number of entries given a new order.
    EXPECT_EQ(TDocEntries::SetOrders(s.DB(), g, {{fee, 2}, {calls, 1}}), 2);
    EXPECT_EQ(TDocEntries::Entries(s.DB(), g)[0].EntryTypeId, calls);
    // A detail is addressed by entry type and service type together.
    EXPECT_EQ(TDocEntries::SetValueSum(s.DB(), g, {{fee, first[0]}, {calls, second[0]}}, 5), 2);
    // Counts over all details of the group: exactly the two named ones may carry the 5.
    int fives = 0;
    for (const TDocEntries::TDetail &d : TDocEntries::Details(s.DB(), g))
        fives += d.UseValueSum == 5;
    EXPECT_EQ(fives, 2);
}

TEST_F(DocEntries, TransferCopiesAContractsGroupsOnce)
{
    // The source is a group on the contract's level, with the same two halves as its lines.
    const qint64 g = TDocEntries::SaveEntry(s.DB(), 0, 201, ContractLevel(contract, client), Entry(fee), 0, first);
    TDocEntries::SaveEntry(s.DB(), g, 201, ContractLevel(contract, client), Entry(calls), 0, second);
    ASSERT_TRUE(TDocEntries::CanTransfer(s.DB()));
    // The source is given by its contract alone; the target follows as client and then contract.
    TDocEntries::Transfer(s.DB(), contract, otherClient, other);
    // The groups are read anew after the transfer, and the copy is found by its document type and
    // level, as its id is not returned.
    const qint64 copy = TDocEntries::FindGroup(TDocEntries::Groups(s.DB()), 201, ContractLevel(other, otherClient));
    ASSERT_GT(copy, 0);
    EXPECT_EQ(TDocEntries::Entries(s.DB(), copy).size(), 2);
    EXPECT_EQ(TDocEntries::Details(s.DB(), copy).size(), first.size() + second.size());
    // A second, identical call must not double the entries: it is refused.
    ExpectRefused([&] { TDocEntries::Transfer(s.DB(), contract, otherClient, other); }, QStringLiteral("нет статей документов"));
}

TEST_F(DocEntries, LevelTreesOfOpenersAndOfAllLevels)
{
    // The client has to be in a client group, otherwise the tree below would lack that level and
    // the walk through it would not fit.
    const qint64 group = Q(QStringLiteral("select coalesce(client_group_id, 0) from clients where client_id = %1").arg(client)).toLongLong();
    ASSERT_GT(group, 0);
    // Opened for a contract: default, the client's group, the client, the contract focused.
    const TDocEntries::TLevelNode tree = TDocEntries::LevelTree(s.DB(), ContractLevel(contract, client), false);
    EXPECT_EQ(tree.Caption, QStringLiteral("По умолчанию"));
    // Each size is asserted before the child is taken by index, so a tree of another shape ends
    // the test instead of reading past a list.
    ASSERT_EQ(tree.Children.size(), 1);
    const TDocEntries::TLevelNode &cg = tree.Children[0];
    EXPECT_EQ(cg.Kind, TDocEntries::lvClientGroup);
    ASSERT_EQ(cg.Children.size(), 1);
    ASSERT_EQ(cg.Children[0].Children.size(), 1);
    const TDocEntries::TLevelNode &cn = cg.Children[0].Children[0];
    EXPECT_EQ(cn.Kind, TDocEntries::lvContract);
    EXPECT_TRUE(cn.Focus);
    EXPECT_FALSE(cn.Children.isEmpty()); // its service groups
    // A node carries the ids of the levels above it as well, not just its own.
    EXPECT_EQ(cn.Ids.ContractId, contract);
    EXPECT_EQ(cn.Ids.ClientId, client);

    // Opened without ids: the default level only.
    EXPECT_TRUE(TDocEntries::LevelTree(s.DB(), {}, false).Children.isEmpty());

    // All levels: entries on one service group keep its path; its siblings are pruned.
    const qint64 sg = Q(QStringLiteral("select min(service_group_id) from service_groups where contract_id = %1").arg(contract)).toLongLong();
    // A service group's level is named by the full path: client, contract and service group.
    TDocEntries::TLevelIds sgIds = ContractLevel(contract, client);
    sgIds.ServiceGroupId = sg;
    TDocEntries::SaveEntry(s.DB(), 0, 201, sgIds, Entry(fee), 0, first);
    const TDocEntries::TLevelNode all = TDocEntries::LevelTree(s.DB(), {}, true);
    // Searches the tree depth first. It is a std::function because a lambda held by auto cannot
    // call itself by name. The pointer it returns points into all, which has to live as long as it
    // is used.
    std::function<const TDocEntries::TLevelNode *(const TDocEntries::TLevelNode &)> contractOf =
        [&](const TDocEntries::TLevelNode &n) -> const TDocEntries::TLevelNode * {
        // The kind is tested along with the id, because a node's ids include those of upper
        // levels.
        if (n.Kind == TDocEntries::lvContract && n.Ids.ContractId == contract)
            return &n;
        for (const auto &c : n.Children)
            if (const auto *f = contractOf(c))
                return f;
        return nullptr;
    };
    const TDocEntries::TLevelNode *c = contractOf(all);
    ASSERT_NE(c, nullptr);
    // Of the contract's service groups only the one with an entry is left under it.
    ASSERT_EQ(c->Children.size(), 1);
    EXPECT_EQ(c->Children[0].Ids.ServiceGroupId, sg);

    // A filter by the contract's ident hides other clients, not the contract's siblings' path.
    const QString ident = Q(QStringLiteral("select ident from client_contracts where contract_id = %1").arg(contract));
    const TDocEntries::TFiltered f = TDocEntries::Filter(all, ident);
    // The filter keeps the nodes and marks them Hidden. A client is in sight only if its group is
    // too, so both marks are tested.
    int shownClients = 0;
    for (const auto &g : f.Children)
        for (const auto &cl : g.Children)
            shownClients += !g.Hidden && !cl.Hidden;
    EXPECT_EQ(shownClients, 1);
}

TEST(DocEntryRules, SwapRenumberAndTemplates)
{
    // Equal orders cannot be swapped, nor can an order of 0, on whichever side it stands. The
    // first value is tried at its limit: 250 passes and 251 does not.
    struct
    {
        qint64 a, b;
        bool swap;
    } cases[] = {{1, 2, true}, {2, 2, false}, {0, 3, false}, {3, 0, false}, {250, 1, true}, {251, 1, false}};
    for (const auto &c : cases)
        EXPECT_EQ(TDocEntries::SwapAllowed(c.a, c.b), c.swap) << c.a << "," << c.b;

    // Three entries without an order, of the types 10, 11 and 12.
    QList<TDocEntries::TEntry> zeros(3);
    for (int i = 0; i < 3; ++i)
        zeros[i].EntryTypeId = 10 + i;
    const auto changes = TDocEntries::Renumbering(zeros);
    ASSERT_EQ(changes.size(), 3);
    // A change is a pair of entry type and new order, numbered from 1 by position: the third
    // entry, type 12, gets 3.
    EXPECT_EQ(changes[2], qMakePair(qint64(12), qint64(3)));
    zeros[0].SortOrder = 1;
    // Only real changes are returned: the first entry already has its 1, which leaves two.
    EXPECT_EQ(TDocEntries::Renumbering(zeros).size(), 2);

    // Two sets of rules: one without a default template and one whose default is %name%.
    const TDocEntryTemplateRules none, global{QStringLiteral("%name%")};
    // Spaces alone count as empty, and the message is built with the field's caption. An empty
    // template is refused only if the entry uses its own and there is no default to fall back on.
    EXPECT_EQ(none.Refusal(true, QStringLiteral("  "), QStringLiteral("Шаблон")), QStringLiteral("Укажите \"Шаблон\""));
    EXPECT_TRUE(none.Refusal(false, QString(), QStringLiteral("Шаблон")).isEmpty());
    EXPECT_TRUE(global.Refusal(true, QString(), QStringLiteral("Шаблон")).isEmpty());
    EXPECT_TRUE(global.Stored(QStringLiteral("%name%"), false, false).isEmpty()); // the default is not stored
    // The same text as the default, but the last argument makes it stored all the same.
    EXPECT_EQ(global.Stored(QStringLiteral("%name%"), false, true), QStringLiteral("%name%"));
    EXPECT_EQ(global.Stored(QStringLiteral("своё"), true, false), QStringLiteral("своё"));
    // A name equal to that of the entry type is kept as empty; only a different one is stored as
    // the entry's own.
    EXPECT_TRUE(TDocEntryTemplateRules::OwnName(QStringLiteral("Связь"), QStringLiteral("Связь")).isEmpty());
    EXPECT_EQ(TDocEntryTemplateRules::OwnName(QStringLiteral("Моя"), QStringLiteral("Связь")), QStringLiteral("Моя"));
}

} // namespace
