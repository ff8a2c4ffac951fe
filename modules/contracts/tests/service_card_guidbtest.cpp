// The service card over the test database: creating and editing a service with its plan taken
// from the group's packages or chosen by hand, the checks of the save, a failed save that keeps
// the card open with nothing written, the plan panel's texts and the resource links page.
#include "client_objects_dm.h"
#include "tariffs/plan_group_dialog.h"
#include "contracts/serv_wire_links.h"
#include "contracts/service_card.h"
#include "packages/charge_plans.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "clientcard/contracts_list_routines.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "ui/class_registry.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Reads the database through a connection opened for this one call, apart from the connection the
// card uses. Rows that the card has written but not committed are therefore not seen here, so a
// test that finds a value with this helper also shows that the save was committed.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), sql);
}

// Runs one or several statements on a separate connection. Call it before the card or frame that
// needs the rows is opened, because what is already loaded in memory is not reread by this helper.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), sql);
}

// Group 3151 (class Q) has no packages; group 3152 subscribes to package 3151 from 2026-01-01,
// whose detail rates charge-plan services of type 3151 with plan group 3151. Service 3151 of
// group 3151 has plan group 3151 and a link to resource 3151.
void Seed()
{
    // The deletes go from dependent rows to the rows they refer to: links, services, resources,
    // then packages, groups, contracts and clients. Services made by a card take their id from a
    // sequence, so services are deleted by their group and not by their own id. Shared dictionary
    // rows are kept with "on conflict do nothing", while the five service types are rewritten in
    // full, as the tests depend on their class, accounting type and hidden mark. Package 3151 also
    // rates type 3155 in USD, a decoy for the tests that expect only the detail of type 3151.
    Sql(R"(
delete from service_client_wires where service_id between 3150 and 3199 or wire_id between 3150 and 3199;
delete from services where service_group_id between 3150 and 3199;
delete from client_wires where wire_id between 3150 and 3199;
delete from service_group_packages where service_group_id between 3150 and 3199;
delete from tariff_package_details where tariff_package_id between 3150 and 3199;
delete from tariff_packages where tariff_package_id between 3150 and 3199;
delete from service_groups where service_group_id between 3150 and 3199;
delete from client_contracts where client_id between 3150 and 3199;
delete from clients where client_id between 3150 and 3199;
delete from charge_plans where charge_plan_group_id between 3150 and 3199;
delete from charge_plan_groups where charge_plan_group_id between 3150 and 3199;
insert into currencies (currency, name) values ('RUB', 'руб.'), ('USD', 'долл.') on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('Q', 'Телефония'), ('W', 'Интернет') on conflict do nothing;
insert into accounting_types (accounting_type, name) values ('C', 'Периодический'), ('T', 'По трафику'),
  ('X', 'Без планов') on conflict do nothing;
update accounting_types set table_name = 'CHARGE_PLANS' where accounting_type = 'C';
update accounting_types set table_name = 'TARIFF_PLANS' where accounting_type = 'T';
update accounting_types set table_name = null where accounting_type = 'X';
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (3151, 'Абонентская плата', 'Q', 'C'), (3152, 'Междугородняя связь', 'Q', 'T'), (3153, 'Доступ в интернет', 'W', 'C'),
  (3154, 'Скрытая услуга', 'Q', 'C'), (3155, 'Услуга без планов', 'Q', 'X')
  on conflict (service_type_id) do update set name = excluded.name, service_class = excluded.service_class,
  accounting_type = excluded.accounting_type;
update service_types set is_hidden = case when service_type_id = 3154 then 1 else 0 end
 where service_type_id between 3151 and 3155;
insert into service_activity_types (service_activity_type_id, name) values (3151, 'Связь'), (3152, 'Охрана')
  on conflict do nothing;
insert into plan_categories (plan_category_id, name) values (3151, 'Офисные') on conflict do nothing;
update service_types set service_activity_type_id = case when service_type_id in (3151, 3152) then 3151 end,
  plan_category_id = case when service_type_id = 3151 then 3151 end
 where service_type_id between 3151 and 3155;
insert into charge_plan_groups (charge_plan_group_id, name, currency, service_class) values
  (3151, 'Абонплата офис', 'RUB', 'Q'), (3152, 'Абонплата в долларах', 'USD', 'Q');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, note) values
  (3151, 3151, '2026-01-01', 500, 'RUB', 'до 10 линий'), (3152, 3152, '2026-01-01', 20, 'USD', null);
insert into wire_types (wire_type, name) values ('9', 'Номер') on conflict do nothing;
insert into wire_type_states (state_id, name, is_enable) values ('9', 'Включён', 1) on conflict do nothing;
insert into sources (source_id, name, service_class) values (3151, 'АТС-3', 'Q') on conflict do nothing;
insert into clients (client_id, code, name, begin_dt, state_id) values (3151, 'УС-1', 'Услуги', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (3151, 3151, 'У-1', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (3151, 3151, 'Офис', '2026-01-01', 'Q'), (3152, 3151, 'Филиал', '2026-01-01', 'Q');
insert into tariff_packages (tariff_package_id, name) values (3151, 'Пакет "Офис"');
insert into tariff_package_details (tariff_package_id, service_type_id, accounting_type, table_id, begin_dt, _currency)
  values (3151, 3151, 'C', 3151, '2026-01-01', 'RUB'), (3151, 3155, 'X', 3152, '2026-01-01', 'USD');
insert into service_group_packages (service_group_id, tariff_package_id, begin_dt) values (3152, 3151, '2026-01-01');
insert into services (service_id, service_group_id, service_type_id, begin_dt, table_id, currency, qty) values
  (3151, 3151, 3151, '2026-01-01', 3151, 'RUB', 1), (3152, 3152, 3151, '2026-01-01', 3151, 'RUB', 1);
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values
  (3151, 3151, '4953151', 3151, '9', '9', '2026-01-01'), (3152, 3151, '4953152', 3151, '9', '9', '2026-02-01'),
  (3153, 3151, '4953153', 3151, '9', '9', '2026-03-01');
insert into service_client_wires (wire_id, service_id, qty, begin_dt) values (3151, 3151, 1, '2026-01-01');
)");
}

// Gives the message of any caught exception as UTF-8, so it can be compared with the Russian
// literals. The program's own Exception keeps its text as a Qt string in Message(); for other
// exceptions the bytes of what() are read in the local encoding.
std::string What(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return (own ? own->Message() : QString::fromLocal8Bit(e.what())).toStdString();
}

// Gives each test freshly seeded tables, a started data module and two loaded containers. The card
// edits the record that the services container currently holds in edit mode, so the helpers start
// an insert or an edit first and build the card afterwards.
class TfrmServiceTest : public ::testing::Test
{
protected:
    // The order matters: the private home is set before anything of the program starts, and the
    // rows are seeded before the data module starts and the containers are read. The fatal asserts
    // leave SetUp early, which is why TearDown has to cope with null containers.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Seed();
        objtest::StartDM();
        // Assigning an empty value drops any feature check left over from an earlier test in the
        // same process.
        TbvxPermissions::ObjectFeatureCheck() = {};
        services = CurrentDatabase()->FindContainer(u"services"_qs);
        groups = CurrentDatabase()->FindContainer(u"service_groups"_qs);
        ASSERT_TRUE(services && groups);
        // Only the groups of contract 3151 and the services of its two seeded groups are loaded.
        // The tests that need another service or group insert it with Sql() and read it through
        // the card or the frame.
        groups->SQLCheckUp(true, true, u"sg.contract_id = 3151"_qs);
        services->SQLCheckUp(true, true, u"s.service_group_id in (3151, 3152)"_qs);
    }
    void TearDown() override
    {
        // A test that stops at a failed assert can leave the insert or edit open. It is cancelled
        // here while the container still exists, before the data module is stopped. The null check
        // covers a SetUp that ended before the container was found.
        if (services && services->UserEditMode() != uemNone)
            services->UserCancel();
        objtest::StopDM();
    }
    // Finds the record by its key for the edit helpers. The result starts as null, so a service
    // that is not found gives null unless the search itself sets the record.
    TbuRecord Service(qint64 id)
    {
        TbuRecord r = nullptr;
        services->SQLFindRecord(QVariant(id), r, true);
        return r;
    }
    // A card over a new service of the group, shown.
    std::unique_ptr<TfrmService> NewCard(qint64 group)
    {
        // The group is put into the new record before the card is built, because the card takes
        // from it the class of the offered service types and whether a package plan is possible.
        TbuRecord r = services->UserInsert();
        services->FieldByName(u"service_group_id"_qs)->SetAsVariant(r, group);
        return Shown();
    }
    // Opens the card over an existing service. The container must not be in another edit at this
    // point, so tests that open several cards in a row save or cancel the previous one first.
    std::unique_ptr<TfrmService> EditCard(qint64 id)
    {
        services->UserEdit(Service(id));
        return Shown();
    }
    std::unique_ptr<TfrmService> Shown()
    {
        // The card gets plain pointers to the containers and does not start the edit itself. The
        // client and contract ids are set between construction and show(), so they are in place
        // when the card opens.
        auto card = std::make_unique<TfrmService>(nullptr, services, groups);
        card->_ClientID = 3151;
        card->_ContractID = 3151;
        card->show();
        // Lets the events posted by show() run, so the checks that follow see a card that has
        // finished opening.
        QApplication::processEvents();
        return card;
    }
    // Selects a type by its visible text. The assert inside this void helper ends only the helper:
    // when the type is missing, the test is marked as failed but its next lines still run.
    static void ChooseType(TfrmService &card, const QString &name)
    {
        const int i = card.cbServiceType->findText(name);
        ASSERT_GE(i, 0) << name.toStdString();
        card.cbServiceType->setCurrentIndex(i);
        QApplication::processEvents();
    }
    // Returns the texts in the order of the list, so a test can compare the whole content and
    // order, as with the activity types, or just look for one entry.
    static QStringList Items(QComboBox *c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    static TbuDBConnection *Conn() { return CurrentDBConnection(); }

    QTemporaryDir home;
    TbuDataContainer *services = nullptr, *groups = nullptr;
};

TEST_F(TfrmServiceTest, ANewServiceWithAHandChosenPlanIsWrittenOnceChecked)
{
    auto card = NewCard(3151);
    EXPECT_TRUE(card->IsNew());
    EXPECT_GT(card->ServiceID(), 0) << "the id comes from the sequence at opening";
    EXPECT_FALSE(card->pnlTPKind->isVisible()) << "a group without packages offers no plan kind";
    EXPECT_TRUE(card->rbTPIsManual->isChecked());
    EXPECT_FALSE(card->PageControl->isTabVisible(card->PageControl->indexOf(card->tsServiceClientWires)))
        << "no service type yet: no links";

    // The checks of the save come one at a time, the service type first and the plan only once a
    // type is chosen. The exact text of each refusal shows which check stopped the save.
    try {
        card->SaveData();
        ADD_FAILURE() << "saved without a service type";
    } catch (const std::exception &e) {
        EXPECT_EQ(What(e), "Укажите тип услуги");
    }
    ChooseType(*card, u"Абонентская плата"_qs);
    card->edBegin->setDate(QDate(2026, 2, 1));
    EXPECT_TRUE(card->htPlans->toPlainText().contains(u"Выбрать план"_qs));
    // The link for making a plan depends on the quick plan class being registered. Another test in
    // the same process may have registered it, so the expectation follows the registry instead of
    // a fixed answer.
    EXPECT_TRUE(card->htPlans->toPlainText().contains(u"Создать план"_qs) == IsClassAvailable("TfrmFastChargePlan"));
    try {
        card->SaveData();
        ADD_FAILURE() << "saved without a plan";
    } catch (const std::exception &e) {
        EXPECT_EQ(What(e), "Выберите план");
    }
    // The count is 1 because the seed puts one service, 3151, into this group.
    EXPECT_EQ(Q("select count(*) from services where service_group_id = 3151"), "1") << "nothing written by the checks";

    // The second argument is the plan inside the group. Zero means that no single plan is fixed,
    // and the query after the save finds subtable_id null for it.
    card->SetPlan(3151, 0);
    EXPECT_EQ(card->cmbCurrency->currentText(), u"RUB"_qs) << "the plan group's currency";
    const QString view = card->htPlans->toPlainText();
    EXPECT_TRUE(view.contains(u"Абонплата офис"_qs)) << view.toStdString();
    EXPECT_TRUE(view.contains(u"до 10 линий"_qs)) << view.toStdString();
    ASSERT_TRUE(card->SaveData());
    EXPECT_FALSE(Conn()->InTransaction()) << "committed";
    const std::string id = std::to_string(card->ServiceID());
    // The expected text reads from left to right: type 3151, plan group 3151, "-" for the null
    // subtable, currency RUB, active 1 and coefficient 1. The last two were not set by the test,
    // so they are the values a new service starts with.
    EXPECT_EQ(Q("select service_type_id || '/' || table_id || '/' || coalesce(subtable_id::text, '-') || '/' || currency"
                " || '/' || is_active || '/' || price_cft::int from services where service_id = " + id),
              "3151/3151/-/RUB/1/1");
    // Results() names what the save changed. The type, the plan and the begin date were entered
    // for the new service; the end date was left empty, so it must be absent.
    EXPECT_TRUE(card->Results().contains(srSrvTypeId));
    EXPECT_TRUE(card->Results().contains(srTableId));
    EXPECT_TRUE(card->Results().contains(srBeginDt));
    EXPECT_FALSE(card->Results().contains(srEndDt));
}

TEST_F(TfrmServiceTest, APlanGroupChosenInItsDialogIsCheckedAgainstTheServicesPeriod)
{
    // The plan group's plans begin on 2026-01-01; a service from 2025-06-01 asks first.
    struct Case { const char *name; int answer; qint64 group; };
    // Both cases answer the same question and differ only in the button. IDOK leaves plan group
    // 3151 on the card, and IDCANCEL leaves group 0, that is, no plan.
    const Case cases[] = {{"the user keeps the plan", IDOK, 3151}, {"the user declines it", IDCANCEL, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Answers each message box with the case's button and records it, so that the question
        // does not wait for a user. The guard is made anew for each case, and exactly one box is
        // expected under it.
        bvxtest::SinkGuard boxes(c.answer);
        auto card = NewCard(3151);
        ChooseType(*card, u"Абонентская плата"_qs);
        card->edBegin->setDate(QDate(2025, 6, 1));
        bool dialogSeen = false;
        // The click on the link below blocks in the dialog's own event loop. The timer is set
        // beforehand and fires inside that loop, where it finds the open dialog among the
        // top-level windows, picks group 3151 and accepts. Set after the click, it would never get
        // the chance to run.
        QTimer::singleShot(0, card.get(), [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TfrmSelectChargePlan *>(w); f && f->isVisible()) {
                    dialogSeen = true;
                    f->FocusChoice(3151, 0);
                    f->btOK->click();
                }
        });
        // The address of the link selects the action: "1" opens the choice of a plan group, and
        // "2", used in the quick plan test, makes a new one.
        card->htPlansHotSpotClick(QUrl(u"1"_qs));
        EXPECT_TRUE(dialogSeen);
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1) << "the period question";
        EXPECT_EQ(card->PlanGroupID(), c.group);
        EXPECT_EQ(card->htPlans->toPlainText().contains(u"Абонплата офис"_qs), c.group != 0);
        // Ends this case's insert so that the next pass of the loop can start its own on the same
        // container.
        services->UserCancel();
    }
}

