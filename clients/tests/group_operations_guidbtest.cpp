// In bxClients, as the demo operator: the plan of 500 services of a client group changes in one
// run with one re-billing question; a cancelled question changes nothing; a client is archived
// with its contracts and restored from the list of operations. Shots of each window.
#include "ui/progress_form.h"
#include "groupops/group_operations.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "groupops/srv_group_operations.h"
#include "groupops/wire_group_operations.h"
#include "groupops/contract_group_operations.h"
#include "clientcard/marked_contracts.h"

#include "contracts/srv_group_create.h"
#include "packages/charge_plans.h"

#include "clientcard/data/closed_resources.h"
#include "operator_dm.h"

#include "base/global_config.h"
#include "session/session.h"
#include "base/message_sink.h"
#include "data_module.h"
#include "ui/message_dialog.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

// Opens a connection for each call, so a result shows committed data and no transaction stays open
// between two checks.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

// The text of each message box and the answer given to it. They stand outside the fixture because
// OnNextModal callbacks and the handler, which captures nothing, use them too.
QStringList gBoxes;
int gAnswer = mrYes;

// Runs AWith on the next modal window of type T once it shows; a progress window that runs
// before it is waited for.
template <class T>
void OnNextModal(std::function<void(T *)> AWith, int ADelay = 0)
{
    // The timer fires from the event loop that the modal window runs, so OnNextModal has to be
    // called before the action that opens the window: that action does not return until the window
    // closes.
    QTimer::singleShot(ADelay, [AWith] {
        // qobject_cast gives null both for no window and for a window of another type; the
        // branches below tell the cases apart.
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        // The wait is repeated every 10 ms for as long as the progress window is the active one.
        if (!w && qobject_cast<TfrmProgress *>(QApplication::activeModalWidget())) {
            OnNextModal<T>(AWith, 10);
            return;
        }
        if (!w) {
            ADD_FAILURE() << "the expected window did not open";
            // The unexpected dialog is rejected as well as reported, because otherwise its event
            // loop would keep the test waiting for good.
            if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                other->reject();
            return;
        }
        AWith(w);
    });
}

class GroupOpsUi : public ::testing::Test
{
protected:
    // Runs once for the whole suite, so the tests share these rows and see one another's changes.
    // Client i has id 8200000 + i, its contract 8200100 + i and its service group 8200200 + i. The
    // cross join of 5 and 100 gives 500 services, each with a null table_id, which is how an
    // unchanged one is recognised.
    static void SetUpTestSuite()
    {
        // A client group of five clients, a hundred services each on plan 0 of a telephony type.
        Sql(R"(
          insert into client_groups (client_group_id, name) values (8200001, 'Группа массовых');
          insert into clients (client_id, name, client_group_id)
          select 8200000 + i, 'Массовый ' || i, 8200001 from generate_series(1, 5) i;
          insert into client_contracts (contract_id, client_id, ident)
          select 8200100 + i, 8200000 + i, 'М-' || i from generate_series(1, 5) i;
          insert into service_groups (service_group_id, contract_id, name, service_class)
          select 8200200 + i, 8200100 + i, 'Телефония ' || i, 'T' from generate_series(1, 5) i;
          insert into services (service_group_id, service_type_id, currency, table_id, begin_dt)
          select 8200200 + i, (select min(service_type_id) from service_types where service_class = 'T'),
                 (select min(currency) from tariff_plan_groups), null, date '2026-01-01'
            from generate_series(1, 5) i, generate_series(1, 100) n;
        )");
    }
    // Builds a new data module for each test in the order it needs: configuration, connection
    // object, dictionary, connection, AfterConnect. The message box handler and the re-billing
    // hook follow, before any window is opened.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        dm = std::make_unique<bvxtest::TOperatorDM<TDM>>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // Any box is answered at once with gAnswer and its text kept, so a test can check the
        // wording and steer a confirmation.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) {
            gBoxes << r.Text;
            return gAnswer;
        });
        gBoxes.clear();
        gAnswer = mrYes;
        rebillChecks = 0;
        // Stands in for the re-billing question. Calls for a particular entity get the same answer
        // but are not counted, so rebillChecks is the number of questions asked for a run as a
        // whole.
        ClosedResourcesRebill() = [this](QObject *, TClosedRebillEntity AEntity, TClosedRebillObject, bool, const QString &) {
            if (AEntity == TClosedRebillEntity::Any)
                ++rebillChecks;
            // Read when the hook is called, not when it is set, so a test can switch between
            // consent and refusal while it runs.
            return rebillAnswer;
        };
        rebillAnswer = true;
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture, so it is dropped before the fixture is
        // destroyed.
        ClosedResourcesRebill() = {};
        SetMessageBoxHandler(oldHandler);
        if (dm) {
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        // dm has been released above, so the global pointer must not go on pointing to it.
        DM = nullptr;
        FreeGlobalConfig();
    }

    // Returns a shown window already filtered to class T and client group 8200001, but without
    // results: the caller runs Find.
    std::unique_ptr<TframeServiceGroupOperations> Window()
    {
        auto w = std::make_unique<TframeServiceGroupOperations>();
        w->Init();
        w->resize(1000, 520);
        w->show();
        QApplication::processEvents();
        w->cbServiceClassFind->setCurrentIndex(w->cbServiceClassFind->findData(QStringLiteral("T")));
        // The item data is looked up as a qint64, the type the ids are held in. Setting an index
        // from code does not emit activated, as a user's pick would, so the group is also handed
        // over with SetClientGroup.
        w->cbGroups->setCurrentIndex(w->cbGroups->findData(qint64(8200001)));
        w->SetClientGroup(8200001);
        return w;
    }

    // The plan dialog's choice: the first plan group offered.
    static void ChoosePlan(TfrmServiceOperParams *d)
    {
        // The tick comes first because a field takes part in the change only when its box is
        // ticked.
        d->cbPlan->setChecked(true);
        d->cbPlanGroup->setCurrentIndex(0);
    }

    QTemporaryDir home;
    std::unique_ptr<bvxtest::TOperatorDM<TDM>> dm;
    TMessageBoxHandler oldHandler;
    // Both are reset in SetUp and read through the hook: the number of questions, and the answer
    // they get.
    int rebillChecks = 0;
    bool rebillAnswer = true;
};

} // namespace

