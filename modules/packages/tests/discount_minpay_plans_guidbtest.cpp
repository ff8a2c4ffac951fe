// The discount and minimum-payment plan screens over the demo plans: the frames with their
// common/all filter and category view, the group cards' day rules and counted resources, the plan
// cards' grouping rule, copies that take the source's service types, deletes that ask again when
// services use the plan, the picker of a plan of any kind, and the choice of a service's plan with
// ids above 2^31.
#include "packages/discount_minpay_plans.h"
#include "packages/discount_func_params.h"
#include "packages/plan_pickers.h"
#include "tariffs/plan_group_card.h"
#include "tariffs/plan_group_dialog.h"
#include "tariffs/plan_links.h"
#include "tariffs/tariff_tables_frames.h"

#include "client_search_fixture.h"

#include "message_boxes.h"
#include "shots.h"

#include "parameters/change_info.h"
#include "ui/period_selector.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QDateEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>

namespace {

// Each test starts from the demo database plus a few rows with id 8191. The screens under test are
// driven through their widgets, while db is the test's own connection, so the results are read
// back with plain SQL rather than through the code that wrote them.
class DiscountMinPayScreens : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be looked up here; otherwise the code below would go on without the prepared
        // database.
        if (HasFatalFailure())
            return;
        // The rows seeded next are shared by the tests: discount group and plan 8191, and a
        // minimum-payment plan 8191 of 150.75 with function M that joins demo group 8101 and
        // covers types 202 and 8103. "On conflict do nothing" lets the inserts run again over rows
        // that are already there.
        db = bvxtest::connectTestDb();
        // A second discount group, individual to a demo service group, under a category.
        bvxtest::exec(db.get(), R"(
insert into plan_categories (plan_category_id, accounting_type, name) values (8191, 'D', 'Корпоративные скидки')
  on conflict do nothing;
insert into discount_plan_groups (discount_plan_group_id, name, currency, stat_type, private_sg_id, plan_category_id)
select 8191, 'Скидка для одного клиента', 'RUB', 'S', min(service_group_id), 8191 from service_groups
on conflict do nothing;
insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, end_dt, discount_method_id, note) values
  (8191, 8191, '2026-03-01', '2026-12-31', 8101, 'по договору') on conflict do nothing;
insert into minpaymt_plans (minpaymt_plan_id, minpaymt_plan_group_id, begin_dt, qty_sum, group_func) values
  (8191, 8101, '2025-01-01', 150.75, 'M') on conflict do nothing;
insert into minpaymt_service_types (minpaymt_plan_id, service_type_id) values (8191, 202), (8191, 8103)
  on conflict do nothing;)");
    }
    // The reverse order of SetUp: the test's own connection goes first, so it holds no session by
    // the time the base class cleans up.
    void TearDown() override
    {
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    // Returns the value as text, so numbers are compared as strings such as "1". Several columns
    // are joined with concat_ws, which skips nulls; a column that may be null goes through
    // coalesce to '-', or the remaining values would move one place to the left.
    std::string q(const std::string &Sql) { return bvxtest::scalar(db.get(), Sql); }
    // Init comes before Open, and anything preset on the frame, such as _DiscountGroupID, has to
    // be set before this call. The fixed size keeps the screenshots alike, and processing events
    // lets the layout settle before rows are checked or a shot is taken.
    void Open(TframeSimplePlans &F)
    {
        F.Init();
        F.Open();
        F.resize(900, 420);
        F.show();
        QApplication::processEvents();
    }
    // Keeps the order of the rows, so a comparison with a list checks the sorting as well as the
    // names.
    static QStringList TopTexts(QTreeWidget *T)
    {
        QStringList out;
        for (int i = 0; i < T->topLevelItemCount(); ++i)
            out << T->topLevelItem(i)->text(0);
        return out;
    }
    // The search is recursive because the types sit below their class rows. Null means the type is
    // not shown at all, which the tests use to check that a kind of type is left out.
    static QTreeWidgetItem *TypeRow(TframeServiceTypesForPlans *F, const QString &Name)
    {
        const auto items = F->Tree()->findItems(Name, Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.first();
    }
    // The assertion leaves only this helper when the type is missing; the calling test carries on
    // with the failure recorded. Setting the state from code raises the tree's change signal just
    // as a click does, so the card reacts to it.
    static void Check(TframeServiceTypesForPlans *F, const QString &Name)
    {
        QTreeWidgetItem *i = TypeRow(F, Name);
        ASSERT_TRUE(i) << Name.toStdString();
        i->setCheckState(0, Qt::Checked);
    }
    // Runs Step on the modal card once it shows.
    static TChargeDialogHook Later(std::function<void(QDialog *)> Step)
    {
        // The zero timer only queues the step, so it runs once an event loop is turning, not
        // inside the hook itself. D as the context object drops the step if the dialog is
        // destroyed first. Step is captured by value because the caller's function object may be
        // gone by then. A step has to finish with accept or reject, or the modal call would not
        // return.
        return [Step](QDialog *D) { QTimer::singleShot(0, D, [D, Step] { Step(D); }); };
    }
    bvxtest::PGconnPtr db;
};

TEST_F(DiscountMinPayScreens, DiscountPlansShot)
{
    TframeDiscountPlans frame;
    Open(frame);
    EXPECT_EQ(TopTexts(frame.Tree()), QStringList{QStringLiteral("Скидки за объём связи")})
        << "a group individual to a service group is hidden among the common plans";
    // Lifts the filter on common plans: the tree goes from one group to two, the second being the
    // seeded group 8191 with its private_sg_id. Focusing 8191 below works only after this.
    frame.acAllPlans->trigger();
    EXPECT_EQ(TopTexts(frame.Tree()).size(), 2);
    ASSERT_TRUE(frame.Focus(TframeSimplePlans::nkGroup, 8191));
    EXPECT_FALSE(frame.Tree()->currentItem()->font(0).bold()) << "only common groups are bold";
    ASSERT_TRUE(frame.Focus(TframeSimplePlans::nkPlan, 8191));
    EXPECT_EQ(frame.Tree()->currentItem()->text(0), QStringLiteral("с 01.03.2026 по 31.12.2026"));
    EXPECT_EQ(frame.GetDiscountGroupID(), 8191) << "a plan gives its group";
    // The two actions are compared with each other rather than with true: on a plan row, copying
    // has to be available exactly when creating is, whatever that state is here.
    EXPECT_TRUE(frame.acCopyPlan->isEnabled() == frame.acNewPlan->isEnabled());
    frame.Focus(TframeSimplePlans::nkGroup, 8191);
    EXPECT_FALSE(frame.acCopyPlan->isEnabled()) << "a group has nothing to copy";

    // By categories: groups under their category, the rest under the row without one.
    frame.acByPlanCategories->trigger();
    // The tree still has two top rows, but they are categories now and the groups sit one level
    // down. The demo group has no category and falls under the first row.
    EXPECT_EQ(TopTexts(frame.Tree()), (QStringList{QStringLiteral("Без категории"), QStringLiteral("Корпоративные скидки")}));
    bvxtest::SaveShot(&frame, QStringLiteral("DiscountPlans"));

    // A picker handing over an individual group sees it among the common ones.
    TframeDiscountPlans picked;
    // Set before Open, because the frame reads it when it fills. acAllPlans is not triggered on
    // this frame, so group 8191 is in sight only because it was handed over; the second top row is
    // its category.
    picked._DiscountGroupID = 8191;
    Open(picked);
    EXPECT_TRUE(picked.acByPlanCategories->isChecked()) << "the view by categories is remembered";
    EXPECT_EQ(TopTexts(picked.Tree()).size(), 2);
    EXPECT_EQ(picked.GetDiscountGroupID(), 8191);
}

TEST_F(DiscountMinPayScreens, DiscountPlanGroupCardShot)
{
    // One branch for each of the two companies and one with a null company_id, so the narrowing
    // checked below has something to keep by ownership, something to keep for having no owner, and
    // something to drop.
    bvxtest::exec(db.get(), "insert into companies (company_id, name) values (8191, 'Альфа'), (8192, 'Бета'); "
                            "insert into company_info (company_info_id, company_id, code) values (8191, 8191, 'А-1'), "
                            "(8192, 8192, 'Б-1'), (8193, null, 'Общий')");
    // The record is filled by hand with the id of demo group 8101, and the card is opened with
    // false for "new", so accept updates that row instead of adding one.
    TDiscountGroup g;
    g.Id = 8101;
    g.Name = QStringLiteral("Скидки за объём связи");
    g.Currency = QStringLiteral("RUB");
    g.StatType = u'S';
    g.CalcDay = 5;
    TfrmDiscountPlanGroup card(nullptr, g, false);
    card.show();
    QApplication::processEvents();
    EXPECT_EQ(card.edCalcDay->value(), 5);
    EXPECT_FALSE(card.cmbChargeType->isVisible()) << "at billing there is no charge type";
    EXPECT_FALSE(card.cmbAutoDateCalcType->isEnabled());
    bvxtest::SaveShot(&card, QStringLiteral("DiscountPlanGroupCard"));

    // By job the first time: the service's creation day, the current month, no day.
    card.rbIsAuto->setChecked(true);
    EXPECT_EQ(card.cmbChargeType->currentData().toLongLong(), 0);
    EXPECT_EQ(card.cmbAutoDateCalcType->currentData().toLongLong(), 0);
    EXPECT_FALSE(card.edCalcDay->isEnabled());
    // Entries are looked up by their stored value, not by caption or position. Value 1 is the
    // choice that needs a day, so it enables the day field that the default value 0 left disabled.
    card.cmbChargeType->setCurrentIndex(card.cmbChargeType->findData(qint64(1)));
    EXPECT_TRUE(card.edCalcDay->isEnabled()) << "on a given day the day is asked";
    // The two modes keep separate values. The day stays 5 for billing while the job mode holds -2,
    // and switching there and back brings up each in turn. Both end in the same calc_day column,
    // so mixing them up would save a wrong day.
    card.cmbChargeType->setCurrentIndex(card.cmbChargeType->findData(qint64(-2)));
    card.rbIsNotAuto->setChecked(true);
    EXPECT_EQ(card.edCalcDay->value(), 5) << "back at billing the day comes back";
    card.rbIsAuto->setChecked(true);
    EXPECT_EQ(card.cmbChargeType->currentData().toLongLong(), -2) << "the job's charge type is remembered";

    // A company narrows the branches to its own and those of no company.
    card.cbCompany->setCurrentIndex(card.cbCompany->findData(qint64(8191)));
    // The id range drops the demo data's own branches, so the expected list does not depend on
    // them. Of the three seeded ones, 8192 must be missing because it belongs to company 8192.
    QStringList branches;
    for (int i = 0; i < card.cbCompanyInfo->count(); ++i)
        if (const qint64 id = card.cbCompanyInfo->itemData(i).toLongLong(); id >= 8191 && id <= 8193)
            branches << card.cbCompanyInfo->itemText(i);
    EXPECT_EQ(branches, (QStringList{QStringLiteral("А-1"), QStringLiteral("Общий")}));
    card.cbCompanyInfo->setCurrentIndex(card.cbCompanyInfo->findData(qint64(8191)));

    // Counting resources without a type is refused; daily apart is stored as -2.
    card.cbUseWires->setChecked(true);
    card.accept();
    EXPECT_EQ(card.ErrorLabel()->text(), QStringLiteral("Выберите типы ресурсов для учета"));
    card.cbUseWires->setChecked(false);
    card.accept();
    EXPECT_EQ(card.result(), QDialog::Accepted) << card.ErrorLabel()->text().toStdString();
    // Reading the result "1|-2|-|8191|8191": run by job, the charge type -2 stored in calc_day in
    // place of the day 5, no resource list because counting was switched off again, then the
    // company and its branch.
    EXPECT_EQ(q("select concat_ws('|', is_auto, calc_day, coalesce(wire_type_list, '-'), company_id, company_info_id) "
                "from discount_plan_groups where discount_plan_group_id = 8101"),
              "1|-2|-|8191|8191");
}

TEST_F(DiscountMinPayScreens, DiscountPlanCardShot)
{
    TframeDiscountPlans frame;
    Open(frame);
    // CopyPlan works on the focused plan, so the focus decides what gets copied.
    ASSERT_TRUE(frame.Focus(TframeSimplePlans::nkPlan, 8101));
    // Filled by the step through a reference, which is still valid because CopyPlan does not
    // return until the modal card is closed. It stays 0 if the step stops early, and the check
    // after the call then fails.
    qint64 copied = 0;
    frame.CopyPlan(Later([&](QDialog *D) {
        auto *card = static_cast<TfrmDiscountPlan *>(D);
        EXPECT_EQ(card->memRemark->toPlainText(), QStringLiteral("Базовая скидка"));
        EXPECT_EQ(card->cbDiscountMethod->currentData().toString(), QStringLiteral("8101"));
        // The first frame's types are saved with is_disc_srv_type 1 and the second frame's with 0,
        // as the stored rows at the end show. Both are checked alike here because the source plan
        // holds the same type in each set.
        for (TframeServiceTypesDiscPlans *t : {card->frameServiceTypesDiscPlans1, card->frameServiceTypesDiscPlans2}) {
            ASSERT_TRUE(TypeRow(t, QStringLiteral("Местная связь")));
            EXPECT_EQ(TypeRow(t, QStringLiteral("Местная связь"))->checkState(0), Qt::Checked)
                << "the copy takes the source's service types of both sets, one type in both";
            // Filling the boxes from the source must not count as an edit; the flag turns true
            // only after the change made to the second set below.
            EXPECT_FALSE(t->Modified());
            // Types of the tariff and package accounting, under their classes; a class without
            // such a type (connection, prepaid cards) is not shown.
            ASSERT_EQ(t->Tree()->topLevelItemCount(), 2);
            EXPECT_EQ(t->Tree()->topLevelItem(0)->text(0) + u'|' + t->Tree()->topLevelItem(1)->text(0),
                      QStringLiteral("Телефония|Интернет"));
            EXPECT_TRUE(TypeRow(t, QStringLiteral("Интернет-трафик")));
            EXPECT_TRUE(TypeRow(t, QStringLiteral("Пакет минут"))) << "a package type";
            EXPECT_FALSE(TypeRow(t, QStringLiteral("Абонентская плата за телефон"))) << "a periodic type";
        }
        // One of the class's three types is checked, so its box is neither full nor empty.
        EXPECT_EQ(card->frameServiceTypesDiscPlans1->Tree()->topLevelItem(0)->checkState(0), Qt::PartiallyChecked);
        EXPECT_FALSE(card->cbGroupFunc->isEnabled()) << "one statistics type: nothing to group";
        // With a second type in the second set there is something to combine, so the grouping
        // function becomes available. The type is added to this set alone, which lets the next
        // check show that the first set did not follow.
        Check(card->frameServiceTypesDiscPlans2, QStringLiteral("Пакет минут"));
        EXPECT_TRUE(card->cbGroupFunc->isEnabled());
        EXPECT_TRUE(card->frameServiceTypesDiscPlans2->Modified());
        EXPECT_EQ(TypeRow(card->frameServiceTypesDiscPlans1, QStringLiteral("Пакет минут"))->checkState(0), Qt::Unchecked)
            << "the two sets are apart";
        // The class box checks all its types and clears them again.
        QTreeWidgetItem *cls = card->frameServiceTypesDiscPlans1->Tree()->topLevelItem(0);
        cls->setCheckState(0, Qt::Checked);
        // Three is the number of types under the class; the class row itself is not counted
        // although its box is checked too.
        EXPECT_EQ(card->frameServiceTypesDiscPlans1->GetCheckedCount(), 3);
        cls->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(card->frameServiceTypesDiscPlans1->GetCheckedCount(), 0);
        // Puts back the type that clearing the class box took away, so the copy is saved with 202
        // in its first set.
        Check(card->frameServiceTypesDiscPlans1, QStringLiteral("Местная связь"));
        card->Pages->setCurrentIndex(2);
        bvxtest::SaveShot(card, QStringLiteral("DiscountPlanCard"));
        // This sort choice is stored as the letter Y, the first value read back from the saved
        // plan.
        card->rbSort4->setChecked(true);
        card->edBegin->setDate(QDate(2027, 1, 1));
        card->accept();
        // Read after accept, when the card's plan carries the id given to the new row.
        copied = card->Plan().Id;
    }));
    // An id above the source's proves that a new row was added and that plan 8101 was not saved
    // over.
    ASSERT_GT(copied, 8101);
    EXPECT_EQ(frame.CurrentId(), copied) << "the copy is focused";
    // The inner ordering makes the joined list stable: the first set comes before the second, then
    // types go by id. That gives "1:202,0:202,0:6801", where 6801 is the package type added in the
    // card. The note was not touched in the card, so it shows what a copy inherits.
    EXPECT_EQ(q("select concat_ws('|', sort_type, note, (select string_agg(is_disc_srv_type || ':' || service_type_id, ',' "
                "order by is_disc_srv_type desc, service_type_id) from discount_service_types t "
                "where t.discount_plan_id = p.discount_plan_id)) from discount_plans p where discount_plan_id = "
                + std::to_string(copied)),
              "Y|Базовая скидка|1:202,0:202,0:6801");

    // Without a discounted type nothing is saved and the card stays.
    frame.NewPlan(Later([](QDialog *D) {
        // A new plan starts with both sets empty, unlike the copy above. The refused accept leaves
        // the card open, so the step has to reject it to end the modal call.
        auto *card = static_cast<TfrmDiscountPlan *>(D);
        EXPECT_EQ(card->frameServiceTypesDiscPlans1->GetCheckedCount() + card->frameServiceTypesDiscPlans2->GetCheckedCount(), 0);
        card->accept();
        EXPECT_EQ(card->ErrorLabel()->text(), QStringLiteral("Не выбраны типы услуг, по которым предоставляется скидка!"));
        card->reject();
    }));
}

TEST_F(DiscountMinPayScreens, MinPaymentPlansShot)
{
    TframeMinPaymentPlans frame;
    Open(frame);
    ASSERT_TRUE(frame.Focus(TframeSimplePlans::nkGroup, 8101));
    // The demo plan 8101 and the seeded plan 8191. The seeded one begins on 2025-01-01 with
    // 150.75, so the row with 300 coming first shows that the later begin date is on top.
    EXPECT_EQ(frame.Tree()->currentItem()->childCount(), 2);
    EXPECT_EQ(frame.Tree()->currentItem()->child(0)->text(1), QStringLiteral("300")) << "the newest plan first";
    EXPECT_EQ(frame.GetMinPayPlanID(), 0) << "services take the whole group";
    bvxtest::SaveShot(&frame, QStringLiteral("MinPaymentPlans"));

    // Services choosing one plan get the group's first plan, or the focused one.
    bvxtest::exec(db.get(), "update minpaymt_plan_groups set is_subtable = 1 where minpaymt_plan_group_id = 8101");
    // The flag was changed directly in the database, so the frame must read its groups again;
    // until then it would still answer 0. The group is focused anew so that the next check does
    // not depend on where the rebuild left the cursor.
    frame.Rebuild();
    frame.Focus(TframeSimplePlans::nkGroup, 8101);
    // On the group row the answer is its first child, which is the newest plan 8101; focusing a
    // plan row gives that plan instead.
    EXPECT_EQ(frame.GetMinPayPlanID(), 8101);
    frame.Focus(TframeSimplePlans::nkPlan, 8191);
    EXPECT_EQ(frame.GetMinPayPlanID(), 8191);
    EXPECT_TRUE(frame.Tree()->currentItem()->font(0).bold());
}

TEST_F(DiscountMinPayScreens, MinPaymentPlanGroupCardShot)
{
    TMinPayGroup g;
    g.Name = QStringLiteral("Минимум для филиалов");
    g.StatType = u'S';
    // An id that no service group has. The card must show a readable note in place of the name and
    // still let the user clear the link.
    g.PrivateSgId = 999999;
    TfrmMinPaymentPlanGroup card(nullptr, g, true);
    card.show();
    QApplication::processEvents();
    EXPECT_EQ(card.lbxDepSrvGroup->text(), QStringLiteral("! Группа #999999 не найдена"));
    card.btDeleteDepSrvGroup->click();
    EXPECT_EQ(card.lbxDepSrvGroup->text(), QStringLiteral("(нет)"));
    EXPECT_FALSE(card.rbSeparate->isEnabled()) << "resources not counted";
    EXPECT_EQ(card.edCalcDay->maximum(), 31);
    // Counting resources is what makes the separate mode available, so this box has to be set
    // before rbSeparate can be used.
    card.cbUseWires->setChecked(true);
    EXPECT_TRUE(card.rbSeparate->isEnabled());
    // At least one resource type is picked before saving, because counting resources with none
    // chosen is refused, as the discount group's card shows.
    card.vstTypes->item(0)->setCheckState(Qt::Checked);
    card.rbSeparate->setChecked(true);
    card.rbOnePlan->setChecked(true);
    card.cbChargeType->setCurrentIndex(card.cbChargeType->findData(QStringLiteral("F")));
    bvxtest::SaveShot(&card, QStringLiteral("MinPaymentPlanGroupCard"));
    card.accept();
    ASSERT_EQ(card.result(), QDialog::Accepted) << card.ErrorLabel()->text().toStdString();
    // Reading "1|F|1|1|-": services choose one plan, charge type F, resources counted, counted
    // separately, and no service group, because the unknown one was cleared above. The id comes
    // from the card, which was opened for a new group and received it on saving.
    EXPECT_EQ(q("select concat_ws('|', is_subtable, charge_type, use_wires, use_wires_separate, "
                "coalesce(private_sg_id::text, '-')) from minpaymt_plan_groups where minpaymt_plan_group_id = "
                + std::to_string(card.Group().Id)),
              "1|F|1|1|-");
}

TEST_F(DiscountMinPayScreens, MinPaymentPlanCardShot)
{
    TframeMinPaymentPlans frame;
    Open(frame);
    ASSERT_TRUE(frame.Focus(TframeSimplePlans::nkPlan, 8191));
    qint64 copied = 0;
    frame.CopyPlan(Later([&](QDialog *D) {
        auto *card = static_cast<TfrmMinPaymentPlan *>(D);
        EXPECT_EQ(card->edQty->text(), QStringLiteral("150.75"));
        EXPECT_EQ(card->lbCurrency->text(), QStringLiteral("RUB"));
        EXPECT_TRUE(card->cbGroupFunc->isEnabled()) << "two covered types";
        QList<qint64> covered = card->frameServiceTypes->CheckedIds();
        // The ids are sorted because the test cares which types are checked, not in what order the
        // tree returns them.
        std::sort(covered.begin(), covered.end());
        EXPECT_EQ(covered, (QList<qint64>{202, 8103}));
        EXPECT_FALSE(TypeRow(card->frameServiceTypes, QStringLiteral("Пакет минут"))) << "only tariffed types";
        card->Pages->setCurrentIndex(1);
        bvxtest::SaveShot(card, QStringLiteral("MinPaymentPlanCard"));
        // The field shows a decimal point but must also take a comma; "1234,5678" is stored as
        // 1234.5678 with all four decimals.
        card->edQty->setText(QStringLiteral("1234,5678"));
        card->accept();
        copied = card->Plan().Id;
    }));
    ASSERT_GT(copied, 0);
    // The function M and the count of two types were not touched in the card, so they show that
    // the copy carries over both the grouping and the covered types of plan 8191.
    EXPECT_EQ(q("select concat_ws('|', qty_sum, group_func, (select count(*) from minpaymt_service_types t "
                "where t.minpaymt_plan_id = p.minpaymt_plan_id)) from minpaymt_plans p where minpaymt_plan_id = "
                + std::to_string(copied)),
              "1234.5678|M|2");
}

// The frame's rows for all time: field caption = new value.
QStringList HistoryRows(TframeChangeInfo *Frame)
{
    // Two zero dates leave the period open at both ends. It has to be set before the rows are
    // loaded, or the frame's own default period could hide the change being looked for.
    Frame->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    Frame->Open();
    Frame->Refresh();
    TbuDataContainer *h = Frame->Container();
    QStringList out;
    // Takes the output columns, the ones with captions and formatted values, so a row reads as the
    // user sees it, for example "Конец действия=30.06.2027" for the stored date 2027-06-30.
    for (TbuRecord r : *h->Records())
        out << h->FieldByName(u"field_name_out")->AsString(r) + u'=' + h->FieldByName(u"new_value_out")->AsString(r);
    return out;
}

// Each card of a stored group or plan shows what was changed in it, with the field's caption and
// dates as the program writes them; a new one has no such page.
TEST_F(DiscountMinPayScreens, GroupAndPlanCardsShowTheirChangeHistoryShot)
{
    // The changes are made with SQL and not through the cards, so the history pages have to show
    // changes the cards themselves did not make. They come before the records are loaded, so each
    // card opens on the current state.
    bvxtest::exec(db.get(), "update discount_plan_groups set name = 'Скидки (изм.)' where discount_plan_group_id = 8101;"
                            "update discount_plans set end_dt = '2027-06-30' where discount_plan_id = 8101;"
                            "update minpaymt_plan_groups set name = 'Минимум (изм.)' where minpaymt_plan_group_id = 8101;"
                            "update minpaymt_plans set note = 'пересмотрен' where minpaymt_plan_id = 8191;");
    TbuDBConnection *c = CurrentDBConnection();
    ASSERT_TRUE(c);
    TDiscountGroup dg;
    for (const TDiscountGroup &x : TDiscountMinPayRoutines::DiscountGroups(c))
        if (x.Id == 8101)
            dg = x;
    TDiscountPlan dp;
    for (const TDiscountPlan &x : TDiscountMinPayRoutines::DiscountPlans(c))
        if (x.Id == 8101)
            dp = x;
    TMinPayGroup mg;
    for (const TMinPayGroup &x : TDiscountMinPayRoutines::MinPayGroups(c))
        if (x.Id == 8101)
            mg = x;
    TMinPayPlan mp;
    for (const TMinPayPlan &x : TDiscountMinPayRoutines::MinPayPlans(c))
        if (x.Id == 8191)
            mp = x;
    // A record that was not found in its list keeps its default id, and this stops the test before
    // a card is opened on an empty record.
    ASSERT_TRUE(dg.Id && dp.Id && mg.Id && mp.Id);
    // The group cards share a base class with the history frame and the pages, while the two plan
    // cards are separate types. The callbacks hide those casts, so one loop can check all four.
    struct Case
    {
        const char *what;
        std::function<QDialog *()> open;
        std::function<TframeChangeInfo *(QDialog *)> history;
        std::function<QTabWidget *(QDialog *)> pages;
        QString row;
    };
    const Case cases[] = {
        {"discount group", [&]() -> QDialog * { return new TfrmDiscountPlanGroup(nullptr, dg, false); },
         [](QDialog *D) { return static_cast<TSimplePlanGroupCard *>(D)->HistoryFrame(); },
         [](QDialog *D) { return static_cast<TSimplePlanGroupCard *>(D)->Pages; },
         QStringLiteral("Название группы=Скидки (изм.)")},
        {"discount plan", [&]() -> QDialog * { return new TfrmDiscountPlan(nullptr, dp, dg.Name, nullptr); },
         [](QDialog *D) { return static_cast<TfrmDiscountPlan *>(D)->HistoryFrame(); },
         [](QDialog *D) { return static_cast<TfrmDiscountPlan *>(D)->Pages; },
         QStringLiteral("Конец действия=30.06.2027")},
        {"minimum-payment group", [&]() -> QDialog * { return new TfrmMinPaymentPlanGroup(nullptr, mg, false); },
         [](QDialog *D) { return static_cast<TSimplePlanGroupCard *>(D)->HistoryFrame(); },
         [](QDialog *D) { return static_cast<TSimplePlanGroupCard *>(D)->Pages; },
         QStringLiteral("Название группы=Минимум (изм.)")},
        {"minimum-payment plan",
         [&]() -> QDialog * { return new TfrmMinPaymentPlan(nullptr, mp, mg.Name, mg.Currency, nullptr); },
         [](QDialog *D) { return static_cast<TfrmMinPaymentPlan *>(D)->HistoryFrame(); },
         [](QDialog *D) { return static_cast<TfrmMinPaymentPlan *>(D)->Pages; },
         QStringLiteral("Примечание=пересмотрен")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::unique_ptr<QDialog> card(k.open());
        TframeChangeInfo *h = k.history(card.get());
        ASSERT_TRUE(h);
        QTabWidget *pages = k.pages(card.get());
        // The history is expected as the last page, so it is found from the end and the number of
        // pages before it does not matter.
        EXPECT_EQ(pages->tabText(pages->count() - 1), QStringLiteral("Протокол"));
        const QStringList rows = HistoryRows(h);
        // Looks for one row among those listed instead of comparing the whole list, since the
        // history may hold other rows for the same record.
        EXPECT_TRUE(rows.contains(k.row)) << rows.join(u' ').toStdString();
        // Compared through string_view because == on two char pointers would compare addresses.
        // One card is enough for the screenshot; the others are checked without being shown.
        if (std::string_view(k.what) == "discount plan") {
            pages->setCurrentIndex(pages->count() - 1);
            card->resize(720, 460);
            card->show();
            QApplication::processEvents();
            bvxtest::SaveShot(card.get(), QStringLiteral("DiscountPlanHistory"));
        }
        card->reject();
    }
    // Without an id the plan counts as new and the card builds no history frame, so callers have
    // to expect null here. The group card is told the same through its last argument.
    TDiscountPlan fresh;
    fresh.GroupId = 8101;
    TfrmDiscountPlan card(nullptr, fresh, dg.Name, nullptr);
    EXPECT_FALSE(card.HistoryFrame()) << "a new plan has no history yet";
    TfrmMinPaymentPlanGroup group(nullptr, TMinPayGroup{}, true);
    EXPECT_FALSE(group.HistoryFrame());
}

// The trees of the plans frames and of the service types keep the column widths the user left,
// each under its own frame; a tree that was never shown writes nothing.
TEST_F(DiscountMinPayScreens, PlanTreesKeepTheirColumnLayout)
{
    // The opener returns the owning widget and passes the tree out through the reference, because
    // the tree sits in a different place in each screen and lives only as long as that widget.
    struct Case
    {
        const char *what;
        std::function<std::unique_ptr<QWidget>(QTreeWidget *&)> open;
        int column = 0; // the plans tree stretches its first column
    };
    const Case cases[] = {
        {"discount plans", [this](QTreeWidget *&T) {
             auto f = std::make_unique<TframeDiscountPlans>();
             Open(*f);
             T = f->Tree();
             return std::unique_ptr<QWidget>(std::move(f));
         }},
        {"minimum-payment plans", [this](QTreeWidget *&T) {
             auto f = std::make_unique<TframeMinPaymentPlans>();
             Open(*f);
             T = f->Tree();
             return std::unique_ptr<QWidget>(std::move(f));
         }},
        {"tariff plans", [](QTreeWidget *&T) {
             auto f = std::make_unique<TframeTariffPlans>();
             f->Init();
             f->Open();
             T = f->Tree();
             return std::unique_ptr<QWidget>(std::move(f));
         }, 1},
        {"tariff plan groups", [](QTreeWidget *&T) {
             auto f = std::make_unique<TframeTariffPlans>();
             f->Init();
             f->Open();
             // The same frame class as the case before, but its other tree; the two must keep
             // their widths apart although they share an owner.
             T = f->GroupsFrame()->Tree();
             return std::unique_ptr<QWidget>(std::move(f));
         }},
        {"discount plan's service types", [](QTreeWidget *&T) {
             TDiscountPlan p;
             p.GroupId = 8101;
             p.Begin = QDate(2026, 1, 1);
             auto card = std::make_unique<TfrmDiscountPlan>(nullptr, p, QStringLiteral("Скидки за объём связи"), nullptr);
             T = card->frameServiceTypesDiscPlans2->Tree();
             return std::unique_ptr<QWidget>(std::move(card));
         }},
    };
    // The width grows by one for each case, from 301 to 305, so each tree is given a value of its
    // own.
    int width = 301;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTreeWidget *tree = nullptr;
        {
            // The inner scope matters: the layout is kept when the widget goes away, so the first
            // instance has to be destroyed before the second is opened. The tree pointer dangles
            // after the scope until the next open sets it again.
            auto w = c.open(tree);
            ASSERT_TRUE(tree);
            // Makes sure the width is not there by chance, so that finding it after reopening can
            // only come from the stored layout.
            EXPECT_NE(tree->columnWidth(c.column), width);
            tree->setColumnWidth(c.column, width);
        }
        auto w = c.open(tree);
        EXPECT_EQ(tree->columnWidth(c.column), width) << "the width comes back";
        ++width;
    }
    // The discount card's other tree is a frame of its own.
    TDiscountPlan p;
    p.GroupId = 8101;
    TfrmDiscountPlan card(nullptr, p, QString(), nullptr);
    // 305 is the width the last case stored for the card's second tree. Finding it on the first
    // tree would mean that both use one key.
    EXPECT_NE(card.frameServiceTypesDiscPlans1->Tree()->columnWidth(0), 305);
}

// The discount picker comes back with the size it was left at; the minimum-payment picker does
// not keep its placement.
TEST_F(DiscountMinPayScreens, OnlyTheDiscountPickerKeepsItsPlacement)
{
    {
        // Both dialogs are resized alike and destroyed at the end of this scope, which is when a
        // placement would be saved. The new pair below then shows which of them read one back.
        TfrmSelectDiscountPlan d;
        d.resize(640, 430);
        TfrmSelectMinPaymentPlan m;
        m.resize(640, 430);
    }
    TfrmSelectDiscountPlan d;
    EXPECT_EQ(d.size(), QSize(640, 430));
    TfrmSelectMinPaymentPlan m;
    EXPECT_NE(m.size(), QSize(640, 430));
}

// Each picker's list is laid out in its client area, which fills the dialog above the buttons.
TEST_F(DiscountMinPayScreens, EachPickersListIsLaidOutInItsClientArea)
{
    TfrmSelectDiscountPlan d;
    TfrmSelectMinPaymentPlan m;
    const std::pair<TfrmTNTDialog *, QWidget *> cases[] = {{&d, d.frameDiscountPlans}, {&m, m.frameMinPaymentPlans}};
    for (const auto &[dialog, frame] : cases) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        // Fatal because the next check uses the layout. There, indexOf gives -1 for a widget the
        // layout does not manage, so any result from 0 up means the list is laid out and not just
        // a child of the area.
        ASSERT_TRUE(dialog->ClientArea()->layout());
        EXPECT_GE(dialog->ClientArea()->layout()->indexOf(frame), 0);
    }
}

