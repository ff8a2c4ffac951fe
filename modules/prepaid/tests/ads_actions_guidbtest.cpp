// The advertising actions list and card over the demo data as the demo administrator: the list's
// columns and the record of an action with the fields the grid leaves out, the two bottom panels
// that read only while shown, and the dialog of a subscriber row.
#include "prepaid/ads_actions.h"

#include "prepaid_screens_fixture.h"

#include "next_modal.h"
#include "shots.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Common steps of the tests below. Test data is written through the su connection, while the
// screens read through db, so the two sides are separate.
class AdsActionsScreens : public PrepaidScreensFixture
{
protected:
    // Runs over su, not over the connection the screens are given.
    void Exec(const std::string &sql) { bvxtest::exec(su.get(), sql); }
    // The column of a header caption; -1 when the grid has none.
    static int Column(QTableWidget *g, const QString &ACaption)
    {
        // The caption must match exactly. Looking columns up by caption keeps the tests
        // independent of their order.
        for (int c = 0; c < g->columnCount(); ++c)
            if (g->horizontalHeaderItem(c)->text() == ACaption)
                return c;
        return -1;
    }
    // Field caption -> value of the record viewer.
    static QMap<QString, QString> Record(QDialog *d)
    {
        // Without a vstRecord grid the map stays empty, so the expectations on its values fail
        // instead of the test crashing. If a caption occurs twice, the later row wins.
        QMap<QString, QString> r;
        auto *g = d->findChild<QTableWidget *>(QStringLiteral("vstRecord"));
        for (int i = 0; g && i < g->rowCount(); ++i)
            r[Cell(g, i, 0)] = Cell(g, i, 1);
        return r;
    }
    // Gives the list its connection, sets the period to December 2026 and reads. The action 6801
    // used below begins on 01.12.2026, so it falls into this period. Focus comes after this call,
    // once there are rows to focus.
    void ShowDecember(TframeAdsActions &list)
    {
        list.SetConnection(db.get());
        list.edFrom->setDate(QDate(2026, 12, 1));
        list.edTo->setDate(QDate(2026, 12, 31));
        list.Refresh();
    }
};

// Sets the bonus fields of one action in the database, then compares its row with them column by
// column, and after that the record window, where dates and codes appear that the grid joins or
// omits.
TEST_F(AdsActionsScreens, TheListShowsTheBonusTermsAndTheRecordTheFieldsTheGridLeavesOutShot)
{
    // A money bonus with a grant condition, a delay and a gift service with its plan group.
    Exec("update ads_actions set on_payment_more_than_chrg_qty = 2.5, bonus_currency = 'RUB', delay_qty = 3,"
         " bonus_service_type_id = 6802, bonus_table_id = (select min(charge_plan_group_id) from charge_plan_groups)"
         " where ads_action_id = 6801");
    // Picks the group with the lowest id, the same one the update above stores through min(), so
    // the expected name does not depend on the demo data. The currency name is read for the same
    // reason.
    const QString plan = QString::fromStdString(Q("select name from charge_plan_groups order by charge_plan_group_id limit 1"));
    const QString currency = QString::fromStdString(Q("select name from currencies where currency = 'RUB'"));
    TframeAdsActions list;
    ShowDecember(list);
    list.Focus(6801);
    ASSERT_EQ(list.CurrentId(), 6801);
    const int r = list.grid->currentRow();
    const QList<QPair<QString, QString>> cells = {
        {u"Название"_qs, u"Зимние минуты"_qs},
        {u"Период действия"_qs, u"С 01.12.2026 по 28.02.2027"_qs},
        {u"Тип акции"_qs, u"Лояльность"_qs},
        {u"Период действия бонуса"_qs, u"Месяц"_qs},
        {u"Кол-во периодов действия бонуса"_qs, u"1"_qs},
        {u"Тип бонуса"_qs, u"Минуты"_qs},
        {u"Кол-во единиц бонуса"_qs, u"100"_qs},
        {u"Условие начисления бонуса"_qs, u"2.5"_qs},
        {u"Валюта бонуса"_qs, currency},
        {u"Отсрочка"_qs, u"3"_qs},
        {u"Период действия отсрочки"_qs, u"День"_qs},
        {u"Тип услуги"_qs, u"Подарочная услуга"_qs},
        {u"План"_qs, plan},
    };
    // The column is asserted before the cell is read: a missing caption ends the test with its
    // name instead of reading column -1.
    for (const auto &c : cells) {
        const int col = Column(list.grid, c.first);
        ASSERT_GE(col, 0) << c.first.toStdString();
        EXPECT_EQ(Cell(list.grid, r, col), c.second) << c.first.toStdString();
    }
    EXPECT_EQ(list.grid->horizontalHeaderItem(Column(list.grid, u"Условие начисления бонуса"_qs))->toolTip(),
              u"Условие начисления бонуса: при превышении начисления в N раз"_qs);

    QDialog *view = list.ShowRecord();
    ASSERT_NE(view, nullptr);
    // The grid shows the period as one text, the record as two dates. Coded values come with their
    // code here, as in "Минуты (M)".
    const QMap<QString, QString> rec = Record(view);
    EXPECT_EQ(rec.value(u"Дата начала действия акции"_qs), u"01.12.2026"_qs);
    EXPECT_EQ(rec.value(u"Дата окончания действия акции"_qs), u"28.02.2027"_qs);
    EXPECT_EQ(rec.value(u"Тип акции (код)"_qs), u"LOYAL"_qs);
    EXPECT_EQ(rec.value(u"Тип бонуса"_qs), u"Минуты (M)"_qs);
    EXPECT_EQ(rec.value(u"Валюта бонуса"_qs), currency + u" (RUB)"_qs);
    EXPECT_EQ(rec.value(u"Условие начисления бонуса"_qs), u"2.5"_qs);
    // Lets the pending paint and layout events run, so that the picture shows the finished window.
    QApplication::processEvents();
    bvxtest::SaveShot(view, QStringLiteral("prepaid_ads_action_record"));
    view->close();

    // No current action, nothing to view.
    list.grid->clearSelection();
    // clearSelection removes the selection but does not by itself move the grid's current cell, so
    // this also checks that a row left without selection does not count as the current action.
    EXPECT_EQ(list.ShowRecord(), nullptr);
    EXPECT_FALSE(list.btnView->isEnabled());
}

