// Staff take the VoIP operator's subscribers through their life cycle: activate one, warn the
// ticked ones (not the selected ones), mark a set in one go, notify and delete, see the deleted
// only in their own modes and restore one, and look at the resources of the selected; shot.
#include "client_objects_dm.h"

#include "voip/actual_wires_screens.h"
#include "voip/subscriber_screens.h"
#include "voip/data/web_login_routines.h"

#include "base/message_sink.h"
#include "session/permissions.h"
#include "session/session.h"
#include "shell/frame_host.h"
#include "ui/data_form.h"
#include "ui/framer_dialog.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Asks over a connection handle of its own rather than the program's CurrentDBConnection(), so a
// check reads what the window has written to the database, not what its grid shows. The single
// value comes back as text, hence counts are compared with "1" or "0".
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// Changes data behind the window's back. A frame already filled does not learn of it here, so a
// test either writes before it builds the frame or calls Reload(), UpdateActions() or
// TbvxPermissions::Reset() afterwards.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// Every test gets a new fixture object, but the message box answer, the two frame hooks and the
// permissions outlive it. SetUp and TearDown therefore put them back, and no test depends on the
// order in which the tests run.
class SubscribersUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test deletes and adds numbers of the same demo subscribers: it begins from the template.
        bvxtest::renewTestDatabase();
        // A fatal failure here skips the rest of SetUp and the test body, while TearDown still
        // runs.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The sink stands in for real boxes, so a trigger() that asks something returns without a
        // person at the screen. It is installed before StartDM, which covers boxes raised while
        // the data module starts.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        // The answer is static and a test may leave it at IDNO, IDYES or IDCANCEL, so each test
        // starts again from OK.
        bvxtest::Boxes::answer = IDOK;
        objtest::StartDM();
    }
    void TearDown() override
    {
        // The hooks are static and the tests put in lambdas that capture their own locals by
        // reference. Left in place, such a lambda would point at dead variables in the next test.
        TframeZntrsClients::AskSwitchDate() = oldAsk;
        TframeZntrsClients::ChooseWire() = oldChoose;
        // Drops the rights read during the test, so that a right granted by one test is not still
        // held in the next.
        TbvxPermissions::Reset();
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
    }
    // Client names in the order shown. Comparing the whole list with one name also proves that no
    // other row is there.
    static QStringList Names(QTreeWidget *Tree)
    {
        QStringList l;
        for (int i = 0; i < Tree->topLevelItemCount(); ++i)
            l << Tree->topLevelItem(i)->text(TframeZntrsClients::NameColumn());
        return l;
    }
    // First row whose name matches exactly, or nullptr. Callers that use the result at once need
    // to know the row is there, which is why several tests assert on Row() first. Call it again
    // after a refresh instead of keeping the pointer, since a refresh may rebuild the items.
    static QTreeWidgetItem *Row(QTreeWidget *Tree, const QString &Name)
    {
        for (int i = 0; i < Tree->topLevelItemCount(); ++i)
            if (Tree->topLevelItem(i)->text(TframeZntrsClients::NameColumn()) == Name)
                return Tree->topLevelItem(i);
        return nullptr;
    }
    // Joins the texts of the boxes seen since the last clear. It is empty when there were none,
    // and equal to a single text only if exactly one box came up.
    QString Boxes() const
    {
        QStringList l;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            l << r.Text;
        return l.join(QStringLiteral(" | "));
    }
    QTemporaryDir home;
    TMessageBoxHandler oldHandler;
    // These initialisers run when the fixture is constructed, before SetUp and the test body, so
    // they copy the program's own hooks before a test can replace them.
    std::function<bool(QWidget *, const QString &, QDate &)> oldAsk = TframeZntrsClients::AskSwitchDate();
    std::function<qint64(QWidget *, const QList<TAvailWire> &)> oldChoose = TframeZntrsClients::ChooseWire();
};

