// Tariff plan groups over the demo data, as a user works with them in the tariff plans window: a
// new switchable group with the service types it counts, a plan put into it from a date with a
// value range, a second overlapping period and an overlapping range refused with the database's
// message, the re-billing check before the commit, a service's tariffing condition set (an
// overlapping one refused), the recount of a group's statistics from its card, which first saves
// what the user changed when asked, and the service-group and service-type choosers.
#include "client_objects_dm.h"
#include "srv_group_fixture.h"
#include "tariffs/plan_group_card.h"
#include "tariffs/plan_group_stat.h"
#include "tariffs/tariff_methods.h"
#include "tariffs/tariff_tables_frames.h"
#include "tariffs/data/plan_routines.h"

#include "base/global_config.h"
#include "parameters/change_info.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "containers/container_buffer.h"
#include "containers/record_sets.h"
#include "session/permissions.h"
#include "session/global_params.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

using sgtest::Q;
using sgtest::Sql;

namespace {

// Finds the telephony service group of contract CNT-2001. It must give one row: the tests turn the
// result into a number and also use the text as a scalar subquery.
const char kGroup[] = "select sg.service_group_id from service_groups sg join client_contracts cc using (contract_id) "
                      "where cc.export_code = 'CNT-2001' and sg.service_class = 'T'";

// Starts the data module for each test and stops it afterwards, while the database rows carry over
// from test to test. Tests that depend on a certain state of a group therefore set it themselves
// or work on a group they have just made.
class PlanGroupScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the temporary directory there is no private home to work in, so the test stops
        // before anything is started.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The test's login works as a member of the administrators, who may keep tariff plans.
        Sql("insert into personal (last_name, user_login, personal_group_id) "
            "select 'Тестов', upper(session_user::text), g.personal_group_id "
            "from personal_groups g where g.name = 'Администраторы' "
            "and not exists (select 1 from personal where user_login = upper(session_user::text))");
        // Started after the private home is set and the login has its row in personal, so the
        // session begins with both in place.
        objtest::StartDM();
        // Clears the hook for object permissions, so a check installed elsewhere has no say in
        // these tests.
        TbvxPermissions::ObjectFeatureCheck() = {};
        objtest::SetRebillAnswer(true);
    }
    void TearDown() override { objtest::StopDM(); }

    // Picks a combo entry by its exact text. The assertion leaves only this helper: on a missing
    // text the test goes on with the combo unchanged and has already been marked as failed.
    static void Choose(QComboBox *Combo, const QString &Text)
    {
        const int i = Combo->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        Combo->setCurrentIndex(i);
    }
    // The plans frame on its groups tab, for telephony.
    static std::unique_ptr<TframeTariffPlans> PlansFrame()
    {
        // Init and Open come before the choice of the tab, the same order the other tests of this
        // frame follow.
        auto f = std::make_unique<TframeTariffPlans>();
        f->Init();
        f->Open();
        f->Tabs()->setCurrentWidget(f->GroupsFrame());
        return f;
    }

    QTemporaryDir home;
    // Both members are destroyed after TearDown has run, so the directory and the answer to
    // message boxes are still there while the data module stops.
    bvxtest::SinkGuard sink{IDOK};
};