TEST_F(TfrmServiceTest, AQuickChargePlanIsMadeForTheGroupAndGivenToTheService)
{
    // Without the registration the panel does not offer to create a plan, and the link checked
    // below would be missing.
    RegisterChargePlanClasses();
    auto card = NewCard(3151);
    ChooseType(*card, u"Абонентская плата"_qs);
    card->edBegin->setDate(QDate(2026, 3, 1));
    ASSERT_TRUE(card->htPlans->toPlainText().contains(u"Создать план"_qs));
    QDate begin;
    // The card passes the quick plan dialog to this hook before running it. The hook only sets a
    // timer, so the fields are filled once the dialog's event loop is running and its initial
    // values are in place. The dialog is the timer's context, so the call is dropped if the dialog
    // is destroyed first.
    card->OnFastChargePlan = [&begin](QDialog *D) {
        QTimer::singleShot(0, D, [D, &begin] {
            auto *f = static_cast<TfrmFastChargePlan *>(D);
            begin = f->edBegin->date();
            f->cbCurrency->setCurrentIndex(f->cbCurrency->findData(u"RUB"_qs));
            // The amount is typed with a decimal comma, and the query below finds it stored as
            // 410.5.
            f->edQty->setText(u"410,5"_qs);
            f->accept();
        });
    };
    card->htPlansHotSpotClick(QUrl(u"2"_qs));
    EXPECT_EQ(begin, QDate(2026, 3, 1)) << "the plan begins with the service";
    ASSERT_GT(card->PlanGroupID(), 0);
    // The new plan group takes its name from the service type and is private to service group
    // 3151. The query runs on another connection while the service is still unsaved, so the plan
    // was committed on its own and does not wait for the service.
    EXPECT_EQ(Q("select concat_ws('|', g.name, g.private_sg_id, p.qty_sum) from charge_plan_groups g "
                "join charge_plans p on p.charge_plan_group_id = g.charge_plan_group_id where g.charge_plan_group_id = "
                + std::to_string(card->PlanGroupID())),
              "Абонентская плата|3151|410.5");
    services->UserCancel();
}