// Follows the row counts of both bottom panels while they are hidden, shown and refocused, then
// checks in a second list that the hidden state was remembered and that the parameter value
// appears once the action's type offers it.
TEST_F(AdsActionsScreens, BottomPanelsReadOnlyWhileShownAndTheParametersFollowTheActionsType)
{
    // A value of a parameter that the action's type (LOYAL) does not offer.
    Exec("insert into ads_action_params (ads_action_id, param_code, value, begin_date, end_date)"
         " values (6801, 'ADS_MIN_TOPUP', '500', date '2026-12-01', date '2026-12-31')");
    // Must come before the first list: the panel states are kept in these settings, and the second
    // list is expected to find them there.
    CreateGlobalConfig(QStringLiteral("Brovix/Test")); // in the private home
    {
        // This list lives in its own block, so it is gone before the next one is created and the
        // state can reach that one only through the settings.
        TframeAdsActions list;
        ShowDecember(list);
        list.Focus(6801);
        EXPECT_EQ(list.gridSubscribers->rowCount(), 1);
        EXPECT_EQ(list.gridParams->rowCount(), 0) << "the type offers no parameters";

        list.vtiSubscribers->setChecked(false);
        // Dropping the selection first makes the next Focus a real change of action; focusing a
        // row that is already selected might read nothing in any case and would prove little.
        list.grid->clearSelection();
        list.Focus(6801);
        // isHidden is true only for a widget hidden explicitly. The list itself has not been shown
        // here, so isVisible would be false for an open panel too.
        EXPECT_TRUE(list.dckPnlSubscribers->isHidden());
        EXPECT_EQ(list.gridSubscribers->rowCount(), 0) << "a hidden panel reads nothing";
        // No new Focus follows: switching the panel on has to read the rows by itself.
        list.vtiSubscribers->setChecked(true);
        EXPECT_EQ(list.gridSubscribers->rowCount(), 1) << "shown again, it reads the focused action";
        // Only this panel is left switched off, so the two checks on the next list tell a restored
        // state from a default shared by both panels.
        list.vtiParams->setChecked(false);
    }

    // The type that offers the parameter: its value is listed with its dates.
    Exec("update ads_actions set ads_action_type_id = 6801 where ads_action_id = 6801");
    TframeAdsActions list;
    EXPECT_FALSE(list.vtiParams->isChecked()) << "the panel's state is kept in the settings";
    EXPECT_TRUE(list.vtiSubscribers->isChecked());
    ShowDecember(list);
    list.Focus(6801);
    // The type now offers the parameter, yet the count is 0 because the panel is still hidden.
    // Switching it on in the next step gives the one row.
    EXPECT_EQ(list.gridParams->rowCount(), 0);
    list.vtiParams->setChecked(true);
    ASSERT_EQ(list.gridParams->rowCount(), 1);
    EXPECT_EQ(Cell(list.gridParams, 0, 1), u"500"_qs);
    EXPECT_EQ(Cell(list.gridParams, 0, Column(list.gridParams, u"Дата начала"_qs)), u"01.12.2026"_qs);
    EXPECT_EQ(Cell(list.gridParams, 0, Column(list.gridParams, u"Дата окончания"_qs)), u"31.12.2026"_qs);
    EXPECT_EQ(Cell(list.gridParams, 0, Column(list.gridParams, u"Период действия"_qs)), u"01.12.2026 - 31.12.2026"_qs);
    list.resize(1000, 520);
    list.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&list, QStringLiteral("prepaid_ads_actions_panels"));
}