// Follows one group from its creation through a first plan, two refusals and the re-billing check.
// The parts build on each other: the group's id and the range 0 to 1000 are used down to the end.
TEST_F(PlanGroupScreens, APlanJoinsANewGroupFromADateAndAnOverlapIsRefusedWithTheReason)
{
    auto frame = PlansFrame();
    TframeTariffPlanGroups *groups = frame->GroupsFrame();
    qint64 id = 0;
    groups->NewGroup([&](TfrmTariffPlanGroup *Card) {
        // The callback gets the card before its event loop runs, so the work is queued and starts
        // once the card is open. Card is captured by value because it is a parameter of the outer
        // lambda, which has returned by then; the test's locals can be taken by reference because
        // NewGroup returns after the card is closed.
        QTimer::singleShot(0, Card, [&, Card] {
            id = Card->Group().Id;
            EXPECT_GT(id, 0) << "the id is drawn when the card opens";
            // The service types page belongs to switchable groups: it is hidden now and must
            // appear as soon as the box is ticked below.
            EXPECT_FALSE(Card->Pages()->isTabVisible(Card->Pages()->indexOf(Card->ServiceTypesPage())));
            Card->NameEdit()->setText(QStringLiteral("Переключаемые 2027"));
            Choose(Card->CurrencyCombo(), QStringLiteral("RUB — Российский рубль"));
            Choose(Card->ZoneGroupCombo(), QString::fromStdString(Q("select name from zone_groups where zone_group_id = 4301")));
            Card->SwitchableBox()->setChecked(true);
            EXPECT_TRUE(Card->Pages()->isTabVisible(Card->Pages()->indexOf(Card->ServiceTypesPage())));
            EXPECT_FALSE(Card->Pages()->isTabVisible(Card->Pages()->indexOf(Card->StatsPage())))
                << "a new group has no statistics yet";
            Choose(Card->StatTypeCombo(), QStringLiteral("Длительность разговоров"));
            Choose(Card->PeriodCombo(), QStringLiteral("Месяц"));
            // The four refusals keep the card open, in this order.
            Card->accept();
            EXPECT_EQ(Card->ErrorLabel()->text(),
                      QStringLiteral("Необходимо указать хотя бы один тип услуг для сбора статистики"));
            Card->ServiceTypes()->SetChecked(202, true);
            // Takes back the month chosen above, so that with a service type now ticked the
            // missing period is the next thing to be refused.
            Card->PeriodCombo()->setCurrentIndex(0);
            Card->accept();
            EXPECT_EQ(Card->ErrorLabel()->text(), QStringLiteral("Необходимо указать период сбора статистики"));
            EXPECT_TRUE(Card->isVisible());
            Choose(Card->PeriodCombo(), QStringLiteral("Месяц"));
            // Everything asked for is filled in, so this call saves and closes the card, which
            // lets NewGroup return.
            Card->accept();
        });
    });
    // The id stays 0 if the queued steps did not run, and the queries below would then look for a
    // group that does not exist.
    ASSERT_GT(id, 0);
    // The two letters are the stored codes of the choices made on the card: the first M is the
    // statistics type, the second the period of a month.
    EXPECT_EQ(Q("select name || ' ' || stat_type || ' ' || period || ' ' || zone_group_id || ' ' || currency from "
                "tariff_plan_groups where tariff_plan_group_id = " + std::to_string(id)),
              "Переключаемые 2027 M M 4301 RUB");
    EXPECT_EQ(Q("select string_agg(service_type_id::text, ',') from tgroup_service_types where tariff_plan_group_id = "
                + std::to_string(id)),
              "202");
    // The focus matters for the next step too: AddPlanToGroup is given no id and works on the
    // group focused in the tree.
    ASSERT_EQ(groups->CurrentGroupId(), id) << "the new group is focused";

    // The plan from 01.02.2027, for values from 0 to 1000 seconds.
    groups->AddPlanToGroup([&](TfrmTariffPlanInGroup *Card) {
        QTimer::singleShot(0, Card, [&, Card] {
            EXPECT_TRUE(Card->RangePanel()->isVisible()) << "a switchable group asks for the range";
            EXPECT_EQ(Card->UnitText(), QStringLiteral("сек"));
            EXPECT_EQ(Card->PlanCombo()->count(), 4) << "the plans of the group's scheme and currency";
            Card->SelectPlan(7301);
            EXPECT_EQ(Card->BeginEdit()->date(), QDate(2027, 1, 1)) << "the plan's own start is offered";
            // Set after SelectPlan, because choosing a plan puts the plan's own start into this
            // field and would overwrite a date entered earlier.
            Card->BeginEdit()->setDate(QDate(2027, 2, 1));
            Card->FromEdit()->setText(QStringLiteral("0"));
            Card->ToEdit()->setText(QStringLiteral("1000"));
            Card->PriorityEdit()->setText(QStringLiteral("1"));
            bvxtest::SaveShot(Card, QStringLiteral("clients_tariff_plan_in_group"));
            Card->accept();
        });
    });
    // In SQL a null in a chain of || makes the whole text null, so the match also proves that none
    // of the four values was left empty.
    EXPECT_EQ(Q("select to_char(begin_dt, 'DD.MM.YYYY') || ' ' || value_from || ' ' || value_to || ' ' || priority "
                "from tariff_groups where tariff_plan_group_id = " + std::to_string(id)),
              "01.02.2027 0 1000 1");
    // The tree must have moved to the new member, shown under its group with an open period: a
    // start date and no end.
    QTreeWidgetItem *member = groups->Tree()->currentItem();
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->text(0), QStringLiteral("Городской 2027 — проект"));
    EXPECT_EQ(member->text(2), QStringLiteral("с 01.02.2027"));

    // The same plan again from 01.03.2027, and another plan over part of the range: both refused
    // with the database's reason, the card stays open with what was entered.
    QString periodError, rangeError;
    bool stayed = false;
    groups->AddPlanToGroup([&](TfrmTariffPlanInGroup *Card) {
        // Two attempts in one card. First, 7301 from 01.03 meets its own open period from 01.02.
        // Then 7302 from 500 with no upper limit meets 0 to 1000, since the values from 500 to
        // 1000 would belong to both plans.
        QTimer::singleShot(0, Card, [&, Card] {
            Card->SelectPlan(7301);
            Card->BeginEdit()->setDate(QDate(2027, 3, 1));
            Card->accept();
            // The texts are copied out while the card exists and compared after it has closed.
            periodError = Card->ErrorLabel()->text();
            stayed = Card->isVisible();
            Card->SelectPlan(7302);
            Card->BeginEdit()->setDate(QDate(2027, 3, 1));
            Card->FromEdit()->setText(QStringLiteral("500"));
            Card->ToEdit()->clear();
            Card->accept();
            rangeError = Card->ErrorLabel()->text();
            bvxtest::SaveShot(Card, QStringLiteral("clients_tariff_plan_in_group_refused"));
            // Both attempts were refused, so the card has to be closed by hand; otherwise
            // AddPlanToGroup would not return.
            Card->reject();
        });
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(periodError,
              QStringLiteral("Тарифный план \"Городской 2027 — проект\" уже входит в группу в пересекающийся период"));
    EXPECT_EQ(rangeError,
              QStringLiteral("Указаный диапазон пересекается с диапазоном тарифного плана \"Городской 2027 — проект\""));
    // Still the one row from the first plan, and the refusals must not leave a transaction open on
    // the connection.
    EXPECT_EQ(Q("select count(*) from tariff_groups where tariff_plan_group_id = " + std::to_string(id)), "1");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    // The re-billing check runs for the group before the commit; not done, nothing is written.
    QList<qint64> rebilled;
    // Read by the hook through a reference, so changing this variable later changes the outcome of
    // the next re-billing.
    TAutoRebillResult answer = arrCancel;
    // The hook is shared by the whole process. It notes the group it was called for and gives the
    // prepared answer instead of re-billing.
    TPlanRoutines::StartAutoRebill() = [&](QObject *, TAutoRebillEntityType AType, qint64 AId, TAutoRebillObj, bool,
                                           TDateTime, const QString &) {
        EXPECT_EQ(AType, arTariffPlanGroup);
        rebilled << AId;
        return answer;
    };
    // Declared after the variables the hook refers to, so it is destroyed before them and the hook
    // is emptied first, also when an assertion leaves the test early.
    struct Restore
    {
        ~Restore() { TPlanRoutines::StartAutoRebill() = nullptr; }
    } restore;
    QString notDone;
    auto addNight = [&] {
        // The tree may stand on a member or another group after the last action, so the group is
        // focused again before each attempt.
        groups->FocusGroup(id);
        groups->AddPlanToGroup([&](TfrmTariffPlanInGroup *Card) {
            QTimer::singleShot(0, Card, [&, Card] {
                Card->SelectPlan(7302);
                Card->BeginEdit()->setDate(QDate(2027, 2, 1));
                // Starts exactly where the first plan ends. The range 0 to 1000 and the range from
                // 1000 up may touch: this is accepted, while 500 was refused.
                Card->FromEdit()->setText(QStringLiteral("1000"));
                Card->ToEdit()->clear();
                Card->accept();
                // An empty text means the card closed, that is, the plan was saved. A card still
                // open gives its error and is then rejected, so the call can return in both cases.
                notDone = Card->isVisible() ? Card->ErrorLabel()->text() : QString();
                if (Card->isVisible())
                    Card->reject();
            });
        });
    };
    // The first attempt is cancelled by the re-billing: the card stays with its message and the
    // group keeps one plan.
    addNight();
    EXPECT_EQ(notDone, QStringLiteral("Изменения не сохранены: повторная тарификация не выполнена"));
    EXPECT_EQ(Q("select count(*) from tariff_groups where tariff_plan_group_id = " + std::to_string(id)), "1");
    // The same input goes through once re-billing succeeds. The hook was called in both attempts,
    // hence the id twice, and the group now has two plans.
    answer = arrOk;
    addNight();
    EXPECT_EQ(notDone, QString());
    EXPECT_EQ(rebilled, (QList<qint64>{id, id}));
    EXPECT_EQ(Q("select count(*) from tariff_groups where tariff_plan_group_id = " + std::to_string(id)), "2");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    // Focuses the group for the picture, which shows it with both its plans.
    groups->FocusGroup(id);
    bvxtest::SaveShot(frame.get(), QStringLiteral("clients_tariff_plan_groups"));
}

// Checks how the fields of the card follow the plan type, and that a bandwidth group is stored
// with a statistics type and a period the user was not asked for.
TEST_F(PlanGroupScreens, ABandwidthGroupIsSavedByTheMonthWithItsWayOfCalculation)
{
    // Two companies with a branch each, and a third branch with no company. Fixed ids with on
    // conflict let the statement run again over the same database.
    Sql("insert into companies (company_id, name) values (5051, 'Гамма'), (5052, 'Дельта') on conflict do nothing; "
        "insert into company_info (company_info_id, company_id, code) values (5051, 5051, 'Г-1'), (5052, 5052, 'Д-1'), "
        "(5053, null, 'Общие реквизиты') on conflict do nothing");
    TPlanGroupData g;
    g.ServiceClass = QStringLiteral("I");
    TfrmTariffPlanGroup card(nullptr, g);
    card.show();
    // The card is shown and its events handled first, because the isVisible checks below are false
    // for any field of a window that is not shown.
    QApplication::processEvents();
    card.NameEdit()->setText(QStringLiteral("Полоса 2027"));
    // The branches of the company chosen and those of none.
    Choose(card.CompanyCombo(), QStringLiteral("Дельта"));
    // findText gives -1 for a text that is not there: the branch of the other company must be
    // missing, while the one without a company is offered.
    EXPECT_LT(card.CompanyInfoCombo()->findText(QStringLiteral("Г-1")), 0);
    EXPECT_GE(card.CompanyInfoCombo()->findText(QStringLiteral("Общие реквизиты")), 0);
    Choose(card.CompanyInfoCombo(), QStringLiteral("Д-1"));
    // Ticked before the type is changed, so the check also covers a switchable group that is
    // turned into a bandwidth one.
    card.SwitchableBox()->setChecked(true);
    const int bw = card.PlanTypeCombo()->findData(QStringLiteral("B"));
    ASSERT_GE(bw, 0) << "the demo rates bandwidth";
    card.PlanTypeCombo()->setCurrentIndex(bw);
    EXPECT_FALSE(card.SwitchableBox()->isVisible());
    EXPECT_TRUE(card.BandwidthFuncCombo()->isVisible());
    EXPECT_FALSE(card.Pages()->isTabVisible(card.Pages()->indexOf(card.ServiceTypesPage())))
        << "a bandwidth group counts no service types";
    // Refused because the way of calculation is still missing; the card stays open and the next
    // attempt uses the same input.
    card.accept();
    EXPECT_EQ(card.ErrorLabel()->text(), QStringLiteral("Необходимо указать способ расчёта"));
    EXPECT_TRUE(card.isVisible());
    bvxtest::SaveShot(&card, QStringLiteral("clients_tariff_plan_group_bandwidth"));
    Choose(card.BandwidthFuncCombo(), QStringLiteral("Максимум"));
    card.accept();
    ASSERT_EQ(card.result(), QDialog::Accepted) << card.ErrorLabel()->text().toStdString();
    // concat_ws leaves nulls out, so a value that was not stored would shorten the text. The last
    // figure counts service types: 0, as the page for them was hidden.
    EXPECT_EQ(Q("select concat_ws(' ', tariff_plan_type, stat_type, period, group_func, (select count(*) from "
                "tgroup_service_types t where t.tariff_plan_group_id = g.tariff_plan_group_id)) "
                "from tariff_plan_groups g where tariff_plan_group_id = " + std::to_string(card.Group().Id)),
              "B t M X 0");
    // Company and branch happen to have the same number, 5052, so both must be there for the text
    // to match.
    EXPECT_EQ(Q("select concat_ws(' ', company_id, company_info_id) from tariff_plan_groups where tariff_plan_group_id = "
                + std::to_string(card.Group().Id)),
              "5052 5052");

    // Back to an ordinary type the statistics settings return.
    card.PlanTypeCombo()->setCurrentIndex(card.PlanTypeCombo()->findData(QStringLiteral("T")));
    // The card has closed after the successful save, so isVisible would be false for each field.
    // isVisibleTo asks whether the field would be seen if the card were shown.
    EXPECT_TRUE(card.SwitchableBox()->isVisibleTo(&card));
    EXPECT_FALSE(card.BandwidthFuncCombo()->isVisibleTo(&card));
}

TEST_F(PlanGroupScreens, AnExistingGroupOpensOnThePageShownLastWhenPagesAreKept)
{
    // Cards remember their page only while this option is on. It is switched off again at the end
    // so that later cards open on their first page.
    GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), true);
    TPlanGroupData g;
    ASSERT_TRUE(TPlanGroupRoutines::Load(CurrentDBConnection(), 8001, g));
    {
        // Each card is closed and destroyed in its own block, so the second one can know the page
        // only from what the first one kept.
        TfrmTariffPlanGroup card(nullptr, g);
        EXPECT_EQ(card.Pages()->currentIndex(), 0);
        card.Pages()->setCurrentWidget(card.ServiceTypesPage());
        // Leaving without saving is enough for the page to be remembered.
        card.reject();
    }
    {
        TfrmTariffPlanGroup card(nullptr, g);
        EXPECT_EQ(card.Pages()->currentWidget(), card.ServiceTypesPage());
        card.reject();
    }
    // An untouched TPlanGroupData stands for a new group. The page remembered from the stored
    // group must not carry over to it.
    TPlanGroupData fresh;
    {
        TfrmTariffPlanGroup card(nullptr, fresh);
        EXPECT_EQ(card.Pages()->currentIndex(), 0) << "a new group starts on the main page";
        card.reject();
    }
    GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false);
}

