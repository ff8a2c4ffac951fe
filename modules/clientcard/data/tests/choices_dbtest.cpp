// The routines behind the choosers and small lookups of the client card against the test
// database: service groups and what they own, the statement of the selection tree,
// the client states, and the reminders of notes.
#include "billing/data/billing_card_hooks.h"
#include "bills/data/bills_card_hooks.h"
#include "clientcard/data/client_state_data.h"
#include "clientcard/data/note_routines.h"
#include "clientcard/data/service_choice_routines.h"
#include "clientcard/data/service_group_data.h"

#include "base/db_connection.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Works with two connections: c runs the code under test, while pg prepares data and checks
// results. As pg is a separate session, it sees only what c has committed, and many checks below
// rest on that. The seeded rows are shared by all the tests, so a test that removes a row others
// need has to put it back.
class Choices : public ::testing::Test
{
protected:
    // Once per process; a failure fails the test instead of skipping it.
    static void Fixture()
    {
        static bool made = false;
        if (made)
            return;
        // Set before the inserts, so after a failure the next test does not run into rows that are
        // already there.
        made = true;
        auto pg = bvxtest::connectTestDb();
        // The reminder times count from the moment of seeding, not from the start of the test that
        // reads them. Dictionary rows that may already exist are skipped on conflict; the test's
        // own rows mostly use ids from 9741 up.
        exec(pg.get(), R"(
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (9741, 'Выбор закрыт', 0), (9742, 'Выбор открыт', 1);
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into service_classes (service_class, name) values ('I', 'Интернет') on conflict do nothing;
insert into service_types (service_type_id, name, service_class) values (9741, 'Выбор связь', 'T') on conflict do nothing;
insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing;
insert into wire_types (wire_type, name) values ('9', 'Номер') on conflict do nothing;
insert into wire_type_states (state_id, name) values ('9', 'Включён') on conflict do nothing;
insert into sources (source_id, name, service_class) values (9741, 'Выбор АТС', 'T') on conflict do nothing;
insert into clients (client_id, code, name, begin_dt, state_id) values
  (9741, 'ВЫБ-1', 'Alpha', '2026-01-01', 1), (9742, 'ВЫБ-2', 'Beta', '2026-01-01', 1);
insert into client_groups (client_group_id, name) values (9741, 'Выбор группа');
insert into clients_groups_belongs (client_id, client_group_id) values (9741, 9741), (9742, 9741);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values
  (9741, 9741, 'ВЫБ-Д1', '2026-01-01'), (9742, 9742, 'ВЫБ-Д2', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class, inner_par_service_group_id) values
  (9741, 9741, 'Phones', '2026-01-01', 'T', null),
  (9742, 9741, 'Net', '2026-01-01', 'I', null),
  (9743, 9741, 'Inner phones', '2026-01-01', 'T', 9741),
  (9744, 9742, 'Beta net', '2026-01-01', 'I', null);
insert into services (service_id, service_group_id, service_type_id, currency) values
  (9741, 9741, 9741, 'RUB'), (9742, 9741, 9741, 'RUB'), (9743, 9744, 9741, 'RUB');
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id) values
  (9741, 9741, '5559741', 9741, '9', '9');
insert into personal (personal_id, last_name, first_name) values (9741, 'Напоминаев', 'Ной'), (9742, 'Другой', 'Дан');
insert into notes (note_id, link_name, link_id, body, alert_dt, alert_target, alert_evaluated_dt) values
  (9741, 'CLIENTS', 9741, 'скоро', localtimestamp(0) + interval '2 hours', 9741, null),
  (9742, 'CLIENTS', 9741, 'давно', localtimestamp(0) - interval '1 day', 9742, null),
  (9743, 'CLIENTS', 9741, 'показана', localtimestamp(0) - interval '2 days', 9742, localtimestamp(0)),
  (9744, 'CLIENTS', 9741, 'потом', localtimestamp(0) + interval '3 days', 9742, null);
insert into contact_persons (person_id, client_id, last_name) values (9741, 9741, 'Выборов'), (9742, 9742, 'Чужой');
insert into notes (note_id, link_name, link_id, body) values
  (9745, 'CONTACT_PERSONS', 9741, 'лицо'), (9746, 'CLIENT_CONTRACTS', 9741, 'договор'),
  (9747, 'CONTACT_PERSONS', 9742, 'чужое лицо'), (9748, 'CLIENTS', 9742, 'чужой клиент');
)");
    }

    void SetUp() override
    {
        // The deletes, copies and numbering the cards reach above them, as the programs register them.
        RegisterBillingCardHooks();
        RegisterBillsCardHooks();
        // A fatal failure in SetUp keeps the test body from running, so no test works with
        // unopened connections.
        ASSERT_NO_THROW(Fixture());
        pg = bvxtest::connectTestDb();
        c = bvxtest::makeConn();
    }
    // Reads through pg, hence the committed state, whatever c still holds open.
    std::string Q(const std::string &Sql) { return scalar(pg.get(), Sql); }

    bvxtest::PGconnPtr pg;
    std::unique_ptr<TbvxOraConnection> c;
};