TEST_F(TfrmServiceTest, AnAdditionalAgreementIsOfferedFromTheContractsSubContracts)
{
    {
        // The edit is cancelled and the card closed before the sub-contract is added, so the
        // second card below is the one that has to find it when it opens.
        auto card = EditCard(3151);
        EXPECT_FALSE(card->pnlAuxContractName->isVisible()) << "the contract has none";
        services->UserCancel();
    }
    // The parent contract 3151 makes this row an additional agreement. It belongs to client 3151,
    // so the seed's delete by client removes it before the next test.
    Sql("insert into client_contracts (contract_id, client_id, ident, begin_dt, par_contract_id) values "
        "(3152, 3151, 'У-1/доп', '2026-02-01', 3151)");
    auto card = EditCard(3151);
    ASSERT_TRUE(card->pnlAuxContractName->isVisible());
    card->cbAuxContractName->setCurrentIndex(card->cbAuxContractName->findText(u"У-1/доп"_qs));
    ASSERT_TRUE(card->SaveData());
    EXPECT_EQ(Q("select aux_contract_id from services where service_id = 3151"), "3152");
}

TEST_F(TfrmServiceTest, ServiceTypesFollowTheGroupsClassAndHideHiddenOnes)
{
    auto card = NewCard(3151);
    const QStringList offered = Items(card->cbServiceType);
    EXPECT_TRUE(offered.contains(u"Абонентская плата"_qs));
    EXPECT_TRUE(offered.contains(u"Услуга без планов"_qs));
    // Type 3153 has class W while the group has class Q. Type 3154, checked next, has the right
    // class and is left out only for its hidden mark.
    EXPECT_FALSE(offered.contains(u"Доступ в интернет"_qs)) << "another class";
    EXPECT_FALSE(offered.contains(u"Скрытая услуга"_qs)) << "hidden";
}

TEST_F(TfrmServiceTest, ActivityTypeAndPlanCategoryNarrowTheServiceTypes)
{
    auto card = NewCard(3151);
    ASSERT_TRUE(card->cbServiceActivityType->isVisible());
    // "Охрана" exists in the dictionary, but no type uses it, so it is not offered. The two
    // leading entries stand for no filter and for types without an activity.
    EXPECT_EQ(Items(card->cbServiceActivityType), (QStringList{u"( все )"_qs, u"< не указан >"_qs, u"Связь"_qs}))
        << "only activities that some offered type has";
    // setCurrentIndex() does not send activated(), the signal Qt sends for a choice made by the
    // user. It is emitted by hand so that the card narrows its lists as it would after a real
    // choice.
    auto choose = [&](QComboBox *c, const QString &text) {
        c->setCurrentIndex(c->findText(text));
        emit c->activated(c->currentIndex());
        QApplication::processEvents();
    };
    choose(card->cbServiceActivityType, u"Связь"_qs);
    QStringList types = Items(card->cbServiceType);
    EXPECT_TRUE(types.contains(u"Абонентская плата"_qs));
    EXPECT_TRUE(types.contains(u"Междугородняя связь"_qs));
    EXPECT_FALSE(types.contains(u"Услуга без планов"_qs));
    EXPECT_TRUE(Items(card->cbPlanCategory).contains(u"Офисные"_qs));
    choose(card->cbPlanCategory, u"Офисные"_qs);
    types = Items(card->cbServiceType);
    EXPECT_TRUE(types.contains(u"Абонентская плата"_qs));
    EXPECT_FALSE(types.contains(u"Междугородняя связь"_qs)) << "no category";
    // The category filter is opened again before the activity changes, so the list checked next is
    // narrowed by the activity alone.
    choose(card->cbPlanCategory, u"( все )"_qs);
    choose(card->cbServiceActivityType, u"< не указан >"_qs);
    types = Items(card->cbServiceType);
    EXPECT_TRUE(types.contains(u"Услуга без планов"_qs));
    EXPECT_FALSE(types.contains(u"Абонентская плата"_qs));
    // "Офисные" belongs only to type 3151, whose activity is "Связь". With the filter on types
    // without an activity, no offered type has that category any more.
    EXPECT_FALSE(Items(card->cbPlanCategory).contains(u"Офисные"_qs)) << "categories follow the activity";
}