// A stored group's card has the page "Протокол" with what its card changed; a new one has none.
TEST_F(PlanGroupScreens, AStoredGroupShowsWhatItsCardChangedInItsHistoryShot)
{
    TPlanGroupData g;
    ASSERT_TRUE(TPlanGroupRoutines::Load(CurrentDBConnection(), 8001, g));
    // Built from the stored name, so it differs from it and there is a change to record.
    const QString renamed = g.Name + QStringLiteral(" (с 2027)");
    {
        TfrmTariffPlanGroup card(nullptr, g);
        card.NameEdit()->setText(renamed);
        // SaveGroup writes without closing the card. The reject that follows closes it and does
        // not take the saved name back.
        ASSERT_TRUE(card.SaveGroup()) << card.ErrorLabel()->text().toStdString();
        card.reject();
    }
    TfrmTariffPlanGroup card(nullptr, g);
    TframeChangeInfo *h = card.HistoryFrame();
    ASSERT_TRUE(h);
    // The history page is expected last. The index is also used further down to turn to it for the
    // picture.
    const int tab = card.Pages()->count() - 1;
    EXPECT_EQ(card.Pages()->tabText(tab), QStringLiteral("Протокол"));
    // The period is set before the first read, so Open and Refresh work with it from the start.
    h->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    h->Open();
    h->Refresh();
    QStringList rows;
    TbuDataContainer *c = h->Container();
    // Each change becomes "field=new value". The list may hold other changes of the group as well,
    // so the check looks for one entry and does not compare the whole.
    for (TbuRecord r : *c->Records())
        rows << c->FieldByName(u"field_name_out")->AsString(r) + u'=' + c->FieldByName(u"new_value_out")->AsString(r);
    EXPECT_TRUE(rows.contains(QStringLiteral("Название группы=") + renamed)) << rows.join(u' ').toStdString();
    card.Pages()->setCurrentIndex(tab);
    card.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&card, QStringLiteral("clients_tariff_plan_group_history"));
    card.reject();
    TPlanGroupData fresh;
    TfrmTariffPlanGroup blank(nullptr, fresh);
    EXPECT_FALSE(blank.HistoryFrame());
    blank.reject();
}