// In the SQL checks kPetrov is client 97301, kSidorov 97401 and kKuznetsov 97402.
const QString kPetrov = QStringLiteral("Петров Пётр Петрович");
const QString kSidorov = QStringLiteral("Сидоров Сидор");
const QString kKuznetsov = QStringLiteral("Кузнецов Кузьма");

// One window goes through all the steps and later ones build on earlier ones: the client restored
// in the deleted mode is the second row in the warning mode, and the one warned is then marked and
// deleted.
TEST_F(SubscribersUi, TheLifeCycleStepsActOnTheirRowsShot)
{
    const TShowFramerResult shown = ShowFramer(nullptr, TswDataFrameClass::Of<TframeZntrsClients>(), dtStatus, doAppWindow);
    ASSERT_TRUE(shown.Form);
    shown.Form->resize(1000, 480);
    QApplication::processEvents();
    auto *f = shown.Form->findChild<TframeZntrsClients *>();
    ASSERT_TRUE(f);
    // Picks a mode by its visible text. An unknown text gives index -1, which leaves the combo box
    // with no choice, so a renamed mode shows up as a failing check on the list.
    auto mode = [&](const char *Text) { f->cmbViewMode->setCurrentIndex(f->cmbViewMode->findText(QString::fromUtf8(Text))); };
    // Opens on the subscribers not activated yet; the date editor belongs to the debtors only.
    EXPECT_EQ(f->cmbViewMode->currentText(), QStringLiteral("Неактивированные абоненты"));
    EXPECT_EQ(Names(f->tvList), QStringList{kKuznetsov});
    EXPECT_FALSE(f->acOnDateShown->isVisible());
    f->tvList->setCurrentItem(Row(f->tvList, kKuznetsov));
    // trigger() does nothing on a disabled action, so this is asserted first; otherwise the
    // database check below would fail without showing why.
    ASSERT_TRUE(f->acActivateAbonent->isEnabled());
    f->acActivateAbonent->trigger();
    EXPECT_EQ(Q("select is_activated from zntrs_subscribers where client_id = 97402"), "1");
    // The row no longer fits the mode once activated, so an empty list shows that the step also
    // refreshed the grid.
    EXPECT_TRUE(Names(f->tvList).isEmpty());
    mode("Должники");
    EXPECT_TRUE(f->acOnDateShown->isVisible());
    EXPECT_TRUE(f->acLimitShown->isVisible());

    // The deleted client stays out of the other modes.
    mode("Все абоненты");
    EXPECT_TRUE(Names(f->tvList).contains(kPetrov));
    EXPECT_FALSE(Names(f->tvList).contains(kSidorov));
    EXPECT_FALSE(f->acRestoreClient->isVisible());
    mode("Удалённые клиенты (все)");
    EXPECT_EQ(Names(f->tvList), QStringList{kSidorov});
    f->tvList->setCurrentItem(Row(f->tvList, kSidorov));
    ASSERT_TRUE(f->acRestoreClient->isEnabled());
    // Restoring is needed further down as well: without it this client would be missing from the
    // warning mode.
    f->acRestoreClient->trigger();
    EXPECT_TRUE(Names(f->tvList).isEmpty());

    // To warn: the ticked row is warned, not the selected one.
    mode("Абоненты к предупреждению");
    ASSERT_TRUE(Row(f->tvList, kPetrov));
    ASSERT_TRUE(Row(f->tvList, kSidorov));
    EXPECT_TRUE(f->acWBD->isVisible());
    EXPECT_FALSE(f->acDel->isVisible());
    EXPECT_FALSE(f->acWBD->isEnabled());
    // One row is selected and another one ticked on purpose. Were both the same row, the checks
    // could not tell which of the two the action follows.
    f->tvList->clearSelection();
    Row(f->tvList, kSidorov)->setSelected(true);
    Row(f->tvList, kPetrov)->setCheckState(TframeZntrsClients::NameColumn(), Qt::Checked);
    ASSERT_TRUE(f->acWBD->isEnabled());
    QApplication::processEvents();
    bvxtest::SaveShot(shown.Form, QStringLiteral("zntrs_clients"));
    f->acWBD->trigger();
    EXPECT_EQ(Q("select count(*) from zntrs_subscribers where nt_will_be_deleted_dt is not null and client_id = 97301"), "1");
    EXPECT_EQ(Q("select count(*) from zntrs_subscribers where nt_will_be_deleted_dt is not null and client_id = 97401"), "0");
    // The kinds are joined, so a second notice would give "WBD,WBD" and fail.
    EXPECT_EQ(Q("select string_agg(kind, ',') from zntrs_client_notices where client_id = 97301"), "WBD");
    // The warning is mailed with the step: queued for the sender to the subscriber's e-mail.
    EXPECT_EQ(Q("select count(*) from zntrs_client_notices n join mail_queue m on m.mail_queue_id = n.mail_queue_id "
                "where n.client_id = 97301 and n.sent_dt is not null and m.process_state = 'queued' "
                "and m.mail_list = 'petrov@example.com' and m.subject = 'Предупреждение об удалении учётной записи'"),
              "1");
    {
        // The warning's dates in the grid: the deletion falls 30 days after it.
        QTreeWidgetItem *petrov = Row(f->tvList, kPetrov);
        // Finds a column by its field name, so the checks survive a change in column order. An
        // unknown field gives -1, for which the item's text is empty and the comparison fails.
        const auto col = [](const char *Field) {
            for (int i = 0; i < SubscriberColumns().size(); ++i)
                if (SubscriberColumns().at(i).Field == QLatin1String(Field))
                    return i;
            return -1;
        };
        const QDate today = QDate::currentDate();
        // A date as dd.MM.yyyy takes ten characters, so left(10) cuts off a time of day that may
        // follow it.
        EXPECT_EQ(petrov->text(col("nt_will_be_deleted_dt")).left(10), today.toString(u"dd.MM.yyyy"_qs));
        // For example, a warning on 01.11.2026 shows 01.12.2026 here, because November has 30
        // days.
        EXPECT_EQ(petrov->text(col("marked_for_delete_dt")).left(10), today.addDays(30).toString(u"dd.MM.yyyy"_qs));
        EXPECT_EQ(petrov->text(col("payment_scheme_name")), u"Предоплата"_qs);
        EXPECT_EQ(petrov->text(col("mail")), u"petrov@example.com"_qs);
        EXPECT_TRUE(f->tvList->header()->isSectionHidden(col("is_service_client"))) << "an \"off\" column";
        EXPECT_FALSE(f->tvList->header()->isSectionHidden(col("login")));
    }
    EXPECT_EQ(Row(f->tvList, kPetrov)->checkState(TframeZntrsClients::NameColumn()), Qt::Unchecked) << "ticks clear at the refresh";

    // Marking two selected rows: only the one that qualifies, both writes in one call.
    f->tvList->clearSelection();
    // The marking actions go by the selection, unlike the warning and the deletion, which go by
    // the ticks.
    Row(f->tvList, kPetrov)->setSelected(true);
    Row(f->tvList, kSidorov)->setSelected(true);
    EXPECT_TRUE(f->acMarkForDel->isEnabled());
    // With several rows selected the action is enabled as soon as one of them can take the mark.
    // Below, with the warned subscriber selected alone, it is disabled.
    EXPECT_TRUE(f->acMarkForWBD->isEnabled()) << "Sidorov was not warned yet";
    f->acMarkForDel->trigger();
    // Both selected clients carry the mark. The ids are sorted inside the aggregate, so the text
    // does not depend on the order in which the rows were written.
    EXPECT_EQ(Q("select string_agg(client_id::text, ',' order by client_id) from zntrs_subscribers "
                "where nt_has_been_deleted_chk = 1"),
              "97301,97401");
    f->tvList->clearSelection();
    Row(f->tvList, kPetrov)->setSelected(true);
    EXPECT_FALSE(f->acMarkForWBD->isEnabled()) << "a warned subscriber takes no warning mark";

    // Notify and delete the ticked: the client leaves the live modes, its login goes to quarantine.
    mode("Абоненты к удалению");
    EXPECT_TRUE(f->acDel->isVisible());
    Row(f->tvList, kPetrov)->setCheckState(TframeZntrsClients::NameColumn(), Qt::Checked);
    // Emptied so that first() is the question asked by this step and not a box from an earlier
    // one. The answer is still the OK from SetUp, so the deletion goes ahead.
    bvxtest::Boxes::seen.clear();
    f->acDel->trigger();
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QStringLiteral("Удалить отмеченных абонентов?"));
    EXPECT_EQ(Q("select count(*) from zntrs_deleted_clients where client_id = 97301"), "1");
    EXPECT_FALSE(Names(f->tvList).contains(kPetrov));
    EXPECT_EQ(Q("select count(*) from zntrs_login_quarantine where client_id = 97301"), "3");
    // The join counts a notice only if its mail is really in the queue; a notice without a mail
    // would give 0.
    EXPECT_EQ(Q("select count(*) from zntrs_client_notices n join mail_queue m on m.mail_queue_id = n.mail_queue_id "
                "where n.client_id = 97301 and n.kind = 'HBD' and m.subject = 'Учётная запись удалена'"),
              "1");
    mode("Удалённые клиенты (в карантине)");
    // Only one name is left because the other deleted client was restored earlier in this test.
    EXPECT_EQ(Names(f->tvList), QStringList{kPetrov});
    // The window is destroyed here, while the data module still runs; TearDown stops it
    // afterwards.
    delete shown.Form.data();
}