TEST_F(TfrmServiceTest, PlanPanelShowsTheProblemsOfTheDataInsideTheView)
{
    {
        auto card = NewCard(3151);
        // Accounting type X of this service type has no plan table. The panel has to say so in its
        // own text and must not offer a choice of plan.
        ChooseType(*card, u"Услуга без планов"_qs);
        const QString view = card->htPlans->toPlainText();
        EXPECT_TRUE(view.contains(u"Неизвестная таблица планов"_qs)) << view.toStdString();
        EXPECT_FALSE(view.contains(u"Выбрать план"_qs));
        services->UserCancel();
    }
    {
        // The package view: the detail for the service's type only, and a begin date asked for first.
        auto card = NewCard(3152);
        // Group 3152 has a package, so the choice between the two plan kinds appears and a new
        // service starts with the automatic one.
        EXPECT_TRUE(card->pnlTPKind->isVisible());
        EXPECT_TRUE(card->rbTPIsAuto->isChecked());
        ChooseType(*card, u"Абонентская плата"_qs);
        EXPECT_TRUE(card->htPlans->toPlainText().contains(u"Укажите дату начала действия услуги"_qs));
        // The view is rebuilt explicitly after the date is set, because its text is read on the
        // next line.
        card->edBegin->setDate(QDate(2026, 3, 1));
        card->RedrawPlans();
        const QString view = card->htPlans->toPlainText();
        EXPECT_TRUE(view.contains(u"Пакет \"Офис\""_qs)) << view.toStdString();
        EXPECT_TRUE(view.contains(u"Абонплата офис"_qs)) << view.toStdString();
        EXPECT_FALSE(view.contains(u"Абонплата в долларах"_qs)) << "the detail of another type";
        // Of the package's two details only the one for type 3151 matches, and it is in RUB. The
        // USD detail belongs to type 3155, so it neither shows in the view nor makes the currency
        // ambiguous.
        EXPECT_EQ(card->cmbCurrency->currentText(), u"RUB"_qs) << "one matching detail gives the currency";
    }
}