TEST_F(GroupOpsUi, ThePlanOf500ServicesOfAClientGroupChangesInOneRunWithOneRebillingCheckShot)
{
    auto w = Window();
    w->Find();
    // Five groups of a hundred services each; the counts in the messages below rest on this
    // number.
    ASSERT_EQ(w->ShownRows(), 500);
    w->vstTree->selectAll();
    // The services take periodic fees: the first charge plan group of their class by name.
    const std::string plan = Q("select charge_plan_group_id from charge_plan_groups where service_class is null "
                               "or service_class = 'T' order by name, charge_plan_group_id limit 1");

    // A cancelled re-billing question leaves every service as it was.
    rebillAnswer = false;
    // Queued before acEditExecute, which opens the dialog and returns only after the button has
    // been clicked.
    OnNextModal<TfrmServiceOperParams>([](TfrmServiceOperParams *d) {
        ChoosePlan(d);
        d->btOK->click();
    });
    w->acEditExecute();
    // The question came once for 500 services, and it came before anything was written: the next
    // query finds no table_id set.
    EXPECT_EQ(rebillChecks, 1);
    EXPECT_EQ(Q("select count(*) from services where service_group_id between 8200201 and 8200205 and table_id is not null"),
              "0");

    rebillAnswer = true;
    rebillChecks = 0;
    gBoxes.clear();
    // Selected again for the second run, so that it covers the 500 rows whatever the cancelled run
    // left selected.
    w->vstTree->selectAll();
    OnNextModal<TfrmServiceOperParams>([](TfrmServiceOperParams *d) {
        ChoosePlan(d);
        bvxtest::SaveShot(d, QStringLiteral("service_oper_params"));
        d->btOK->click();
    });
    w->acEditExecute();
    EXPECT_EQ(rebillChecks, 1);
    // Equal smallest and largest values together with the count show that all 500 services have
    // the same plan.
    EXPECT_EQ(Q("select count(*) || '/' || min(table_id) || '/' || max(table_id) from services "
                "where service_group_id between 8200201 and 8200205"),
              "500/" + plan + "/" + plan);
    EXPECT_TRUE(gBoxes.contains(QStringLiteral("Изменено 500 услуг."))) << gBoxes.join(u'|').toStdString();
    // The grid shows the new plan.
    EXPECT_EQ(w->vstTree->topLevelItem(0)->text(7), QString::fromStdString(plan));

    // Done again, nothing changes, and the count says so.
    gBoxes.clear();
    w->vstTree->selectAll();
    OnNextModal<TfrmServiceOperParams>([](TfrmServiceOperParams *d) {
        ChoosePlan(d);
        d->btOK->click();
    });
    w->acEditExecute();
    // The services already have this plan, so the count covers real changes and not selected rows.
    EXPECT_TRUE(gBoxes.contains(QStringLiteral("Изменено 0 услуг."))) << gBoxes.join(u'|').toStdString();
}

