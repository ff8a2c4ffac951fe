// The client objects on the screen over the test database: the contracts list as a tree with
// its actions enabled by rights, the routines that delete, free and copy (each one transaction,
// the containers following the database), and the client card's unit of work.
#include "clientcard/client_card.h"
#include "clientcard/client_templates.h"
#include "client_objects_dm.h"
#include "contracts/contracts_list.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "session/permissions.h"
#include "addresses/address.h"
#include "addresses/address_services.h"
#include "ui/base_forms.h"
#include "ui/class_registry.h"
#include "ui/data_wrappers.h"
#include "ui/message_dialog.h"
#include "parameters/classifiers.h"
#include "parameters/entity_params.h"
#include "session/session.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QToolBar>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Runs on a connection of its own, opened for the call, so it sees what is committed and not what
// the application's connection still holds in an open transaction. That is why a count read here
// can prove both a commit and a rollback. The value comes back as text, so the tests compare with
// "4", not 4.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), sql);
}

// Works outside the application's connection as well, so rows written here reach a container when
// it next reads from the database. One string may hold several statements.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), sql);
}

// The rows every test starts from, made again before each test.
void Seed()
{
    // Rows go out children first, and prev_client_id is set to null before the clients are deleted
    // because clients refer to one another through it. Dictionary rows may already exist, hence
    // "on conflict do nothing". Client 9101 owns contract 9101 with sub-contract 9102, then 9103,
    // and 9104 which ended in 2025. Group 9101 holds services and wires 9101 and 9102, and group
    // 9102 holds service and wire 9103. Wire 9102 depends on wire 9101. Client 9102 follows 9101,
    // while 9103 and 9104 name each other as previous client, a deliberate cycle.
    Sql(R"(
delete from www_users where login like 'obj-%';
delete from soper where service_id between 9100 and 9199;
delete from billing_calls where service_id between 9100 and 9199;
delete from personal_clients where client_id between 9100 and 9199;
delete from client_wires_deps where wire_id between 9100 and 9199;
delete from service_groups where service_group_id between 9100 and 9199;
delete from client_wires where wire_id between 9100 and 9199;
update clients set prev_client_id = null where client_id between 9100 and 9199;
delete from client_contracts where client_id between 9100 and 9199;
delete from clients where client_id between 9100 and 9199 or code like 'Новый%';
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into client_groups (client_group_id, name) values (9101, 'Корпоративные'), (9102, 'Бюджетные')
  on conflict do nothing;
insert into client_forms (client_form_id, name) values (9101, 'ООО'), (9102, 'ИП') on conflict do nothing;
insert into client_types (client_type_id, name) values (9101, 'Корпоративный') on conflict do nothing;
insert into countries (country_id, name) values (9101, 'Россия') on conflict do nothing;
insert into client_activity_types (client_activity_type_id, name) values (9101, 'Торговля') on conflict do nothing;
insert into known_buildings (known_building_id, name) values (9101, 'БЦ Север') on conflict do nothing;
insert into companies (company_id, name) values (9101, 'Связь'), (9102, 'Телеком') on conflict do nothing;
insert into company_info (company_info_id, company_id, code) values (9101, 9101, 'Связь-Центр'), (9102, 9102, 'Телеком-Юг'),
  (9103, null, 'Общий') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1), (2, 'Закрыт', 0),
  (3, 'VIP', 1) on conflict do nothing;
insert into service_classes (service_class, name) values ('Q', 'Телефония') on conflict do nothing;
insert into service_types (service_type_id, name, service_class) values (9101, 'Звонки', 'Q') on conflict do nothing;
insert into wire_types (wire_type, name) values ('9', 'Номер') on conflict do nothing;
insert into wire_type_states (state_id, name) values ('9', 'Включён') on conflict do nothing;
insert into sources (source_id, name, service_class) values (9101, 'АТС', 'Q') on conflict do nothing;
insert into personal (personal_id, last_name, first_name) values (9101, 'Иванова', 'Анна'), (9102, 'Петров', 'Олег')
  on conflict do nothing;
insert into clients (client_id, code, name, begin_dt, state_id) values
  (9101, 'ОБ-1', 'Первый', '2026-01-01', 1), (9102, 'ОБ-2', 'Второй', '2026-01-01', 1),
  (9103, 'ОБ-3', 'Третий', '2026-01-01', 1), (9104, 'ОБ-4', 'Четвёртый', '2026-01-01', 1),
  (9105, 'ДУБЛЬ', 'Двойник', '2026-01-01', 1);
update clients set prev_client_id = 9101 where client_id = 9102;
update clients set legal_address_str = '9101;Москва;Ленина;1', legal_address_fmt = 'Москва, ул. Ленина, д. 1',
  postal_address_str = '9101;Москва;Мира;2', postal_address_fmt = 'Москва, пр. Мира, д. 2' where client_id = 9101;
update clients set prev_client_id = 9104 where client_id = 9103;
update clients set prev_client_id = 9103 where client_id = 9104;
insert into client_contracts (contract_id, client_id, ident, begin_dt) values
  (9101, 9101, 'Д-100', '2026-01-01'), (9102, 9101, 'Д-100/1', '2026-01-01'), (9103, 9101, 'Д-200', '2026-01-01'),
  (9104, 9101, 'Д-300', '2025-01-01');
update client_contracts set par_contract_id = 9101 where contract_id = 9102;
update client_contracts set end_dt = '2025-06-30' where contract_id = 9104;
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (9101, 9101, 'Телефоны', '2026-01-01', 'Q'), (9102, 9102, 'Доп', '2026-01-01', 'Q');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (9101, 9101, 9101, '2026-01-01', 'RUB'), (9102, 9101, 9101, '2026-01-01', 'RUB'), (9103, 9102, 9101, '2026-01-01', 'RUB')
  on conflict do nothing;
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id) values
  (9101, 9101, '5550101', 9101, '9', '9'), (9102, 9101, '5550102', 9101, '9', '9'), (9103, 9102, '5550103', 9101, '9', '9');
insert into client_wires_deps (wire_id, par_wire_id) values (9102, 9101);
)");
}

// Answers the boxes in order (the last answer repeats) and records what they said.
struct Answers
{
    // One entry for each box shown, so the size of the list is also the number of questions asked.
    QStringList Texts;
    QList<int> Replies;
    // The handler that was active before. Objects of this type must therefore end in the reverse
    // order of their creation, which block scopes give.
    TMessageBoxHandler Old;
    explicit Answers(QList<int> R) : Replies(std::move(R))
    {
        // The handler captures this, so the object has to stay where it was built for as long as
        // boxes can appear.
        Old = SetMessageBoxHandler([this](TMessageBoxRequest &r) {
            Texts << r.Text;
            // The text is appended first, so box number one gives index 0. With replies {mrOk,
            // mrCancel} a third box gives min(2, 1) = 1 and gets mrCancel again. An empty reply
            // list gives -1, and the box is then cancelled.
            const int i = qMin<int>(Texts.size() - 1, Replies.size() - 1);
            return i >= 0 ? Replies[i] : mrCancel;
        });
    }
    ~Answers() { SetMessageBoxHandler(Old); }
};