TEST_F(TfrmServiceTest, AnAutomaticPlanNeedsAPackagePlanValidAtTheServicesDates)
{
    struct Case { const char *name; const char *type; QDate begin; bool saved; };
    // The first two cases fail for different reasons but end in the same message. The package has
    // no detail for type 3152, and the subscription begins on 2026-01-01, after the service's
    // begin of 2025-06-01. Only the third case has both a matching detail and a date inside the
    // subscription.
    const Case cases[] = {
        {"a type the package does not rate", "Междугородняя связь", QDate(2026, 3, 1), false},
        {"before the group subscribed to the package", "Абонентская плата", QDate(2025, 6, 1), false},
        {"inside the subscription", "Абонентская плата", QDate(2026, 3, 1), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto card = NewCard(3152);
        ChooseType(*card, QString::fromUtf8(c.type));
        card->edBegin->setDate(c.begin);
        card->RedrawPlans();
        // The currency is chosen by hand because no package plan may be there to supply it. This
        // leaves the plan as the only thing the save can object to in the refused cases.
        card->cmbCurrency->setCurrentIndex(card->cmbCurrency->findText(u"RUB"_qs));
        if (c.saved) {
            ASSERT_TRUE(card->SaveData());
            // An automatic plan is not copied into the service: both plan columns stay null, and
            // the plan is found through the package of the group.
            EXPECT_EQ(Q("select coalesce(table_id::text, 'null') || '/' || coalesce(subtable_id::text, 'null') "
                        "from services where service_id = " + std::to_string(card->ServiceID())),
                      "null/null");
        } else {
            try {
                card->SaveData();
                ADD_FAILURE() << "saved";
            } catch (const std::exception &e) {
                EXPECT_EQ(What(e), "Для выбранного типа услуги не найден план.");
            }
            // The refusal comes before the row is written, so the id already given to the card has
            // no service in the table.
            EXPECT_EQ(Q("select count(*) from services where service_id = " + std::to_string(card->ServiceID())), "0");
            services->UserCancel();
        }
    }
}

TEST_F(TfrmServiceTest, SavingWithTheAutomaticChoiceDropsTheStoredPlan)
{
    auto card = EditCard(3152);
    // A stored plan group decides the kind on opening, even though group 3152 has a package that
    // would otherwise make the automatic kind the initial one.
    EXPECT_TRUE(card->rbTPIsManual->isChecked()) << "the row has a plan group";
    card->rbTPIsAuto->setChecked(true);
    ASSERT_TRUE(card->SaveData());
    EXPECT_EQ(Q("select coalesce(table_id::text, 'null') from services where service_id = 3152"), "null");
    // Dropping a plan counts as a change of plan, just like choosing one.
    EXPECT_TRUE(card->Results().contains(srTableId));
}

TEST_F(TfrmServiceTest, ABalanceFixesTheCurrencyAndForbidsAPlanInAnother)
{
    TbuRecord r = Service(3151);
    // The balance is set in the record held by the container, with no SQL behind it. The card has
    // to read it from there when it opens.
    services->FieldByName(u"qty_sum"_qs)->SetAsFloat(r, 150);
    auto card = EditCard(3151);
    EXPECT_FALSE(card->cmbCurrency->isEnabled());
    // SetPlan() brings the plan group's currency with it even while the currency list is locked
    // for the user. The conflict with the balance is found only at the save, which is why USD
    // shows here and the refusal comes later.
    card->SetPlan(3152, 0);
    EXPECT_EQ(card->cmbCurrency->currentText(), u"USD"_qs);
    try {
        card->SaveData();
        ADD_FAILURE() << "saved";
    } catch (const std::exception &e) {
        EXPECT_EQ(What(e), "Невозможно изменить план. При ненулевом остатке на счете не совпадают валюты");
    }
    // The plan and the currency are read together: "3151RUB" means that neither half of the
    // refused change reached the row.
    EXPECT_EQ(Q("select table_id || currency from services where service_id = 3151"), "3151RUB");
}

TEST_F(TfrmServiceTest, ARefusedWriteKeepsTheCardOpenWithNothingWritten)
{
    // The card is built here and not with EditCard(), which would show it at once. ShowModal()
    // below has to open it and return the result.
    services->UserEdit(Service(3151));
    auto card = std::make_unique<TfrmService>(nullptr, services, groups);
    card->_ContractID = 3151;
    bool openAfterOk = false, stillEditing = false;
    // Everything in this lambda runs inside the modal loop of ShowModal(). The state after the
    // refused OK is copied into variables, because by the time ShowModal() returns the card has
    // been closed by Cancel. Without that last click the test would hang.
    QTimer::singleShot(0, card.get(), [&] {
        // The database refuses a service that ends before it begins.
        card->edEnd->setDate(QDate(2025, 12, 1));
        card->mmRemark->setPlainText(u"не сохранится"_qs);
        card->btnOk->click();
        QApplication::processEvents();
        openAfterOk = card->isVisible();
        stillEditing = services->UserEditMode() == uemEdit;
        card->btnCancel->click();
    });
    EXPECT_EQ(card->ShowModal(), mrCancel);
    EXPECT_TRUE(openAfterOk);
    EXPECT_TRUE(stillEditing);
    // Cancel ends both the edit and the transaction, so the container is free for another card.
    EXPECT_EQ(services->UserEditMode(), uemNone);
    EXPECT_FALSE(Conn()->InTransaction());
    // The remark was valid on its own. Finding it null shows that the whole row was refused and
    // not just the end date.
    EXPECT_EQ(Q("select coalesce(end_dt::text, 'null') || '/' || coalesce(remark, 'null') from services where service_id = 3151"),
              "null/null");
}

TEST_F(TfrmServiceTest, OnlyChangesOfDatesPlansOrTypeAskForTheRebillingCheck)
{
    // A refused re-billing check rolls the save back; a remark alone never asks.
    objtest::SetRebillAnswer(false);
    {
        auto card = EditCard(3151);
        card->mmRemark->setPlainText(u"только примечание"_qs);
        ASSERT_TRUE(card->SaveData());
        EXPECT_TRUE(card->Results().isEmpty());
        EXPECT_EQ(Q("select remark from services where service_id = 3151"), "только примечание");
    }
    {
        auto card = EditCard(3151);
        card->edEnd->setDate(QDate(2026, 6, 30));
        // A refused check is not an error: SaveData() returns false instead of throwing and has
        // already ended the transaction. Results() still names the end date, as the change was
        // made before it was rolled back.
        EXPECT_FALSE(card->SaveData()) << "the card closes with Cancel";
        EXPECT_TRUE(card->Results().contains(srEndDt));
        EXPECT_FALSE(Conn()->InTransaction());
        EXPECT_EQ(Q("select coalesce(end_dt::text, 'null') from services where service_id = 3151"), "null");
    }
    objtest::SetRebillAnswer(true);
    {
        // The same end date as in the refused pass, now with the check accepted, so the answer is
        // the only difference between the two outcomes.
        auto card = EditCard(3151);
        card->edEnd->setDate(QDate(2026, 6, 30));
        ASSERT_TRUE(card->SaveData());
        EXPECT_EQ(Q("select end_dt::pg_catalog.date from services where service_id = 3151"), "2026-06-30");
    }
}

TEST_F(TfrmServiceTest, TheResourceLinksAreSavedWithTheServiceInOneCommit)
{
    auto card = EditCard(3151);
    const int page = card->PageControl->indexOf(card->tsServiceClientWires);
    ASSERT_TRUE(card->PageControl->isTabVisible(page));
    // The links page is brought to the front before its rows are read, so that the card loads them
    // as it does when the user opens the page.
    card->PageControl->setCurrentIndex(page);
    QApplication::processEvents();
    TframeServiceClientWires *links = card->frameServiceClientWires1;
    // The group has three resources, of which only 3151 is linked. The other two are candidates,
    // shown without a link in the table.
    ASSERT_EQ(links->Rows().size(), 3);
    int candidate = -1;
    for (int i = 0; i < links->Rows().size(); ++i)
        if (links->Rows()[i].ObjId == 3152)
            candidate = i;
    ASSERT_GE(candidate, 0);
    links->SetChecked(candidate, true);
    // A failing write leaves no link either.
    card->edEnd->setDate(QDate(2025, 12, 1));
    // The end lies before the begin, so the write of the service fails. The link ticked just above
    // belongs to the same transaction and must go with it, which leaves the one seeded link.
    EXPECT_ANY_THROW(card->SaveData());
    EXPECT_EQ(Q("select count(*) from service_client_wires where service_id = 3151"), "1");
    // The minimum date stands for an empty end in this editor; taken as a real end it would again
    // fall before the begin. The tick made before the failure is still on the page, so this second
    // save writes it.
    card->edEnd->setDate(card->edEnd->minimumDate());
    ASSERT_TRUE(card->SaveData());
    // Ticking resource 3152 gave the link quantity 1 and the begin of the resource, 2026-02-01,
    // and not the begin of the service.
    EXPECT_EQ(Q("select string_agg(wire_id || ':' || qty::int || ':' || begin_dt::pg_catalog.date, ',' order by wire_id) "
                "from service_client_wires where service_id = 3151"),
              "3151:1:2026-01-01,3152:1:2026-02-01");
}

TEST_F(TfrmServiceTest, WithoutTheEditRightEverythingShowsButNothingEdits)
{
    // The session's rights read, then the edit right on services taken away.
    TbvxPermissions::Allow(services, avEdit, QString(), true);
    TbuDataContainer *rights = CurrentDatabase()->FindContainer(u"user_permissions"_qs);
    ASSERT_NE(rights, nullptr);
    // Rights are kept under the container's reference name, or under its plain name when that is
    // empty. The row sets the edit right, "E", to false, and the assert below confirms that it
    // took effect.
    rights->AddRecord({services->RefName().isEmpty() ? services->Name() : services->RefName(), u"E"_qs, false});
    ASSERT_FALSE(TbvxPermissions::Allow(services, avEdit, QString(), true));
    auto card = EditCard(3151);
    EXPECT_TRUE(card->ReadOnlyCard());
    EXPECT_EQ(card->cbServiceType->currentText(), u"Абонентская плата"_qs);
    EXPECT_FALSE(card->rbTPIsAuto->isEnabled());
    EXPECT_FALSE(card->rbTPIsManual->isEnabled());
    EXPECT_TRUE(card->mmRemark->isReadOnly());
    EXPECT_FALSE(card->cmbCurrency->isEnabled());
    const QString view = card->htPlans->toPlainText();
    EXPECT_TRUE(view.contains(u"Абонплата офис"_qs)) << "the plan group still shows";
    // A read-only card still names the plan but has no links in the panel, so the plan cannot be
    // changed through the text either.
    EXPECT_FALSE(view.contains(u"Выбрать план"_qs));
}

TEST_F(TfrmServiceTest, ReadThroughTheViewOfCurrentVersionsTheCardKeepsTheRightsOfServices)
{
    // The services pane's "hide outdated services" reads the view; the edit right stays that of
    // services, so taking it away still makes the card read-only.
    TbuDataContainer *lv = CurrentDatabase()->FindContainer(u"services_lv"_qs);
    ASSERT_NE(lv, nullptr);
    TbvxPermissions::Allow(services, avEdit, QString(), true);
    TbuDataContainer *rights = CurrentDatabase()->FindContainer(u"user_permissions"_qs);
    ASSERT_NE(rights, nullptr);
    rights->AddRecord({services->RefName().isEmpty() ? services->Name() : services->RefName(), u"E"_qs, false});
    // The pane's own copy reads the view, as the switch leaves it.
    std::unique_ptr<TbuDataContainer> pane = services->CreateClone(QString(), u"_lv"_qs, ccoIndexes, QString());
    pane->SetRefName(lv->RefName());
    TbuRecord r = nullptr;
    ASSERT_TRUE(pane->SQLFindRecord(pane->FieldByName(u"service_id"_qs), QVariant(qint64(3151)), r));
    pane->UserEdit(r);
    auto card = std::make_unique<TfrmService>(nullptr, pane.get(), groups);
    card->_ClientID = 3151;
    card->_ContractID = 3151;
    card->show();
    QApplication::processEvents();
    EXPECT_TRUE(card->ReadOnlyCard());
    EXPECT_TRUE(card->mmRemark->isReadOnly());
    // The card keeps a plain pointer to the clone, so it goes first. TearDown() cancels only the
    // fixture's services container, which is why the clone's edit has to be ended here.
    card.reset();
    pane->UserCancel();
}

TEST_F(TfrmServiceTest, AnExistingServiceOpensOnTheLastPageWhenTheSettingAsks)
{
    GlobalConfig()->WriteBoolean(u"setup"_qs, u"save_pages"_qs, true);
    {
        auto card = EditCard(3151);
        // Leaves the first card on the links page. The next card over the same service has to open
        // there by itself.
        card->PageControl->setCurrentWidget(card->tsServiceClientWires);
        QApplication::processEvents();
        services->UserCancel();
    }
    {
        auto card = EditCard(3151);
        EXPECT_EQ(card->PageControl->currentWidget(), card->tsServiceClientWires);
        // The page is opened from the setting and not by a click, so the rows show that the
        // loading also runs on this path.
        EXPECT_EQ(card->frameServiceClientWires1->Rows().size(), 3) << "the page loaded its data";
        services->UserCancel();
    }
    auto fresh = NewCard(3151);
    EXPECT_EQ(fresh->PageControl->currentWidget(), fresh->tsMain) << "a new service starts on the first page";
}

TEST_F(TfrmServiceTest, TheCardIsMadeByClassNameAndOpenedFromTheRoutines)
{
    RegisterServiceCardClasses();
    EXPECT_TRUE(IsClassAvailable("TfrmService"));
    // NewServiceCard() blocks until the card is closed, so the timer is set before the call and
    // presses Cancel from inside it.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *card = qobject_cast<TfrmService *>(w))
                card->btnCancel->click();
    });
    // A cancelled card gives null instead of a record. The routine that started the insert also
    // cancels it, so the caller has nothing to undo.
    EXPECT_EQ(NewServiceCard(nullptr, services, 3151, groups), nullptr);
    EXPECT_EQ(services->UserEditMode(), uemNone) << "the insert is cancelled afterwards";
    EXPECT_EQ(Q("select count(*) from services where service_group_id = 3151"), "1");
}

