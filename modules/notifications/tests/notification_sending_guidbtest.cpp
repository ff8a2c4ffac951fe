// Sending by hand from the list of all notifications, as bxClients opens it: SMS to several
// clients through the gateway's stand-in and mail through the test mail sink, the monitor that
// shows how each one went, and the group edit of several notifications through the card. The
// options dialog, the monitor, the group card and a service group's traffic panel are shot.
#include "notifications/notification_card.h"
#include "notifications/notification_monitor.h"
#include "notifications/notification_monitor_options.h"
#include "notifications/notification_templates.h"
#include "notifications/notification_options.h"
#include "notifications/notification_traffic.h"
#include "notifications/notifications_frame.h"

#include "client_search_fixture.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/features.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/data_form.h"
#include "ui/message_dialog.h"

#include "mail_sink.h"
#include "message_boxes.h"
#include "shots.h"
#include "sms_gateway.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

namespace {

using bvxtest::scalar;

class NotificationSendingGuiTest : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        TbvxPermissions::Reset();
        host = std::make_unique<QWidget>();
        host->resize(1000, 460);
        told = SetMessageBoxHandler([this](TMessageBoxRequest &R) {
            seen << R.Text;
            return int(mrOk);
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(told);
        host.reset();
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    std::string Q(const std::string &Sql) { return scalar(db.get(), Sql); }
    // A committed notification of a client.
    qint64 Notification(int AClient, const char *ACallType, const std::string &AAddress)
    {
        return std::stoll(Q(std::string("insert into notifications (notification_object, client_id, notification_type, "
                                        "notification_call_type, addresses, msg_template, severity) select 2, client_id, 'CLIENT', '")
                            + ACallType + "', '" + AAddress + "', 'Уважаемый клиент!', (select min(severity) from notification_severities) "
                            "from clients order by client_id offset " + std::to_string(AClient) + " limit 1 returning notification_id"));
    }
    TframeNotifications *AllNotifications()
    {
        auto *f = new TframeNotifications(host.get());
        f->setParent(host.get());
        f->Init();
        f->ParentId = 0;
        f->Open();
        f->Refresh();
        return f;
    }
    static std::vector<TbuRecord> RowsOf(TframeNotifications *F, const QList<qint64> &AIds)
    {
        std::vector<TbuRecord> rows;
        TbuField *id = F->Container()->FieldByName(u"notification_id"_qs);
        for (int i = 0; i < F->Container()->Records()->RecordCount(); ++i)
            if (AIds.contains(id->AsInt64(F->Container()->Records()->At(i))))
                rows.push_back(F->Container()->Records()->At(i));
        return rows;
    }
    std::string In(const QList<qint64> &AIds)
    {
        QStringList s;
        for (qint64 id : AIds)
            s << QString::number(id);
        return "(" + s.join(u',').toStdString() + ")";
    }

    // The panel's cost in the currency of the service's own calls (no rate needed).
    void UseServiceCurrency(TNotificationTrafficPanel &P, const std::string &AService)
    {
        const QString cur = QString::fromStdString(Q("select coalesce(currency, '') from services where service_id = " + AService));
        const int i = P.cmbCurrency->findData(cur);
        if (i >= 0)
            P.cmbCurrency->setCurrentIndex(i);
    }

    bvxtest::PGconnPtr db;
    std::unique_ptr<QWidget> host;
    TMessageBoxHandler told;
    QStringList seen;
};

TEST_F(NotificationSendingGuiTest, SmsAndMailGoOutToTheirStandInsTheMonitorShowsThemAndAGroupEditChangesThemAll)
{
    bvxtest::TSmsGateway gw;
    gw.UseIn(db.get());
    bvxtest::TMailSink sink;
    bvxtest::exec(db.get(), "update notification_outbox set process_state = 'sent' where process_state = 'queued'");
    bvxtest::exec(db.get(), "update mail_queue set process_state = 'sent' where process_state = 'queued'");
    const QList<qint64> sms{Notification(0, "SMS", "+79010000001"), Notification(1, "SMS", "+79010000002"),
                            Notification(2, "SMS", "+79010000003")};
    const QList<qint64> mail{Notification(3, "Mail", "one@example.org"), Notification(4, "Mail", "two@example.org")};
    QList<qint64> all = sms + mail;

    TframeNotifications *f = AllNotifications();
    ASSERT_EQ(RowsOf(f, all).size(), 5u);
    f->Wrapper()->SelectRecords(RowsOf(f, all));
    f->acResetCheckedExecute(1);
    seen.clear();
    f->acSendNotificationsExecute();
    // The list of all notifications shows the groups switch, so the question names the groups too.
    ASSERT_EQ(seen, QStringList{u"Отослать отмеченные (или только принадлежащие выбранным группам клиентов) оповещения?"_qs});
    seen.clear();
    EXPECT_EQ(f->LastSendResults.size(), 5);
    EXPECT_EQ(Q("select string_agg(distinct notification_state, ',') from notifications where notification_id in " + In(all)),
              "Process");

    // The senders take what was committed: three SMS to the gateway, two mails to the sink.
    const bvxtest::TSmsSenderRun smsRun = bvxtest::RunSmsSender();
    EXPECT_EQ(smsRun.ExitCode, 0) << smsRun.Log.toStdString();
    const QStringList requests = gw.Requests();
    ASSERT_EQ(requests.size(), 3) << requests.join(u'\n').toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(requests[i].contains(QStringLiteral("phones=%2B7901000000%1&").arg(i + 1))) << requests[i].toStdString();
    EXPECT_TRUE(requests[0].contains(u"mes=%D0%A3%D0%B2%D0%B0%D0%B6%D0%B0%D0%B5%D0%BC%D1%8B%D0%B9%20"_qs));
    const bvxtest::TSenderRun mailRun = bvxtest::RunMailSender(sink);
    EXPECT_EQ(mailRun.ExitCode, 0) << mailRun.Log.toStdString();
    QStringList rcpts;
    for (const bvxtest::TSunkMail &m : sink.Mails())
        rcpts << m.Recipients;
    rcpts.sort();
    EXPECT_EQ(rcpts, (QStringList{u"one@example.org"_qs, u"two@example.org"_qs}));

    // The monitor: each handing-over and how it went.
    TframeNotificationMonitor monitor(host.get());
    monitor.Refresh();
    QMap<qint64, QString> state;
    for (const TNotificationMonitorRow &r : monitor.Rows())
        if (all.contains(r.NotificationId))
            state[r.NotificationId] = r.State;
    ASSERT_EQ(state.size(), 5);
    for (qint64 id : all)
        EXPECT_EQ(state[id], u"sent"_qs) << id;
    EXPECT_TRUE(monitor.lblTotals->text().startsWith(u"Всего"_qs));
    monitor.resize(1000, 360);
    monitor.show();
    bvxtest::SaveShot(&monitor, u"notification_monitor"_qs);

    // A group edit of the three SMS: the new template for all, nothing else touched.
    f->Refresh();
    f->Wrapper()->SelectRecords(RowsOf(f, sms));
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        card->ChangeBoxes[7]->setChecked(true);
        card->memMsgTemplate->setPlainText(u"Новый шаблон"_qs);
        card->resize(720, 560);
        bvxtest::SaveShot(card, u"notification_group_edit"_qs);
        card->SaveData();
        return true;
    };
    f->acEditExecute();
    ASSERT_EQ(seen, QStringList{u"Изменено 3 из 3 оповещений."_qs});
    seen.clear();
    EXPECT_EQ(Q("select string_agg(distinct msg_template || '|' || notification_call_type, ',') from notifications "
                "where notification_id in " + In(sms)),
              "Новый шаблон|SMS");
    EXPECT_EQ(Q("select string_agg(distinct msg_template, ',') from notifications where notification_id in " + In(mail)),
              "Уважаемый клиент!");
    // A cancelled card changes nothing and says so.
    f->ShowCard = [](TfrmNotification *) { return false; };
    f->Wrapper()->SelectRecords(RowsOf(f, mail));
    f->acEditExecute();
    EXPECT_EQ(seen, QStringList{u"Изменено 0 из 2 оповещений."_qs});
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    delete f;
}

TEST_F(NotificationSendingGuiTest, OptionsShot)
{
    TfrmNotificationProcessOptions d(host.get());
    d.show();
    // The stored password is never shown: only that it is set.
    EXPECT_TRUE(d.edPassword->text().isEmpty());
    EXPECT_EQ(d.edPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(d.lblPasswordState->text().startsWith(u"Пароль задан"_qs));
    d.PageControl->setCurrentWidget(d.tsSMSOptions);
    d.resize(600, 520);
    bvxtest::SaveShot(&d, u"notification_options"_qs);
    // The schema keeps monitoring options per state: their list takes the monitoring tab.
    ASSERT_GE(d.PageControl->indexOf(d.tsMonitoring1), 0);
    EXPECT_EQ(d.PageControl->indexOf(d.tsMonitoring), -1);
    d.PageControl->setCurrentWidget(d.tsMonitoring1);
    bvxtest::SaveShot(&d, u"notification_options_monitoring"_qs);
    // The templates are made when their tab is first shown, and kept.
    ASSERT_GE(d.PageControl->indexOf(d.tsTemplates), 0);
    EXPECT_EQ(d.frameTemplates, nullptr);
    d.PageControl->setCurrentWidget(d.tsTemplates);
    ASSERT_NE(d.frameTemplates, nullptr);
    EXPECT_GT(d.frameTemplates->Container()->Records()->RecordCount(), 0);
    TframeNotificationTemplates *made = d.frameTemplates;
    d.PageControl->setCurrentWidget(d.tsMain);
    d.PageControl->setCurrentWidget(d.tsTemplates);
    EXPECT_EQ(d.frameTemplates, made);
    bvxtest::SaveShot(&d, u"notification_options_templates"_qs);
}

TEST_F(NotificationSendingGuiTest, AMonitoringOptionKeepsItsExactDurationTakesAnErrorTypeOnlyForErrorsAndIsDeleted)
{
    bvxtest::exec(db.get(), "delete from notification_monitor_options");
    // The user's rights on the list (given after the rights are read: a reload would drop them).
    TbvxPermissions::Reset();
    TbvxPermissions::Allow(u"notification_monitor_options"_qs, avView, QString(), false);
    for (const char *verb : {"C", "E", "D"})
        CurrentDatabase()->FindContainer(u"user_permissions"_qs)->AddRecord({u"notification_monitor_options"_qs, QString::fromLatin1(verb), true});
    TframeNotificationMonitorOptions f(host.get());
    f.Load(CurrentDBConnection());
    EXPECT_EQ(f.lvOptions->topLevelItemCount(), 0);
    const std::string err = Q("select min(error_type) from notification_error_types");
    ASSERT_FALSE(err.empty());
    auto pick = [](QComboBox *C, const QString &Code) { C->setCurrentIndex(C->findData(Code)); };
    // A new row: the error type follows the kind of monitoring.
    f.ShowDialog = [&](TfrmNotificationMonitorOption *D) {
        D->show();
        EXPECT_FALSE(D->ReadOnly());
        pick(D->cbMonitorType, u"Process"_qs);
        EXPECT_FALSE(D->cbNotificationErrorType->isEnabled());
        pick(D->cbMonitorType, u"Error"_qs);
        EXPECT_TRUE(D->cbNotificationErrorType->isEnabled());
        pick(D->cbNotificationCallType, u"SMS"_qs);
        pick(D->cbNotificationErrorType, QString::fromStdString(err));
        D->edDur->setText(u"2,7"_qs);
        D->cbDurQntType->setCurrentIndex(D->cbDurQntType->findData(1));
        bvxtest::SaveShot(D, u"notification_monitor_option"_qs);
        D->accept();
        return D->result() == QDialog::Accepted;
    };
    f.NewRow();
    EXPECT_EQ(Q("select concat_ws('|', notification_state, notification_call_type, error_type, dur, dur_qnt_type) "
                "from notification_monitor_options"),
              "Error|SMS|" + err + "|2.7|1");
    ASSERT_EQ(f.lvOptions->topLevelItemCount(), 1);
    EXPECT_EQ(f.lvOptions->topLevelItem(0)->text(3), u"2.7"_qs);

    // The same state, way and error type again is refused and the dialog stays open with the
    // typed values; another way of sending is a row of its own.
    seen.clear();
    bool stayed = false;
    f.ShowDialog = [&](TfrmNotificationMonitorOption *D) {
        D->show();
        pick(D->cbMonitorType, u"Error"_qs);
        pick(D->cbNotificationCallType, u"SMS"_qs);
        pick(D->cbNotificationErrorType, QString::fromStdString(err));
        D->edDur->setText(u"5"_qs);
        D->accept();
        stayed = D->isVisible();
        EXPECT_EQ(D->edDur->text(), u"5"_qs);
        pick(D->cbNotificationCallType, u"Mail"_qs);
        D->accept();
        return D->result() == QDialog::Accepted;
    };
    f.NewRow();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(seen.size(), 1);
    EXPECT_EQ(Q("select string_agg(notification_call_type || '=' || dur, ',' order by notification_call_type) "
                "from notification_monitor_options"),
              "Mail=5,SMS=2.7");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    // Editing another kind of monitoring drops the error type.
    ASSERT_EQ(f.lvOptions->topLevelItemCount(), 2);
    f.lvOptions->setCurrentItem(f.lvOptions->topLevelItem(1));
    f.ShowDialog = [&](TfrmNotificationMonitorOption *D) {
        EXPECT_EQ(D->edDur->text(), u"2.7"_qs);
        pick(D->cbMonitorType, u"Process"_qs);
        D->accept();
        return true;
    };
    f.EditCurrent();
    EXPECT_EQ(Q("select count(*) from notification_monitor_options where notification_state = 'Process' and error_type is null "
                "and dur = 2.7"),
              "1");

    // Both deleted at once, after the question.
    seen.clear();
    f.lvOptions->selectAll();
    f.DeleteSelected();
    EXPECT_EQ(Q("select count(*) from notification_monitor_options"), "0");
    EXPECT_EQ(seen.size(), 2);
}

TEST_F(NotificationSendingGuiTest, WithoutTheRightTheMonitoringOptionIsOnlyShownAndOkWritesNothing)
{
    bvxtest::exec(db.get(), "delete from notification_monitor_options");
    bvxtest::exec(db.get(), "insert into notification_monitor_options (notification_state, notification_call_type, dur, "
                            "dur_qnt_type) values ('Process', 'SMS', 3, 2)");
    TbvxPermissions::Reset();
    TframeNotificationMonitorOptions f(host.get());
    f.Load(CurrentDBConnection());
    EXPECT_FALSE(f.btNew->isEnabled());
    EXPECT_FALSE(f.btDelete->isEnabled());
    f.ShowDialog = [&](TfrmNotificationMonitorOption *D) {
        EXPECT_TRUE(D->ReadOnly());
        EXPECT_FALSE(D->edDur->isEnabled());
        D->edDur->setText(u"9"_qs);
        D->accept();
        return true;
    };
    f.EditCurrent();
    EXPECT_EQ(Q("select dur::text from notification_monitor_options"), "3");
}

TEST_F(NotificationSendingGuiTest, TheBillingDialogWarnsOnOkWithNothingMarkedAndCancelSaysNothing)
{
    const qint64 n = Notification(0, "Mail", "one@example.org");
    bvxtest::exec(db.get(), "delete from notification_marks");
    TswDataForm form(host.get());
    // The client notification job's dialog: all notifications of clients, the object fixed.
    auto dialogFrame = [&] {
        auto *f = new TframeNotifications(host.get());
        f->setParent(host.get());
        f->SetFramer(&form);
        f->FStrictObject = true;
        f->Init();
        f->ParentId = 0;
        f->SetNotificationObject(noClient);
        f->Open();
        f->Refresh();
        return f;
    };
    struct Case
    {
        bool Mark;
        int Result;
        bool Warned;
    };
    for (const Case &c : {Case{false, mrOk, true}, Case{false, mrCancel, false}, Case{true, mrOk, false}}) {
        TframeNotifications *f = dialogFrame();
        if (c.Mark) {
            f->Wrapper()->SelectRecords(RowsOf(f, {n}));
            f->acResetCheckedExecute(1);
        }
        EXPECT_EQ(f->CountCheckedNotifications(), c.Mark ? 1 : 0);
        seen.clear();
        f->Check(c.Result);
        f->Done();
        EXPECT_EQ(seen.size(), c.Warned ? 1 : 0) << c.Mark << " " << c.Result;
        if (c.Warned && !seen.isEmpty()) {
            EXPECT_TRUE(seen[0].startsWith(u"Вы не отметили для оповещения ни одной записи"_qs));
        }
        EXPECT_FALSE(CurrentDBConnection()->InTransaction());
        delete f;
    }
    // The mark of the last round stays: the frame committed it when it was made.
    EXPECT_EQ(Q("select count(*) from notification_marks where notification_id = " + std::to_string(n)), "1");
}

TEST_F(NotificationSendingGuiTest, TheTrafficPanelShowsTheMonthThePreviousDayAndTheAverageInEachUnit)
{
    const std::string sg = Q("select service_group_id from services group by 1 order by 1 limit 1");
    const std::string service = Q("select min(service_id) from services where service_group_id = " + sg);
    bvxtest::exec(db.get(), "delete from billing_calls where call_dt >= '2026-02-01' and call_dt < '2026-04-01' and service_id in "
                            "(select service_id from services where service_group_id = " + sg + ")");
    // Three days before the 17th of March and one day of February.
    bvxtest::exec(db.get(), "insert into billing_calls (service_id, call_dt, value, cost) values (" + service
                                + ", '2026-03-16 23:59:59', 100, 1.10), (" + service + ", '2026-03-15 00:00', 300, 2.20), ("
                                + service + ", '2026-03-14 08:00', 500, 3.30), (" + service + ", '2026-02-28 10:00', 1000, 9)");
    TNotificationTrafficPanel p(host.get());
    p.FixedNow = QDateTime(QDate(2026, 3, 17), QTime(12, 0));
    UseServiceCurrency(p, service);
    p.cbQntType->setCurrentIndex(p.cbQntType->findData(qlonglong(3)));
    p.SetServiceGroup(std::stoll(sg));
    EXPECT_EQ(p.lblTraffic->text(), u"900.00"_qs);
    EXPECT_EQ(p.lblCost->text(), u"6.60"_qs);
    EXPECT_EQ(p.lblTrafficLastDay->text(), u"100.00"_qs);
    // The average of the two days before the previous one, or (asked) of the previous two.
    EXPECT_EQ(p.lblTrafficNDays->text(), u"400.00"_qs);
    p.chbInclPrevDay->click();
    EXPECT_EQ(p.lblTrafficNDays->text(), u"200.00"_qs);
    p.edDays->setValue(3);
    p.RecalcNDays();
    EXPECT_EQ(p.lblTrafficNDays->text(), u"300.00"_qs);
    p.edDays->setValue(1);
    EXPECT_EQ(p.edDays->value(), 2) << "an average takes two days at least";

    // Each unit of each kind of service: kilobytes, durations.
    struct Case
    {
        QString Class;
        int Unit;
        QString Shown;
    };
    const QList<Case> cases{{QString(), 0, u"100.00"_qs}, {QString(), 1, u"0.10"_qs}, {QString(), 2, u"0.00"_qs},
                            {QString(), 3, u"102400.00"_qs}, {u"T"_qs, 0, u"100"_qs}, {u"T"_qs, 1, u"01:40"_qs},
                            {u"T"_qs, 2, u"0:01:40"_qs}, {u"T"_qs, 3, u"1.67"_qs}};
    for (const Case &c : cases) {
        p.SetServiceClass(c.Class);
        EXPECT_EQ(p.cbUnitsLastDays->itemText(0), c.Class == u"T" ? u"сек"_qs : u"Кб"_qs);
        p.cbUnitsLastDays->setCurrentIndex(c.Unit);
        p.RecalcLastDay();
        EXPECT_EQ(p.lblTrafficLastDay->text(), c.Shown) << c.Class.toStdString() << c.Unit;
    }
    EXPECT_FALSE(CurrentDBConnection()->InWriteTransaction());
}

TEST_F(NotificationSendingGuiTest, TheTrafficPanelCountsAStatisticsPeriodAndTheChosenDestinationCodes)
{
    const std::string sg = Q("select service_group_id from services group by 1 order by 1 limit 1");
    const std::string service = Q("select min(service_id) from services where service_group_id = " + sg);
    bvxtest::exec(db.get(), "delete from billing_calls where call_dt >= '2026-02-01' and call_dt < '2026-04-01' and service_id in "
                            "(select service_id from services where service_group_id = " + sg + ")");
    // Tuesday the 17th of March at noon; Monday the 16th begins its week. Code 4301 is "7495
    // Москва", 4302 "7916 МТС Москва".
    bvxtest::exec(db.get(), "insert into billing_calls (service_id, call_dt, value, cost, phone_code_id) values ("
                                + service + ", '2026-03-17 08:00', 10, 1.00, 4301), (" + service + ", '2026-03-16 09:00', 20, 2.00, 4302), ("
                                + service + ", '2026-03-10 10:00', 40, 4.00, 4301), (" + service + ", '2026-02-20 10:00', 80, 8.00, 4302)");
    TNotificationTrafficPanel p(host.get());
    p.FixedNow = QDateTime(QDate(2026, 3, 17), QTime(12, 0));
    UseServiceCurrency(p, service);
    ASSERT_TRUE(p.HasQntTypes());
    EXPECT_FALSE(p.pnlQntType->isHidden());
    EXPECT_FALSE(p.pcStatisticParams->tabBar()->isHidden());
    p.SetServiceGroup(std::stoll(sg));
    struct Case
    {
        int Qnt;
        bool Prev;
        QList<qint64> Codes;
        QString Mask;
        QString Volume, Cost;
    };
    const QList<Case> cases{
        {3, false, {}, {}, u"70.00"_qs, u"7.00"_qs},        // March so far
        {3, true, {}, {}, u"80.00"_qs, u"8.00"_qs},         // February
        {0, false, {}, {}, u"10.00"_qs, u"1.00"_qs},        // today
        {0, true, {}, {}, u"20.00"_qs, u"2.00"_qs},         // yesterday
        {2, false, {}, {}, u"30.00"_qs, u"3.00"_qs},        // this week
        {2, true, {}, {}, u"40.00"_qs, u"4.00"_qs},         // the week before
        {1, true, {}, {}, u"0.00"_qs, u"0.00"_qs},          // the hour before noon
        {3, false, {4301}, {}, u"50.00"_qs, u"5.00"_qs},    // the chosen code only
        {3, false, {}, u"мтс*"_qs, u"20.00"_qs, u"2.00"_qs}, // a mask over the names, any case
        {3, false, {}, u"7495\\"_qs, u"50.00"_qs, u"5.00"_qs}, // an exact code
        {3, false, {4302}, u"7495\\"_qs, u"70.00"_qs, u"7.00"_qs}, // the chosen codes and the mask's
        {3, false, {}, u"7'495*"_qs, u"0.00"_qs, u"0.00"_qs}, // a quote is only text
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.Qnt).arg(c.Prev).arg(c.Mask).toStdString());
        p.cbQntType->setCurrentIndex(p.cbQntType->findData(qlonglong(c.Qnt)));
        p.chbIsPrevQnt->setChecked(c.Prev);
        p.SetPhoneCodeIds(c.Codes);
        p.chbMask->setChecked(!c.Mask.isEmpty());
        p.memPhoneCodeMask->setPlainText(c.Mask);
        EXPECT_EQ(p.ByPhoneCodes(), !c.Codes.isEmpty() || !c.Mask.isEmpty());
        seen.clear();
        p.btnRecalc->click();
        EXPECT_TRUE(seen.isEmpty()) << seen.join(u' ').toStdString();
        EXPECT_EQ(p.lblTraffic->text(), c.Volume);
        EXPECT_EQ(p.lblCost->text(), c.Cost);
    }
    // The chosen codes are named; clearing them counts every call again.
    p.chbMask->setChecked(false);
    p.SetPhoneCodeIds({4301, 4302});
    EXPECT_EQ(p.memPhoneCodes->toPlainText(), u"7495 Москва, 7916 МТС Москва"_qs);
    p.btPhoneClear->click();
    EXPECT_TRUE(p.memPhoneCodes->toPlainText().isEmpty());
    EXPECT_FALSE(p.ByPhoneCodes());
    p.cbQntType->setCurrentIndex(p.cbQntType->findData(qlonglong(3)));
    p.chbIsPrevQnt->setChecked(false);
    p.btnRecalc->click();
    EXPECT_EQ(p.lblTraffic->text(), u"70.00"_qs);
    // The picker's choice replaces the list.
    p.SelectPhoneCodes = [](QWidget *, QList<qint64> &Ids, const QString &) {
        Ids = {4302};
        return true;
    };
    p.btPhoneSelect->click();
    EXPECT_EQ(p.PhoneCodeIds(), QList<qint64>{4302});
    EXPECT_EQ(p.lblTraffic->text(), u"70.00"_qs) << "a new choice recounts only when asked";
    p.btnRecalc->click();
    EXPECT_EQ(p.lblTraffic->text(), u"20.00"_qs);
    EXPECT_FALSE(CurrentDBConnection()->InWriteTransaction()) << "the session's codes leave no transaction open";
}