// Works on the frame without its card: rows go into the buffer, and Save brings them to the
// database, where an overlap is refused.
TEST_F(PlanGroupScreens, AServicesTariffingConditionIsSetAndAnOverlappingOneRefused)
{
    // stoll throws on an empty text, so missing demo data ends the test here instead of further on
    // with a wrong id.
    const qint64 group = std::stoll(Q(kGroup));
    const qint64 service = std::stoll(Q(std::string("select service_id from services where service_type_id = 201 and "
                                                    "service_group_id = (") + kGroup + ")"));
    QWidget host;
    auto *frame = TframeServiceTariffMethods::CreateOnPage(&host, &host);
    frame->Load(group, service, false);
    // Adds a condition the way a user would, with insert, fields and post. This changes the buffer
    // alone; the table is not touched until Save.
    auto add = [&](const char *Begin) {
        TswContainerBuffer *b = frame->Buffer();
        TbuRecord r = b->UserInsert();
        b->FieldByName(u"begin_dt"_qs)->SetAsString(r, QString::fromLatin1(Begin));
        b->FieldByName(u"discount_method_id"_qs)->SetAsInt64(r, 3);
        b->FieldByName(u"round_len"_qs)->SetAsInt64(r, 4);
        b->UserPost();
    };
    add("01.04.2027");
    frame->Save(group, service);
    EXPECT_EQ(Q("select to_char(begin_dt, 'DD.MM.YYYY') || ' ' || discount_method_id || ' ' || round_len from "
                "service_tariff_methods where service_id = " + std::to_string(service)),
              "01.04.2027 3 4");
    // The first condition has no end date, so one from 01.05 falls inside the period begun on
    // 01.04.
    add("01.05.2027");
    std::string error;
    // Save reports the refusal by an exception. Its text is searched and not compared, because the
    // message may carry more around the reason.
    try {
        frame->Save(group, service);
    } catch (const std::exception &e) {
        error = e.what();
    }
    EXPECT_NE(error.find("Период условия тарификации пересекается с условием с 01.04.2027"), std::string::npos) << error;
    // The refused condition must not be in the table, even though it is still in the buffer.
    EXPECT_EQ(Q("select count(*) from service_tariff_methods where service_id = " + std::to_string(service)), "1");
    frame->Done();
}