// The expected order follows the shown texts. The client "ВЫБ-1 Alpha" comes before "ВЫБ-2 Beta",
// and within the first contract the names run Inner phones, Net, Phones, which gives 9743, 9742,
// 9741 and then 9744. The ids alone would give another order.
TEST_F(Choices, ServiceGroupsByFilter)
{
    struct Case {
        const char *name;
        TServiceGroupFilter filter;
        QList<qint64> ids; // in the chooser's order
    } cases[] = {
        {"all", {QString(), 0, true, QString()}, {9743, 9742, 9741, 9744}},
        {"no inner groups", {QString(), 0, false, QString()}, {9742, 9741, 9744}},
        {"one class", {QStringLiteral("T"), 0, true, QString()}, {9743, 9741}},
        {"two classes", {QStringLiteral("TI"), 9742, true, QString()}, {9744}},
        {"one client", {QString(), 9741, true, QString()}, {9743, 9742, 9741}},
        {"found by the group's name, any case", {QString(), 0, true, QStringLiteral("INNER")}, {9743}},
        {"found by the client's code", {QString(), 0, true, QStringLiteral("ВЫБ-2")}, {9744}},
        {"found by the contract's number", {QString(), 0, true, QStringLiteral("ВЫБ-Д1")}, {9743, 9742, 9741}},
        {"the text is data", {QString(), 0, true, QStringLiteral("%' or '1'='1")}, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The chooser lists every group in the database, so only the seeded ids are kept; their
        // relative order stays as returned.
        QList<qint64> ids;
        for (const TServiceGroupChoiceRow &r : TServiceGroupData::Choices(c.get(), k.filter))
            if (r.Id >= 9741 && r.Id <= 9744)
                ids << r.Id;
        EXPECT_EQ(ids, k.ids);
    }
    // The client shows its code and name.
    const QList<TServiceGroupChoiceRow> rows = TServiceGroupData::Choices(c.get(), {QString(), 9742, true, QString()});
    // Has to stop the test on a wrong count, because the lines below index the first row.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].ContractIdent, QStringLiteral("ВЫБ-Д2"));
    EXPECT_EQ(rows[0].ClientText, QStringLiteral("ВЫБ-2 Beta"));
    EXPECT_EQ(rows[0].ServiceClassName, QStringLiteral("Интернет"));
    EXPECT_EQ(TServiceGroupData::DisplayName(c.get(), 9741), QStringLiteral("Phones"));
    EXPECT_EQ(TServiceGroupData::DisplayName(c.get(), 9799), QString());
}

TEST_F(Choices, ServiceGroupDeletionIsOneUnit)
{
    // Group 9741 holds services 9741 and 9742 and one resource; 9742 holds nothing and could be
    // deleted alone. That is why it stands first in the failing delete below: if it survives, the
    // delete was undone as a whole.
    EXPECT_EQ(TServiceGroupData::Owns(c.get(), 9741), std::make_pair(qint64(2), qint64(1)));
    EXPECT_EQ(TServiceGroupData::Owns(c.get(), 9742), std::make_pair(qint64(0), qint64(0)));
    // A group the database still needs cannot go: the empty one before it stays too.
    exec(pg.get(), "create table choice_guard (sg bigint references service_groups); insert into choice_guard values (9741)");
    EXPECT_ANY_THROW(TServiceGroupData::Delete(c.get(), {9742, 9741}));
    // The failed delete has to end its transaction too, or the following steps on c would run
    // inside the broken one.
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(Q("select count(*) from service_groups where service_group_id in (9741, 9742)"), "2");
    // The guard's foreign key would block later deletes of group 9741. The checks above are
    // EXPECTs, which do not end the test, so the table is dropped even when one of them fails.
    exec(pg.get(), "drop table choice_guard");

    // Services go in the caller's transaction.
    TServiceGroupData::DeleteServices(c.get(), {9743});
    // The service is already deleted on c, but pg still counts it because nothing is committed.
    // The same count after the rollback shows that the delete was really undone.
    EXPECT_EQ(Q("select count(*) from services where service_id = 9743"), "1");
    c->Rollback();
    EXPECT_EQ(Q("select count(*) from services where service_id = 9743"), "1");
    TServiceGroupData::DeleteServices(c.get(), {9743});
    // The service delete before it is still uncommitted on c. The commit that ends the group
    // delete makes both permanent, so pg then counts 0 for the group and for the service.
    TServiceGroupData::Delete(c.get(), {9744});
    EXPECT_EQ(Q("select count(*) from service_groups where service_group_id = 9744"), "0");
    EXPECT_EQ(Q("select count(*) from services where service_id = 9743"), "0");
    // The seed runs only once per process, and other tests list group 9744 or put resources into
    // it, so the group and its service are put back.
    exec(pg.get(), "insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class)"
                   " values (9744, 9742, 'Beta net', '2026-01-01', 'I');"
                   " insert into services (service_id, service_group_id, service_type_id, currency)"
                   " values (9743, 9744, 9741, 'RUB')");
}

// Three states cover the possible answers: found but disabled, found and enabled, and not found.
// Found has to be read separately from Enabled, as a disabled state still exists and has its name.
TEST_F(Choices, ClientStates)
{
    const TClientStateRow closed = TClientStateData::State(c.get(), 9741), open = TClientStateData::State(c.get(), 9742),
                          none = TClientStateData::State(c.get(), 9799);
    EXPECT_TRUE(closed.Found);
    EXPECT_FALSE(closed.Enabled);
    EXPECT_EQ(closed.Name, QStringLiteral("Выбор закрыт"));
    EXPECT_TRUE(open.Found && open.Enabled);
    EXPECT_FALSE(none.Found);

    // Clears what the database may already hold for this table, so that the first answer is
    // certain to be false. The row added afterwards is removed again at the end.
    exec(pg.get(), "delete from arc_actions where table_name = 'CLIENTS'");
    EXPECT_FALSE(TClientStateData::HasArchiveActions(c.get()));
    exec(pg.get(), "insert into arc_actions (arc_action_id, table_name, name) values (9741, 'CLIENTS', 'Архив')");
    EXPECT_TRUE(TClientStateData::HasArchiveActions(c.get()));
    exec(pg.get(), "delete from arc_actions where arc_action_id = 9741");
}

// The statement is only composed here, never run, so the test can use a made-up select with
// functions that need not exist.
TEST_F(Choices, SelectionTreeStatementAndGroupMembers)
{
    EXPECT_EQ(TServiceChoiceRoutines::GroupMembers(c.get(), 9741), (QSet<qint64>{9741, 9742}));
    EXPECT_TRUE(TServiceChoiceRoutines::GroupMembers(c.get(), 9799).isEmpty());

    TbuDatabase db;
    TbuDataContainer *list = db.CreateContainer(QStringLiteral("cs_list_temp"), QStringLiteral("cs_list_temp"));
    list->SetAlias(QStringLiteral("t"));
    TbuXMLDocument doc("d", "1.0", "UTF-8", true);
    TbuXMLNode *node = doc.Root()->AddChild(itElement, "container", QByteArray());
    // Each place for a condition sits in its own lettered brackets: C for clients, D for
    // contracts, G for service groups, A for accounts. A check on "A[...]" thus shows both that a
    // condition was put in and that it landed in the right place.
    node->AddChild(itElement, "sql:select",
                   "select f(/*%date_from%*/cast(null as timestamp), /*%date_to%*/cast(null as timestamp)) from t"
                   " where 1 = 1 %and-where% C[--and-c_n-where] D[--and-cc-where --and-cc_n-where]"
                   " G[--and-sg_n-where] A[--and-a-where --and-a_n-where]");
    list->SetDOMNode(node);

    // The first case sets an object condition in the mode smService, which has no marker for it,
    // so the text must not appear anywhere. In the account cases each condition brings its own
    // leading space and is joined with another, which is why the expected parts contain double
    // spaces. Changing that spacing in Select breaks these comparisons, though not the SQL.
    struct Case {
        const char *name;
        TServiceChoiceQuery query;
        QStringList has, hasNot; // parts of the statement
        // Listed alphabetically, because QVariantMap returns its keys sorted. The two dates are in
        // each list, as Select binds them even when they are null.
        QStringList binds;       // the bind names
    } cases[] = {
        {"no filters",
         {smService, QVariant(), QVariant(), 0, 0, QString(), QString(), 0, u"mine(t.id)"_qs},
         {u"cast(:date_from as timestamp)"_qs, u"cast(:date_to as timestamp)"_qs, u"C[--and-c_n-where]"_qs,
          u"D[--and-cc-where --and-cc_n-where]"_qs, u"A[--and-a-where --and-a_n-where]"_qs},
         {u"client_id"_qs, u"mine"_qs},
         {u"date_from"_qs, u"date_to"_qs}},
        {"a client's accounts in a currency but one, with the asker's condition",
         {smAllAccount, QVariant(), QVariant(), 5, 0, QString(), u"RUB"_qs, 7, u"not mine(t.id)"_qs},
         {u"c.client_id = :client_id"_qs,
          u"A[ and a.currency = :currency  and a.account_id <> :not_account_id  and t.parent_id = :client_id"
          "  and not mine(t.id)]"_qs},
         {u"get_client_by_contract"_qs},
         {u"client_id"_qs, u"currency"_qs, u"date_from"_qs, u"date_to"_qs, u"not_account_id"_qs}},
        {"a contract's client, a condition on the contracts and one on the objects",
         {smContract, QVariant(), QVariant(), 0, 9, u"theirs(t.id)"_qs, QString(), 0, u"mine(t.id)"_qs},
         {u"c.client_id = get_client_by_contract(:contract_id)"_qs, u"D[ and theirs(t.id)   and mine(t.id)]"_qs,
          u"A[--and-a-where --and-a_n-where]"_qs},
         {u":client_id"_qs},
         {u"contract_id"_qs, u"date_from"_qs, u"date_to"_qs}},
        {"the accounts of a contract's client",
         {smServiceAccount, QVariant(), QVariant(), 0, 9, QString(), QString(), 0, QString()},
         {u"A[ and t.parent_id = get_client_by_contract(:contract_id) --and-a_n-where]"_qs},
         {},
         {u"contract_id"_qs, u"date_from"_qs, u"date_to"_qs}},
        {"service groups with a condition",
         {smSrvGroup, QVariant(), QVariant(), 0, 0, QString(), QString(), 0, u"mine(t.id)"_qs},
         {u"G[ and mine(t.id)]"_qs, u"C[--and-c_n-where]"_qs},
         {},
         {u"date_from"_qs, u"date_to"_qs}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Select adds to the map, so it has to be new for each case or names from earlier cases
        // would remain.
        QVariantMap binds;
        const QString sql = TServiceChoiceRoutines::Select(list, k.query, binds);
        for (const QString &part : k.has)
            EXPECT_TRUE(sql.contains(part)) << part.toStdString() << "\nin " << sql.toStdString();
        for (const QString &part : k.hasNot)
            EXPECT_FALSE(sql.contains(part)) << part.toStdString() << "\nin " << sql.toStdString();
        EXPECT_EQ(binds.keys(), k.binds);
    }
    // The client's id and the currency are bound, not written into the text.
    QVariantMap binds;
    // The quote in the currency would end an SQL literal if the value were written into the text;
    // as a bind it has to arrive unchanged.
    TServiceChoiceRoutines::Select(list, {smAllAccount, QVariant(), QVariant(), 5, 0, QString(), u"R'B"_qs, 0, QString()}, binds);
    EXPECT_EQ(binds.value(u"client_id"_qs), QVariant(qint64(5)));
    EXPECT_EQ(binds.value(u"currency"_qs), QVariant(u"R'B"_qs));
}

// User 9741 has one reminder, two hours ahead at seeding. User 9742 has three: one a day overdue,
// one two days overdue but already shown, and one three days ahead. The last argument is the
// look-ahead in days, passed as text.
TEST_F(Choices, ReminderDueSoonOverdueAndShown)
{
    // Due within the next interval: a positive day count; none for someone without reminders.
    const std::optional<double> soon = TNoteRoutines::DaysToNextAlert(c.get(), 9741, QStringLiteral("0.2000"));
    ASSERT_TRUE(soon.has_value());
    // Two hours are 2 / 24, about 0.083 days. The lower bound of 0.07 leaves roughly 19 minutes
    // between the seeding and this check.
    EXPECT_GT(*soon, 0.07);
    EXPECT_LT(*soon, 0.09);
    // 0.01 days are about 14 minutes, well short of the two hours, so nothing is due within that
    // time.
    EXPECT_FALSE(TNoteRoutines::DaysToNextAlert(c.get(), 9741, QStringLiteral("0.0100")).has_value());
    EXPECT_FALSE(TNoteRoutines::DaysToNextAlert(c.get(), 9799, QStringLiteral("1.0000")).has_value());
    // The earliest pending one of the user comes first; one already shown does not count.
    const std::optional<double> overdue = TNoteRoutines::DaysToNextAlert(c.get(), 9742, QStringLiteral("5.0000"));
    ASSERT_TRUE(overdue.has_value());
    // About -1 is expected, from note 9742. Were the shown note 9743 counted, the result would be
    // near -2 and fail the second bound.
    EXPECT_LT(*overdue, -0.9);
    EXPECT_GT(*overdue, -1.1);
    // Only reminders whose time has come are selected: 9743 is left out as shown, and 9744 because
    // it lies three days ahead.
    EXPECT_EQ(c->Select(u"select string_agg(note_id::text, ',' order by note_id) from notes where "_qs
                            + TNoteRoutines::DueAlertsCondition(9742),
                        QVariantList{})
                  .toString(),
              u"9742"_qs);
    c->Rollback();

    // The mark stays whatever becomes of the work the connection holds open.
    bvxtest::execute(*c, QStringLiteral("update notes set body = 'изменено' where note_id = 9744"));
    // Called while the update of note 9744 is still open on c. The rollback that follows must take
    // back that update but not the mark, so MarkShown has to store its mark outside the open
    // transaction.
    TNoteRoutines::MarkShown(c.get(), 9742);
    c->Rollback();
    // Joins the mark and the text in one value: the note counts as shown and its body is
    // untouched.
    EXPECT_EQ(Q("select (alert_evaluated_dt is not null)::text || body from notes where note_id = 9742"), "trueдавно");
    EXPECT_EQ(Q("select body from notes where note_id = 9744"), "потом");
    // With 9742 marked, the user's only pending reminder is 9744, about three days away and so
    // beyond the half day asked for.
    EXPECT_FALSE(TNoteRoutines::DaysToNextAlert(c.get(), 9742, QStringLiteral("0.5000")).has_value());
}

// Follows the whole sequence of Prepare, Mark, Free and the caller's commit on two parent and
// dependent pairs. The answers differ between the pairs, so the result shows which answer decided
// what.
TEST_F(Choices, FreeingResourcesByTheAnswersToTheirMarks)
{
    // In the second table the dependent comes first: 9752 depends on 9751, and 9754 on 9753.
    // Resource 9754 is never listed for freeing, only its parent is.
    exec(pg.get(), R"(
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id) values
  (9751, 9744, '5559751', 9741, '9', '9'), (9752, 9744, '5559752', 9741, '9', '9'),
  (9753, 9744, '5559753', 9741, '9', '9'), (9754, 9744, '5559754', 9741, '9', '9');
insert into client_wires_deps (wire_id, par_wire_id) values (9752, 9751), (9754, 9753);
)");
    // The server marks what needs an answer: a parent with dependents, a dependent of a parent.
    const QList<TFreeWireMark> marks = TFreeWireRoutines::Prepare(c.get(), {9753, 9751, 9752});
    // The ids were passed out of order, so the positions checked below also prove the sorting by
    // id. The test must stop on a wrong count before it indexes the list.
    ASSERT_EQ(marks.size(), 3);
    EXPECT_EQ(marks[0].Id, 9751);
    EXPECT_EQ(marks[0].Code, QStringLiteral("d"));
    EXPECT_EQ(marks[1].Code, QStringLiteral("p"));
    EXPECT_EQ(marks[2].Id, 9753);
    EXPECT_EQ(marks[2].Code, QStringLiteral("d"));
    // A second preparation starts from an empty list.
    EXPECT_EQ(TFreeWireRoutines::Prepare(c.get(), {9751}).size(), 1);
    // Lists all three again, because the preparation before it left only 9751 in the session's
    // list.
    TFreeWireRoutines::Prepare(c.get(), {9751, 9752, 9753});
    // 9751 frees its dependents with it, which wins over 9752's own answer (only unlink); 9753
    // is left unanswered and stays with its dependent.
    TFreeWireRoutines::Mark(c.get(), 9751, QStringLiteral("df"));
    // By itself this answer would only unlink 9752 and leave it in its group; that it is freed all
    // the same comes from the parent's "df".
    TFreeWireRoutines::Mark(c.get(), 9752, QStringLiteral("px"));
    TFreeWireRoutines::Free(c.get());
    // pg cannot see the work of c yet, so 0 is expected although Free has already run.
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id between 9751 and 9754 and service_group_id is null"), "0")
        << "nothing before the caller's commit";
    c->Commit();
    EXPECT_EQ(Q("select string_agg(wire_id::text, ',' order by wire_id) from client_wires"
                " where wire_id between 9751 and 9754 and service_group_id is null"),
              "9751,9752");
    // The link of the freed pair is gone as well, while the unanswered pair keeps its own.
    EXPECT_EQ(Q("select string_agg(wire_id::text || '>' || par_wire_id::text, ',') from client_wires_deps"
                " where wire_id between 9751 and 9754"),
              "9754>9753");
}

// A client's notes include those of its contact persons and contracts, but not the other way
// round. Client 9742 thus gets 9748 of its own and 9747 through its person. The lower-case
// "clients" checks that the case of the type does not matter.
TEST_F(Choices, NotesOfAnObject)
{
    struct Case {
        const char *type;
        qint64 id;
        // The expected ids in ascending order, joined by commas as the query below returns them.
        const char *notes;
    } cases[] = {
        {"CLIENTS", 9741, "9741,9742,9743,9744,9745,9746"}, // with its persons' and contracts'
        {"clients", 9742, "9747,9748"},
        {"CONTACT_PERSONS", 9741, "9745"},
        {"CLIENT_CONTRACTS", 9741, "9746"},
        {"CLIENT_CONTRACTS", 9742, ""},
        {"SERVICE_GROUPS", 9741, ""}, // not a kind of notes: nothing
        {"ALL", 9741, "9741,9742,9743,9744,9745,9746,9747,9748"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.type);
        // Both conditions have to select the same notes for each kind of object, so each case is
        // run with one and then the other.
        for (const QString &cond : {TNoteRoutines::ObjectCondition(QString::fromLatin1(k.type), k.id),
                                    TNoteRoutines::LinkCondition(QString::fromLatin1(k.type), k.id)}) {
            // An empty condition stands for no restriction and becomes true, since empty brackets
            // would not parse. A kind without notes must therefore give a condition that matches
            // nothing, not an empty one.
            const std::string where = cond.isEmpty() ? std::string("true") : cond.toStdString();
            // Over no rows string_agg returns null, which coalesce turns into the empty text the
            // cases expect. The range of ids keeps other notes in the database out of the
            // comparison.
            EXPECT_EQ(Q("select coalesce(string_agg(note_id::text, ',' order by note_id), '') from notes"
                        " where note_id between 9741 and 9748 and (" + where + ")"),
                      k.notes);
        }
    }
}

} // namespace