// The dialog is built directly from service ids, without the window or an event loop, since only
// what it offers is checked.
TEST_F(GroupOpsUi, TheGroupEditOffersThePlansOfTheServicesKindOnly)
{
    // The periodic-fee services are offered the charge plan groups their card offers, no call tariffs.
    const QString charge = QString::fromStdString(
        Q("select string_agg(name || ' (' || currency || ')', '|' order by name, charge_plan_group_id) "
          "from charge_plan_groups where service_class is null or service_class = 'T'"));
    // One service from each of two groups, so the offer depends on the kind of the services and
    // not on a common group.
    const QList<qint64> fees = {std::stoll(Q("select min(service_id) from services where service_group_id = 8200201")),
                                std::stoll(Q("select max(service_id) from services where service_group_id = 8200202"))};
    {
        TfrmServiceOperParams d(nullptr, CurrentDBConnection(), fees, QStringLiteral("T"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Услуги: редактирование выделенных услуг (2 шт.)"));
        EXPECT_EQ(d.cbAddQty->text(), QStringLiteral("Доп.стоимость услуги"));
        QStringList items;
        for (int i = 0; i < d.cbPlanGroup->count(); ++i)
            items << d.cbPlanGroup->itemText(i);
        // Joined into one string, so the order and the currency in brackets are compared along
        // with the names.
        EXPECT_EQ(items.join(u'|'), charge);
        EXPECT_EQ(d.cbPlan->text(), QStringLiteral("План платежей"));
        EXPECT_TRUE(d.cbPlan->isEnabled());
    }
    // A call service among them: plans of two kinds, so none is offered and the box says why.
    Sql("insert into services (service_group_id, service_type_id, currency, begin_dt) values (8200201, 202, 'RUB', "
        "date '2026-01-01')");
    // The database gave the row its id, so it is read back by the type, which the group's other
    // services do not have.
    const qint64 call = std::stoll(Q("select service_id from services where service_group_id = 8200201 and service_type_id = 202"));
    {
        TfrmServiceOperParams d(nullptr, CurrentDBConnection(), {fees[0], call}, QStringLiteral("T"));
        // An empty list alone could look like a lack of plans, so the box is also disabled and
        // unticked and its tooltip gives the reason.
        EXPECT_EQ(d.cbPlanGroup->count(), 0);
        EXPECT_FALSE(d.cbPlan->isEnabled());
        EXPECT_FALSE(d.cbPlan->isChecked());
        EXPECT_TRUE(d.cbPlan->toolTip().contains(QStringLiteral("разных видов"))) << d.cbPlan->toolTip().toStdString();
    }
    // Taken out again because later tests count a hundred services in this group and create one of
    // type 202 there.
    Sql("delete from services where service_id = " + std::to_string(call));
}

TEST_F(GroupOpsUi, ServiceGroupOperationsShot)
{
    auto w = Window();
    w->Find();
    // One selected row is enough to enable the edit action.
    w->vstTree->topLevelItem(0)->setSelected(true);
    QApplication::processEvents();
    bvxtest::SaveShot(w.get(), QStringLiteral("service_group_operations"));
    EXPECT_TRUE(w->acEdit->isEnabled());
}

TEST_F(GroupOpsUi, AClientIsArchivedWithItsContractsAndRestoredShot)
{
    // A fingerprint of the group's services: each row whole as JSON, in the order of ids. The same
    // query after the restore must give the same hash, so any column that came back different
    // would show.
    const std::string before = Q("select md5(string_agg(to_jsonb(s)::text, ',' order by service_id)) from services s "
                                 "where service_group_id = 8200205");
    // The archive dialog shows the client with everything below it; "Архивировать" runs it.
    OnNextModal<TfrDeleteTreeDialog>([](TfrDeleteTreeDialog *d) {
        QTreeWidgetItem *top = d->vstData->topLevelItem(0);
        EXPECT_TRUE(top->text(0).contains(QStringLiteral("(clients)"))) << top->text(0).toStdString();
        EXPECT_EQ(d->ERemark->text(), QStringLiteral("Массовый 5"));
        // A contract cannot be cut loose from its client (its key may not be null).
        QTreeWidgetItem *contract = top->child(0);
        ASSERT_NE(contract, nullptr);
        // Asks for a state the node cannot take. The request is not an error: the node simply
        // stays at Archive.
        d->SetNodeState(contract, groupops::TArcState::Unlink, false, true);
        EXPECT_EQ(d->State(contract), groupops::TArcState::Archive);
        d->resize(620, 420);
        bvxtest::SaveShot(d, QStringLiteral("archive_dialog"));
        d->btOK->click();
    });
    EXPECT_TRUE(ArchiveRecords(nullptr, QStringLiteral("clients"), {groupops::KeyOf(QStringLiteral("client_id"), 8200005)},
                               QStringLiteral("клиентов"), QStringLiteral("Массовый 5")));
    EXPECT_TRUE(gBoxes.contains(QStringLiteral("Архивация завершена")));
    // The client, its contract and its services are looked up separately, since each level has to
    // be gone and not just the top one.
    EXPECT_EQ(Q("select count(*) from brovix.clients where client_id = 8200005"), "0");
    EXPECT_EQ(Q("select count(*) from brovix.client_contracts where client_id = 8200005"), "0");
    EXPECT_EQ(Q("select count(*) from brovix.services where service_group_id = 8200205"), "0");

    // The list of operations, the restore dialog, "Восстановить".
    gBoxes.clear();
    OnNextModal<TfrmSelectArcOperation>([](TfrmSelectArcOperation *w) {
        ASSERT_GE(w->vstData->topLevelItemCount(), 1);
        EXPECT_EQ(w->vstData->topLevelItem(0)->text(2), QStringLiteral("Массовый 5"));
        bvxtest::SaveShot(w, QStringLiteral("archive_operations"));
        // Queued from inside the first callback, because the restore dialog opens over the list of
        // operations, from btShowClick.
        OnNextModal<TfrRestoreDialog>([](TfrRestoreDialog *d) {
            // 103 rows: the client, its contract, its service group and a hundred services.
            EXPECT_EQ(d->vstData->topLevelItemCount(), 103);
            const QString first = d->vstData->topLevelItem(0)->text(0);
            // The client stands first because the contract, and through it the rest, refers to it
            // and could not be inserted before it.
            EXPECT_TRUE(first.startsWith(QStringLiteral("I ")) && first.contains(QStringLiteral("(clients)"))) << first.toStdString();
            bvxtest::SaveShot(d, QStringLiteral("archive_restore"));
            d->btOK->click();
        });
        w->btShowClick();
        // A restored operation leaves the list, so the same records cannot be restored from it
        // twice.
        EXPECT_EQ(w->vstData->topLevelItemCount(), 0);
        // SelectArchiveOperation returns only when this window closes.
        w->btClose->click();
    });
    EXPECT_TRUE(SelectArchiveOperation(nullptr, QStringLiteral("CLIENTS")));
    EXPECT_TRUE(gBoxes.contains(QStringLiteral("Восстановление прошло успешно"))) << gBoxes.join(u'|').toStdString();
    EXPECT_EQ(Q("select md5(string_agg(to_jsonb(s)::text, ',' order by service_id)) from services s "
                "where service_group_id = 8200205"),
              before);
    EXPECT_EQ(Q("select name from brovix.clients where client_id = 8200005"), "Массовый 5");
    EXPECT_EQ(Q("select count(*) from arc_operations where operation_type = 'CLIENTS'"), "0");
}

// The service groups below a chosen parent group change their zone scheme in one run; of the
// groups of a contract only those nothing uses are deleted, and the message names the others.
TEST_F(GroupOpsUi, ServiceGroupsBelowAParentChangeAndOnlyUnusedOnesAreDeletedShot)
{
    // Two levels below group 8200201: 8200211 is its child and 8200212 a child of that one, so a
    // search of direct children alone would find one group and not two.
    Sql(R"(
      insert into zone_groups (zone_group_id, name) values (8200301, 'Схема массовых') on conflict do nothing;
      insert into service_groups (service_group_id, contract_id, name, service_class, inner_par_service_group_id)
      values (8200211, 8200101, 'Подгруппа 1', 'T', 8200201);
      insert into service_groups (service_group_id, contract_id, name, service_class, inner_par_service_group_id)
      values (8200212, 8200101, 'Подгруппа 1.1', 'T', 8200211);
    )");
    auto w = std::make_unique<TframeSrvGrGroupOperations>();
    w->Init();
    w->resize(1000, 520);
    w->show();
    QApplication::processEvents();
    EXPECT_FALSE(w->acServiceGroups->isEnabled()) << "no class chosen yet";
    w->cbServiceClass->setCurrentIndex(w->cbServiceClass->findData(QStringLiteral("T")));
    // setCurrentIndex does not emit activated, which the combo box sends when a user picks an
    // item, so the test emits it to let the window react.
    emit w->cbServiceClass->activated(w->cbServiceClass->currentIndex());
    EXPECT_TRUE(w->acServiceGroups->isEnabled());
    // With this box ticked the chosen ids are read as parent service groups, without it as
    // contracts.
    w->chbSrvGr->setChecked(true);
    w->SetChosenObjects({8200201});
    EXPECT_EQ(w->lbServiceGroups->text(), QStringLiteral("Гр. услуг: 1"));
    ASSERT_EQ(w->Find(), 2) << "the sub-groups at any depth, not the chosen group";
    w->vstTree->selectAll();
    QApplication::processEvents();
    bvxtest::SaveShot(w.get(), QStringLiteral("srv_group_group_operations"));

    // The viewer shows the current row with its key and walks the grid's rows.
    w->vstTree->setCurrentItem(w->vstTree->topLevelItem(0));
    ASSERT_TRUE(w->acView->isEnabled());
    QStringList Keys, Names;
    // Starts as true, so the check further down fails if the hook was never run.
    bool NextAtEnd = true;
    // The hook gets the viewer's dialog. The dialog is worked through its widgets: the list is
    // found by object name and the step action by its caption.
    TframeSrvGrGroupOperations::OnShowRecord = [&](QDialog *D) {
        auto *L = D->findChild<QTreeWidget *>(QStringLiteral("vstRecord"));
        ASSERT_TRUE(L);
        QAction *Next = nullptr;
        for (QAction *A : D->findChildren<QAction *>())
            if (A->text() == QStringLiteral("Следующая"))
                Next = A;
        ASSERT_TRUE(Next);
        // Row 0 of the viewer holds the key and row 4 the name. Both are read before and after one
        // step, which gives two entries to compare with the grid's two rows.
        Keys << L->topLevelItem(0)->text(1);
        Names << L->topLevelItem(4)->text(1);
        Next->trigger();
        Keys << L->topLevelItem(0)->text(1);
        Names << L->topLevelItem(4)->text(1);
        NextAtEnd = Next->isEnabled();
    };
    w->acView->trigger();
    // The hook is static and refers to local variables of this test, so it must not outlive them.
    TframeSrvGrGroupOperations::OnShowRecord = nullptr;
    const auto Key = [&](int Row) { return QString::number(w->vstTree->topLevelItem(Row)->data(0, Qt::UserRole).toLongLong()); };
    EXPECT_EQ(Keys, (QStringList{Key(0), Key(1)}));
    EXPECT_EQ(Names, (QStringList{w->vstTree->topLevelItem(0)->text(3), w->vstTree->topLevelItem(1)->text(3)}));
    EXPECT_FALSE(NextAtEnd) << "no row after the last";
    EXPECT_EQ(w->vstTree->currentItem(), w->vstTree->topLevelItem(1)) << "the grid follows the viewer";
    // Following the viewer moved the current row, so both rows are selected again for the edit.
    w->vstTree->selectAll();

    gBoxes.clear();
    OnNextModal<TfrmSrvGrOperParams>([](TfrmSrvGrOperParams *d) {
        d->chbChangeZoneGroup->setChecked(true);
        d->cbZoneGroup->setCurrentIndex(d->cbZoneGroup->findData(qint64(8200301)));
        // As with the class above, the pick is announced by hand because setting the index from
        // code does not emit activated.
        emit d->cbZoneGroup->activated(d->cbZoneGroup->currentIndex());
        d->btnOk->click();
    });
    w->acEditExecute();
    EXPECT_TRUE(gBoxes.contains(QStringLiteral("Изменено 2 групп услуг"))) << gBoxes.join(u'|').toStdString();
    // The chosen parent is in the result on purpose: it keeps its null scheme, shown as a dash,
    // while both groups below it get the new one.
    EXPECT_EQ(Q("select string_agg(service_group_id || ':' || coalesce(zone_group_id::text, '-'), ',' "
                "order by service_group_id) from service_groups where service_group_id in (8200201, 8200211, 8200212)"),
              "8200201:-,8200211:8200301,8200212:8200301");

    // Switching to contracts forgets the chosen groups: they would name contracts now.
    w->chbSrvGr->setChecked(false);
    EXPECT_TRUE(w->ChosenObjects().isEmpty());
    w->SetChosenObjects({8200101});
    // Read as a contract, the id gives all three of its groups: the original one and the two
    // sub-groups.
    ASSERT_EQ(w->Find(), 3);
    w->vstTree->selectAll();
    gBoxes.clear();
    w->acDelExecute();
    // One of the deleted groups is the parent of the other, so the run has to cope with a
    // selection whose rows depend on each other.
    EXPECT_EQ(Q("select count(*) from service_groups where service_group_id in (8200211, 8200212)"), "0");
    EXPECT_EQ(Q("select count(*) from services where service_group_id = 8200201"), "100");
    ASSERT_FALSE(gBoxes.isEmpty());
    EXPECT_TRUE(gBoxes.last().startsWith(QStringLiteral("Удалено 2 групп услуг"))) << gBoxes.last().toStdString();
    // The refusal names the group, what uses it and how many times: the hundred services from the
    // suite's set-up.
    EXPECT_TRUE(gBoxes.last().contains(QStringLiteral("8200201: Группа услуг используется: услуги (100)")))
        << gBoxes.last().toStdString();
    // The group that could not be deleted stays in the grid, and the deleted ones leave it.
    EXPECT_EQ(w->ShownRows(), 1);
}

// "Ресурc активен" is not edited: it shows whether the state the resources get makes them active,
// and is grey while the state stays as it is.
TEST_F(GroupOpsUi, TheResourcesActiveBoxFollowsTheStateTheyGet)
{
    // The dialog is never accepted here, so the id in the list is only needed to open it for
    // editing.
    TfrmWireOperParams d(nullptr, CurrentDBConnection(), TWireOperation::Edit, {1});
    EXPECT_FALSE(d.cbActive->isEnabled());
    EXPECT_EQ(d.cbActive->checkState(), Qt::PartiallyChecked) << "the state box is not ticked";
    // Cards are sold locked: their type offers the state that makes a resource inactive.
    d.chbWireType->setChecked(true);
    d.cbWireType->setCurrentIndex(d.cbWireType->findData(QStringLiteral("K")));
    // findData returns -1 for a type that is not offered, and without this check the states below
    // would be looked for in the wrong list.
    ASSERT_GE(d.cbWireType->currentIndex(), 0);
    d.chbState->setChecked(true);
    struct Case { const char *state; Qt::CheckState shown; };
    for (const Case &c : {Case{"L", Qt::Unchecked}, Case{"A", Qt::Checked}, Case{"F", Qt::Checked}}) {
        SCOPED_TRACE(c.state);
        const int i = d.cbState->findData(QString::fromLatin1(c.state));
        ASSERT_GE(i, 0);
        d.cbState->setCurrentIndex(i);
        EXPECT_EQ(d.cbActive->checkState(), c.shown);
    }
    // Unticking the state brings back the grey box, although the combo box still holds the last
    // state chosen.
    d.chbState->setChecked(false);
    EXPECT_EQ(d.cbActive->checkState(), Qt::PartiallyChecked);
}

// A resource is made in each chosen service group (a name already taken is refused for the next
// group), the resources of the chosen groups get a new quantity and a lock in one run with one
// re-billing question, and both are deleted with their locks.
TEST_F(GroupOpsUi, ResourcesAreMadeOnePerGroupChangedAndLockedTogetherAndDeletedShot)
{
    // Creates resources through the dialog and returns its messages joined together, for the
    // caller to check. A null AShot means no picture.
    const auto Create = [&](const QList<qint64> &AGroups, const QString &AName, const char *AShot) {
        TfrmWireOperParams d(nullptr, CurrentDBConnection(), TWireOperation::Create);
        EXPECT_FALSE(d.acServiceGroups->isEnabled()) << "no class chosen yet";
        d.cbServiceClass->setCurrentIndex(d.cbServiceClass->findData(QStringLiteral("T")));
        EXPECT_TRUE(d.acServiceGroups->isEnabled());
        EXPECT_EQ(d.cbWireType->findData(QStringLiteral("L")), -1) << "telephony takes no logins";
        d.SetChosenServiceGroups(AGroups);
        d.cbWireType->setCurrentIndex(d.cbWireType->findData(QStringLiteral("P")));
        EXPECT_GE(d.cbState->currentIndex(), 0) << "the first initial state is preselected";
        d.cbState->setCurrentIndex(d.cbState->findData(QStringLiteral("A")));
        d.edName->setText(AName);
        // "(все)" names no source: refused before anything is written.
        gBoxes.clear();
        // done is called directly, in place of a click on OK, and goes through the dialog's own
        // checks. A refusal leaves the dialog usable, so the same object is corrected and accepted
        // below.
        d.done(QDialog::Accepted);
        EXPECT_TRUE(gBoxes.contains(QStringLiteral("Выберите источник"))) << gBoxes.join(u'|').toStdString();
        d.cbSource->setCurrentIndex(d.cbSource->findData(qint64(201)));
        if (AShot) {
            d.show();
            QApplication::processEvents();
            bvxtest::SaveShot(&d, QString::fromLatin1(AShot));
        }
        gBoxes.clear();
        d.done(QDialog::Accepted);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        return gBoxes.join(u'|');
    };
    // One name for two groups: the first group gets the resource, and the second is refused
    // because the name is then taken. The run still counts as a success and reports both outcomes
    // in one message.
    const QString first = Create({8200201, 8200202}, QStringLiteral("МАСС-100"), "wire_oper_params_create");
    EXPECT_TRUE(first.startsWith(QStringLiteral("Создано 1 ресурсов.")) && first.contains(QStringLiteral("8200202: Ресурс МАСС-100")))
        << first.toStdString();
    EXPECT_TRUE(Create({8200202}, QStringLiteral("МАСС-101"), nullptr).startsWith(QStringLiteral("Создано 1 ресурсов.")));
    EXPECT_EQ(Q("select string_agg(service_group_id || ':' || name, ',' order by name) from client_wires "
                "where service_group_id between 8200201 and 8200205"),
              "8200201:МАСС-100,8200202:МАСС-101");

    auto w = std::make_unique<TframeWireGroupOperations>();
    w->Init();
    w->resize(1100, 480);
    w->show();
    QApplication::processEvents();
    w->cbServiceClassFind->setCurrentIndex(w->cbServiceClassFind->findData(QStringLiteral("T")));
    emit w->cbServiceClassFind->activated(w->cbServiceClassFind->currentIndex());
    w->SetChosenServiceGroups({8200201, 8200202, 8200203});
    EXPECT_EQ(w->lbServiceGroups->text(), QStringLiteral("Гр. услуг: 3"));
    // Three groups are chosen but the third has no resources, so two rows are found.
    ASSERT_EQ(w->Find(), 2);
    w->vstTree->selectAll();
    QApplication::processEvents();
    bvxtest::SaveShot(w.get(), QStringLiteral("wire_group_operations"));

    // A declined re-billing question leaves both as they were.
    const auto Edit = [&] {
        w->vstTree->selectAll();
        // The callback captures the fixture to see rebillAnswer, because the picture is taken only
        // in the run that goes through.
        OnNextModal<TfrmWireOperParams>([this](TfrmWireOperParams *d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Ресурсы: редактирование выделенных ресурсов (2 шт.)"));
            EXPECT_FALSE(d->cbState->isEnabled()) << "the state changes only when ticked";
            d->edWireQty->setText(QStringLiteral("4"));
            // setText does not emit textEdited, the signal of a user's typing, so it is sent by
            // hand.
            emit d->edWireQty->textEdited(d->edWireQty->text());
            d->chbLocked->setChecked(true);
            if (rebillAnswer)
                bvxtest::SaveShot(d, QStringLiteral("wire_oper_params_edit"));
            d->btOK->click();
        });
        w->acEditExecute();
    };
    // Two successful creations, two questions: the attempts refused for want of a source were
    // turned down before the question.
    EXPECT_EQ(rebillChecks, 2) << "each creation asks once";
    rebillChecks = 0;
    rebillAnswer = false;
    Edit();
    EXPECT_EQ(rebillChecks, 1);
    // wire_qty was null after the creation, so a single value here would mean that the declined
    // run had written something.
    EXPECT_EQ(Q("select count(*) from client_wires where service_group_id between 8200201 and 8200205 and wire_qty is not null"),
              "0");
    rebillAnswer = true;
    rebillChecks = 0;
    gBoxes.clear();
    Edit();
    EXPECT_EQ(rebillChecks, 1);
    EXPECT_TRUE(gBoxes.contains(QStringLiteral("Изменено 2 ресурсов."))) << gBoxes.join(u'|').toStdString();
    // The count and the smallest quantity: "2/4" means that both resources are still there and
    // none has less than 4.
    EXPECT_EQ(Q("select count(*) || '/' || min(wire_qty) from client_wires where service_group_id between 8200201 and 8200205"),
              "2/4");
    // The locks are rows in a table of their own, so they are counted through a join, one for each
    // resource.
    EXPECT_EQ(Q("select count(*) from locked_client_wires l join client_wires w using (wire_id) "
                "where w.service_group_id between 8200201 and 8200205"),
              "2");

    gBoxes.clear();
    w->vstTree->selectAll();
    // The resources are locked at this point, so their lock rows have to go with them.
    w->acDelExecute();
    EXPECT_TRUE(gBoxes.contains(QStringLiteral("Удалено 2 ресурсов."))) << gBoxes.join(u'|').toStdString();
    EXPECT_EQ(Q("select count(*) from client_wires where service_group_id between 8200201 and 8200205"), "0");
    EXPECT_EQ(w->ShownRows(), 0) << "the deleted rows leave the grid";
    // After the deletion the choice of groups is gone too, and the label reads as it does without
    // a filter.
    EXPECT_EQ(w->lbServiceGroups->text(), QStringLiteral("( все )"));
}

// Contracts are made for two chosen clients (their marks shown before the commit), the
// contracts of those clients get a type in one run, and the new ones are deleted.
TEST_F(GroupOpsUi, ContractsAreMadeForChosenClientsChangedTogetherAndDeletedShot)
{
    Sql("insert into contract_types (contract_type_id, name) values (8200401, 'Массовый тип') on conflict do nothing");
    int marksShown = 0;
    // The window with the marks would be modal, so the hook counts it and answers OK in its place.
    ClientContractsTempShowHook() = [&](TswDataForm *) {
        ++marksShown;
        return int(mrOk);
    };
    {
        TfrmClientContractsOperParams d(nullptr, CurrentDBConnection(), TContractOperation::Create);
        // The dialog has not been shown yet, and isVisible would be false for any child.
        // isVisibleTo tells whether the panel would appear with the dialog.
        EXPECT_TRUE(d.pnlClients->isVisibleTo(&d));
        EXPECT_FALSE(d.chbContractType->isEnabled()) << "the change boxes belong to the edit";
        gBoxes.clear();
        // An empty choice of clients is refused with a message, and the dialog can still be used
        // afterwards.
        d.done(QDialog::Accepted);
        EXPECT_TRUE(gBoxes.contains(QStringLiteral("Выберите клиента(ов) для создания договоров!")))
            << gBoxes.join(u'|').toStdString();
        d.SetChosenObjects({8200001, 8200002});
        EXPECT_EQ(d.lbClients->text(), QStringLiteral("Клиентов: 2"));
        // Another kind of objects forgets the ids: they would name contracts now.
        d.chbClContracts->setChecked(true);
        EXPECT_EQ(d.lbClients->text(), QStringLiteral("(Нет)"));
        d.chbClContracts->setChecked(false);
        // Switching the kind of objects there and back emptied the choice, so the clients are set
        // again.
        d.SetChosenObjects({8200001, 8200002});
        // This begin date is also how the new contracts are recognised in the query after the
        // dialog.
        d.edDateFrom->setDate(QDate(2026, 3, 1));
        d.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&d, QStringLiteral("client_contracts_oper_params"));
        d.done(QDialog::Accepted);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.SuccessCount(), 2);
    }
    EXPECT_EQ(Q("select count(*) from client_contracts where client_id in (8200001, 8200002) "
                "and begin_dt = timestamp '2026-03-01'"),
              "2");

    auto w = std::make_unique<TframeClContractsGroupOperations>();
    w->Init();
    w->resize(1000, 480);
    w->show();
    QApplication::processEvents();
    w->SetChosenClients({8200001, 8200002});
    // Two clients, each with its original contract and the one just made.
    ASSERT_EQ(w->Find(), 4);
    w->vstTree->selectAll();
    QApplication::processEvents();
    bvxtest::SaveShot(w.get(), QStringLiteral("contract_group_operations"));
    gBoxes.clear();
    OnNextModal<TfrmClientContractsOperParams>([](TfrmClientContractsOperParams *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Групповое изменение договоров"));
        EXPECT_FALSE(d->pnlClients->isVisibleTo(d));
        EXPECT_FALSE(d->cbContractType->isEnabled());
        // The tick enables the list next to it, which was disabled a line earlier, and marks the
        // type as a field to change.
        d->chbContractType->setChecked(true);
        d->cbContractType->setCurrentIndex(d->cbContractType->findData(qint64(8200401)));
        d->btOK->click();
    });
    w->acEditExecute();
    EXPECT_TRUE(gBoxes.contains(QStringLiteral("Изменено 4 договора(ов)"))) << gBoxes.join(u'|').toStdString();
    EXPECT_EQ(Q("select count(*) from client_contracts where client_id in (8200001, 8200002) and contract_type_id = 8200401"),
              "4");

    // The two new ones go; they hold no service groups.
    w->vstTree->clearSelection();
    // The original contracts have identifiers beginning with "М-", shown in column 2. The rows
    // without that prefix are the new ones, and they alone are selected for deletion.
    for (int i = 0; i < w->vstTree->topLevelItemCount(); ++i)
        if (!w->vstTree->topLevelItem(i)->text(2).startsWith(QStringLiteral("М-")))
            w->vstTree->topLevelItem(i)->setSelected(true);
    gBoxes.clear();
    // This deletion is confirmed with OK, while the other tests leave the answer at Yes.
    gAnswer = mrOk;
    w->acDelExecute();
    EXPECT_TRUE(gBoxes.contains(QStringLiteral("Удалено 2 договора(ов)"))) << gBoxes.join(u'|').toStdString();
    EXPECT_EQ(w->ShownRows(), 2);
    EXPECT_EQ(Q("select string_agg(ident, ',' order by ident) from client_contracts where client_id in (8200001, 8200002)"),
              "М-1,М-2");
    // The hook refers to marksShown, a local of this test, so it is cleared before the test ends.
    ClientContractsTempShowHook() = {};
    EXPECT_GE(marksShown, 1) << "the demo numbers no contracts: the numbering marks were shown";
}