TEST_F(TfrmServiceTest, ServiceCardShot)
{
    auto card = EditCard(3151);
    card->resize(680, 760);
    QApplication::processEvents();
    bvxtest::SaveShot(card.get(), u"service_card_main"_qs);
    card->PageControl->setCurrentWidget(card->tsServiceClientWires);
    QApplication::processEvents();
    bvxtest::SaveShot(card.get(), u"service_card_links"_qs);
    // The edit is ended before NewCard() starts an insert on the same container, although the
    // first card object still exists.
    services->UserCancel();
    auto byPackage = NewCard(3152);
    ChooseType(*byPackage, u"Абонентская плата"_qs);
    byPackage->edBegin->setDate(QDate(2026, 3, 1));
    byPackage->RedrawPlans();
    byPackage->resize(680, 760);
    QApplication::processEvents();
    bvxtest::SaveShot(byPackage.get(), u"service_card_plan_choice"_qs);
}

// ---------------------------------------------------------------- the links frame on its own

class TframeServiceClientWiresTest : public TfrmServiceTest
{
protected:
    // Makes the frame without a card around it. Init(), Preload() and Open() run in this order:
    // Preload() only sets the group, the mode and the owner, and Open() loads the rows. The id is
    // a service or a resource, depending on the mode.
    std::unique_ptr<TframeServiceClientWires> Frame(TServiceClientWiresMode mode, qint64 id, qint64 group = 3151)
    {
        auto f = std::make_unique<TframeServiceClientWires>(nullptr);
        f->Init();
        f->Preload(group, mode, id);
        f->Open();
        f->resize(700, 300);
        f->show();
        QApplication::processEvents();
        return f;
    }
    // Returns the row of an object, or -1. One object can have several rows, one per period, and
    // nth picks among them counting from zero. The count goes down only on rows of that object,
    // because the comparison before it stops the others: for object 3151 with nth 1 the first
    // match lowers nth to 0 and the second is returned.
    static int RowOf(TframeServiceClientWires *f, qint64 obj, int nth = 0)
    {
        for (int i = 0; i < f->Rows().size(); ++i)
            if (f->Rows()[i].ObjId == obj && nth-- == 0)
                return i;
        return -1;
    }
};