// Gives each test a fresh database, a private home directory and a started data module, and holds
// the contracts list when a test opens one. The card tests derive from it and use the same
// containers and connection.
class ClientObjectsUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test saves, copies and closes the same seeded clients: it begins from the template.
        bvxtest::renewTestDatabase();
        // A fatal assertion here ends SetUp, and the test body is then not run, so nothing goes on
        // without a private home.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Seed();
        objtest::StartDM();
        // An empty check denies nothing. It is global state, so it is cleared both before and
        // after a test, and a test that denies a right cannot affect the next one.
        TbvxPermissions::ObjectFeatureCheck() = {};
    }
    void TearDown() override
    {
        TbvxPermissions::ObjectFeatureCheck() = {};
        // The frame goes before the widget it was created on. A Qt parent deletes the children it
        // still has, and the unique_ptr would then delete the frame a second time. The data module
        // stops last, after the widgets that show its containers are gone.
        frame.reset();
        host.reset();
        objtest::StopDM();
    }
    // Looks the container up in the current database by name. Several tests assert that the result
    // is not null before they use it.
    TbuDataContainer *C(const char *name) { return CurrentDatabase()->FindContainer(QString::fromLatin1(name)); }
    TbuDBConnection *Conn() { return CurrentDBConnection(); }
    // Builds the list in the order its host would: the client is set before Init and Open, so the
    // first load is already limited to that client. The frame stays owned by the fixture, and the
    // returned pointer is for convenience.
    TframeContracts *OpenList(qint64 clientId)
    {
        host = std::make_unique<QWidget>();
        host->resize(900, 360);
        frame.reset(new TframeContracts(host.get()));
        TswDataFrame::PlaceOn(frame.get(), host.get());
        frame->SetCaption(QStringLiteral("Договоры клиента"));
        frame->SetClientId(clientId);
        frame->Init();
        frame->Open();
        frame->Refresh();
        host->show();
        // Lets the show and layout events run, so that the tree is in its shown state before a
        // test looks at it.
        QApplication::processEvents();
        return frame.get();
    }
    // Finds the record among those loaded in the list, not in the database, so OpenList has to
    // come first. The record starts as null, and the result of Locate is not checked here.
    TbuRecord Contract(qint64 id)
    {
        TbuRecord r = nullptr;
        frame->Container()->Locate(frame->Container()->FieldByName(u"contract_id"_qs), QVariant(id), r);
        return r;
    }
    // Selects rows by contract id and brings the actions up to date at once, so a test can read
    // their enabled state right after the call.
    void Select(std::initializer_list<qint64> ids)
    {
        TPKIntArray a(ids);
        frame->Wrapper()->SelectIDs(a, frame->Container()->FieldByName(u"contract_id"_qs));
        // The focus has to follow the selection, since selecting by id goes through the wrapper
        // and the focused node is set separately on the tree.
        frame->vstData->SetFocusedNode(frame->vstData->GetFirstSelected());
        QApplication::processEvents();
        frame->UpdateActions();
    }
    QTemporaryDir home;
    std::unique_ptr<QWidget> host;
    // Declared after the host, so it is also destroyed first if the members are released by the
    // destructor.
    std::unique_ptr<TframeContracts> frame;
};