// "Печать отчета" prints the chosen report over the contracts the run made, or over the
// selected ones when it changed them; without a report nothing is written.
TEST_F(GroupOpsUi, TheChosenReportIsPrintedOverTheContractsMadeOrChanged)
{
    ClientContractsTempShowHook() = [](TswDataForm *) { return int(mrOk); };
    // One entry for each call of the print hook: the report's id and the contracts it was given.
    QList<std::pair<qint64, QList<qint64>>> printed;
    // References to the hooks themselves, so assigning to choose and print replaces them for the
    // whole process. The two copies that follow keep the old values for the end of the test.
    auto &choose = TfrmClientContractsOperParams::ChooseReport();
    auto &print = TfrmClientContractsOperParams::PrintReport();
    const auto chooseWas = choose;
    const auto printWas = print;
    // The report need not exist in the database, since printing is replaced too; 77 only has to
    // come out again at the other hook.
    choose = [](QWidget *, qint64 &AId, QString &AName) {
        AId = 77;
        AName = QStringLiteral("Акт подключения");
        return true;
    };
    print = [&](QWidget *, qint64 AId, const QList<qint64> &AIds) { printed.append({AId, AIds}); };
    const std::string count = "select count(*) from client_contracts where client_id in (8200003, 8200004)";
    const std::string before = Q(count);
    {
        TfrmClientContractsOperParams d(nullptr, CurrentDBConnection(), TContractOperation::Create);
        EXPECT_EQ(d.chbPrintReport->toolTip(), QStringLiteral("Напечатать выбранный отчет по созданным\\редактируемым договорам"));
        EXPECT_FALSE(d.pnlReport->isVisibleTo(&d));
        d.chbPrintReport->setChecked(true);
        EXPECT_TRUE(d.pnlReport->isVisibleTo(&d));
        d.SetChosenObjects({8200003, 8200004});
        gBoxes.clear();
        d.done(QDialog::Accepted);
        EXPECT_TRUE(gBoxes.contains(QStringLiteral("Выберите отчет для печати"))) << gBoxes.join(u'|').toStdString();
        // The report is asked for before the contracts are made, so the refused attempt leaves the
        // count as it was.
        EXPECT_EQ(Q(count), before);
        EXPECT_TRUE(printed.isEmpty());
        d.btReport->click();
        EXPECT_EQ(d.lblReport->text(), QStringLiteral("Акт подключения"));
        d.done(QDialog::Accepted);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    // One print call covers both contracts; there is not one call for each.
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].first, 77);
    QStringList made;
    for (qint64 id : printed[0].second)
        made << QString::number(id);
    // Both sides are sorted as text, here and in the query, so the comparison does not depend on
    // the order in which the contracts were made.
    made.sort();
    EXPECT_EQ(made.join(u',').toStdString(),
              Q("select string_agg(contract_id::text, ',' order by contract_id::text) from client_contracts "
                "where client_id in (8200003, 8200004) and ident not like 'М-%'"));

    // Printing alone over the selected contracts changes nothing and tells no count.
    printed.clear();
    // Contracts of the suite's own data. No change box is ticked in this dialog, so printing is
    // its only task.
    const QList<qint64> chosen{8200103, 8200104};
    TfrmClientContractsOperParams e(nullptr, CurrentDBConnection(), TContractOperation::Edit, chosen);
    e.chbPrintReport->setChecked(true);
    e.btReport->click();
    e.done(QDialog::Accepted);
    EXPECT_EQ(e.result(), QDialog::Accepted);
    // The count stands for changed contracts, so it is 0 although the dialog ended as accepted.
    EXPECT_EQ(e.SuccessCount(), 0);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].second, chosen);
    // Reset drops the report.
    e.btReportClear->click();
    EXPECT_EQ(e.ReportId(), 0);
    choose = chooseWas;
    print = printWas;
    ClientContractsTempShowHook() = {};
}