TEST_F(NotificationSendingGuiTest, TheTrafficPanelKeepsItsUnitsAndServiceTypePerServiceClassAndItsCodes)
{
    const std::string sg = Q("select service_group_id from services group by 1 order by 1 limit 1");
    const QString section = u"test_traffic_panel"_qs;
    {
        TNotificationTrafficPanel p(host.get());
        p.LoadSettings(section);
        p.SetServiceGroup(std::stoll(sg));
        p.SetServiceClass(u"T"_qs);
        p.cbUnits->setCurrentIndex(2);
        p.cbUnitsNDays->setCurrentIndex(1);
        p.SaveSettings(section);
        p.SetServiceClass(QString());
        EXPECT_EQ(p.cbUnits->currentIndex(), 0) << "nothing kept yet for the other class";
        p.cbUnits->setCurrentIndex(1);
        if (p.cbServiceType->count() > 1)
            p.cbServiceType->setCurrentIndex(1);
        p.cbQntType->setCurrentIndex(p.cbQntType->findData(qlonglong(2)));
        p.chbIsPrevQnt->setChecked(true);
        p.SetPhoneCodeIds({4302});
        p.chbMask->setChecked(true);
        p.memPhoneCodeMask->setPlainText(u"79*"_qs);
        p.edDays->setValue(5);
        p.SaveSettings(section);
    }
    TNotificationTrafficPanel p(host.get());
    p.LoadSettings(section);
    p.SetServiceGroup(std::stoll(sg));
    EXPECT_EQ(p.cbUnits->currentIndex(), 1);
    EXPECT_EQ(p.cbQntType->currentData().toInt(), 2);
    EXPECT_TRUE(p.chbIsPrevQnt->isChecked());
    EXPECT_EQ(p.PhoneCodeIds(), QList<qint64>{4302});
    EXPECT_EQ(p.memPhoneCodes->toPlainText(), u"7916 МТС Москва"_qs);
    EXPECT_TRUE(p.chbMask->isChecked());
    EXPECT_TRUE(p.memPhoneCodeMask->isEnabled());
    EXPECT_EQ(p.memPhoneCodeMask->toPlainText(), u"79*"_qs);
    EXPECT_EQ(p.edDays->value(), 5);
    const int otherType = p.cbServiceType->currentIndex();
    p.SetServiceClass(u"T"_qs);
    EXPECT_EQ(p.cbUnits->itemText(0), u"сек"_qs);
    EXPECT_EQ(p.cbUnits->currentIndex(), 2);
    EXPECT_EQ(p.cbUnitsNDays->currentIndex(), 1);
    EXPECT_EQ(p.cbServiceType->currentIndex(), 0) << "the type chosen for the other class stays with it";
    p.SetServiceClass(QString());
    EXPECT_EQ(p.cbUnits->currentIndex(), 1);
    EXPECT_EQ(p.cbServiceType->currentIndex(), otherType);
}