TEST_F(DiscountMinPayScreens, DeleteAsksAgainWhenServicesUseThePlan)
{
    const std::string sg = q("select min(service_group_id) from service_groups");
    // The service points to the plan group through table_id, and its type 8102 tells that the id
    // belongs to a minimum-payment group. This single link is what has to bring up the second
    // question.
    bvxtest::exec(db.get(), "insert into minpaymt_plan_groups (minpaymt_plan_group_id, name, currency) values "
                            "(8192, 'Минимум на удаление', 'RUB'); insert into minpaymt_plans (minpaymt_plan_id, "
                            "minpaymt_plan_group_id, begin_dt, qty_sum) values (8192, 8192, '2026-01-01', 10); "
                            "insert into services (service_group_id, service_type_id, begin_dt, currency, table_id) "
                            "values (" + sg + ", 8102, '2026-01-01', 'RUB', 8192)");
    TframeMinPaymentPlans frame;
    Open(frame);
    QStringList asked;
    // Stands in for the message box and answers Yes, so the first question never stops the
    // deletion and its text can be checked.
    frame.Question = [&asked](const QString &T) {
        asked << T;
        return int(QMessageBox::Yes);
    };
    int confirmations = 0;
    bool confirm = false;
    // The confirmation is a global hook, and its replacement refers to local variables of this
    // test, so the former one is kept and put back once the deletes are done.
    const auto old = ConfirmPlanDelete;
    ConfirmPlanDelete = [&](QWidget *, const QString &Warning, const QList<TLinkedService> &Rows) {
        ++confirmations;
        EXPECT_EQ(Warning, QStringLiteral("Эта группа планов минимальных платежей связана с услугами. Продолжить удаление?"));
        EXPECT_EQ(Rows.size(), 1);
        return confirm;
    };
    ASSERT_TRUE(frame.Focus(TframeSimplePlans::nkGroup, 8192));
    frame.DeletePlan();
    // Compared as a whole list: one question so far, with the group's name in it. Yes to it is not
    // enough, because the linked service calls for the second confirmation, which still answers
    // false.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Удалить группу планов минимальных платежей 'Минимум на удаление' ?")});
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(q("select count(*) from minpaymt_plan_groups where minpaymt_plan_group_id = 8192"), "1") << "not confirmed";
    confirm = true;
    // The refused delete left the group and the focus in place, so the same call can be repeated
    // with only the second answer changed.
    frame.DeletePlan();
    ConfirmPlanDelete = old;
    EXPECT_EQ(q("select count(*) from minpaymt_plan_groups where minpaymt_plan_group_id = 8192"), "0");
    // Counts the services that still point to the group, so it proves that the link is gone
    // without saying what became of the service itself.
    EXPECT_EQ(q("select count(*) from services where service_type_id = 8102 and table_id = 8192"), "0")
        << "the services lose the group";
    EXPECT_FALSE(frame.Focus(TframeSimplePlans::nkGroup, 8192));
}