TEST_F(SubscribersUi, TheResourcesPageShowsTheSelectedSubscribers)
{
    // The frame is built directly, without ShowFramer and a host window, and is never shown.
    TframeZntrsClients f(nullptr);
    f.cmbViewMode->setCurrentIndex(f.cmbViewMode->findText(QStringLiteral("Все клиенты")));
    f.Reload();
    ASSERT_TRUE(Row(f.tvList, kKuznetsov));
    f.tvList->clearSelection();
    Row(f.tvList, kKuznetsov)->setSelected(true);
    f.acWires->trigger();
    ASSERT_TRUE(f.FWiresFrame);
    EXPECT_EQ(f.FWiresFrame->tvList->topLevelItemCount(), 0) << "no resources in that group";
    // The page follows the selection: from here on only the selection changes, and the resources
    // are expected without triggering the action again.
    f.tvList->clearSelection();
    ASSERT_TRUE(Row(f.tvList, QStringLiteral("ООО \"СипНет\"")));
    Row(f.tvList, QStringLiteral("ООО \"СипНет\""))->setSelected(true);
    bool sip = false;
    for (int i = 0; i < f.FWiresFrame->tvList->topLevelItemCount(); ++i)
        sip = sip || f.FWiresFrame->tvList->topLevelItem(i)->text(1) == QLatin1String("74957009999");
    EXPECT_TRUE(sip);
    // Choosing the shown page again closes it.
    f.acWires->trigger();
    // The frame itself is not on screen, so isVisible() would be false in any case.
    // isVisibleTo(&f) tells whether the page would show if the frame did.
    EXPECT_FALSE(f.FWiresFrame->isVisibleTo(&f));
}