// The statistics page can start a recount while the card has unsaved changes. The three runs below
// cover a change kept back, a change saved and nothing changed.
TEST_F(PlanGroupScreens, RecountFromTheGroupCardSavesWhatChangedWhenTheUserAgrees)
{
    // Group 8001 comes with plans and one statistics row, which is why several of its settings are
    // locked.
    TPlanGroupData g;
    ASSERT_TRUE(TPlanGroupRoutines::Load(CurrentDBConnection(), 8001, g));
    EXPECT_TRUE(g.HasPlans);
    TfrmTariffPlanGroup card(nullptr, g);
    card.show();
    QApplication::processEvents();
    EXPECT_FALSE(card.SwitchableBox()->isEnabled()) << "a switchable group stays switchable";
    EXPECT_FALSE(card.StatTypeCombo()->isEnabled()) << "the type of a group with plans stays";
    EXPECT_FALSE(card.ZoneGroupCombo()->isEnabled());
    bvxtest::SaveShot(&card, QStringLiteral("clients_tariff_plan_group_card"));
    card.Pages()->setCurrentWidget(card.ServiceTypesPage());
    QApplication::processEvents();
    bvxtest::SaveShot(&card, QStringLiteral("clients_tariff_plan_group_service_types"));
    // The page is turned to before its frame is used, so that the row is there to be read.
    card.Pages()->setCurrentWidget(card.StatsPage());
    QApplication::processEvents();
    TframeTariffPlanGroupStat *stat = card.StatFrame();
    ASSERT_NE(stat, nullptr);
    ASSERT_EQ(stat->Records()->RecordCount(), 1) << "this month's row of the group";
    bvxtest::SaveShot(&card, QStringLiteral("clients_tariff_plan_group_statistics"));
    // Gives the plan the row stands on and its mark for re-billing. "4701 0" is the state before
    // the recount, "4702 1" the state after it.
    const std::string row = "select tariff_plan_id || ' ' || need_rebill from tgroup_stats where tariff_plan_group_id = 8001";
    EXPECT_EQ(Q(row), "4701 0");

    // A changed setting: the question first; declined, nothing is saved or recounted.
    card.FreeTrafficBox()->setChecked(true);
    QStringList asked;
    // Inside the lambda the parameter Q hides the query helper Q, so no SQL can be read from here.
    card.Ask = [&](const QString &Q) {
        asked << Q;
        return false;
    };
    // The recount works on ticked rows, so every row is ticked first; here that is the single one.
    stat->SetRowsChecked(TbuRecordArray(stat->Records()->begin(), stat->Records()->end()));
    stat->acRecountExecute();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Перед перерасчётом статистики внесённые вами изменения будут сохранены.")));
    // Neither the row nor the setting has moved: a No stops the recount as well as the saving.
    EXPECT_EQ(Q(row), "4701 0");
    EXPECT_EQ(Q("select mv_free_trafic from tariff_plan_groups where tariff_plan_group_id = 8001"), "0");

    // Agreed: the group is saved, then 7200 seconds switch the row to the night plan.
    card.Ask = [&](const QString &Q) {
        asked << Q;
        return true;
    };
    // The box is still ticked and unsaved, so the question comes again. This time the setting is
    // stored before the recount uses it.
    stat->acRecountExecute();
    EXPECT_EQ(Q("select mv_free_trafic from tariff_plan_groups where tariff_plan_group_id = 8001"), "1");
    EXPECT_EQ(Q(row), "4702 1");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction()) << "the recount committed on its own";
    // Nothing changed since: no question.
    asked.clear();
    // Ticked once more so that the third run has a row to work on. The card now matches the
    // database, and the recount goes ahead without a question.
    stat->SetRowsChecked(TbuRecordArray(stat->Records()->begin(), stat->Records()->end()));
    stat->acRecountExecute();
    EXPECT_TRUE(asked.isEmpty());
    card.reject();
}