TEST_F(NotificationSendingGuiTest, WithoutStatisticsPeriodsThePanelCountsTheCurrentMonthAndHidesTheCodesPage)
{
    const std::string sg = Q("select service_group_id from services group by 1 order by 1 limit 1");
    const std::string service = Q("select min(service_id) from services where service_group_id = " + sg);
    bvxtest::exec(db.get(), "delete from billing_calls where call_dt >= '2026-02-01' and call_dt < '2026-04-01' and service_id in "
                            "(select service_id from services where service_group_id = " + sg + ")");
    bvxtest::exec(db.get(), "insert into billing_calls (service_id, call_dt, value, cost, phone_code_id) values (" + service
                                + ", '2026-03-02 08:00', 10, 1.00, 4301), (" + service + ", '2026-02-27 08:00', 20, 2.00, 4302)");
    bvxtest::exec(db.get(), "delete from qnt_types");
    // The other tests of this database count on the periods.
    struct Restore
    {
        PGconn *Db;
        ~Restore()
        {
            bvxtest::exec(Db, "insert into qnt_types (quant_type, name) values (0, 'день'), (1, 'час'), (2, 'неделя'), "
                              "(3, 'месяц') on conflict do nothing");
        }
    } restore{db.get()};
    TNotificationTrafficPanel p(host.get());
    p.FixedNow = QDateTime(QDate(2026, 3, 17), QTime(12, 0));
    UseServiceCurrency(p, service);
    EXPECT_FALSE(p.HasQntTypes());
    EXPECT_TRUE(p.pnlQntType->isHidden());
    EXPECT_FALSE(p.pcStatisticParams->isTabVisible(1));
    EXPECT_TRUE(p.pcStatisticParams->tabBar()->isHidden());
    p.SetPhoneCodeIds({4302});
    EXPECT_FALSE(p.ByPhoneCodes()) << "without the page no code restricts the figures";
    p.SetServiceGroup(std::stoll(sg));
    EXPECT_EQ(p.lblTraffic->text(), u"10.00"_qs);
    EXPECT_EQ(p.lblCost->text(), u"1.00"_qs);
}