TEST_F(DiscountMinPayScreens, AnyPlanPickerShot)
{
    // A group alone and a group with a plan. The last number is the tab the picker must open on
    // for that kind of plan.
    const struct {
        const char *what;
        TPlanType type;
        qint64 group, plan;
        int tab;
    } presets[] = {
        {"a discount slot: the group", ttDiscountPlan, 8191, 0, 3},
        {"a minimum-payment slot: group and plan", ttMinPayPlan, 8101, 8191, 2},
    };
    for (const auto &c : presets) {
        SCOPED_TRACE(c.what);
        TPlanInfo info;
        info.PlanType = c.type;
        info.PlanGroupID = c.group;
        info.PlanID = c.plan;
        // Plan 8191 can be handed back only if services of group 8101 choose a single plan; when
        // they take the whole group, the picker gives no plan. Repeating the update for each
        // preset changes nothing.
        bvxtest::exec(db.get(), "update minpaymt_plan_groups set is_subtable = 1 where minpaymt_plan_group_id = 8101");
        TPlanInfo result = info;
        // The record goes in as the preset and comes out as the choice. Accepting without touching
        // anything must return what was passed in, so this also checks that the preset row was
        // found and focused.
        const bool ok = SelectAnyPlan(nullptr, result, Later([&](QDialog *D) {
            auto *f = static_cast<TfrmSelectAnyPlan *>(D);
            EXPECT_EQ(f->Pages->currentIndex(), c.tab);
            // No column's caption is cut: each is at least as wide as its text.
            for (QTreeWidget *t : {f->frameDiscountPlans->Tree(), f->frameMinPaymentPlans->Tree()})
                for (int i = 0; i < t->columnCount(); ++i)
                    EXPECT_GE(t->header()->sectionSize(i), t->header()->sectionSizeHint(i))
                        << t->headerItem()->text(i).toStdString();
            if (c.type == ttDiscountPlan) {
                EXPECT_EQ(f->frameDiscountPlans->GetDiscountGroupID(), 8191);
                bvxtest::SaveShot(f, QStringLiteral("AnyPlanPicker"));
            } else {
                EXPECT_EQ(f->frameMinPaymentPlans->CurrentId(), 8191);
            }
            f->accept();
        }));
        ASSERT_TRUE(ok);
        EXPECT_EQ(result.PlanType, c.type);
        EXPECT_EQ(result.PlanGroupID, c.group);
        EXPECT_EQ(result.PlanID, c.plan);
        // The accounting type was not set in the record passed in, so the picker has to fill it
        // from the kind of plan.
        EXPECT_EQ(result.AccountingType, c.type == ttDiscountPlan ? QChar(u'D') : QChar(u'A'));
    }
    // A tariff slot of telephony in the city scheme: the class is fixed, the scheme preset.
    TPlanInfo tariff;
    tariff.PlanType = ttTariffPlan;
    tariff.ServiceClass = u'T';
    tariff.ZoneGroupID = 4301;
    tariff.PlanGroupID = 8001;
    tariff.PlanID = 4701;
    // Adds a telephony group that differs from the preset in its zone scheme. Without it, the
    // check that other schemes are filtered out would have nothing to catch.
    bvxtest::exec(db.get(), "insert into zone_groups (zone_group_id, name) values (8092, 'Схема 2') on conflict do nothing;"
                            "insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class, "
                            "zone_group_id) values (8092, 'Межгород по схеме 2', 'RUB', 'T', 8092) on conflict do nothing");
    // The tab is the tariff plans frame offering groups only: a group whose services take the
    // whole group stands on its row, and a plan chosen in it gives none.
    ASSERT_TRUE(SelectAnyPlan(nullptr, tariff, Later([](QDialog *D) {
        auto *f = static_cast<TfrmSelectAnyPlan *>(D);
        EXPECT_EQ(f->Pages->currentIndex(), 0);
        ASSERT_TRUE(f->frameTariffPlans);
        EXPECT_FALSE(f->frameTariffPlans->Tabs()->isTabVisible(0)) << "plans alone are not offered";
        EXPECT_EQ(f->cbServiceClass->currentText(), QStringLiteral("Телефония"));
        EXPECT_FALSE(f->cbServiceClass->isEnabled());
        EXPECT_EQ(f->cbZoneGroup->currentData().toLongLong(), 4301);
        EXPECT_FALSE(f->cbZoneGroup->isEnabled()) << "the slot's zone scheme is fixed";
        EXPECT_TRUE(f->cbZoneGroup->isVisible()) << "the scheme is in sight, not behind the toolbar's overflow";
        ASSERT_TRUE(f->tvTariffPlans->currentItem());
        EXPECT_EQ(f->tvTariffPlans->currentItem()->text(0), QStringLiteral("Городские переключаемые"));
        EXPECT_TRUE(f->tvTariffPlans->currentItem()->font(0).bold()) << "the row a chooser takes is bold";
        for (int i = 0; i < f->tvTariffPlans->topLevelItemCount(); ++i)
            EXPECT_NE(f->tvTariffPlans->topLevelItem(i)->text(0), QStringLiteral("Межгород по схеме 2"))
                << "a group of another zone scheme is not offered";
        bvxtest::SaveShot(f, QStringLiteral("AnyPlanPickerTariffs"));
        // Moves from the group to one of its plans before accepting. Services of group 8001 take
        // the whole group at this point, so the result must keep the group and drop the plan: 4701
        // goes in and 0 comes out.
        f->tvTariffPlans->setCurrentItem(f->tvTariffPlans->currentItem()->child(0));
        f->accept();
    })));
    EXPECT_EQ(tariff.PlanType, ttTariffPlan);
    EXPECT_EQ(tariff.PlanGroupID, 8001);
    EXPECT_EQ(tariff.PlanID, 0);
    EXPECT_EQ(tariff.ServiceClass, QChar(u'T'));
    EXPECT_EQ(tariff.AccountingType, QChar(u'T'));

    // A group whose services choose one plan: the slot's plan is preselected and comes back.
    bvxtest::exec(db.get(), "update tariff_plan_groups set is_subtable = 1 where tariff_plan_group_id = 8001");
    // With the flag set, the same slot now carries a plan, so the picker must open on the plan's
    // row instead of the group's.
    tariff.PlanID = 4702;
    ASSERT_TRUE(SelectAnyPlan(nullptr, tariff, Later([](QDialog *D) {
        auto *f = static_cast<TfrmSelectAnyPlan *>(D);
        ASSERT_TRUE(f->tvTariffPlans->currentItem());
        EXPECT_EQ(f->frameTariffPlans->GetTariffPlanID(), 4702);
        // Fatal because the parent is used next; it also shows that the cursor is on a plan and
        // not on a group.
        ASSERT_TRUE(f->tvTariffPlans->currentItem()->parent());
        f->tvTariffPlans->setCurrentItem(f->tvTariffPlans->currentItem()->parent());
        // The plan's id is stored on its row under the role Qt::UserRole + 2, which lets the test
        // compare with whichever plan is first instead of a fixed id.
        EXPECT_EQ(f->frameTariffPlans->GetTariffPlanID(), f->tvTariffPlans->currentItem()->child(0)->data(0, Qt::UserRole + 2).toLongLong())
            << "the group row gives its first plan";
        f->tvTariffPlans->setCurrentItem(f->tvTariffPlans->currentItem()->child(1));
        f->accept();
    })));
    EXPECT_EQ(tariff.PlanGroupID, 8001);
    EXPECT_GT(tariff.PlanID, 0);

    // No group chosen: the tab's message, the picker stays; Cancel leaves the record alone.
    TPlanInfo info;
    info.PlanType = ttDiscountPlan;
    // The id lies above 2^31, so a signed 32-bit variable on the way would turn it into -52543054.
    info.PlanGroupID = 4242424242LL;
    EXPECT_FALSE(SelectAnyPlan(nullptr, info, Later([](QDialog *D) {
        auto *f = static_cast<TfrmSelectAnyPlan *>(D);
        // Taking the cursor off makes accept fail with the tab's message. The dialog stays open,
        // so reject is needed to end the call, which then returns false.
        f->frameDiscountPlans->Tree()->setCurrentItem(nullptr);
        f->accept();
        EXPECT_EQ(f->ErrorLabel()->text(), QStringLiteral("Выберите Группу планов"));
        EXPECT_TRUE(f->isVisible());
        f->reject();
    })));
    EXPECT_EQ(info.PlanGroupID, 4242424242LL) << "a 64-bit id survives a cancelled picker";
}

} // namespace