// OK on a changed group asks whether to recount the statistics: Yes shows them with
// "Пересчитать" (save, then the checked rows recounted) and "Отмена" (nothing saved, the card
// stays); No saves without a recount.
TEST_F(PlanGroupScreens, OkOnAChangedGroupOffersTheRecountOfItsStatistics)
{
    const std::string row = "select tariff_plan_id || ' ' || need_rebill from tgroup_stats where tariff_plan_group_id = 8001";
    const std::string freeTraffic = "select mv_free_trafic from tariff_plan_groups where tariff_plan_group_id = 8001";
    // The demo's state, whatever an earlier test of the process recounted.
    Sql("update tariff_plan_groups set mv_free_trafic = 0 where tariff_plan_group_id = 8001; "
        "update tgroup_stats set tariff_plan_id = 4701, need_rebill = 0 where tariff_plan_group_id = 8001");
    // Loaded after the statement above, so the card starts from the setting switched off and
    // ticking the box is a real change.
    TPlanGroupData g;
    ASSERT_TRUE(TPlanGroupRoutines::Load(CurrentDBConnection(), 8001, g));
    {
        TfrmTariffPlanGroup card(nullptr, g);
        card.show();
        card.FreeTrafficBox()->setChecked(true);
        QStringList asked;
        card.AskRecount = [&](const QString &Q) {
            asked << Q;
            return true;
        };
        // The dialog handler takes this by reference, so one handler presses "Отмена" in the first
        // round and "Пересчитать" in the second.
        bool recount = false;
        // Called with the dialog before it runs; the clicks are queued and reach it once it is
        // open. The frame's own recount action is hidden because the dialog has a button for it.
        card.OnRecountDialog = [&](QDialog *D, TframeTariffPlanGroupStat *Stat) {
            EXPECT_FALSE(Stat->acRecount->isVisible());
            QTimer::singleShot(0, D, [&, D, Stat] {
                Stat->SetRowsChecked(TbuRecordArray(Stat->Records()->begin(), Stat->Records()->end()));
                // The button is found by its caption. If the caption changes, nothing is clicked
                // and the dialog stays open, so the test would wait instead of failing.
                for (QPushButton *b : D->findChildren<QPushButton *>())
                    if (b->text() == (recount ? QStringLiteral("Пересчитать") : QStringLiteral("Отмена")))
                        b->click();
            });
        };
        card.accept();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0], QStringLiteral("Вносимые вами измненения повлияют на сбор статистики.\r\nХотите пересчитать статистику?"));
        // After the cancelled dialog both queries still give the old values, so OK had not saved
        // before asking.
        EXPECT_NE(card.result(), QDialog::Accepted) << "Отмена keeps the card open";
        EXPECT_EQ(Q(freeTraffic), "0");
        EXPECT_EQ(Q(row), "4701 0");
        recount = true;
        // The same card is accepted again with its change still in place, which is what lets the
        // second round save and recount.
        card.accept();
        EXPECT_EQ(card.result(), QDialog::Accepted);
        EXPECT_EQ(Q(freeTraffic), "1");
        EXPECT_EQ(Q(row), "4702 1") << "recounted with the saved setting";
    }
    // The data in g dates from before the save. Read anew it has the setting switched on, so
    // unticking the box below counts as a change.
    ASSERT_TRUE(TPlanGroupRoutines::Load(CurrentDBConnection(), 8001, g));
    TfrmTariffPlanGroup card(nullptr, g);
    card.show();
    card.FreeTrafficBox()->setChecked(false);
    card.AskRecount = [](const QString &) { return false; };
    // Fails the test if the dialog is opened at all after a No.
    card.OnRecountDialog = [](QDialog *, TframeTariffPlanGroupStat *) { ADD_FAILURE() << "No shows no statistics"; };
    card.accept();
    EXPECT_EQ(card.result(), QDialog::Accepted);
    EXPECT_EQ(Q(freeTraffic), "0");
    // The setting went back to 0 while the row stays on 4702: a plain save leaves the statistics
    // as they were.
    EXPECT_EQ(Q(row), "4702 1") << "not recounted";
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

