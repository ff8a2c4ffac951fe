// The choice of tariff plan groups, charge plans, discounts and minimum payments for a service in the
// clients program, over the test database.
#include "clients_dm_fixture.h"

namespace {

// The tests name these rows by number, so an id changed here must change there too. Groups 5 and
// 12 and plans 10, 51 and 52, which the tests also use, are not inserted here and have to be in
// the test database already. Group 13 is a sub-table with two plans in succession, 11 until 30
// June 2026 and 15 from 1 July, so a test can tell which plan a choice of the group returns. Group
// 14 belongs to another service class and exists to be filtered out of a telephony choice.
void SeedPlans()
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), R"(
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class, is_subtable) values
  (13, 'Междугородная', 'RUB', 'T', 1), (14, 'Интернет безлимит', 'RUB', 'I', 0);
insert into tariff_plans (tariff_plan_id, name, currency, service_class) values
  (11, 'Дальний', 'RUB', 'T'), (15, 'Ночной', 'RUB', 'T'), (16, 'Безлимит 100', 'RUB', 'I');
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt, end_dt) values
  (13, 11, '2026-01-01', '2026-06-30'), (13, 15, '2026-07-01', null), (14, 16, '2026-01-01', null);
insert into charge_plan_groups (charge_plan_group_id, name, currency, service_class) values
  (6, 'Аренда оборудования', 'RUB', 'T');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, end_dt, qty_sum, currency, note) values
  (61, 6, '2026-01-01', null, 350, 'RUB', 'модем');
insert into discount_plan_groups (discount_plan_group_id, name, currency) values
  (3, 'Скидки постоянным', 'RUB'), (4, 'Сезонные скидки', 'RUB');
insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, end_dt) values
  (31, 3, '2026-01-01', null), (41, 4, '2026-06-01', '2026-08-31');
insert into minpaymt_plan_groups (minpaymt_plan_group_id, name, currency, is_subtable) values
  (7, 'Минимальный платёж', 'RUB', 1);
insert into minpaymt_plans (minpaymt_plan_id, minpaymt_plan_group_id, begin_dt, end_dt) values
  (71, 7, '2026-01-01', '2026-12-31'), (72, 7, '2027-01-01', null);
)");
}

// Answers the selection dialog of class T once it is shown modally.
template <class T>
void AnswerPicker(const std::function<void(T &)> &Answer)
{
    // A modal dialog blocks its caller, so the answer has to be queued before the call that opens
    // it. The timer then fires inside the dialog's own event loop. The callbacks passed in capture
    // locals by reference, so those locals must live until the modal call returns.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, Answer] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<T *>(w); f && f->isVisible() && f->IsModal()) {
                // Stopping comes before the answer: clicks in Answer may run events again, and a
                // live timer would then answer the same dialog a second time.
                poll->stop();
                // The timer is the sender of the signal being handled, so it is released through
                // the event loop and not deleted on the spot.
                poll->deleteLater();
                Answer(*f);
                return;
            }
    });
    // Each tick looks through the top-level windows again, so the dialog may take any time to
    // appear.
    poll->start(10);
}

// With no current row the result is an empty string, so a comparison fails with a readable message
// instead of dereferencing null.
QString CurrentText(TfrmSelectPlanBase &f)
{
    return f.tvPlans->currentItem() ? f.tvPlans->currentItem()->text(0) : QString();
}