TEST_F(SubscribersUi, ThePaymentSchemeSwitchProposesItsTargetAndDateOrCancelsAPlannedOne)
{
    // Sets the starting point before the frame reads its rows: not activated, scheme 7 and no
    // switch planned.
    Sql("update zntrs_subscribers set is_activated = 0, payment_scheme_id = 7, next_payment_scheme_id = null, "
        "next_payment_scheme_dt = null where client_id = 97402");
    TframeZntrsClients f(nullptr);
    f.cmbViewMode->setCurrentIndex(f.cmbViewMode->findText(QStringLiteral("Все абоненты")));
    // Selects the row anew before each step, since a refresh may have rebuilt the rows, and calls
    // UpdateActions() so that the actions reflect it.
    auto pick = [&] {
        f.tvList->clearSelection();
        Row(f.tvList, kKuznetsov)->setSelected(true);
        f.UpdateActions();
    };
    ASSERT_TRUE(Row(f.tvList, kKuznetsov));
    pick();
    ASSERT_TRUE(f.acSwitchPaymentType->isEnabled());
    QString prompt;
    QDate proposed;
    bool answer = true;
    // Stands in for the date dialog. It records what was proposed, leaves Date unchanged and
    // returns answer, which is captured by reference, so setting answer to false later turns the
    // same hook into a cancelled dialog.
    TframeZntrsClients::AskSwitchDate() = [&](QWidget *, const QString &Prompt, QDate &Date) {
        prompt = Prompt;
        proposed = Date;
        return answer;
    };
    // Another scheme than 1 or 2 goes to postpaid; not activated, the switch is proposed for today.
    f.acSwitchPaymentType->trigger();
    // The first pair of quotes is empty because no name is shown for scheme 7.
    EXPECT_EQ(prompt, QStringLiteral("Текущий тип оплаты клиента: \"\"\r\nУкажите дату для смены типа оплаты на \"Постоплата\""));
    EXPECT_EQ(proposed, QDate::currentDate());
    EXPECT_TRUE(Boxes().contains(QStringLiteral("АБСОЛЮТНО")));
    // The target scheme and its date in one text; on 15 November 2026 it would be "2 2026-11-15".
    EXPECT_EQ(Q("select next_payment_scheme_id || ' ' || to_char(next_payment_scheme_dt, 'YYYY-MM-DD') from zntrs_subscribers "
                "where client_id = 97402"),
              "2 " + QDate::currentDate().toString(Qt::ISODate).toStdString());
    // Planned: the cancellation is offered instead of a new switch.
    pick();
    // Cleared so that an empty prompt afterwards proves the date was not asked for.
    prompt.clear();
    bvxtest::Boxes::seen.clear();
    f.acSwitchPaymentType->trigger();
    EXPECT_TRUE(prompt.isEmpty());
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_TRUE(bvxtest::Boxes::seen.first().Text.contains(QStringLiteral("уже запланирована смена схемы оплаты на \"Постоплата\"")));
    EXPECT_EQ(Q("select count(*) from zntrs_subscribers where next_payment_scheme_id is null and client_id = 97402"), "1");
    // Activated and postpaid: to prepaid from the first of next month; a cancelled date writes nothing.
    Sql("update zntrs_subscribers set is_activated = 1, payment_scheme_id = 2 where client_id = 97402");
    // The row was changed by SQL, so the frame has to read it again before it can propose the
    // other direction.
    f.Reload();
    pick();
    answer = false;
    f.acSwitchPaymentType->trigger();
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("на \"Предоплата\"")));
    const QDate today = QDate::currentDate();
    // Goes to the first day of the month before adding a month, so the length of the months does
    // not matter: 31 January 2026 gives 1 February 2026, and 15 December 2026 gives 1 January
    // 2027.
    EXPECT_EQ(proposed, QDate(today.year(), today.month(), 1).addMonths(1));
    EXPECT_EQ(Q("select count(*) from zntrs_subscribers where next_payment_scheme_id is null and client_id = 97402"), "1");
}