TEST_F(ClientObjectsUi, ContractsListIsATreeOfContractsAndSubContracts)
{
    OpenList(9101);
    ASSERT_EQ(frame->Container()->Records()->RecordCount(), 4);
    // Nodes are looked up through their records, so the test doesn't depend on the order in which
    // the tree shows the contracts.
    PVirtualNode sub = frame->Wrapper()->NodeOfRecord(Contract(9102));
    PVirtualNode main = frame->Wrapper()->NodeOfRecord(Contract(9101));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(frame->vstData->NodeParent(sub), main) << "the additional agreement hangs under its main contract";
    EXPECT_EQ(frame->vstData->GetNodeLevel(main), 0);
    // The contract ended last year drops out with "only active".
    frame->acShowActiveOnly->setChecked(true);
    frame->Refresh();
    // Contract 9104 ended on 2025-06-30, so 4 - 1 = 3 rows remain.
    EXPECT_EQ(frame->Records()->RecordCount(), 3);
    // No client: an empty list and no change announced.
    int changes = 0;
    // Hooked up after the list was opened, so the counter sees just what UpdateClient(0)
    // announces.
    frame->OnChange = [&](TframeContracts *) { ++changes; };
    frame->UpdateClient(0);
    EXPECT_EQ(frame->Container()->Records()->RecordCount(), 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(ClientObjectsUi, ContractsListActionsFollowTheSelectionAndTheRights)
{
    OpenList(9101);
    struct Case
    {
        // Goes to SCOPED_TRACE, so a failed check names its row of the table.
        const char *name;
        std::initializer_list<qint64> ids;
        bool deny;
        bool newSub, edit, del, copy, arch;
    };
    // After the ids and the deny flag come the expected states of the new sub-contract, edit,
    // delete, copy and archive actions. With two rows selected delete stays available, because it
    // works on the selection, while edit and new sub-contract need one current record.
    const Case cases[] = {
        {"one main contract", {9101}, false, true, true, true, false, false},
        {"an additional agreement takes no agreement", {9102}, false, false, true, true, false, false},
        {"two rows: no current record", {9101, 9103}, false, false, false, true, false, false},
        {"without the rights on contracts", {9101}, true, false, false, false, false, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The check answers false for "client_contracts" alone and leaves other rights granted.
        // Both branches are written as std::function because the conditional operator needs a
        // common type.
        TbvxPermissions::ObjectFeatureCheck() = row.deny ? std::function<bool(const QString &)>(
                                                               [](const QString &n) { return n != u"client_contracts"_qs; })
                                                         : std::function<bool(const QString &)>();
        // Has to follow the change of rights, because Select ends with UpdateActions, and that is
        // where the enabled states are worked out again.
        Select(row.ids);
        EXPECT_EQ(frame->acNewAdditionalContract->isEnabled(), row.newSub);
        EXPECT_EQ(frame->acEdit->isEnabled(), row.edit);
        EXPECT_EQ(frame->acDelete->isEnabled(), row.del);
        // Creating a main contract needs no selected row, so this one follows the right and not
        // the selection.
        EXPECT_EQ(frame->acNew->isEnabled(), !row.deny);
        // Dialogs of later parts are not offered; archive and restore never are.
        EXPECT_EQ(frame->acCopyContract->isEnabled(), row.copy);
        EXPECT_FALSE(frame->acCloseRes->isEnabled());
        EXPECT_EQ(frame->acArcContract->isVisible(), row.arch);
        EXPECT_FALSE(frame->acRestoreContract->isVisible());
    }
    // In read-only mode the toolbar and the editing actions are hidden.
    frame->Done();
    // The replacement is constructed before reset deletes the old frame, so for a moment both
    // exist on the same host. Done was called on the old one beforehand.
    frame.reset(new TframeContracts(host.get()));
    // Set before Init, so the frame is already read-only when it is initialised.
    frame->SetReadOnly(true);
    frame->SetClientId(9101);
    frame->Init();
    frame->Open();
    EXPECT_FALSE(frame->acNew->isVisible());
    // isHidden is asked here because isVisible would also be false just because the frame itself
    // has not been shown.
    EXPECT_TRUE(frame->tbData->isHidden());
}

TEST_F(ClientObjectsUi, ContractsListShot)
{
    OpenList(9101);
    // Expanded so that the sub-contract is in the picture too. The test makes an image and checks
    // no values.
    frame->vstData->FullExpand();
    Select({9101});
    bvxtest::SaveShot(host.get(), QStringLiteral("contracts_list"));
}

TEST_F(ClientObjectsUi, DeletingContractsAsksThenDeletesAllAtOnce)
{
    OpenList(9101);
    {
        // Cancel at the second question deletes nothing.
        Answers a({mrOk, mrCancel});
        // The first box asks about the whole selection and the second about Д-100, which has
        // service groups. Agreeing to the first and cancelling the second must end the routine
        // with false.
        EXPECT_FALSE(TContractRoutines::Delete(frame->Container(), {Contract(9101)}, nullptr));
        ASSERT_EQ(a.Texts.size(), 2);
        EXPECT_EQ(a.Texts[0], u"Удалить выделенные договоры (1 шт.)?"_qs);
        EXPECT_EQ(a.Texts[1], u"С договором \"Д-100\" связаны группы услуг.\r\nВы хотите его удалить?"_qs);
        EXPECT_EQ(Q("select count(*) from client_contracts where client_id = 9101"), "4");
    }
    Answers a({mrOk, mrYes});
    // One record is passed, yet two contracts go: 9101 and its sub-contract 9102, which leaves
    // Д-200 and Д-300 of the four.
    EXPECT_TRUE(TContractRoutines::Delete(frame->Container(), {Contract(9101)}, nullptr));
    EXPECT_FALSE(Conn()->InTransaction());
    EXPECT_EQ(Q("select string_agg(ident, ',' order by ident) from client_contracts where client_id = 9101"),
              "Д-200,Д-300");
    // Services go with their groups, including 9103, which belongs to the sub-contract's group.
    EXPECT_EQ(Q("select count(*) from services where service_id between 9101 and 9103"), "0");
    // Wires are kept and just lose their group, so all three are still there with a null
    // service_group_id, ready to be used again.
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id between 9101 and 9103 and service_group_id is null"), "3");
    // The container followed the database: the agreement went with its main contract.
    EXPECT_EQ(frame->Container()->Records()->RecordCount(), 2);
}

TEST_F(ClientObjectsUi, AFailedContractDeleteLeavesEverythingAndNoOpenTransaction)
{
    OpenList(9101);
    // The obstacle is a document entry on group 9102, which belongs to the sub-contract, so the
    // failure comes from below the contract that was selected.
    Sql("insert into doc_types (doc_type_id, name) values (9101, 'Счёт') on conflict do nothing;"
        "insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount) values (9102, 9101, '2026-02-01', 1)");
    Answers a({mrOk, mrYes});
    // Contract 9103 has nothing that prevents its deletion. It is passed along to show that it
    // survives when 9101 fails, which holds only if both are deleted in one transaction.
    EXPECT_ANY_THROW(TContractRoutines::Delete(frame->Container(), {Contract(9101), Contract(9103)}, nullptr));
    EXPECT_FALSE(Conn()->InTransaction());
    EXPECT_EQ(Q("select count(*) from client_contracts where client_id = 9101"), "4") << "Д-200 was not deleted alone";
    // The list must not run ahead of the database: after the rollback all four rows are still
    // loaded.
    EXPECT_EQ(frame->Container()->Records()->RecordCount(), 4);
    // Seed does not clear doc_entries, so the entry that blocked group 9102 is removed here.
    Sql("delete from doc_entries where service_group_id = 9102");
}

TEST_F(ClientObjectsUi, DeletingServicesWaitsForTheRebillingAnswer)
{
    TbuDataContainer *s = C("services");
    ASSERT_NE(s, nullptr);
    // Fills the container with the rows that match the condition. The prefix s is the alias the
    // container's own query gives to services.
    s->SQLCheckUp(true, true, u"s.service_group_id = 9101"_qs);
    TRecordList list;
    for (int i = 0; i < s->Records()->Count(); ++i)
        list << s->Records()->At(i);
    ASSERT_EQ(list.size(), 2);
    {
        // A negative rebilling answer makes Delete return false and roll its work back, even
        // though the user had agreed in the box.
        objtest::SetRebillAnswer(false);
        Answers a({mrOk});
        EXPECT_FALSE(TServiceRoutines::Delete(s, list));
        EXPECT_EQ(Q("select count(*) from services where service_group_id = 9101"), "2");
        EXPECT_EQ(s->Records()->Count(), 2) << "rolled back, so still shown";
        EXPECT_FALSE(Conn()->InTransaction());
    }
    objtest::SetRebillAnswer(true);
    Answers a({mrOk});
    // The same list is used again. That works because the refused attempt left both records in the
    // container.
    EXPECT_TRUE(TServiceRoutines::Delete(s, list));
    EXPECT_EQ(Q("select count(*) from services where service_group_id = 9101"), "0");
    EXPECT_EQ(s->Records()->Count(), 0);
}

TEST_F(ClientObjectsUi, DeletingServiceGroupsChecksRightsAndAsksPerGroup)
{
    // Contract 9103 gets a group without services or wires, the counterpart to group 9101, which
    // has both.
    Sql("insert into service_groups (service_group_id, contract_id, name, begin_dt) values (9103, 9103, 'Пустая', '2026-01-01')");
    TbuDataContainer *g = C("service_groups");
    ASSERT_NE(g, nullptr);
    g->SQLCheckUp(true, true, u"sg.service_group_id in (9101, 9103)"_qs);
    TRecordList list;
    for (int i = 0; i < g->Records()->Count(); ++i)
        list << g->Records()->At(i);
    ASSERT_EQ(list.size(), 2);
    {
        // Without the right to delete services the group that has them stops the whole delete.
        TbvxPermissions::ObjectFeatureCheck() = [](const QString &n) { return n != u"services"_qs; };
        // The second reply answers the notice about missing rights. Two texts are expected: the
        // general question and that notice.
        Answers a({mrOk, mrAbort});
        EXPECT_FALSE(TServiceGroupRoutines::Delete(g, list, nullptr, nullptr));
        ASSERT_EQ(a.Texts.size(), 2);
        EXPECT_EQ(a.Texts[1], u"У вас недостаточно прав для удаления услуг или ресурсов, связанных группой услуг \"Телефоны\"."_qs);
        // Both groups stay, even the empty one that no right protected, because the refusal stops
        // the whole operation.
        EXPECT_EQ(Q("select count(*) from service_groups where service_group_id in (9101, 9103)"), "2");
        // The rights come back before the second half, which expects the same list to be deleted.
        TbvxPermissions::ObjectFeatureCheck() = {};
    }
    Answers a({mrOk, mrYes});
    EXPECT_TRUE(TServiceGroupRoutines::Delete(g, list, nullptr, nullptr));
    ASSERT_EQ(a.Texts.size(), 2) << "the empty group is deleted without a question";
    EXPECT_EQ(a.Texts[1], u"C группой услуг \"Телефоны\" связаны услуги или ресурсы.\r\nВы хотите её удалить?"_qs);
    EXPECT_EQ(Q("select count(*) from service_groups where service_group_id in (9101, 9103)"), "0");
    // Wires 9101 and 9102 outlive their group and become free, as they do when a contract is
    // deleted.
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id in (9101, 9102) and service_group_id is null"), "2");
    EXPECT_EQ(g->Records()->Count(), 0);
}

// History holds what it belongs to: deleting a service or a group that has it, or a group with
// a sub-group, is refused with a message that names them; nothing is deleted, the rows stay
// shown and no transaction stays open.
TEST_F(ClientObjectsUi, DeletesThatWouldTakeHistoryOrSubGroupsAreRefusedByName)
{
    // Sets up the two obstacles: a charge on service 9101, which belongs to group 9101, and a
    // group 9104 nested in group 9102.
    Sql("insert into soper (service_id, oper_dt, amount) values (9101, '2026-02-01', 250.00);"
        "insert into service_groups (service_group_id, contract_id, name, begin_dt, inner_par_service_group_id) "
        "values (9104, 9101, 'Вложенная', '2026-01-01', 9102)");
    TbuDataContainer *s = C("services");
    TbuDataContainer *g = C("service_groups");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(g, nullptr);
    s->SQLCheckUp(true, true, u"s.service_group_id = 9101"_qs);
    g->SQLCheckUp(true, true, u"sg.service_group_id in (9101, 9102)"_qs);
    // Collects the records at the moment of the call, so each case works with what the container
    // holds then.
    auto all = [](TbuDataContainer *c) {
        TRecordList l;
        for (int i = 0; i < c->Records()->Count(); ++i)
            l << c->Records()->At(i);
        return l;
    };
    // Returns a list with one record, the form the delete routines take. The group must be among
    // those loaded above, that is 9101 or 9102.
    auto locate = [&](qint64 id) {
        TbuRecord r = nullptr;
        g->Locate(g->FieldByName(u"service_group_id"_qs), QVariant(id), r);
        return TRecordList{r};
    };
    struct Case
    {
        const char *name;
        std::function<bool()> del;
        // Part of the message to look for. The number in brackets is how many rows stand in the
        // way, so one charge gives (1).
        const char *says;
        // A count that must be the same before and after the attempt.
        std::string kept;
    };
    // The first two cases meet the same charge from two sides. The service routine names the
    // service with its id, while the group routine names the group.
    const Case cases[] = {
        {"services, one of them charged", [&] { return TServiceRoutines::Delete(s, all(s)); },
         "услуга \"Звонки\" (9101): периодические начисления (1)",
         "select count(*) from services where service_group_id = 9101"},
        {"the group of the charged service", [&] { return TServiceGroupRoutines::Delete(g, locate(9101), nullptr, nullptr); },
         "группа услуг \"Телефоны\": периодические начисления (1)",
         "select count(*) from services where service_group_id = 9101"},
        {"a group with a sub-group", [&] { return TServiceGroupRoutines::Delete(g, locate(9102), nullptr, nullptr); },
         "группа услуг \"Доп\": подгруппы (1)", "select count(*) from service_groups where service_group_id in (9102, 9104)"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const std::string before = Q(row.kept);
        const int shownServices = s->Records()->Count(), shownGroups = g->Records()->Count();
        // Agrees to whatever is asked, so a refusal can come only from the routine itself.
        Answers a({mrOk, mrYes});
        std::string msg;
        try {
            // Called in a plain try block so that the text can be examined. If nothing is thrown,
            // msg stays empty and the search below fails the test.
            row.del();
        } catch (const std::exception &e) {
            msg = e.what();
        }
        EXPECT_NE(msg.find(row.says), std::string::npos) << msg;
        EXPECT_EQ(Q(row.kept), before);
        EXPECT_EQ(Q("select count(*) from soper where service_id = 9101"), "1") << "the charge stays";
        EXPECT_EQ(s->Records()->Count(), shownServices);
        EXPECT_EQ(g->Records()->Count(), shownGroups);
        EXPECT_FALSE(Conn()->InTransaction());
    }
    // The charge and the nested group are removed again, because they would block the deletion of
    // their service and group.
    Sql("delete from soper where service_id = 9101; delete from service_groups where service_group_id = 9104");
}

TEST_F(ClientObjectsUi, FreeingResourcesAsksAboutDependentsAndFreesInOneStep)
{
    TbuDataContainer *w = C("client_wires");
    ASSERT_NE(w, nullptr);
    w->SQLCheckUp(true, true, u"cw.wire_id = 9101"_qs);
    ASSERT_EQ(w->Records()->Count(), 1);
    // Only wire 9101 is passed. Wire 9102 depends on it and must be found by the routine.
    const TRecordList list{w->Records()->At(0)};
    {
        Answers a({mrOk, mrCancel});
        EXPECT_FALSE(TClientWireRoutines::Free(w, list));
        // A cancel at the second question frees neither the wire nor its dependent.
        EXPECT_EQ(Q("select count(*) from client_wires where wire_id in (9101, 9102) and service_group_id is null"), "0");
    }
    Answers a({mrOk, mrYes});
    EXPECT_TRUE(TClientWireRoutines::Free(w, list));
    ASSERT_EQ(a.Texts.size(), 2);
    EXPECT_EQ(a.Texts[0], u"Удалить и перенести в список свободных 1 ресурс?"_qs);
    // Only the opening line is compared, so the list of dependents that follows is left open.
    EXPECT_TRUE(a.Texts[1].startsWith(u"У 1 ресурса есть зависимые.\r\n"_qs)) << a.Texts[1].toStdString();
    // One wire was chosen and two become free: 9101 and its dependent 9102.
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id in (9101, 9102) and service_group_id is null"), "2");
    EXPECT_FALSE(Conn()->InTransaction());
}

TEST_F(ClientObjectsUi, TheFreeQuestionCountsInRussian)
{
    // generate_series includes both ends, so 0 to 20 gives 21 wires with the ids 9150 to 9170,
    // enough for the largest case below.
    Sql("insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id) "
        "select 9150 + g, 9101, 'n' || g, 9101, '9', '9' from generate_series(0, 20) g");
    TbuDataContainer *w = C("client_wires");
    w->SQLCheckUp(true, true, u"cw.wire_id between 9150 and 9170"_qs);
    ASSERT_EQ(w->Records()->Count(), 21);
    // Russian picks the noun form by the last digits. 1 and 21 take the singular form, 3 takes the
    // form for two to four, and 12 takes the plural form although it ends in 2, because the teens
    // are an exception.
    const std::pair<int, const char *> cases[] = {{1, "1 ресурс"}, {3, "3 ресурса"}, {12, "12 ресурсов"}, {21, "21 ресурс"}};
    for (const auto &[n, words] : cases) {
        SCOPED_TRACE(n);
        TRecordList list;
        for (int i = 0; i < n; ++i)
            list << w->Records()->At(i);
        // Cancelling at the first box leaves the wires as they are, so the next case can take its
        // records from the same container.
        Answers a({mrCancel});
        EXPECT_FALSE(TClientWireRoutines::Free(w, list));
        ASSERT_EQ(a.Texts.size(), 1);
        EXPECT_EQ(a.Texts[0], u"Удалить и перенести в список свободных "_qs + QString::fromUtf8(words) + u"?"_qs);
    }
    Sql("delete from client_wires where wire_id between 9150 and 9170");
}

TEST_F(ClientObjectsUi, ArchivingIsOfferedByTheDatabaseOncePerConnection)
{
    Sql("delete from arc_actions where table_name = 'CLIENTS'");
    // The first call reads the table and finds no row. The answer is then kept for the connection,
    // which is why the insert that follows makes no difference.
    EXPECT_FALSE(TClientRoutines::AllowArch());
    Sql("insert into arc_actions (arc_action_id, table_name, name) values (9101, 'CLIENTS', 'Архив клиентов')");
    EXPECT_FALSE(TClientRoutines::AllowArch()) << "read once for this connection";
    Sql("delete from arc_actions where arc_action_id = 9101");
}

TEST_F(ClientObjectsUi, CopyingAGroupBindsWhatTheUserTyped)
{
    TData d;
    d.FSourceGroupID = 9101;
    d.FSelectedContractID = 9103;
    // The suffix holds a quote, a semicolon and a comment mark. It has to arrive in the name as
    // plain text, which works when the value is bound and not pasted into the statement.
    d.FSrvGroupSuf = u" (к'); drop table clients; --"_qs;
    // Asks for a check that the target does not exist yet. It lets the first copy through and
    // makes the identical second one throw.
    d.FCheckExists = true;
    CopyServiceGroup(Conn(), d);
    // A doubled quote inside an SQL literal stands for one quote, so this looks for the exact text
    // that was typed.
    EXPECT_EQ(Q("select count(*) from service_groups where contract_id = 9103 and name = 'Телефоны (к''); drop table clients; --'"),
              "1");
    // Group 9101 has two services, and both must be copied along with it.
    EXPECT_EQ(Q("select count(*) from services s join service_groups g using (service_group_id) where g.contract_id = 9103"),
              "2");
    // The same copy again is refused and rolled back.
    EXPECT_ANY_THROW(CopyServiceGroup(Conn(), d));
    EXPECT_FALSE(Conn()->InTransaction());
    EXPECT_EQ(Q("select count(*) from service_groups where contract_id = 9103"), "1");
}

// The copy dialog as the list meets it: it answers OK with the options a user typed.
class FakeCopyDialog : public TBaseForm
{
public:
    // Works entirely through dynamic properties. The list sets its values before the dialog is
    // shown and reads the answers after it closes, so the two share no type beyond TBaseForm.
    explicit FakeCopyDialog(QWidget *Parent = nullptr) : TBaseForm(Parent)
    {
        OnShow = [this](TBaseForm *) {
            // The answer is put off to the event loop, so that the form has finished showing and
            // its modal loop is running when the result is set.
            QTimer::singleShot(0, this, [this] {
                // Taken before the properties are overwritten, so it records what the list passed
                // in.
                Asked = property("Mode").toString() + u':' + property("SelectedID").toString();
                // The same id the list offered in the smClient mode, so the contract is copied to
                // the client that already owns it.
                setProperty("SelectedID", qint64(9101));
                setProperty("CloseServices", true);
                setProperty("CloseDate", QDate(2026, 6, 30));
                setProperty("SrvGroupSuffix", u"-к'; --"_qs);
                SetModalResult(mrOk);
            });
        };
    }
    // Static because the dialog is created through the registry and the test has no pointer to it.
    // The value outlives the form.
    static inline QString Asked;
};

TEST_F(ClientObjectsUi, CopyingAContractThroughTheListBindsTheDialogsValues)
{
    OpenList(9101);
    Select({9101});
    EXPECT_FALSE(frame->acCopyContract->isEnabled()) << "no copy dialog yet";
    // The list finds its dialog by class name, so registering a factory under that name is enough
    // to put the fake in its place.
    TbvxClassRegistry::RegisterClass(u"TfrmCopySrvGroup"_qs, &TBaseForm::staticMetaObject,
                                     [](QWidget *P) -> std::unique_ptr<QObject> { return std::make_unique<FakeCopyDialog>(P); });
    // Registering a class sends the list no signal, so the state of the copy action has to be
    // worked out again by hand.
    frame->UpdateActions();
    ASSERT_TRUE(frame->acCopyContract->isEnabled());
    int refreshes = 0;
    frame->OnRefreshRequest = [&](TframeContracts *) { ++refreshes; };
    // Returns after the dialog has answered and the copying is done, so the checks can follow
    // directly.
    frame->acCopyContract->Execute();
    // The registry is shared by the whole process. Without this, later tests would find a copy
    // dialog where they expect none.
    TbvxClassRegistry::UnregisterClass(u"TfrmCopySrvGroup"_qs);
    EXPECT_EQ(FakeCopyDialog::Asked, u"smClient:9101"_qs);
    EXPECT_EQ(Q("select count(*) from service_groups g join client_contracts cc using (contract_id) "
                "where cc.client_id = 9101 and g.name = 'Телефоны-к''; --'"), "1");
    // CloseServices and CloseDate act on the source: the original service 9101 ends on the date
    // from the dialog.
    EXPECT_EQ(Q("select to_char(end_dt, 'YYYY-MM-DD') from services where service_id = 9101"), "2026-06-30");
    EXPECT_EQ(refreshes, 1) << "copied to its own client: the host reloads";
    EXPECT_FALSE(Conn()->InTransaction());
}

// The close and open dialog: records how it was set up and answers OK.
class FakeCloseDialog : public TBaseForm
{
public:
    explicit FakeCloseDialog(QWidget *Parent = nullptr) : TBaseForm(Parent)
    {
        OnShow = [this](TBaseForm *) {
            QTimer::singleShot(0, this, [this] {
                // Puts the set-up into one line that the cases can compare. A date of zero is
                // shown as "-", and a state that was not set reads as 0. Closing on 30.06.2026
                // without a change of state gives "close date=30.06.2026 by=- state=0".
                Setup = QStringLiteral("%1 date=%2 by=%3 state=%4")
                            .arg(property("CloseAction").toInt() == caClose ? u"close"_qs : u"open"_qs)
                            .arg(property("Date").toDouble() ? DateTimeToQDateTime(property("Date").toDouble()).toString(u"dd.MM.yyyy"_qs) : u"-"_qs)
                            .arg(property("ByDate").toDouble() ? DateTimeToQDateTime(property("ByDate").toDouble()).toString(u"dd.MM.yyyy"_qs) : u"-"_qs)
                            .arg(property("CloseState").toLongLong());
                SetModalResult(mrOk);
            });
        };
    }
    // Keeps its value between dialogs, so the test clears it before each case.
    static inline QString Setup;
};

TEST_F(ClientObjectsUi, AfterAClientEditTheCloseOrOpenOfAllItOwnsIsOffered)
{
    TbvxClassRegistry::RegisterClass(u"TfrmCloseResWires"_qs, &TBaseForm::staticMetaObject,
                                     [](QWidget *P) -> std::unique_ptr<QObject> { return std::make_unique<FakeCloseDialog>(P); });
    TbuDataContainer *cl = C("clients");
    TbuRecord r = nullptr;
    ASSERT_TRUE(cl->SQLFindRecord(QVariant(qint64(9101)), r, true));
    // An invalid QTime with a valid date makes QDateTime use midnight, so the value is a whole
    // day.
    const TDateTime june30 = QDateTimeToDateTime(QDateTime(QDate(2026, 6, 30), QTime()));
    struct Case
    {
        const char *name;
        // Zero stands for no end date.
        TDateTime oldEnd, newEnd;
        qint64 oldState, newState;
        const char *question; // start of the question, empty for none
        const char *setup;    // the dialog's set-up, empty when not opened
    };
    // The seeded states 1 and 3 are enabled and 2 is not. In the second case both the date and the
    // state change, yet one question is asked, about the state, and the dialog gets both values.
    // Going from 1 to 3 asks nothing, since both are active. State 99 has no row, so the change
    // from 99 to 2 does not count as a closing.
    const Case cases[] = {
        {"closed by date", 0, june30, 1, 1, "Вы указали дату закрытия клиента (30.06.2026).", "close date=30.06.2026 by=- state=0"},
        {"closed by date and made inactive: the state question only", 0, june30, 1, 2,
         "Вы указали неактивное состояние клиента (Закрыт).", "close date=30.06.2026 by=- state=2"},
        {"between two active states", 0, 0, 1, 3, "", ""},
        {"reopened", june30, 0, 1, 1, "Вы указали, что клиент, закрытый (30.06.2026) вновь открыт.", "open date=- by=30.06.2026 state=0"},
        {"reactivated without an end date", 0, 0, 2, 1, "Вы указали, что клиент, неактивный (Закрыт) вновь имеет активное состояние.",
         "open date=- by=- state=1"},
        {"an unknown state is neither", 0, 0, 99, 2, "", ""},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        TbuField *end = cl->FieldByName(u"end_dt"_qs);
        if (row.newEnd)
            end->SetAsDateTime(r, row.newEnd);
        else
            end->SetNull(r);
        cl->FieldByName(u"state_id"_qs)->SetAsVariant(r, row.newState);
        FakeCloseDialog::Setup.clear();
        Answers a({mrYes});
        const bool confirmed = TClientRoutines::CheckClose(cl, r, row.oldEnd, row.oldState);
        // The expected result is read from the set-up text: an empty string starts with the zero
        // character, which means no dialog and therefore false.
        EXPECT_EQ(confirmed, *row.setup != 0);
        EXPECT_EQ(a.Texts.size(), *row.question ? 1 : 0);
        if (!a.Texts.isEmpty()) {
            EXPECT_TRUE(a.Texts[0].startsWith(QString::fromUtf8(row.question))) << a.Texts[0].toStdString();
        }
        EXPECT_EQ(FakeCloseDialog::Setup, QString::fromUtf8(row.setup));
    }
    TbvxClassRegistry::UnregisterClass(u"TfrmCloseResWires"_qs);
}

// ---- the client card

class ClientCard : public ClientObjectsUi
{
protected:
    // The card works on the container's pending edit. A test starts one with UserInsert or
    // UserEdit before it builds the card, and SaveData or UserCancel deals with it afterwards.
    TbuDataContainer *clients() { return C("clients"); }
    TbuRecord Client(qint64 id)
    {
        TbuRecord r = nullptr;
        clients()->SQLFindRecord(QVariant(id), r, true);
        return r;
    }
};

TEST_F(ClientCard, CreatesAPersonAndACompany)
{
    struct Case { const char *name, *code; bool physical; };
    // The codes start with Новый because a new client gets an id outside the test's control, and
    // Seed finds such rows by this prefix.
    const Case cases[] = {{"a person", "Новый-1", true}, {"a company", "Новый-2", false}};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        clients()->UserInsert();
        TfrmClient card(nullptr, clients());
        card.show();
        QApplication::processEvents();
        EXPECT_GT(card.ClientID(), 0) << "the id is drawn when the card shows";
        card.edCode->setText(QString::fromUtf8(row.code));
        // Called directly, since setting the text from code does not make the field lose focus.
        card.edCodeExit();
        EXPECT_EQ(card.edName->text(), QString::fromUtf8(row.code)) << "the official name follows the short one";
        card.cbPhysical->setChecked(row.physical);
        card.cbState->setCurrentIndex(card.cbState->findText(u"Активен"_qs));
        card.SaveData();
        EXPECT_TRUE(card.ChangedOnDB());
        EXPECT_FALSE(Conn()->InTransaction());
        // The three values are joined into one string, for example "1|Новый-1|B" for the person.
        // coalesce keeps the whole result from turning null when app is missing.
        EXPECT_EQ(Q("select physical || '|' || name || '|' || coalesce(app, '-') from clients where client_id = "
                    + std::to_string(card.ClientID())),
                  std::string(row.physical ? "1|" : "0|") + row.code + "|B");
        card.hide();
    }
}

TEST_F(ClientCard, ChecksComeFirstAndTheDuplicateQuestionCanStopTheSave)
{
    clients()->UserInsert();
    TfrmClient card(nullptr, clients());
    card.show();
    QApplication::processEvents();
    EXPECT_THROW(card.SaveData(), EFieldRequired) << "no short name";
    // The code that the seeded client 9105 already has.
    card.edCode->setText(u"ДУБЛЬ"_qs);
    card.cbState->setCurrentIndex(card.cbState->findText(u"Активен"_qs));
    {
        Answers a({mrCancel});
        // Cancelling the question raises EAbort and leaves the insert pending, so the same card
        // can be saved again below.
        EXPECT_THROW(card.SaveData(), EAbort);
        ASSERT_EQ(a.Texts.size(), 1);
        EXPECT_EQ(a.Texts[0], u"Найдено клиентов: \r\n - с таким же именем: 1\r\n\r\nПродолжить?"_qs);
    }
    EXPECT_EQ(Q("select count(*) from clients where code = 'ДУБЛЬ'"), "1");
    EXPECT_EQ(clients()->UserEditMode(), uemInsert) << "the card stays on its insert";
    Answers a({mrOk});
    card.SaveData();
    EXPECT_EQ(Q("select count(*) from clients where code = 'ДУБЛЬ'"), "2");
    // The new row has an id of its own and a code without the Новый prefix, so Seed would not
    // remove it. The seeded client is kept.
    Sql("delete from clients where code = 'ДУБЛЬ' and client_id <> 9105");
}

TEST_F(ClientCard, AFailedSaveThenCancelLeavesNoStaffAccessRows)
{
    clients()->UserEdit(Client(9101));
    auto card = std::make_unique<TfrmClient>(nullptr, clients());
    card->show();
    QApplication::processEvents();
    ASSERT_TRUE(card->PageControl->isTabVisible(card->PageControl->indexOf(card->tsPrivacy)));
    card->rbPrivacyCustom->setChecked(true);
    // The access row is written on the card's connection before the client is saved, so it shares
    // the fate of the card's transaction.
    card->AddPersonal(9101);
    EXPECT_EQ(card->AccessList(), QList<qint64>{9101});
    // The database refuses the client (it would end before it begins).
    card->edBeginDt->setDate(QDate(2026, 5, 1));
    card->edEndDt->setDate(QDate(2026, 4, 1));
    EXPECT_ANY_THROW(card->SaveData());
    EXPECT_FALSE(card->ChangedOnDB());
    // Read over another connection, where a row committed too early would show up.
    EXPECT_EQ(Q("select count(*) from personal_clients where client_id = 9101"), "0") << "nothing committed by the way";
    EXPECT_EQ(clients()->UserEditMode(), uemEdit) << "the card is still editing";
    // Cancel rolls the page's row back too.
    QTimer::singleShot(0, card.get(), [&] { card->btnCancel->click(); });
    // The card is already open without a modal loop, so it is hidden first and then opened again
    // by ShowModal.
    card->hide();
    // Blocks until the click queued above closes the card. The timer has to be set beforehand,
    // because nothing after this line runs while the loop is active.
    card->ShowModal();
    EXPECT_EQ(clients()->UserEditMode(), uemNone);
    EXPECT_FALSE(Conn()->InTransaction());
    EXPECT_EQ(Q("select count(*) from personal_clients where client_id = 9101"), "0");
}

TEST_F(ClientCard, ParametersAndClassifiersAreSavedWithTheClientInOneCommit)
{
    // Everything must exist before the card opens: a required parameter CARD_REQ and a required
    // classifier 9501 with two children. The category's id is given by the database, so the
    // parameter finds it by code.
    Sql("insert into category_types (category_type, name) values ('Q', 'Карточка') on conflict do nothing;"
        "insert into category_type_tables values ('Q', 'client_params') on conflict do nothing;"
        "insert into parameter_categories (category_type, name, code) values ('Q', 'Карточка', 'CARD');"
        "insert into parameter_types (param_code, param_category_id, name, value_type, required)"
        " select 'CARD_REQ', param_category_id, 'Обязательный реквизит', 'C', 1 from parameter_categories where code = 'CARD';"
        "insert into classifiers (classifier_id, name, disjoint_childs, required) values (9501, 'Сегмент', 1, 1);"
        "insert into classifiers (classifier_id, parent_classifier_id, name) values (9502, 9501, 'Малый'), (9503, 9501, 'Крупный')");
    clients()->UserEdit(Client(9101));
    TfrmClient card(nullptr, clients());
    card.show();
    QApplication::processEvents();
    ASSERT_TRUE(card.EntityParams());
    ASSERT_TRUE(TClassifierLinksEditor::IsInitialized(card.Classifier()));
    EXPECT_TRUE(card.PageControl->isTabVisible(card.PageControl->indexOf(card.tsEntityParams)));
    EXPECT_TRUE(card.PageControl->isTabVisible(card.PageControl->indexOf(card.tsClassifiers)));
    // Both required: the card refuses before it writes anything.
    EXPECT_ANY_THROW(card.SaveData());
    // Meets one requirement at a time, so that the next failure can be put down to the classifier
    // alone.
    card.EntityParams()->SetParamValue(u"CARD_REQ"_qs, u"есть"_qs);
    EXPECT_ANY_THROW(card.SaveData()) << "the classifier is still missing";
    // Choosing the child 9503 satisfies the requirement set on its parent 9501, and the child's id
    // is what gets stored.
    card.Classifier()->Frame()->CheckClassifier(9503);
    card.SaveData();
    EXPECT_FALSE(Conn()->InTransaction());
    EXPECT_EQ(Q("select value from client_params where client_id = 9101 and param_code = 'CARD_REQ'"), "есть");
    EXPECT_EQ(Q("select string_agg(classifier_id::text, ',') from client_classifiers where client_id = 9101"), "9503");
    card.hide();
    Sql("delete from client_classifiers where client_id = 9101; delete from client_params where param_code = 'CARD_REQ'");
}

TEST_F(ClientCard, StaffAccessRowsAreSavedWithTheClientInOneCommit)
{
    clients()->UserEdit(Client(9101));
    TfrmClient card(nullptr, clients());
    card.show();
    QApplication::processEvents();
    card.rbPrivacyCustom->setChecked(true);
    card.AddPersonal(9102);
    card.SaveData();
    EXPECT_FALSE(Conn()->InTransaction());
    EXPECT_EQ(Q("select count(*) from personal_clients where client_id = 9101 and personal_id = 9102"), "1");
    // Choosing custom access also sets the flag on the client itself, so the flag and the row are
    // checked together.
    EXPECT_EQ(Q("select private from clients where client_id = 9101"), "1");
}

TEST_F(ClientCard, APreviousClientMayNotBeOneOfItsSuccessors)
{
    struct Case { const char *name; qint64 client, chosen; bool refused; };
    // Client 9102 names 9101 as its previous one, so 9101 must not choose 9102 in turn. For 9103
    // the walk goes to 9104 and back to 9103. It has to end there, letting the unrelated 9105
    // through but still refusing 9104.
    const Case cases[] = {
        {"the client itself", 9101, 9101, true},
        {"its successor", 9101, 9102, true},
        {"an unrelated client", 9101, 9105, false},
        {"a cycle in the data ends the walk", 9103, 9105, false},
        {"inside a cycle", 9103, 9104, true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        clients()->UserEdit(Client(row.client));
        {
            TfrmClient card(nullptr, clients());
            card.show();
            QApplication::processEvents();
            const qint64 before = card.edPrevClient->currentData().toLongLong();
            Answers a({mrOk});
            card.edPrevClient->setCurrentIndex(card.edPrevClient->findData(row.chosen));
            // The change handler is called explicitly after the selection is set from code.
            card.edPrevClientChange();
            EXPECT_EQ(a.Texts.size(), row.refused ? 1 : 0);
            if (row.refused) {
                EXPECT_EQ(a.Texts[0], u"Нельзя выбрать зависимого клиента."_qs);
                // A refused choice is taken back. For client 9103 the stored previous client is
                // already 9104, so in that case it is the message that shows the refusal.
                EXPECT_EQ(card.edPrevClient->currentData().toLongLong(), before);
            }
        }
        // Comes after the inner block, so the card is gone before its edit is cancelled and the
        // next case can begin one.
        clients()->UserCancel();
    }
}

TEST_F(ClientCard, ApplyOnANewCardTurnsItIntoAnEditOfTheSavedClient)
{
    clients()->UserInsert();
    TfrmClient card(nullptr, clients());
    card.show();
    QApplication::processEvents();
    // A client that has not been saved has no row for access rights to refer to, so the page is
    // hidden until then.
    EXPECT_FALSE(card.PageControl->isTabVisible(card.PageControl->indexOf(card.tsPrivacy)));
    card.edCode->setText(u"Новый-3"_qs);
    card.cbState->setCurrentIndex(card.cbState->findText(u"Активен"_qs));
    card.btnApplyClick();
    EXPECT_FALSE(card.IsNew());
    EXPECT_TRUE(card.PageControl->isTabVisible(card.PageControl->indexOf(card.tsPrivacy))) << "the client pages appear";
    ASSERT_TRUE(card.PageControl->isTabVisible(card.PageControl->indexOf(card.tsTemplates)));
    EXPECT_EQ(card.frameClientTemplates1->Mode(), tmClient);
    EXPECT_EQ(card.frameClientTemplates1->Id(), card.ClientID()) << "the rules of the client just saved";
    EXPECT_TRUE(card.frameClientTemplates1->FInHostTransaction) << "its rules wait for the card's OK";
    EXPECT_EQ(clients()->UserEditMode(), uemEdit);
    EXPECT_TRUE(card.btnApply->isEnabled());
    // The next save is an update, without the duplicate question.
    Answers a({mrCancel});
    card.edName->setText(u"Изменён"_qs);
    card.SaveData();
    EXPECT_TRUE(a.Texts.isEmpty());
    // The window count gives the number of clients with this code. "Изменён|1" means that the
    // saved row was changed and no second one was added.
    EXPECT_EQ(Q("select name || '|' || count(*) over () from clients where code = 'Новый-3'"), "Изменён|1");
    EXPECT_FALSE(Conn()->InTransaction());
}

// The settings-store side of copied addresses, in memory.
struct MemoryExchange : IAddressExchange
{
    // Section and name are joined by a slash into one key, so the address kinds can share the map.
    QHash<QString, QString> Values;
    // A key that was not written gives back the caller's default.
    QString ReadString(const QString &s, const QString &n, const QString &d) override { return Values.value(s + u'/' + n, d); }
    void WriteString(const QString &s, const QString &n, const QString &v) override { Values[s + u'/' + n] = v; }
    void SetClipboardText(const QString &) override {}
};

TEST_F(ClientCard, AddressesAreClearedCopiedAndPastedInTheRecord)
{
    MemoryExchange exchange;
    // Starts from the services in use and replaces the exchange alone. The exchange is held by
    // pointer, so it is declared first and outlives the scope that installs it.
    TbvxAddressServices services = TbvxAddress::Services();
    services.Exchange = &exchange;
    TbvxAddressServicesScope scope(services);
    clients()->UserEdit(Client(9101));
    TfrmClient card(nullptr, clients());
    card.show();
    QApplication::processEvents();
    // Finds an action by its object name and gives null when there is none, which the first
    // assertion would catch.
    auto action = [&](const char *name) { return card.findChild<QAction *>(QString::fromLatin1(name)); };
    ASSERT_NE(action("acDeliveryAddressCopy"), nullptr);
    // The seed gives client 9101 a legal and a postal address but no delivery address.
    EXPECT_FALSE(action("acDeliveryAddressCopy")->isEnabled()) << "nothing stored to copy";
    EXPECT_TRUE(action("acLegalAddressCopy")->isEnabled());
    // The copied address goes through the exchange in memory, and this is what enables the paste
    // action of the other address.
    card.AddressAction(u"LegalAddress"_qs, u"Copy"_qs);
    EXPECT_TRUE(action("acDeliveryAddressPaste")->isEnabled());
    card.AddressAction(u"DeliveryAddress"_qs, u"Paste"_qs);
    card.AddressAction(u"PostalAddress"_qs, u"Delete"_qs);
    EXPECT_EQ(card.mmDeliveryAddress->toPlainText(), u"Москва, ул. Ленина, д. 1"_qs);
    EXPECT_TRUE(card.mmPostalAddress->toPlainText().isEmpty());
    card.SaveData();
    // The delivery address now equals the legal one. Both the stored and the formatted postal
    // address must be null, shown as "-", so clearing leaves no half behind.
    EXPECT_EQ(Q("select delivery_address_str || '|' || coalesce(postal_address_str, '-') || '|' || coalesce(postal_address_fmt, '-') "
                "from clients where client_id = 9101"),
              "9101;Москва;Ленина;1|-|-");
}

TEST_F(ClientCard, BranchesFollowTheChosenCompany)
{
    clients()->UserEdit(Client(9101));
    TfrmClient card(nullptr, clients());
    card.show();
    QApplication::processEvents();
    // Leaves out the empty entry and sorts the rest, so the comparison depends neither on the
    // blank row nor on the order in the box.
    auto items = [&] {
        QStringList l;
        for (int i = 0; i < card.cbCompanyInfo->count(); ++i)
            if (!card.cbCompanyInfo->itemText(i).isEmpty())
                l << card.cbCompanyInfo->itemText(i);
        l.sort();
        return l.join(u',');
    };
    EXPECT_EQ(items(), u"Общий,Связь-Центр,Телеком-Юг"_qs) << "no company: every branch";
    card.cbCompany->setCurrentIndex(card.cbCompany->findText(u"Телеком"_qs));
    // Общий has no company of its own and therefore stays on offer whichever company is chosen,
    // while the branch of Связь drops out.
    EXPECT_EQ(items(), u"Общий,Телеком-Юг"_qs);
    clients()->UserCancel();
}

TEST_F(ClientCard, CancellingANewCardReturnsNothingAndWritesNothing)
{
    const std::string before = Q("select count(*) from clients");
    QTimer::singleShot(0, [] {
        // NewClientCard makes the card itself and blocks until it closes, so the test has to find
        // it among the top-level windows from a queued call.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *card = qobject_cast<TfrmClient *>(w)) {
                // Something is typed first, to show that cancelling drops entered data and not
                // just an empty card.
                card->edCode->setText(u"Новый-отмена"_qs);
                card->btnCancel->click();
            }
    });
    EXPECT_EQ(NewClientCard(nullptr, clients(), 0), nullptr);
    EXPECT_EQ(Q("select count(*) from clients"), before);
    EXPECT_EQ(clients()->UserEditMode(), uemNone);
}

TEST_F(ClientCard, TheCardAndTheListAreMadeByClassName)
{
    RegisterClientObjectsClasses();
    EXPECT_THROW(TbvxClassRegistry::Create(u"TfrmClient"_qs), Exception) << "no pending client";
    // Creation by name has no room for a container argument, so the card takes the client that is
    // being edited. Since this is an edit and not an insert, IsNew is false.
    clients()->UserEdit(Client(9101));
    auto card = TbvxClassRegistry::CreateAs<TfrmClient>(u"TfrmClient"_qs);
    EXPECT_FALSE(card->IsNew());
    clients()->UserCancel();
    auto list = TbvxClassRegistry::Create(u"TframeContracts"_qs);
    // The registry hands back a plain object, so the interface is reached by a cast at run time. A
    // null result would mean that hosts could not use the list as a client frame.
    EXPECT_NE(dynamic_cast<IClientFrame *>(list.get()), nullptr);
}

TEST_F(ClientCard, ClientCardShot)
{
    clients()->UserEdit(Client(9101));
    TfrmClient card(nullptr, clients());
    card.show();
    QApplication::processEvents();
    card.rbPrivacyCustom->setChecked(true);
    // Gives the access page a row to show in its picture.
    card.AddPersonal(9101);
    const struct { QWidget *page; const char *name; } pages[] = {
        {card.tsMain, "client_card_main"}, {card.tsAddresses, "client_card_addresses"},
        {card.tsClientGroups, "client_card_groups"}, {card.tsPrivacy, "client_card_access"}};
    for (const auto &p : pages) {
        card.PageControl->setCurrentWidget(p.page);
        // Lets the page that was just opened lay itself out and paint before it is captured.
        QApplication::processEvents();
        bvxtest::SaveShot(&card, QString::fromLatin1(p.name));
    }
    // The card is not saved, so the access row added for the picture is still in an open
    // transaction and has to be undone before the edit is cancelled.
    Conn()->Rollback();
    clients()->UserCancel();
}

} // namespace