TEST_F(TframeServiceClientWiresTest, EveryResourceOfTheGroupIsARowAndEditsKeepTheRules)
{
    auto f = Frame(scwmByService, 3151);
    ASSERT_EQ(f->Rows().size(), 3);
    const int linked = RowOf(f.get(), 3151), cand = RowOf(f.get(), 3152);
    EXPECT_TRUE(f->Rows()[linked].Checked);
    EXPECT_FALSE(f->Rows()[cand].Checked);
    // A row without a link has a null quantity and not a zero, so an unticked row cannot be taken
    // for a link with quantity 0.
    EXPECT_TRUE(f->Rows()[cand].Qty.isNull());
    f->SetChecked(cand, true);
    EXPECT_EQ(f->Rows()[cand].Qty.toDouble(), 1.0);
    EXPECT_EQ(f->Rows()[cand].BeginDt, QDate(2026, 2, 1)) << "the resource's begin";
    // The tick and the quantity follow each other in both directions. Zero unticks the row and
    // empties its quantity, and 2.5 below ticks it again and is kept as entered.
    f->SetQty(cand, 0.0);
    EXPECT_FALSE(f->Rows()[cand].Checked);
    EXPECT_TRUE(f->Rows()[cand].Qty.isNull());
    f->SetQty(cand, 2.5);
    EXPECT_TRUE(f->Rows()[cand].Checked);
    // The same rules through the grid's cells.
    QTreeWidgetItem *item = nullptr;
    // The grid item is found by the resource's name, since its position need not match the index
    // in Rows().
    for (QTreeWidgetItem *i : f->vstData->findItems(u"4953152"_qs, Qt::MatchExactly | Qt::MatchRecursive))
        item = i;
    ASSERT_NE(item, nullptr);
    // Column 2 holds the quantity and column 4 the end date; the tick is in column 0. Changing a
    // cell has to change the row behind it and the other cells that depend on it.
    item->setText(2, u"0"_qs);
    EXPECT_FALSE(f->Rows()[cand].Checked);
    EXPECT_EQ(item->checkState(0), Qt::Unchecked);
    item->setCheckState(0, Qt::Checked);
    EXPECT_EQ(f->Rows()[cand].Qty.toDouble(), 1.0);
    item->setText(4, u"31.12.2026"_qs);
    EXPECT_EQ(f->Rows()[cand].EndDt, QDate(2026, 12, 31));

    // Bulk actions keep the selection.
    f->SelectRows({RowOf(f.get(), 3152), RowOf(f.get(), 3153)});
    f->CheckSelected(false);
    EXPECT_FALSE(f->Rows()[RowOf(f.get(), 3153)].Checked);
    // The selection has to survive the first action, because the next one, SetQtySelected(), works
    // on the same two rows.
    EXPECT_EQ(f->SelectedRows().size(), 2);
    f->SetQtySelected(3.0);
    EXPECT_TRUE(f->Rows()[RowOf(f.get(), 3152)].Checked);
    EXPECT_TRUE(f->Rows()[RowOf(f.get(), 3153)].Checked);
}

TEST_F(TframeServiceClientWiresTest, TheNextPeriodOfALinkBeginsTheDayAfterItsEnd)
{
    auto f = Frame(scwmByService, 3151);
    const int linked = RowOf(f.get(), 3151);
    f->SelectRows({linked});
    // A next period can only begin after the current one ends, so the action stays off until the
    // link has an end date.
    EXPECT_FALSE(f->acNewAsCopy->isEnabled()) << "a link without an end";
    EXPECT_FALSE(f->acDelete->isEnabled()) << "the only row of its resource";
    f->SetEndDt(linked, QDate(2026, 5, 10));
    // The end was set through the method and not by the user, so the state of the actions is
    // refreshed explicitly before it is checked.
    f->UpdateActions();
    ASSERT_TRUE(f->acNewAsCopy->isEnabled());
    f->NewAsCopy();
    // The second row of the same resource. Its begin is the old end plus one day, 2026-05-10 to
    // 2026-05-11, so the periods neither overlap nor leave a gap.
    const int next = RowOf(f.get(), 3151, 1);
    ASSERT_GE(next, 0);
    EXPECT_EQ(f->Rows()[next].BeginDt, QDate(2026, 5, 11));
    EXPECT_FALSE(f->Rows()[next].EndDt.isValid());
    EXPECT_EQ(f->SelectedRows(), QList<int>{next});
    // Resource 3151 now has two rows, so one can be deleted and the resource still keeps a row in
    // the list.
    EXPECT_TRUE(f->acDelete->isEnabled());
    f->SaveValues(true);
    // Both periods are stored as separate links. The null end of the second one is turned into an
    // empty text, hence the ".." with nothing after it.
    EXPECT_EQ(Q("select string_agg(begin_dt::pg_catalog.date || '..' || coalesce(end_dt::pg_catalog.date::text, ''), ',' order by begin_dt) "
                "from service_client_wires where service_id = 3151"),
              "2026-01-01..2026-05-10,2026-05-11..");
}

TEST_F(TframeServiceClientWiresTest, SavingDeletesUncheckedLinksAndWritesNoCandidates)
{
    // A link to a resource of another group is not listed and stays.
    Sql("insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values "
        "(3153, 3151, 'Склад', '2026-01-01', 'Q');"
        "insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values "
        "(3154, 3153, '4953154', 3151, '9', '9', '2026-01-01');"
        "insert into service_client_wires (wire_id, service_id, qty, begin_dt) values (3154, 3151, 1, '2026-01-01');");
    auto f = Frame(scwmByService, 3151);
    f->SetChecked(RowOf(f.get(), 3151), false);
    f->SaveValues(true);
    // Three rules meet in this result: the unticked link 3151 is deleted, the candidates 3152 and
    // 3153 are not written, and link 3154, which the frame does not list, is left alone.
    EXPECT_EQ(Q("select string_agg(wire_id::text, ',') from service_client_wires where service_id = 3151"), "3154");
    // Saving for another owner (a card that has just made its service) moves the checked rows.
    auto g = Frame(scwmByService, 3151);
    g->SetChecked(RowOf(g.get(), 3153), true);
    // The second argument replaces the owner given to Preload(). The frame then belongs to service
    // 3152, as ID() shows, and the ticked row is written for that service.
    g->SaveValues(true, 3152);
    EXPECT_EQ(g->ID(), 3152);
    EXPECT_EQ(Q("select string_agg(wire_id::text, ',') from service_client_wires where service_id = 3152"), "3153");
}

TEST_F(TframeServiceClientWiresTest, ByResourceTheGroupsServicesWithoutTrafficOnesAreListed)
{
    // Type 3152 is accounted by traffic, so this service is in the right group but has to stay out
    // of the list. The seeded service 3152 is missing for another reason: its group is 3152.
    Sql("insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values "
        "(3153, 3151, 3152, '2026-01-01', 'RUB');");
    auto f = Frame(scwmByWire, 3151);
    ASSERT_EQ(f->Rows().size(), 1) << "the traffic service is not listed";
    EXPECT_EQ(f->Rows()[0].ObjId, 3151);
    EXPECT_TRUE(f->Rows()[0].Checked);
    EXPECT_EQ(f->Rows()[0].Name, u"Абонентская плата"_qs);
    // Never loaded: nothing written.
    TframeServiceClientWires idle(nullptr);
    idle.Preload(3151, scwmByWire, 3152);
    idle.SaveValues(true);
    EXPECT_EQ(Q("select count(*) from service_client_wires where wire_id = 3152"), "0");
    // Several new owners at once.
    f->SaveForIdList({3152, 3153}, true);
    EXPECT_EQ(Q("select string_agg(wire_id || '>' || service_id, ',' order by wire_id) from service_client_wires "
                "where wire_id in (3152, 3153)"),
              "3152>3151,3153>3151");
}

TEST_F(TframeServiceClientWiresTest, ServiceClientWiresShot)
{
    auto f = Frame(scwmByService, 3151);
    f->SetChecked(RowOf(f.get(), 3152), true);
    QApplication::processEvents();
    bvxtest::SaveShot(f.get(), u"service_client_wires"_qs);
}

} // namespace