TEST_F(NotificationSendingGuiTest, WithMonitoringOffTheOptionsShowNoMonitoringAndOkClearsTheDurations)
{
    bvxtest::exec(db.get(), "update notification_process_options set stop_track_dur = 5, stop_error_dur = 7");
    bvxtest::exec(db.get(), "update client_side_features set value = '0' where name = 'NOTIFICATION_MONITOR'");
    // An administrator, who may change the options (the right given after the rights are read).
    bvxtest::ActAsAdministrator(db.get());
    TbvxFeatures::Reset();
    TbvxPermissions::Reset();
    TbvxPermissions::Allow(u"notification_process_options"_qs, avView, QString(), false);
    CurrentDatabase()->FindContainer(u"user_permissions"_qs)->AddRecord({u"notification_process_options"_qs, u"E"_qs, true});
    {
        TfrmNotificationProcessOptions d(host.get());
        EXPECT_EQ(d.PageControl->indexOf(d.tsMonitoring1), -1);
        EXPECT_EQ(d.PageControl->indexOf(d.tsMonitoring), -1);
        EXPECT_EQ(d.frameMonitorOptions, nullptr);
        EXPECT_FALSE(d.chbStopTrackDur->isChecked());
        EXPECT_FALSE(d.chbStopErrorDur->isChecked());
        EXPECT_FALSE(d.chbStopTrackDur->isEnabled());
        ASSERT_FALSE(d.ReadOnly());
        d.SaveData();
    }
    EXPECT_EQ(Q("select coalesce(stop_track_dur::text, 'null') || ' ' || coalesce(stop_error_dur::text, 'null') "
                "from notification_process_options"),
              "null null");
    bvxtest::exec(db.get(), "update client_side_features set value = '1' where name = 'NOTIFICATION_MONITOR'");
    TbvxFeatures::Reset();
}