// "Удалить окончательно" belongs to the deleted clients' modes and to its right: Cancel does nothing,
// OK frees the logins at once, takes the row out of the list without a reselect and ends restoring.
TEST_F(SubscribersUi, TheFinalDeletionTakesADeletedClientForGoodOnlyWithItsRight)
{
    TframeZntrsClients f(nullptr);
    f.cmbViewMode->setCurrentIndex(f.cmbViewMode->findText(QStringLiteral("Все абоненты")));
    EXPECT_FALSE(f.acForceDeleteClient->isVisible());
    f.cmbViewMode->setCurrentIndex(f.cmbViewMode->findText(QStringLiteral("Удалённые клиенты (в карантине)")));
    ASSERT_EQ(Names(f.tvList), QStringList{kSidorov});
    f.tvList->setCurrentItem(Row(f.tvList, kSidorov));
    EXPECT_TRUE(f.acForceDeleteClient->isVisible());
    EXPECT_FALSE(f.acForceDeleteClient->isEnabled()) << "no right to delete for good";
    // Grants the verb 'D' on zntrs_clients with no application and no personal group given.
    Sql("insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) select null, null, obj_id, 'D', 1 "
        "from app_sec_objects where application_id is null and obj_code = 'zntrs_clients'");
    // Both calls are needed: the first makes the program read the rights again, the second
    // recomputes the enabled state of the actions from them.
    TbvxPermissions::Reset();
    f.UpdateActions();
    ASSERT_TRUE(f.acForceDeleteClient->isEnabled());

    bvxtest::Boxes::answer = IDCANCEL;
    f.acForceDeleteClient->trigger();
    // Comparing the whole text also shows that nothing else has been asked so far in this test.
    EXPECT_EQ(Boxes(), QStringLiteral("Вы действительно хотите удалить клиента окончательно?\r\nЭто действие нельзя будет отменить"));
    EXPECT_EQ(Q("select count(*) from zntrs_login_quarantine where client_id = 97401"), "1");
    bvxtest::Boxes::answer = IDOK;
    // A row the database would still show: gone from the list all the same, since nothing reselects.
    f.acForceDeleteClient->trigger();
    EXPECT_TRUE(Names(f.tvList).isEmpty());
    // The logins are gone from www_users, while the rows in zntrs_deleted_clients and clients
    // checked below remain.
    EXPECT_EQ(Q("select count(*) from www_users where client_id = 97401"), "0");
    EXPECT_EQ(Q("select count(*) from zntrs_deleted_clients where client_id = 97401 and final_dt is not null"), "1");
    EXPECT_EQ(Q("select count(*) from clients where client_id = 97401"), "1") << "the client and its history stay";
    // The final deletion ends both ways onward: the client can be neither restored nor deleted
    // again.
    EXPECT_ANY_THROW(TWebLoginRoutines::RestoreClient(CurrentDBConnection(), 97401));
    EXPECT_ANY_THROW(TSubscriberRoutines::DeleteClient(CurrentDBConnection(), 97401, true)) << "deleted twice";
}