namespace {
// Keys as the operator types them into a control.
void TypeInto(QWidget *W, const QString &Text)
{
    // Each character becomes a press and a release, sent synchronously, so the control has handled
    // the whole text when the loop ends.
    for (QChar ch : Text) {
        // Qt numbers the Latin letter keys without a gap from Key_A, so "c" gives Key_A + 2. For
        // digits and the dot the key code equals the character code. Other alphabets would give
        // wrong codes, so only Latin letters should be passed.
        const int key = ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - u'A') : ch.unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(W, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(W, &release);
    }
}
void SelectAll(QWidget *W)
{
    W->setFocus();
    // The spin box and the date editor keep their text in an inner line edit. With all of it
    // selected, the first typed character replaces the old value.
    W->findChild<QLineEdit *>()->selectAll();
}
} // namespace

// Letters typed into a number editor are refused where they are typed, with the reason shown at
// the editor, and a save after them names the field and the text instead of storing what was left.
TEST_F(TfrmServiceTest, LettersInTheMultiplierAreRefusedAndTheSaveSaysSo)
{
    objtest::SetRebillAnswer(true);
    const std::string before = Q("select qty::text from services where service_id = 3151");
    // The text is typed once over the selected value and once after its last character, as the
    // editor sees a different whole text in the two cases.
    const struct {
        bool selectAll;
    } cases[] = {{true}, {false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selectAll);
        auto card = EditCard(3151);
        ASSERT_FALSE(card->edQty->isReadOnly());
        card->edQty->setFocus();
        if (c.selectAll)
            SelectAll(card->edQty);
        else
            card->edQty->findChild<QLineEdit *>()->end(false);
        // The text has refused letters first and then "1e309", which is above the largest double,
        // about 1.8e308. The hint must show all of it, including the letters that the editor did
        // not take.
        TypeInto(card->edQty, u"abc1e309"_qs);
        EXPECT_TRUE(card->edQty->toolTip().contains(u"только число"_qs)) << card->edQty->toolTip().toStdString();
        EXPECT_TRUE(card->edQty->toolTip().contains(u"abc1e309"_qs)) << card->edQty->toolTip().toStdString();
        try {
            card->SaveData();
            ADD_FAILURE() << "saved";
        } catch (const std::exception &e) {
            EXPECT_NE(What(e).find("Множитель"), std::string::npos) << What(e);
            EXPECT_NE(What(e).find("не является числом"), std::string::npos) << What(e);
        }
        // The text of the column is compared with the one read before the loop, so even a change
        // of its written form would show.
        EXPECT_EQ(Q("select qty::text from services where service_id = 3151"), before);
        card.reset();
        // The card is destroyed first, and then the edit left by the failed save is ended, so that
        // the next pass can open the same service.
        if (services->UserEditMode() != uemNone)
            services->UserCancel();
    }
    // A number typed whole after the refusal is taken.
    {
        auto card = EditCard(3151);
        SelectAll(card->edQty);
        // The refused letter leaves a note of bad input at the editor. Typing "3" over the whole
        // text has to clear that note, or the save below would still be refused.
        TypeInto(card->edQty, u"x"_qs);
        SelectAll(card->edQty);
        TypeInto(card->edQty, u"3"_qs);
        EXPECT_FALSE(card->edQty->toolTip().contains(u"только число"_qs)) << card->edQty->toolTip().toStdString();
        ASSERT_TRUE(card->SaveData());
        // The cast fixes the number of decimals, so the expected text does not depend on the scale
        // the column is stored with.
        EXPECT_EQ(Q("select qty::numeric(12,4)::text from services where service_id = 3151"), "3.0000");
    }
}

// What the operator types is saved or refused as typed: a coefficient the editor cannot hold, an
// impossible date, and an optional date emptied with Delete.
TEST_F(TfrmServiceTest, TypedValuesAreRefusedOrSavedAsTyped)
{
    objtest::SetRebillAnswer(true);
    {
        auto card = EditCard(3151);
        ASSERT_FALSE(card->edPriceCft->isReadOnly());
        SelectAll(card->edPriceCft);
        // Written as a valid number, but too large for a double. It must be refused by its text
        // and not stored as infinity or as the part read before the exponent.
        TypeInto(card->edPriceCft, u"1e309"_qs);
        try {
            card->SaveData();
            ADD_FAILURE() << "saved";
        } catch (const std::exception &e) {
            EXPECT_NE(What(e).find("\"1e309\" не является числом"), std::string::npos) << What(e);
        }
        EXPECT_EQ(Q("select price_cft::text from services where service_id = 3151"), "1");
        card.reset();
        if (services->UserEditMode() != uemNone)
            services->UserCancel();
    }
    {
        auto card = EditCard(3151);
        SelectAll(card->edEnd);
        TypeInto(card->edEnd, u"31.02.2026"_qs);
        // February has no 31st, yet the editor keeps the text instead of moving to a near valid
        // date. The save can then quote exactly what was typed, and the text is still there
        // afterwards for the user to correct.
        EXPECT_EQ(card->edEnd->findChild<QLineEdit *>()->text(), u"31.02.2026"_qs) << "as typed";
        try {
            card->SaveData();
            ADD_FAILURE() << "saved";
        } catch (const std::exception &e) {
            EXPECT_NE(What(e).find("\"31.02.2026\" не является датой"), std::string::npos) << What(e);
        }
        EXPECT_EQ(card->edEnd->findChild<QLineEdit *>()->text(), u"31.02.2026"_qs) << "not rewritten";
        EXPECT_EQ(Q("select coalesce(end_dt::text, 'null') from services where service_id = 3151"), "null");
        card.reset();
        if (services->UserEditMode() != uemNone)
            services->UserCancel();
    }
    {
        auto card = EditCard(3151);
        // Stores a real end first, so that the last block has something to clear. Without it, the
        // null found there would prove nothing.
        card->edEnd->setDate(QDate(2026, 6, 30));
        ASSERT_TRUE(card->SaveData());
        ASSERT_EQ(Q("select end_dt::pg_catalog.date from services where service_id = 3151"), "2026-06-30");
    }
    {
        auto card = EditCard(3151);
        SelectAll(card->edEnd);
        // Delete with the whole text selected empties the date. The loss of focus is sent as well,
        // since a date editor settles its text when it is left and might put the old date back at
        // that moment.
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(card->edEnd, &del);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(card->edEnd, &out);
        EXPECT_EQ(card->edEnd->findChild<QLineEdit *>()->text().trimmed(), QString()) << "emptied";
        ASSERT_TRUE(card->SaveData());
        // The empty field reaches the table as null, not as the editor's minimum date and not as
        // the end of 2026-06-30 stored before.
        EXPECT_EQ(Q("select coalesce(end_dt::text, 'null') from services where service_id = 3151"), "null");
    }
}