TEST_F(ClientsDM, TariffPlanGroupChoiceIsRememberedForTheNextService)
{
    SeedPlans();
    qint64 group = 0, subTable = 0;
    TDateTime begin = 0, end = 0;
    QString focused;
    AnswerPicker<TfrmSelectTariffPlan>([&](TfrmSelectTariffPlan &f) {
        // Only the telephony groups are offered.
        for (int i = 0; i < f.tvPlans->topLevelItemCount(); ++i)
            EXPECT_NE(f.tvPlans->topLevelItem(i)->text(0), QStringLiteral("Интернет безлимит"));
        bvxtest::SinkGuard boxes(IDOK);
        // With no row selected, OK must warn and leave the dialog open, which is what lets the
        // same callback go on to make a real choice below.
        f.tvPlans->setCurrentItem(nullptr);
        f.btOK->click();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Выберите группу тарифных планов, или план внутри группы"));
        EXPECT_TRUE(f.isVisible());
        // A plan id of 0 selects the row of the group itself, so the plan returned later comes
        // from the group and not from the click.
        f.FocusChoice(13, 0);
        f.btOK->click();
    });
    {
        bvxtest::SinkGuard boxes(IDOK);
        ASSERT_TRUE(dm->SelectPlanGroup(ttTariffPlan, u'T', u'T', 0, 0, QString(), 1, group, begin, end, subTable, 0));
    }
    EXPECT_EQ(group, 13);
    EXPECT_EQ(subTable, 11) << "a sub-table group gives its first plan";
    // The start date went in as 0 and comes back as today at midnight, so the expected value is
    // built without a time of day.
    EXPECT_EQ(begin, QDateTimeToDateTime(QDateTime(QDate::currentDate(), QTime())));
    EXPECT_EQ(dm->RememberedPlanGroup(ttTariffPlan), 13);

    // The next service passes no group: the dialog opens on the one confirmed before. A plan in
    // a group that is not a sub-table gives the group alone.
    group = 0;
    AnswerPicker<TfrmSelectTariffPlan>([&](TfrmSelectTariffPlan &f) {
        // The text is read before FocusChoice moves the selection, otherwise it would show this
        // callback's choice and not the row the dialog opened on.
        focused = CurrentText(f);
        f.FocusChoice(12, 10);
        f.btOK->click();
    });
    ASSERT_TRUE(dm->SelectPlanGroup(ttTariffPlan, u'T', u'T', 0, 0, QString(), 1, group));
    EXPECT_EQ(focused, QStringLiteral("Междугородная"));
    EXPECT_EQ(group, 12);

    AnswerPicker<TfrmSelectTariffPlan>([&](TfrmSelectTariffPlan &f) { f.btCancel->click(); });
    // Clearing the group makes a change visible: if the cancelled dialog wrote back the remembered
    // 12, the check for 0 would fail.
    group = 0;
    EXPECT_FALSE(dm->SelectPlanGroup(ttTariffPlan, u'T', u'T', 0, 0, QString(), 1, group));
    EXPECT_EQ(group, 0) << "a cancelled choice changes nothing";
    EXPECT_EQ(dm->RememberedPlanGroup(ttTariffPlan), 12);
    // No answer is queued here because this type must be refused without a dialog. If one opened,
    // nothing would close it and the test would hang.
    EXPECT_FALSE(dm->SelectPlanGroup(ttNone, u'T', u'T', 0, 0, QString(), 1, group));
}

TEST_F(ClientsDM, ChargePlanChoiceChecksThePlansPeriodAgainstTheService)
{
    SeedPlans();
    // A focusPlan of 0 stands for the group's row, a null question means that no message box may
    // appear, and an invalid end date means that the returned end stays 0.
    struct Case
    {
        const char *name;
        qint32 focusGroup, focusPlan;
        int answer;
        bool result;
        qint64 group, subTable;
        const char *question;
        QDate end;
    } cases[] = {
        // Plan 51 ends on 31 March, before the service starts in May.
        {"plan ended before the service, confirmed", 5, 51, IDOK, true, 5, 51,
         "Период действия плана периодического платежа", QDate(2026, 3, 31)},
        {"plan ended before the service, declined", 5, 51, IDCANCEL, false, 5, 51,
         "Период действия плана периодического платежа", QDate()},
        // A group row clears the plan the caller preset; the group's latest plan is open-ended.
        {"group row", 5, 0, IDOK, true, 5, 0, nullptr, QDate()},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The preset plan 52 differs from the results expected in the table. A returned 51 proves
        // that the chosen plan replaced it, and a returned 0 proves that the group row cleared it.
        qint64 group = 0, subTable = 52;
        // The service starts on 1 May 2026. Plan 51 ends on 31 March 2026, before that, so
        // choosing it raises the period question.
        TDateTime begin = QDateTimeToDateTime(QDateTime(QDate(2026, 5, 1), QTime())), end = 0;
        AnswerPicker<TfrmSelectChargePlan>([&](TfrmSelectChargePlan &f) {
            f.FocusChoice(row.focusGroup, row.focusPlan);
            f.btOK->click();
        });
        // The guard has to be in place before the call, because it supplies the reply to the
        // period question: IDOK accepts the plan, IDCANCEL makes the call return false.
        bvxtest::SinkGuard boxes(row.answer);
        EXPECT_EQ(dm->SelectPlanGroup(ttChargePlan, u'T', u'C', 0, 0, QString(), 1, group, begin, end, subTable, 0),
                  row.result);
        // These checks hold for the declined row too: group and plan come back as 5 and 51
        // although the call returned false, and the end date alone stays 0. A caller must
        // therefore go by the result, not by whether the ids changed.
        EXPECT_EQ(group, row.group);
        EXPECT_EQ(subTable, row.subTable);
        if (row.question) {
            ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
            EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.startsWith(QString::fromUtf8(row.question)));
        } else {
            EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
        }
        EXPECT_EQ(end, row.end.isValid() ? QDateTimeToDateTime(QDateTime(row.end, QTime())) : 0);
    }
    // OK without a choice keeps the dialog open without a message.
    qint64 group = 0;
    AnswerPicker<TfrmSelectChargePlan>([&](TfrmSelectChargePlan &f) {
        bvxtest::SinkGuard boxes(IDOK);
        f.tvPlans->setCurrentItem(nullptr);
        f.btOK->click();
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
        // The dialog is still open at this point, so it must be cancelled or SelectPlanGroup would
        // not return.
        f.btCancel->click();
    });
    EXPECT_FALSE(dm->SelectPlanGroup(ttChargePlan, u'T', u'C', 0, 0, QString(), 1, group));
}