namespace {

// Answers the modal dialog of class T once it shows.
template <class T>
void AnswerModal(const std::function<void(T &)> &Answer)
{
    // The dialog is created inside the call under test, and there is no hook to reach it, so a
    // timer looks for it every 10 ms. It must be started before that call, because the call blocks
    // until the dialog closes.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, Answer] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<T *>(w); f && f->isVisible() && f->IsModal()) {
                // Stopped before the answer is given: the answer may open another modal dialog,
                // whose event loop would otherwise fire the timer and answer the same dialog
                // twice. The timer is inside its own signal here, so it is deleted later and not
                // at once.
                poll->stop();
                poll->deleteLater();
                Answer(*f);
                return;
            }
    });
    poll->start(10);
}

// Midnight of the given day, so the dates that come back can be compared for equality.
TDateTime At(int Y, int M, int D)
{
    return QDateTimeToDateTime(QDateTime(QDate(Y, M, D), QTime()));
}

} // namespace

// Plan ids are 64-bit all the way from the choice of a service's plan through the pickers to the
// date check: a group and a plan above 2^31 come back whole and their periods are found.
TEST_F(DiscountMinPayScreens, PlanChoicesKeepIdsAbove32Bits)
{
    // The ids are above 2^31; in a signed 32-bit variable 3000000013 would become -1294967283 and
    // no row would match. The tariff plan's period runs to 30 June and stands on its link to the
    // group, while the charge plan carries its own period, to 31 March.
    bvxtest::exec(db.get(), R"(
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class, is_subtable) values
  (3000000013, 'Межгород-2', 'RUB', 'T', 1) on conflict do nothing;
insert into tariff_plans (tariff_plan_id, name, currency, service_class) values (3000000015, 'Дальний-2', 'RUB', 'T')
  on conflict do nothing;
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt, end_dt) values
  (3000000013, 3000000015, '2026-01-01', '2026-06-30') on conflict do nothing;