// The card keeps the chosen group's id in PrivateSgId, where 0 means that the group is common to
// all.
TEST_F(PlanGroupScreens, TheIndividualServiceGroupIsChosenAndMadeCommonAgain)
{
    const qint64 group = std::stoll(Q(kGroup));
    TPlanGroupData g;
    ASSERT_TRUE(TPlanGroupRoutines::Load(CurrentDBConnection(), 8001, g));
    TfrmTariffPlanGroup card(nullptr, g);
    bool stayed = false, told = false;
    card.OnChooseServiceGroup = [&](TfrmSelectSrvGroup *D) {
        // ChooseServiceGroup runs the dialog, so the steps are queued as with the other cards. The
        // results go into stayed and told and are checked after it has closed.
        QTimer::singleShot(0, D, [&, D] {
            EXPECT_TRUE(D->windowTitle() == QStringLiteral("Выбор клиента"));
            // A client line is no answer: the chooser says so and stays.
            D->tvGroups->setCurrentItem(D->tvGroups->topLevelItem(0));
            {
                bvxtest::SinkGuard sink(IDOK);
                // Puts in a handler that records the boxes for this one refusal. The old handler
                // is restored right after it, before the dialog goes on.
                const TMessageBoxHandler old = SetMessageBoxHandler(&bvxtest::Boxes::sink);
                D->accept();
                SetMessageBoxHandler(old);
                // The list is tested for being empty first, because last() needs at least one
                // entry.
                told = !bvxtest::Boxes::seen.isEmpty() && bvxtest::Boxes::seen.last().Text == QStringLiteral("Выберите группу услуг");
            }
            stayed = D->isVisible();
            // Moves from the client line to a real service group, after which the same accept
            // closes the dialog.
            EXPECT_TRUE(D->SetCurrentId(group));
            bvxtest::SaveShot(D, QStringLiteral("clients_select_srv_group"));
            D->accept();
        });
    };
    card.ChooseServiceGroup();
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(told);
    EXPECT_EQ(card.Group().PrivateSgId, group);
    // The choice is shown as a path of three lines, the deeper one indented. The count is asserted
    // because items 0 and 2 are read next.
    ASSERT_EQ(card.ServiceGroupList()->count(), 3);
    EXPECT_TRUE(card.ServiceGroupList()->item(0)->text().startsWith(QStringLiteral("• ")));
    EXPECT_TRUE(card.ServiceGroupList()->item(2)->text().startsWith(QStringLiteral("    • ")));
    // Making the group common drops the id and leaves "(нет)" as the first line of the list.
    card.CommonButton()->click();
    EXPECT_EQ(card.ServiceGroupList()->item(0)->text(), QStringLiteral("(нет)"));
    EXPECT_EQ(card.Group().PrivateSgId, 0);
}

} // namespace