// Services of a type are made one in each chosen service group on the chosen plan, with one
// re-billing question; a group that has the type already gets none, and a run that makes
// nothing keeps the dialog open.
TEST_F(GroupOpsUi, ServicesAreCreatedOneInEachChosenGroupOnThePlanShot)
{
    // The join keeps only plan groups that have at least one tariff group; of those for class T or
    // for no particular class, the smallest id is taken.
    const std::string plan = Q("select min(g.tariff_plan_group_id) from tariff_groups g join tariff_plan_groups p "
                               "using (tariff_plan_group_id) where p.service_class is null or p.service_class = 'T'");
    // Runs one creation and returns whether the dialog was accepted together with its messages.
    // The first done in it is meant to fail, for want of a plan.
    const auto Run = [&](const QList<qint64> &AGroups, const char *AShot) {
        TfrmServiceOperParams d(nullptr, CurrentDBConnection());
        EXPECT_EQ(d.windowTitle(), QStringLiteral("услуги: cоздание"));
        EXPECT_FALSE(d.acServiceGroups->isEnabled()) << "no class chosen yet";
        d.cbServiceClass->setCurrentIndex(d.cbServiceClass->findData(QStringLiteral("T")));
        EXPECT_TRUE(d.acServiceGroups->isEnabled());
        EXPECT_TRUE(d.PlanSummary().contains(QStringLiteral("Не найден тип услуги")));
        // The summary depends on the type: before the choice it says that no type is found, after
        // it there is an offer to choose a plan.
        d.cbServiceType->setCurrentIndex(d.cbServiceType->findData(qint64(202)));
        EXPECT_TRUE(d.PlanSummary().contains(QStringLiteral("Выбрать план"))) << d.PlanSummary().toStdString();
        d.SetChosenServiceGroups(AGroups);
        gBoxes.clear();
        d.done(QDialog::Accepted);
        EXPECT_TRUE(gBoxes.contains(QStringLiteral("Выберите план"))) << gBoxes.join(u'|').toStdString();
        // The first number is the plan group. The second would name a single plan in it, and 0
        // leaves that open.
        d.SetPlan(std::stoll(plan), 0);
        if (AShot) {
            d.show();
            QApplication::processEvents();
            bvxtest::SaveShot(&d, QString::fromLatin1(AShot));
        }
        gBoxes.clear();
        d.done(QDialog::Accepted);
        return std::pair{d.result() == QDialog::Accepted, gBoxes.join(u'|')};
    };
    auto [made, text] = Run({8200201, 8200202}, "service_oper_params_create");
    EXPECT_TRUE(made);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Создано 2 услуг."))) << text.toStdString();
    // One question for both groups, and none from the attempt refused for want of a plan.
    EXPECT_EQ(rebillChecks, 1);
    EXPECT_EQ(Q("select count(*) || '/' || min(table_id) from services where service_type_id = 202 "
                "and service_group_id in (8200201, 8200202)"),
              "2/" + plan);
    // The first group got its service of type 202 in the run above, so there is nothing left to
    // make and the message says that the type is already there.
    std::tie(made, text) = Run({8200201}, nullptr);
    EXPECT_FALSE(made) << "nothing made";
    EXPECT_TRUE(text.contains(QStringLiteral("Создано 0 услуг.")) && text.contains(QStringLiteral("уже есть")))
        << text.toStdString();
}