// A free city or 8800 number goes to the subscriber's group: Cancel adds nothing, No adds it
// without the connection charge, Yes takes the charge; the resources page then shows it.
TEST_F(SubscribersUi, ANumberIsAddedWithOrWithoutItsConnectionChargeShot)
{
    // The chooser lists the free numbers; closed with Cancel it chooses nothing.
    int listed = -1;
    // The chooser runs its own event loop and blocks until it is closed, so the timer is set
    // before the call and fires inside that loop. If no dialog or list is found, listed stays -1
    // and the check on 2 fails.
    QTimer::singleShot(0, [&] {
        if (auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            if (auto *list = dlg->findChild<QTreeWidget *>())
                listed = list->topLevelItemCount();
            bvxtest::SaveShot(dlg, QStringLiteral("zntrs_avail_wires"));
            dlg->reject();
        }
    });
    // Calls the program's own chooser; further down the hook is replaced and no dialog opens any
    // more.
    EXPECT_EQ(TframeZntrsClients::ChooseWire()(nullptr, TSubscriberRoutines::AvailWires(CurrentDBConnection())), 0);
    EXPECT_EQ(listed, 2);
    Sql("insert into global_params (param_code, value) values ('49.ZNTRS_ADD_WIRE_CHARGE', '150.50')");
    // The charge query below reaches joper only through the client's accounts, so the client needs
    // one for a charge to be found.
    Sql("insert into accounts (client_id, account_cat, name, currency) values (97301, 'W', 'ЛС 97301', 'RUB')");
    TframeZntrsClients f(nullptr);
    f.cmbViewMode->setCurrentIndex(f.cmbViewMode->findText(QStringLiteral("Все абоненты")));
    ASSERT_TRUE(Row(f.tvList, kPetrov));
    f.tvList->clearSelection();
    Row(f.tvList, kPetrov)->setSelected(true);
    f.UpdateActions();
    ASSERT_TRUE(f.acAddPhone->isVisible());
    ASSERT_TRUE(f.acAddPhone->isEnabled());
    QStringList offered;
    qint64 pick = 97501;
    // Stands in for the chooser: it notes the numbers offered and returns pick, captured by
    // reference, so each step sets the number it wants beforehand.
    TframeZntrsClients::ChooseWire() = [&](QWidget *, const QList<TAvailWire> &Wires) {
        offered.clear();
        for (const TAvailWire &w : Wires)
            offered << w.WireName;
        return pick;
    };
    // With no charge the query gives an empty text instead of null, and several charges would come
    // separated by commas. So "-150.50" means exactly one charge, for the amount set above, booked
    // as a negative sum.
    const std::string charges = "select coalesce(string_agg(j.qty_sum::text, ','), '') from joper j "
                                "join accounts a on a.account_id = j.account_id where a.client_id = 97301";
    bvxtest::Boxes::answer = IDCANCEL;
    f.acAddPhone->trigger();
    // Free numbers only: the one in quarantine and the one in use are not offered.
    EXPECT_EQ(offered, (QStringList{u"74957000200"_qs, u"88007000301"_qs}));
    EXPECT_EQ(Boxes(), QStringLiteral("Начислить плату за подключение?"));
    // The chooser did return 97501, yet the number still has no group: Cancel at the charge
    // question stops the whole step, not just the charge.
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = 97501 and service_group_id is null"), "1");

    bvxtest::Boxes::answer = IDNO;
    f.acAddPhone->trigger();
    EXPECT_EQ(Q("select service_group_id from client_wires where wire_id = 97501"), "97301");
    EXPECT_EQ(Q(charges), "");
    ASSERT_TRUE(f.FWiresFrame);
    // Index 1 is the resources page, 0 the services page, and -1 means that the panel is closed.
    EXPECT_EQ(f.BottomPanelIndex(), 1);
    ASSERT_TRUE(f.FWiresFrame->tvList->currentItem());
    // The number just added is the current row, so it stands out among the group's other
    // resources.
    EXPECT_EQ(f.FWiresFrame->tvList->currentItem()->text(1), u"74957000200"_qs);

    pick = 97503;
    bvxtest::Boxes::answer = IDYES;
    f.acAddPhone->trigger();
    // The number added in the step before is now in use and is no longer offered.
    EXPECT_EQ(offered, QStringList{u"88007000301"_qs});
    EXPECT_EQ(Q("select service_group_id from client_wires where wire_id = 97503"), "97301");
    EXPECT_EQ(Q(charges), "-150.50");
    EXPECT_EQ(f.BottomPanelIndex(), 1) << "the shown resources page stays";
    // A number taken meanwhile is refused and nothing is charged.
    EXPECT_ANY_THROW(TSubscriberRoutines::AddClientWire(CurrentDBConnection(), 97402, 97503, false));
    EXPECT_EQ(Q(charges), "-150.50");
}