namespace {

// Needs no fixture, as the parser works on a text alone. From "7, x, -1, 3.5, ,5" it drops x and
// 3.5 as no integers, the blank entry and -1, and returns 5 and 7 in ascending order; from " 202 ,
// 201,202" it trims the spaces and keeps one 202.
TEST(ServiceTypesChooser, ATextOfIdsGivesEachIntegerOnceWithoutMinusOne)
{
    struct Case
    {
        const char *Text;
        QList<qint64> Ids;
    };
    const Case cases[] = {
        {"", {}}, {" 202 , 201,202", {201, 202}}, {"7, x, -1, 3.5, ,5", {5, 7}}, {"-1", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TframeServiceTypes::ParseIds(QString::fromLatin1(c.Text)), c.Ids) << c.Text;
}

// The text goes in as the earlier choice and comes out as the new one. The fourth argument decides
// between several ticked types and the single focused one.
TEST_F(PlanGroupScreens, TheServiceTypeChooserGivesTheCheckedOrTheFocusedTypes)
{
    // Of the three entries only 202 is an id, so it is the one type ticked when the dialog opens.
    QString text = QStringLiteral("202, x, -1");
    bool preChecked = false;
    ASSERT_TRUE(SelectServiceTypes(nullptr, QString(), QString(), true, text, [&](QDialog *D, TframeServiceTypes *F) {
        QTimer::singleShot(0, D, [&, D, F] {
            preChecked = F->CheckedString() == QStringLiteral("202");
            for (QTreeWidgetItemIterator it(F->Tree()); *it; ++it)
                if ((*it)->text(0) == QStringLiteral("Абонентская плата за телефон"))
                    (*it)->setCheckState(0, Qt::Checked);
            bvxtest::SaveShot(D, QStringLiteral("clients_select_service_types"));
            D->accept();
        });
    }));
    EXPECT_TRUE(preChecked);
    // The type ticked by hand joins the one ticked before. The result is rewritten in ascending
    // order without spaces, and the unusable entries are gone.
    EXPECT_EQ(text, QStringLiteral("201,202"));
    // One type of the internet: the focused one.
    text = QStringLiteral("203");
    // Type 203 is focused from the text handed in, so OK without touching the tree gives it back.
    ASSERT_TRUE(SelectServiceTypes(nullptr, QStringLiteral("I"), QString(), false, text, [&](QDialog *D, TframeServiceTypes *F) {
        QTimer::singleShot(0, D, [D, F] {
            EXPECT_EQ(F->Tree()->topLevelItemCount(), 1) << "only the internet";
            D->accept();
        });
    }));
    EXPECT_EQ(text, QStringLiteral("203"));
    // One type of the tree with a class row focused: nothing is chosen.
    text = QStringLiteral("203");
    // The top line is a service class and not a type. OK still succeeds, but the earlier 203 is
    // replaced by an empty text instead of being kept.
    ASSERT_TRUE(SelectServiceTypes(nullptr, QString(), QString(), false, text, [&](QDialog *D, TframeServiceTypes *F) {
        QTimer::singleShot(0, D, [D, F] {
            F->Tree()->setCurrentItem(F->Tree()->topLevelItem(0));
            D->accept();
        });
    }));
    EXPECT_EQ(text, QString());
}

// In the grid the selection takes the place of the tick boxes, and with grouping on a class row
// stands for the types under it.
TEST_F(PlanGroupScreens, TheServiceTypeGridGivesTheSelectedRowsAndAClassRowForAllItsTypes)
{
    // The internet's types chosen before: its class row comes back selected, and OK gives them
    // all again.
    QString text = QStringLiteral("203,204,99801");
    ASSERT_TRUE(SelectServiceTypes(nullptr, QString(), QString(), true, text, [&](QDialog *D, TframeServiceTypes *F) {
        // View and grouping are set before LoadData, which builds the rows, and all this happens
        // before the dialog is open. The chosen ids are then marked in the new layout.
        F->SetView(TframeServiceTypes::stvGrid);
        F->SetGridGrouped(true);
        F->LoadData();
        QTimer::singleShot(0, D, [D, F] {
            QStringList selected;
            for (QTreeWidgetItem *i : F->Tree()->selectedItems())
                selected << i->text(0);
            // The three ids are the whole internet class, so its row is selected once in place of
            // three single rows. On OK it is spread out into 203, 204 and 99801 again.
            EXPECT_EQ(selected, QStringList{QStringLiteral("Интернет")});
            EXPECT_TRUE(F->ClearSelectionAction()->isEnabled());
            bvxtest::SaveShot(D, QStringLiteral("clients_select_service_types_grid"));
            D->accept();
        });
    }));
    EXPECT_EQ(text, QStringLiteral("203,204,99801"));

    // Ungrouped: the rows chosen before are selected; "Снять выделение" clears them.
    text = QStringLiteral("201, 202");
    ASSERT_TRUE(SelectServiceTypes(nullptr, QString(), QString(), true, text, [&](QDialog *D, TframeServiceTypes *F) {
        F->SetView(TframeServiceTypes::stvGrid);
        F->LoadData();
        QTimer::singleShot(0, D, [D, F] {
            // In this view CheckedString reports the selected rows, which are the two types handed
            // in.
            EXPECT_EQ(F->CheckedString(), QStringLiteral("201,202"));
            EXPECT_TRUE(F->ClearSelectionAction()->isEnabled());
            // Clearing the selection also disables the action, as there is nothing left to clear,
            // and OK then returns an empty text.
            F->ClearSelectionAction()->trigger();
            EXPECT_FALSE(F->ClearSelectionAction()->isEnabled());
            D->accept();
        });
    }));
    EXPECT_EQ(text, QString());
}

} // namespace

// The way the switching threshold is counted: on the card only with its parameter, the ways
// that count resources only with the second one, a way stored earlier kept on offer.
TEST_F(PlanGroupScreens, TheThresholdWayFollowsItsParametersAndIsSaved)
{
    struct Case
    {
        const char *Usage, *Usage2;
        int Stored;
        int Items; // -1: no combo
    };
    // With the first parameter off there is no combo, whatever the second says. With it on there
    // are 2 ways, 3 when the stored way 3 is kept beside them, and 4 when the second parameter
    // adds the ways that count resources.
    for (const Case k : {Case{"0", "1", 0, -1}, Case{"1", "0", 0, 2}, Case{"1", "0", 3, 3}, Case{"1", "1", 0, 4}}) {
        // Names the case in a failure by its three values, for example 103 for the one with the
        // stored way 3.
        SCOPED_TRACE(std::string(k.Usage) + k.Usage2 + std::to_string(k.Stored));
        Sql("delete from global_params where param_code like 'SHOW_GTP_SRV_CFT_USAGE%'; "
            "insert into global_params (param_code, value) values ('SHOW_GTP_SRV_CFT_USAGE', '" + std::string(k.Usage) + "'), "
            "('SHOW_GTP_SRV_CFT_USAGE2', '" + std::string(k.Usage2) + "'); "
            "update tariff_plan_groups set use_srv_cft = " + std::to_string(k.Stored) + " where tariff_plan_group_id = 8001");
        // The parameters were changed by SQL and not through the class, so it has to be reset
        // before a card asks for them.
        TbvxGlobalParams::Reset();
        TPlanGroupData g;
        ASSERT_TRUE(TPlanGroupRoutines::Load(CurrentDBConnection(), 8001, g));
        TfrmTariffPlanGroup card(nullptr, g);
        if (k.Items < 0) {
            EXPECT_EQ(card.UseSrvCftCombo(), nullptr);
            card.reject();
            continue;
        }
        ASSERT_NE(card.UseSrvCftCombo(), nullptr);
        EXPECT_EQ(card.UseSrvCftCombo()->count(), k.Items);
        // The stored way must be the current one, also in the case where it is on offer just
        // because it was stored.
        EXPECT_EQ(card.UseSrvCftCombo()->currentData().toInt(), k.Stored);
        // The case with the full list goes on to save: the way that counts resources is chosen and
        // must be stored as 2.
        if (k.Items == 4) {
            card.show();
            card.Pages()->setCurrentWidget(card.ServiceTypesPage());
            Choose(card.UseSrvCftCombo(), QStringLiteral("учитывать количество ресурсов"));
            QApplication::processEvents();
            bvxtest::SaveShot(&card, QStringLiteral("clients_tariff_plan_group_threshold"));
            // OK on a changed group asks about a recount. The answer is No, so the save goes
            // straight through without the statistics dialog.
            card.AskRecount = [](const QString &) { return false; };
            card.accept();
            ASSERT_EQ(card.result(), QDialog::Accepted) << card.ErrorLabel()->text().toStdString();
            EXPECT_EQ(Q("select use_srv_cft from tariff_plan_groups where tariff_plan_group_id = 8001"), "2");
        } else {
            card.reject();
        }
    }
    // Drops what was read under the last case, so that it is not carried over into the next test.
    TbvxGlobalParams::Reset();
}