// A screen archives the record it shows through its container: the key comes from the
// container's primary key (a large id exact, a text key quoted), the dialog shows the table's
// rows and the remark, and the record is gone once the dialog ran.
TEST_F(GroupOpsUi, AContainersRecordIsArchivedByItsKey)
{
    // 9007199254740993 is 2 to the power 53 plus 1, which a double cannot hold: passing through
    // one would end it in 992. In the text the double quote is escaped for JSON, and the
    // apostrophe stays as it is.
    EXPECT_EQ(groupops::KeyOfValues({QStringLiteral("id"), QStringLiteral("code")},
                                    {QVariant(qint64(9007199254740993)), QVariant(QStringLiteral("O'\"1"))}),
              QStringLiteral("{\"id\": 9007199254740993, \"code\": \"O'\\\"1\"}"));
    // Inserted past the container, so SQLCheckUp is called with the key's condition before the
    // record is looked for among the container's records.
    Sql("insert into clients (client_id, name) values (8200009, 'Архивный 9')");
    TbuDataContainer *clients = CurrentDatabase()->GetContainer(QStringLiteral("clients"));
    clients->SQLCheckUp(true, true, QStringLiteral("client_id = 8200009"));
    TbuRecord row = nullptr;
    for (int i = 0; i < clients->Records()->RecordCount(); ++i)
        if (clients->FieldByName(QStringLiteral("client_id"))->AsInteger(clients->Records()->At(i)) == 8200009)
            row = clients->Records()->At(i);
    ASSERT_NE(row, nullptr);
    QString top, remark;
    OnNextModal<TfrDeleteTreeDialog>([&](TfrDeleteTreeDialog *d) {
        // Guards against an empty tree: top then stays empty and the check after the dialog fails,
        // instead of the callback reading through a null pointer.
        top = d->vstData->topLevelItem(0) ? d->vstData->topLevelItem(0)->text(0) : QString();
        remark = d->ERemark->text();
        d->btOK->click();
    });
    EXPECT_TRUE(ArchiveRecord(nullptr, clients, row, QStringLiteral("Архивный 9")));
    EXPECT_TRUE(top.contains(QStringLiteral("(clients)"))) << top.toStdString();
    EXPECT_EQ(remark, QStringLiteral("Архивный 9"));
    EXPECT_EQ(Q("select count(*) from brovix.clients where client_id = 8200009"), "0");
}