TEST_F(NotificationSendingGuiTest, TrafficPanelShot)
{
    const qint64 sg = std::stoll(Q("select service_group_id from services group by 1 order by 1 limit 1"));
    const std::string service = Q("select min(service_id) from services where service_group_id = " + std::to_string(sg));
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    bvxtest::exec(db.get(), "insert into billing_calls (service_id, call_dt, value, cost) values (" + service + ", '"
                                + first.toString(Qt::ISODate).toStdString() + " 10:00', 1250, 12.50)");
    TframeNotifications *f = TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, sg, noSrvGroup);
    f->Refresh();
    ASSERT_TRUE(f->pnlBottom && f->pnlBottom->isVisibleTo(host.get()));
    EXPECT_FALSE(f->pnlBottom->lblTraffic->text().isEmpty());
    // The month of the current day, over one destination code.
    f->pnlBottom->cbQntType->setCurrentIndex(f->pnlBottom->cbQntType->findData(qlonglong(3)));
    f->pnlBottom->Recalc();
    host->show();
    bvxtest::SaveShot(host.get(), u"notifications_traffic_panel"_qs);
    f->pnlBottom->SetPhoneCodeIds({4301, 4302});
    f->pnlBottom->chbMask->setChecked(true);
    f->pnlBottom->memPhoneCodeMask->setPlainText(u"7916*"_qs);
    f->pnlBottom->pcStatisticParams->setCurrentWidget(f->pnlBottom->tsPhoneCodes);
    bvxtest::SaveShot(host.get(), u"notifications_traffic_codes"_qs);
    delete f;
}

} // namespace