insert into charge_plan_groups (charge_plan_group_id, name, currency, service_class) values
  (3000000006, 'Аренда-2', 'RUB', 'T') on conflict do nothing;
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, end_dt, qty_sum, currency, note) values
  (3000000061, 3000000006, '2026-01-01', '2026-03-31', 350, 'RUB', 'роутер') on conflict do nothing;)");

    // A sub-table group gives its first plan; the plans' end becomes the service's.
    qint64 group = 0, subTable = 0;
    // The service starts inside the tariff plan's period and has no end yet, which is what a zero
    // date means here.
    TDateTime begin = At(2026, 2, 1), end = 0;
    QString focused;
    // A row not found cancels the picker, so that the choice fails instead of waiting.
    const auto answer = [](TfrmSelectPlanBase &F, const QString &AGroup, bool APlan, QString &AFocused) {
        // For a plan the text is "group/plan", so the expected start "Аренда-2/" matches only if a
        // plan row has the cursor: the group row alone gives "Аренда-2" without the slash, and the
        // picker is cancelled.
        const QTreeWidgetItem *i = F.tvPlans->currentItem();
        AFocused = !i ? QString() : APlan && i->parent() ? i->parent()->text(0) + u'/' + i->text(0) : i->text(0);
        (AFocused.startsWith(AGroup) ? F.btOK : F.btCancel)->click();
    };
    // Prepared before SelectPlanGroup, which blocks while the picker is open.
    AnswerModal<TfrmSelectTariffPlan>([&](TfrmSelectTariffPlan &f) {
        f.FocusChoice(3000000013, 0);
        answer(f, QStringLiteral("Межгород-2"), false, focused);
    });
    {
        // Message boxes are recorded and answered with OK instead of being shown. None is
        // expected, because 1 February lies between 1 January and 30 June.
        bvxtest::SinkGuard boxes(IDOK);
        ASSERT_TRUE(TPlanKindChoice::SelectPlanGroup(nullptr, ttTariffPlan, u'T', u'T', 0, 0, QString(), 0, group, begin,
                                                     end, subTable, 0));
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
    }
    EXPECT_EQ(focused, QStringLiteral("Межгород-2"));
    EXPECT_EQ(group, 3000000013);
    // The picker stood on the group row with no plan given, so this id is the group's first plan,
    // found by the choice itself.
    EXPECT_EQ(subTable, 3000000015);
    EXPECT_EQ(end, At(2026, 6, 30));
    // The remembered group is another place the id passes through, and it must come back whole
    // from there too.
    EXPECT_EQ(TPlanGroupChoice::RememberedPlanGroup(ttTariffPlan), 3000000013);

    // A charge plan that ended before the service starts: the check finds it and asks.
    group = subTable = 0;
    // A month after the charge plan ended on 31 March, so the period check has something to
    // report. It can do so only if it finds the plan by its full id.
    begin = At(2026, 5, 1);
    end = 0;
    AnswerModal<TfrmSelectChargePlan>([&](TfrmSelectChargePlan &f) {
        f.FocusChoice(3000000006, 3000000061);
        answer(f, QStringLiteral("Аренда-2/"), true, focused);
    });
    {
        bvxtest::SinkGuard boxes(IDOK);
        ASSERT_TRUE(TPlanKindChoice::SelectPlanGroup(nullptr, ttChargePlan, u'T', u'C', 0, 0, QString(), 0, group, begin,
                                                     end, subTable, 0));
        // Fatal because the next check reads the first box. OK to the question lets the choice
        // stand, and the service's end is still set to the plan's 31 March.
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.startsWith(QStringLiteral("Период действия плана периодического платежа")))
            << bvxtest::Boxes::seen[0].Text.toStdString();
    }
    EXPECT_EQ(group, 3000000006);
    EXPECT_EQ(subTable, 3000000061);
    EXPECT_EQ(end, At(2026, 3, 31));

    // The group alone, through the other choice.
    group = 0;
    // The other overload takes no dates and returns the group alone, so no message box is prepared
    // for and the group row is enough.
    AnswerModal<TfrmSelectChargePlan>([&](TfrmSelectChargePlan &f) {
        f.FocusChoice(3000000006, 0);
        answer(f, QStringLiteral("Аренда-2"), false, focused);
    });
    ASSERT_TRUE(TPlanKindChoice::SelectPlanGroup(ttChargePlan, u'T', u'C', 0, 0, QString(), 0, group));
    EXPECT_EQ(group, 3000000006);
    // The remembered groups outlive the pickers, so they are cleared here to keep these large ids
    // from becoming the starting choice elsewhere.
    TPlanGroupChoice::Forget();
}