// The summary's "Тип зоны" row names the type's call types in the type's own order; a letter
// that no call type of the type's class has names nothing, and a type without call types has
// no such row.
TEST_F(GroupOpsUi, TheSummaryNamesTheCallTypesOfTheTypeShot)
{
    // A null CallTypes stands for a null column, and a null Row for a summary that must not have
    // the row at all.
    struct TCase {
        const char *CallTypes;
        const char *Row;
    };
    // "ML" gives the M name before the L name, so the order is that of the letters in the type. In
    // "LX" the L is named and the X dropped without leaving a stray comma.
    const TCase cases[] = {
        {"ML", "<tr><td><li>Тип зоны</td><td><b>Междугородные, Местные</b></td></tr>"},
        {"LX", "<tr><td><li>Тип зоны</td><td><b>Местные</b></td></tr>"},
        {"N", nullptr},
        {nullptr, nullptr},
    };
    for (const TCase &t : cases) {
        SCOPED_TRACE(t.CallTypes ? t.CallTypes : "null");
        Sql(std::string("update service_types set call_types = ") + (t.CallTypes ? "'" + std::string(t.CallTypes) + "'" : "null")
            + " where service_type_id = 202");
        // A new dialog for each case, built after the update, so that it reads the changed type.
        TfrmServiceOperParams d(nullptr, CurrentDBConnection());
        d.cbServiceClass->setCurrentIndex(d.cbServiceClass->findData(QStringLiteral("T")));
        d.cbServiceType->setCurrentIndex(d.cbServiceType->findData(qint64(202)));
        const QString html = d.PlanSummary();
        // Checked in each case, because an empty summary would also lack the call types row and
        // would pass the negative check below.
        EXPECT_TRUE(html.contains(QStringLiteral("Тип расчета"))) << html.toStdString();
        if (t.Row)
            EXPECT_TRUE(html.contains(QString::fromUtf8(t.Row))) << html.toStdString();
        else
            EXPECT_FALSE(html.contains(QStringLiteral("Тип зоны"))) << html.toStdString();
        if (t.CallTypes && std::string_view(t.CallTypes) == "ML") {
            d.show();
            QApplication::processEvents();
            bvxtest::SaveShot(&d, QStringLiteral("service_oper_params_call_types"));
        }
    }
}