TEST_F(ClientsDM, DiscountAndMinimumPaymentChoices)
{
    SeedPlans();
    qint64 group = 0, subTable = 0;
    // 1 February 2026 lies within discount plan 31, which runs from 1 January with no end, so no
    // period question is expected.
    TDateTime begin = QDateTimeToDateTime(QDateTime(QDate(2026, 2, 1), QTime())), end = 0;
    AnswerPicker<TfrmSelectDiscountPlan>([&](TfrmSelectDiscountPlan &f) {
        // A plan row stands for its group.
        EXPECT_TRUE(f.frameDiscountPlans->Focus(TframeSimplePlans::nkPlan, 31));
        f.btOK->click();
    });
    {
        bvxtest::SinkGuard boxes(IDOK);
        ASSERT_TRUE(dm->SelectPlanGroup(ttDiscountPlan, QChar(), u'D', 0, 0, QStringLiteral("RUB"), 1, group, begin,
                                        end, subTable, 0));
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
    }
    EXPECT_EQ(group, 3);
    EXPECT_EQ(subTable, 0) << "a discount choice is a group only";

    // Without the reset, discount group 3 would be passed to the next dialog as its preset group.
    group = 0;
    AnswerPicker<TfrmSelectMinPaymentPlan>([&](TfrmSelectMinPaymentPlan &f) {
        // Plan 72 is the second of group 7, so getting 72 back shows that the chosen plan is
        // returned and not the group's first, 71.
        EXPECT_TRUE(f.frameMinPaymentPlans->Focus(TframeSimplePlans::nkPlan, 72));
        f.btOK->click();
    });
    {
        bvxtest::SinkGuard boxes(IDOK);
        ASSERT_TRUE(dm->SelectPlanGroup(ttMinPayPlan, QChar(), u'A', 0, 0, QString(), 1, group, begin, end, subTable, 0));
    }
    EXPECT_EQ(group, 7);
    EXPECT_EQ(subTable, 72);
    EXPECT_EQ(end, 0) << "the group's latest plan is open-ended";
}

TEST_F(ClientsDM, PlanGroupDialogsShot)
{
    SeedPlans();
    // These dialogs are built directly and shown without a modal loop, so no queued answer is
    // needed. The presets are set before show() so that the opened dialog reflects them.
    auto shoot = [](TfrmSelectPlanBase &f, const char *name) {
        f.show();
        bvxtest::SaveShot(&f, QString::fromLatin1(name));
        EXPECT_GT(f.tvPlans->topLevelItemCount(), 0) << name;
    };
    {
        TfrmSelectTariffPlan f;
        f._ServiceClass = u'T';
        f._SelectMode = smGroup;
        f._TariffGroupID = 13;
        f._TariffPlanID = 15;
        shoot(f, "select_tariff_plan");
        // With both a group and a plan preset, the plan's row is the current one: 15 is the second
        // plan of group 13.
        EXPECT_EQ(CurrentText(f), QStringLiteral("Ночной"));
    }
    {
        TfrmSelectChargePlan f;
        f._ServiceClass = u'T';
        f._ChargeGroupID = 5;
        shoot(f, "select_charge_plan");
        EXPECT_EQ(CurrentText(f), QStringLiteral("Абонплаты"));
    }
    {
        TfrmSelectDiscountPlan f;
        f._DiscountGroupID = 4;
        f.show();
        // Pending events are run first, so that work the dialog queued while being shown is done
        // before the shot and the focus check.
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("select_discount_plan"));
        EXPECT_EQ(f.frameDiscountPlans->FocusedGroupID(), 4) << "the preset group is focused";
    }
    {
        TfrmSelectMinPaymentPlan f;
        f._MinPayGroupID = 7;
        f._MinPayPlanID = 72;
        f.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("select_min_payment_plan"));
        // Groups and plans are numbered in separate tables, so the id alone would not tell which
        // kind of row is focused.
        EXPECT_EQ(f.frameMinPaymentPlans->CurrentKind(), TframeSimplePlans::nkPlan);
        EXPECT_EQ(f.frameMinPaymentPlans->CurrentId(), 72) << "the preset plan is focused";
    }
}

} // namespace