// Takes one new action through its whole card: adding subscribers, refusing a duplicate, editing
// and cancelling a row, saving, then turning the bonus into a gift service and saving again. Each
// part starts from the rows the one before it left.
TEST_F(AdsActionsScreens, ASubscriberRowIsEditedInItsDialogAndAGiftServiceLocksItsType)
{
    // Only the type is filled in, so the card opens for a new action and the rest is entered
    // through its controls.
    TAdsRoutines::TAction a;
    a.TypeId = 6801;
    TfrmAdsActions card(db.get(), a);
    EXPECT_EQ(card.btnPlan->text(), u"( не указан )"_qs);
    card.edName->setText(u"Приведи друга"_qs);
    card.edBegin->setDate(QDate(2027, 3, 1));
    card.edEnd->setDate(QDate(2027, 3, 31));
    card.cmbBonusType->setCurrentIndex(card.cmbBonusType->findData(u"C"_qs));
    card.cmbCurrency->setCurrentIndex(card.cmbCurrency->findData(u"RUB"_qs));
    card.edQty->setText(u"100"_qs);
    card.cmbSubServiceType->setCurrentIndex(card.cmbSubServiceType->findData(u"6801"_qs));
    // The two clicks add the keys 6801:202 and 6801:201. The combos then still hold 6801:201,
    // which is why a third click is refused as a duplicate.
    card.cmbSubGroup->setCurrentIndex(card.cmbSubGroup->findData(u"202"_qs));
    card.btnAddSubscriber->click();
    card.cmbSubGroup->setCurrentIndex(card.cmbSubGroup->findData(u"201"_qs));
    card.btnAddSubscriber->click();
    ASSERT_EQ(card.gridSubscribers->rowCount(), 2);
    // Emptied so that the comparison below sees only the message of the next click. The same is
    // done before the other message checks.
    bvxtest::Boxes::seen.clear();
    card.btnAddSubscriber->click();
    EXPECT_EQ(BoxTexts(), QStringList{u"Такой участник акции уже есть"_qs});
    EXPECT_EQ(card.gridSubscribers->rowCount(), 2);

    // Another bonus: the type may change, among the service types of accounting types O and P only.
    bvxtest::Boxes::seen.clear();
    // Registered before EditSubscriber, which does not return until its dialog is closed. The
    // lambda works inside the open dialog, and the true here goes with an edit expected to be
    // accepted.
    bvxtest::OnNextModal<QDialog>(true, [&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), u"Участники акции (редактировать)"_qs);
        auto *type = d->findChild<QComboBox *>(QStringLiteral("cbxServiceTypeName"));
        auto *group = d->findChild<QComboBox *>(QStringLiteral("cbxClientGroupName"));
        // Inside a lambda a failed ASSERT leaves only the lambda, not the test; it keeps the lines
        // below from using a null pointer.
        ASSERT_TRUE(type && group);
        EXPECT_TRUE(type->isEnabled());
        QStringList offered;
        for (int i = 0; i < type->count(); ++i)
            offered << type->itemData(i).toString();
        // Both sides are joined in order, so the check covers the sequence by id as well as the
        // set, and an extra empty item would fail it.
        EXPECT_EQ(offered.join(u','),
                  QString::fromStdString(Q("select string_agg(service_type_id::text, ',' order by service_type_id)"
                                           " from service_types where accounting_type in ('O', 'P')")));
        // The first row's key again: refused, the dialog stays open.
        group->setCurrentIndex(group->findData(u"202"_qs));
        d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(BoxTexts(), QStringList{u"Такой участник акции уже есть"_qs});
        // With type 6802 and no group the key is unique again, so the dialog can be accepted and
        // row 1 becomes 6802 without a group.
        type->setCurrentIndex(type->findData(u"6802"_qs));
        group->setCurrentIndex(0); // no group
    });
    EXPECT_TRUE(card.EditSubscriber(1));
    EXPECT_EQ(Cell(card.gridSubscribers, 1, 0), u"Подарочная услуга"_qs);
    EXPECT_EQ(Cell(card.gridSubscribers, 1, 1), QString());

    // Cancel changes nothing.
    bvxtest::OnNextModal<QDialog>(false, [](QDialog *d) {
        auto *group = d->findChild<QComboBox *>(QStringLiteral("cbxClientGroupName"));
        group->setCurrentIndex(group->findData(u"203"_qs));
    });
    EXPECT_FALSE(card.EditSubscriber(0));
    // Row 0 still shows the name of group 202, although 203 was chosen before the cancel.
    EXPECT_EQ(Cell(card.gridSubscribers, 0, 1), u"Частные"_qs);

    // The first save creates the action, and its id is kept to check that the second save below
    // writes to the same one.
    const qint64 id = card.Save();
    ASSERT_GT(id, 0);
    // coalesce prints a missing group as "-". Without it the joined text would be null for that
    // row and string_agg would leave the row out.
    EXPECT_EQ(Q("select string_agg(service_type_id || ':' || coalesce(client_group_id::text, '-'), ' ' order by "
                "service_type_id) from ads_action_subscribers where ads_action_id = " + std::to_string(id)),
              "6801:202 6802:-") << "a row without a group is stored with none";

    // A gift service: its plan group needs the service first.
    card.cmbBonusType->setCurrentIndex(card.cmbBonusType->findData(u"R"_qs));
    card.cmbServiceType->setCurrentIndex(0);
    bvxtest::Boxes::seen.clear();
    card.btnPlan->click();
    EXPECT_EQ(BoxTexts(), QStringList{u"Укажите услугу"_qs});
    card.cmbServiceType->setCurrentIndex(card.cmbServiceType->findData(u"6802"_qs));
    const qint64 group = std::stoll(Q("select min(charge_plan_group_id) from charge_plan_groups"));
    // The hook is shared by all cards, so it is kept here and put back right after the click,
    // before any check. The replacement refers to local variables and must not outlive this test.
    auto keep = TfrmAdsActions::PlanChooser();
    qint64 askedFor = 0;
    TfrmAdsActions::PlanChooser() = [&](QWidget *, qint64 AService, qint64 &AGroup, qint64 &APlan) {
        // Records which service the card passes, to show that the plan choice follows the service
        // combo. The answer names a group with a plan id of 0, and the button is then expected to
        // show the group's name.
        askedFor = AService;
        AGroup = group;
        APlan = 0;
        return true;
    };
    card.btnPlan->click();
    TfrmAdsActions::PlanChooser() = keep;
    EXPECT_EQ(askedFor, 6802);
    EXPECT_EQ(card.btnPlan->text().toStdString(),
              Q("select name from charge_plan_groups where charge_plan_group_id = " + std::to_string(group)));
    // The row shows the gift's type and cannot change it.
    bvxtest::OnNextModal<QDialog>(true, [&](QDialog *d) {
        auto *type = d->findChild<QComboBox *>(QStringLiteral("cbxServiceTypeName"));
        EXPECT_FALSE(type->isEnabled());
        EXPECT_EQ(type->currentData().toString(), u"6802"_qs);
        // Shown and painted inside the callback, because the dialog exists only until
        // EditSubscriber returns.
        d->show();
        QApplication::processEvents();
        bvxtest::SaveShot(d, QStringLiteral("prepaid_ads_action_subscriber"));
    });
    // Row 0 goes from 6801:202 to 6802:202. Row 1 is 6802 without a group, so the keys still
    // differ and the edit is accepted.
    EXPECT_TRUE(card.EditSubscriber(0));
    EXPECT_EQ(Cell(card.gridSubscribers, 0, 0), u"Подарочная услуга"_qs);
    // The same id means that the second save updated the stored action instead of adding another.
    ASSERT_EQ(card.Save(), id);
    // Joining with || gives null if any part is null, so this also shows that the type, the
    // service and the plan group were all stored.
    EXPECT_EQ(Q("select bonus_type || ':' || bonus_service_type_id || ':' || bonus_table_id from ads_actions"
                " where ads_action_id = " + std::to_string(id)),
              "R:6802:" + std::to_string(group));
}

} // namespace