// A charge-plan type offers "Создать план" until a plan group is chosen; the summary lists the
// chosen group's plans newest first (only the chosen plan when there is one), every text escaped;
// a plan made on the spot belongs to no service group and is the one the services get.
TEST_F(GroupOpsUi, AChargePlanIsMadeOnTheSpotAndTheSummaryListsTheGroupsPlansShot)
{
    // Registers the charge plan classes before the dialog is used, as this test goes on to create
    // a charge plan through it.
    RegisterChargePlanClasses();
    // The names contain markup characters to show the escaping, and the two plans begin in January
    // and June so that their order can be told. Group 8200206 is new and empty, so no service in
    // it can stand in the way of the creation.
    Sql(R"(
      insert into charge_plan_groups (charge_plan_group_id, name, currency, service_class, accounting_type, period)
      values (8200901, 'Офис <&> дом', 'RUB', 'T', 'C', 'MM');
      insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, note) values
        (8200901, 8200901, date '2026-01-01', 300, 'RUB', 'Старый & план'),
        (8200902, 8200901, date '2026-06-01', 320, 'RUB', 'Новый <план>');
      insert into service_groups (service_group_id, contract_id, name, service_class)
      values (8200206, 8200101, 'Телефония новая', 'T');
    )");
    TfrmServiceOperParams d(nullptr, CurrentDBConnection());
    d.cbServiceClass->setCurrentIndex(d.cbServiceClass->findData(QStringLiteral("T")));
    d.cbServiceType->setCurrentIndex(d.cbServiceType->findData(qint64(201)));
    // The link's target "2" is what the test later sends through linkActivated to start the plan's
    // creation.
    EXPECT_TRUE(d.PlanSummary().contains(QStringLiteral("<a href=\"2\">Создать план</a>"))) << d.PlanSummary().toStdString();

    d.SetPlan(8200901, 0);
    QString html = d.PlanSummary();
    EXPECT_FALSE(html.contains(QStringLiteral("Создать план"))) << "a group is chosen";
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Офис &lt;&amp;&gt; дом</b>"))) << html.toStdString();
    // indexOf gives -1 for a text that is not there. Requiring newer above 0 and older above newer
    // therefore checks both the presence and the order.
    const qsizetype newer = html.indexOf(QStringLiteral("Новый &lt;план&gt;")), older = html.indexOf(QStringLiteral("Старый &amp; план"));
    EXPECT_TRUE(newer > 0 && older > newer) << "newest first: " << html.toStdString();
    // The two plans of the group share one cell, which spans both of their rows.
    EXPECT_TRUE(html.contains(QStringLiteral("rowspan=2"))) << html.toStdString();
    d.SetPlan(8200901, 8200901);
    html = d.PlanSummary();
    EXPECT_TRUE(html.contains(QStringLiteral("Старый &amp; план")) && !html.contains(QStringLiteral("Новый")))
        << "only the chosen plan: " << html.toStdString();
    // An id that no plan group has: the summary says so and does not fail.
    d.SetPlan(8200977, 0);
    EXPECT_TRUE(d.PlanSummary().contains(QStringLiteral("( Группа планов не найдена )"))) << d.PlanSummary().toStdString();

    // A new type forgets the plan; the link makes one.
    d.cbServiceType->setCurrentIndex(-1);
    // The index went to -1 first because choosing the same item again would be no change and would
    // emit no signal.
    d.cbServiceType->setCurrentIndex(d.cbServiceType->findData(qint64(201)));
    d.edBegin->setDateTime(QDateTime(QDate(2026, 9, 1), QTime(0, 0)));
    QString name;
    QDate begin;
    d.OnFastChargePlan = [&](QDialog *D) {
        // Queued on the dialog itself, so it runs once the dialog's event loop is going and is
        // dropped if the dialog is destroyed earlier. name and begin are read before anything is
        // entered and so show the proposed values.
        QTimer::singleShot(0, D, [D, &name, &begin] {
            auto *f = static_cast<TfrmFastChargePlan *>(D);
            name = f->_GroupName;
            begin = f->edBegin->date();
            f->cbCurrency->setCurrentIndex(f->cbCurrency->findData(QStringLiteral("RUB")));
            // The amount is typed with a decimal comma and must arrive in the database as 410.5.
            f->edQty->setText(QStringLiteral("410,5"));
            f->edNote->setText(QStringLiteral("Быстрый план"));
            f->accept();
        });
    };
    emit d.htPlans->linkActivated(QStringLiteral("2"));
    EXPECT_EQ(name, QStringLiteral("Клиент 0-T"));
    EXPECT_EQ(begin, QDate(2026, 9, 1)) << "the plan begins with the services";
    // The largest id picks the newest group, should an earlier one have the same name.
    const std::string group = Q("select max(charge_plan_group_id) from charge_plan_groups where name = 'Клиент 0-T'");
    ASSERT_FALSE(group.empty());
    // concat_ws leaves out nulls, so a result beginning with "C" shows that private_sg_id is null.
    // A group tied to a service group would put that id in front.
    EXPECT_EQ(Q("select concat_ws('|', g.private_sg_id, g.accounting_type, p.qty_sum, p.note) from charge_plan_groups g "
                "join charge_plans p using (charge_plan_group_id) where g.charge_plan_group_id = " + group),
              "C|410.5|Быстрый план")
        << "no service group of its own";
    html = d.PlanSummary();
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Клиент 0-T</b>")) && html.contains(QStringLiteral("Быстрый план")))
        << "the summary shows the new group: " << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("Создать план")));
    // Chosen after the plan was made, so the plan cannot have taken its owner from this choice.
    d.SetChosenServiceGroups({8200206});
    d.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&d, QStringLiteral("service_oper_params_plans"));
    gBoxes.clear();
    d.done(QDialog::Accepted);
    EXPECT_EQ(d.result(), QDialog::Accepted) << gBoxes.join(u'|').toStdString();
    // The service refers to the new plan group through table_id and takes the group's currency.
    EXPECT_EQ(Q("select table_id || '/' || currency from services where service_group_id = 8200206 and service_type_id = 201"),
              group + "/RUB");
}

// The ticks of the option boxes come back in the next dialog, edit and creation sharing them; a
// new service still always gets its begin, and "Услуга активна" starts as "leave as it is".
TEST_F(GroupOpsUi, TheOptionBoxesKeepTheirTicksForTheNextDialog)
{
    {
        // An empty list of ids with a class opens the edit form; without these two arguments the
        // same class opens for creation. None of these dialogs is accepted, so the ticks are kept
        // by closing alone.
        TfrmServiceOperParams d(nullptr, CurrentDBConnection(), {}, QStringLiteral("T"));
        EXPECT_FALSE(d.cbQty->isChecked());
        d.cbQty->setChecked(true);
        d.cbDateEnd->setChecked(true);
        d.chbLockRemark->setChecked(true);
        // Set here to show below that it is not carried over: the next edit starts with the grey
        // state again.
        d.cbActive->setCheckState(Qt::Checked);
    }
    {
        TfrmServiceOperParams d(nullptr, CurrentDBConnection(), {}, QStringLiteral("T"));
        EXPECT_TRUE(d.cbQty->isChecked());
        EXPECT_TRUE(d.edQty->isEnabled()) << "a restored tick enables its edit";
        EXPECT_TRUE(d.cbDateEnd->isChecked());
        EXPECT_FALSE(d.cbDateBegin->isChecked());
        EXPECT_TRUE(d.chbLockRemark->isChecked());
        EXPECT_EQ(d.cbActive->checkState(), Qt::PartiallyChecked);
        // The untick has to be remembered as well as the tick, and the creation dialog in the next
        // block checks that.
        d.cbQty->setChecked(false);
    }
    {
        TfrmServiceOperParams d(nullptr, CurrentDBConnection());
        EXPECT_TRUE(d.cbDateBegin->isChecked()) << "a new service always gets its begin";
        EXPECT_TRUE(d.cbDateEnd->isChecked());
        EXPECT_FALSE(d.cbQty->isChecked()) << "the untick was kept too";
        // In a creation there is no state to leave as it is, so the box starts ticked instead of
        // grey.
        EXPECT_TRUE(d.cbActive->isChecked());
        d.cbDateEnd->setChecked(false);
    }
    {
        TfrmServiceOperParams d(nullptr, CurrentDBConnection(), {}, QStringLiteral("T"));
        // The end date was unticked in the creation dialog, so the choice also travels from
        // creation back to edit.
        EXPECT_FALSE(d.cbDateEnd->isChecked());
        EXPECT_FALSE(d.cbDateBegin->isChecked()) << "the creation dialog stores no begin tick";
    }
    // The resources dialog keeps the boxes of its lower panel the same way; the type and subtype
    // boxes above stay unticked.
    {
        // The inner dialog is destroyed at the end of its block, before the second one is built
        // under the same name to read the stored ticks.
        TfrmWireOperParams w(nullptr, CurrentDBConnection(), TWireOperation::Edit, {1});
        w.chbWireQty->setChecked(true);
        w.chbWireType->setChecked(true);
    }
    TfrmWireOperParams w(nullptr, CurrentDBConnection(), TWireOperation::Edit, {1});
    EXPECT_TRUE(w.chbWireQty->isChecked());
    EXPECT_TRUE(w.edWireQty->isEnabled());
    EXPECT_FALSE(w.chbWireType->isChecked());
}