// The bottom panel: a page per tab, the page shown closes on a second choice, "Закрыть" closes
// it; the services page lists the services of the selected groups and nothing without a selection.
TEST_F(SubscribersUi, TheServicesPageFollowsTheSelectionAndThePanelKeepsItsStateShot)
{
    Sql("insert into services (service_group_id, service_type_id, currency, begin_dt) values "
        "(97301, 202, 'RUB', '2026-11-01'), (97402, 201, 'RUB', '2026-12-01'), (97402, 202, 'RUB', '2020-01-01')");
    // This service ended in the past and must not be listed. Of the three rows inserted above two
    // remain, and the monthly fee of group 97301, already in the database, makes the third one
    // expected.
    Sql("update services set end_dt = '2021-01-01' where service_group_id = 97402 and service_type_id = 202");
    TframeZntrsClients f(nullptr);
    f.Open();
    f.cmbViewMode->setCurrentIndex(f.cmbViewMode->findText(QStringLiteral("Все абоненты")));
    EXPECT_EQ(f.BottomPanelIndex(), -1);
    f.tvList->clearSelection();
    Row(f.tvList, kPetrov)->setSelected(true);
    Row(f.tvList, kKuznetsov)->setSelected(true);
    f.acServices->trigger();
    ASSERT_TRUE(f.FServicesFrame);
    EXPECT_EQ(f.BottomPanelIndex(), 0);
    QStringList services;
    for (const TClientService &v : f.FServicesFrame->Rows())
        services << QString::number(v.ServiceGroupId) + u':' + v.ServiceTypeName;
    EXPECT_EQ(services, (QStringList{u"97402:Абонентская плата за телефон"_qs, u"97301:Абонентская плата за телефон"_qs,
                                     u"97301:Местная связь"_qs}));
    // The monthly fee by its charge plan, and that fee times the group's resources, exact.
    const TClientService &fee = f.FServicesFrame->Rows().at(1);
    EXPECT_EQ(fee.SCost, u"350.00"_qs);
    // With a single resource both prices would be equal and the multiplication would go unchecked.
    ASSERT_GT(fee.WiresCount, 1);
    // With three resources, for example, 350 * 3 gives "1050.00".
    EXPECT_EQ(fee.WCost, QStringLiteral("%1.00").arg(350 * fee.WiresCount));
    EXPECT_TRUE(f.FServicesFrame->Rows().at(2).SCost.isEmpty()) << "no charge plan, no price";
    f.resize(1000, 520);
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("zntrs_client_services"));
    f.hide();
    f.tvList->clearSelection();
    EXPECT_TRUE(f.FServicesFrame->Rows().isEmpty()) << "no selection, no services";
    f.acWires->trigger();
    EXPECT_EQ(f.BottomPanelIndex(), 1);
    // The check marks of the two actions follow the page shown, so only one of them is set at a
    // time.
    EXPECT_TRUE(f.acWires->isChecked());
    EXPECT_FALSE(f.acServices->isChecked());
    // The first trigger changes from the resources to the services page; the second chooses the
    // page already shown and so closes the panel.
    f.acServices->trigger();
    f.acServices->trigger();
    EXPECT_EQ(f.BottomPanelIndex(), -1) << "the page shown closes";
    EXPECT_FALSE(f.BottomPanel->isVisibleTo(&f));
    // Closing a panel that is already closed changes nothing.
    f.acCloseBottomPanel->trigger();
    EXPECT_EQ(f.BottomPanelIndex(), -1);
    // Shows the services page again so that Close() has an open panel to remember.
    f.acServices->trigger();
    f.Close();

    // The first frame still exists at this point, so the state must have been kept by its Close()
    // and not by its destruction. Open() in the new frame brings it back.
    TframeZntrsClients again(nullptr);
    again.Open();
    EXPECT_EQ(again.BottomPanelIndex(), 0);
    EXPECT_TRUE(again.BottomPanel->isVisibleTo(&again));
    again.acCloseBottomPanel->trigger();
    again.Close();
    // The closed state is kept as well: the panel does not return to the page last shown.
    TframeZntrsClients closed(nullptr);
    closed.Open();
    EXPECT_EQ(closed.BottomPanelIndex(), -1);
    closed.Close();
}

} // namespace
