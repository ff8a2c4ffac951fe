// Agent fee counting from the service groups over the demo plan (group 2's calls at group 1's
// rates): the count dialog's checks and remembered choices, the count run at once with and
// without test charges, the queued count followed by the monitor on an injected clock, the
// monitor's states over job status rows, and the list with its traffic warning and clearing.
#include "billing/agent_fees.h"
#include "billing/agent_fees_actions.h"
#include "billing/agent_fees_forms.h"
#include "tariffs/tariff_calc_window.h"

#include "client_objects_dm.h"
#include "clientcard/contracts_list_routines.h"
#include "contracts/service_groups_frame.h"
#include "contracts/srv_group_dialogs.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "ui/period_selector.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/features.h"
#include "ui/actions.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Reads one value over a connection of its own, so it sees what the program has committed and not
// what is still open in the program's transaction. The result is text, hence the comparisons with
// "3" or "3.90".
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// Changes data over a separate connection as well, which keeps the set-up out of the program's own
// transaction.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// A queued count request of the demo company, served by any task of the job from now on.
qint64 NewRequest()
{
    // The insert returns the new row's id as text; the number made from it is what
    // ShowCountAFMonitor takes as the request to follow.
    return std::stoll(Q("insert into jt_count_agent_fees (company_id, tariff_sg_id, traffic_sg_id, from_dt, to_dt, "
                        "currency, after_task_id) values (0, 1, 2, '2026-12-01', '2026-12-31', 'RUB', -1) "
                        "returning job_row_id"));
}

// Hidden lists are left out, so a size of 1 means one list the user can see. Tests that open
// several lists in turn delete the previous one first.
QList<TframeAgencyFees *> Lists()
{
    QList<TframeAgencyFees *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TframeAgencyFees *>(w); f && f->isVisible())
            out << f;
    return out;
}

// Returns the first visible monitor, or null; callers assert on it before use.
TfrmCountAFMonitor *Monitor()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<TfrmCountAFMonitor *>(w); m && m->isVisible())
            return m;
    return nullptr;
}

// Makes the group's row current. An id that is not in the tree leaves the current row as it was.
void SelectGroup(TfrmSelectServicesForFees *D, qint64 Id)
{
    for (int i = 0; i < D->tvGroups->topLevelItemCount(); ++i)
        if (D->tvGroups->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == Id)
            D->tvGroups->setCurrentItem(D->tvGroups->topLevelItem(i));
}

// Fills the next count dialog with December 2026, the group, the currency and the check box,
// and presses OK (or Cancel).
void AnswerCount(qint64 Group, const QString &Currency, bool Charges, bool Ok = true)
{
    // Must be queued before the call that opens the dialog: that call blocks in the dialog's own
    // event loop, and the zero timer fires inside it. The arguments are captured by value because
    // AnswerCount has returned by then.
    QTimer::singleShot(0, [=] {
        auto *d = qobject_cast<TfrmSelectServicesForFees *>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "the count dialog did not open";
            return;
        }
        d->edDate1->setDate(QDate(2026, 12, 1));
        d->edDate2->setDate(QDate(2026, 12, 31));
        d->cbxCurrency->setCurrentIndex(d->cbxCurrency->findData(Currency));
        // In the service group modes this box stands for the charges to the operating accounts,
        // not for starting a job; its caption is checked in the dialog's own test.
        d->chbStartJob->setChecked(Charges);
        SelectGroup(d, Group);
        (Ok ? d->btnOk : d->btnCancel)->click();
    });
}

// Gives each test its own settings directory, a started data module and tables without earlier
// fees, test charges or job status. The job feature is removed too, so a count runs at once unless
// the test calls JobsOn.
class AgentFeesGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Set before the data module starts, so that the choices the dialogs remember go to the
        // temporary directory and do not carry over from one test to the next.
        bvxtest::UsePrivateHome(home);
        Sql("delete from agency_fees; delete from soper where oper_kind = 'T'; delete from jt_status where jt_code = "
            "'t_count_agent_fees'; delete from client_side_features where name = 'start_proc_as_job'");
        objtest::StartDM();
        // The service groups pane's commands, as the program plugs them in.
        PlugAgentFeesActions();
        // The container is looked up after StartDM, which sets up the database object it belongs
        // to.
        groups = CurrentDatabase()->FindContainer(u"service_groups"_qs);
        ASSERT_TRUE(groups);
    }
    void TearDown() override
    {
        // Windows are collected first and deleted afterwards, so the list of top-level widgets
        // does not change under the loop. QPointer turns null if deleting one window takes another
        // with it, and deleting null does nothing.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TframeAgencyFees *>(w) || qobject_cast<TfrmCountAFMonitor *>(w))
                windows << w;
        for (const QPointer<QWidget> &w : windows)
            delete w.data();
        // The job daemon is stopped only if this test started it, and the data module goes last,
        // after the windows that work with it.
        if (agentStarted)
            Agent("agent-stop");
        objtest::StopDM();
    }
    // A group that is not found records a failure but does not stop the test; the caller then gets
    // whatever the search left in r, null by default.
    TbuRecord Group(qint64 Id)
    {
        TbuRecord r = nullptr;
        EXPECT_TRUE(groups->SQLFindRecord(QVariant(Id), r, true)) << Id;
        return r;
    }
    // Runs the testdb tool with the given action and waits up to 30 seconds. A failed ASSERT here
    // leaves only this helper, so the test itself goes on; the flag then keeps its former value.
    void Agent(const char *action)
    {
        // Drops the last part of the host path, which serves here as a directory: "/tmp/db/sock"
        // gives "/tmp/db".
        const QString dir = QString::fromStdString(bvxtest::testHost()).section(QLatin1Char('/'), 0, -2);
        QProcess p;
        p.start(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/tools/testdb"),
                {QLatin1String(action), dir, QString::fromStdString(bvxtest::testDatabaseName())});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        agentStarted = QLatin1String(action) == QLatin1String("agent-start");
    }
    // Switches counting to the queue. The reset follows the insert so that features already read
    // give way to the new row; call this before the count is started.
    void JobsOn()
    {
        Sql("insert into client_side_features (name, value) values ('start_proc_as_job', '1')");
        TbvxFeatures::Reset();
    }

    QTemporaryDir home;
    TbuDataContainer *groups = nullptr;
    bool agentStarted = false;
};

} // namespace

// Each check is run on a telephony group and on an internet group, so a rule that always allows or
// always refuses fails on one of the two rows.
TEST_F(AgentFeesGui, OnlyTelephonyGroupsOfferTheFees)
{
    struct Row { const char *name; qint64 id; bool allowed; };
    const Row rows[] = {{"telephony", 1, true}, {"internet", 31, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TbuRecord rec = Group(r.id);
        EXPECT_EQ(TCountAgentFees::AllowAgencyFees(groups, rec, afmSrvGrTraffic), r.allowed);
        EXPECT_EQ(TCountAgentFees::AllowCountAgencyFeesTraffic(groups, rec), r.allowed);
        EXPECT_EQ(TCountAgentFees::AllowCountAgencyFeesTariff(groups, rec), r.allowed);
    }
    // Without a current record the command is refused, not attempted.
    EXPECT_FALSE(TCountAgentFees::AllowAgencyFees(groups, nullptr, afmSrvGrTariff));
}

// Checks the whole way from the pane's menu to the list: the commands are present in order, follow
// the type of the selected group, and open the fees of that group.
TEST_F(AgentFeesGui, TheGroupsPaneOffersTheCommandsAndOpensTheCountedRows)
{
    // The fees are counted in advance for the rates of group 1 and the traffic of group 2, so the
    // command that opens the list has rows to show.
    Sql("call t_count_agent_fees(1, '2026-12-01', '2026-12-31', 'RUB', 0, 2)");
    TbuDataContainer *contracts = CurrentDatabase()->FindContainer(u"client_contracts"_qs);
    // Loads just the two contracts whose groups are compared, one with telephony and one with
    // internet.
    contracts->SQLCheckUp(true, true, u"cc.contract_id in (1, 31)"_qs);
    TRecordList chosen;
    for (qint64 id : {1, 31}) {
        TbuRecord r = nullptr;
        contracts->Locate(contracts->FieldByName(u"contract_id"_qs), QVariant(id), r);
        ASSERT_TRUE(r);
        chosen << r;
    }
    QWidget host;
    host.resize(800, 400);
    auto *pane = new TframeSrvGroups(&host);
    TswDataFrame::PlaceOn(pane, &host);
    pane->Init();
    pane->Open();
    pane->SetContractsRecords(contracts, chosen);
    pane->Refresh();
    host.show();
    QApplication::processEvents();
    QMenu *more = pane->findChild<QMenu *>(u"tbiAdditional"_qs);
    ASSERT_TRUE(more);
    QStringList names;
    // The menu holds other commands as well, so only names containing AgencyFees are kept before
    // their order is compared.
    for (QAction *a : more->actions())
        if (a->objectName().contains(u"AgencyFees"_qs))
            names << a->objectName();
    EXPECT_EQ(names.join(u' '),
              u"acCountAgencyFeesTraffic acAgencyFeesTraffic acCountAgencyFeesTariff acAgencyFeesTariff"_qs);
    auto action = [&](const char *Name) { return pane->findChild<TbvxAction *>(QString::fromLatin1(Name)); };
    // Selects a group in the pane and brings the commands up to date. The ASSERT inside returns
    // from the lambda, not from the test.
    auto select = [&](qint64 Id) {
        TbuRecord r = nullptr;
        pane->Container()->Locate(pane->Container()->FieldByName(u"service_group_id"_qs), QVariant(Id), r);
        ASSERT_NE(r, nullptr);
        pane->SetSelectedRecordList({r});
        QApplication::processEvents();
        // The update handlers are called directly, so the enabled state is current without waiting
        // for the program to run them.
        for (QAction *a : more->actions())
            if (auto *b = qobject_cast<TbvxAction *>(a); b && b->OnUpdate)
                b->OnUpdate(b);
    };
    struct Row { const char *name; qint64 group; bool enabled; };
    const Row rows[] = {{"telephony group", 1, true}, {"internet group", 31, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        select(r.group);
        for (const char *a : {"acCountAgencyFeesTraffic", "acAgencyFeesTraffic", "acCountAgencyFeesTariff", "acAgencyFeesTariff"})
            EXPECT_EQ(action(a)->isEnabled(), r.enabled) << a;
    }
    // The loop ended on the internet group, where the command is disabled, so the telephony group
    // is selected again before the trigger.
    select(1);
    action("acAgencyFeesTraffic")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(Lists().size(), 1);
    EXPECT_EQ(Lists().first()->ParentId, 1);
    EXPECT_EQ(Lists().first()->AgencyFeesMode(), afmSrvGrTraffic);
}

// Goes through one dialog from refusal to acceptance, then opens a second one in the same mode to
// see what was stored. The order matters: the second dialog depends on the OK of the first.
TEST_F(AgentFeesGui, TheDialogRefusesBadInputAndRemembersWhatItCounted)
{
    // Message boxes are answered with IDOK and recorded in Boxes::seen, so none of them blocks the
    // test.
    bvxtest::SinkGuard sink(IDOK);
    TfrmSelectServicesForFees d;
    d.SetSelectSrvFeesMode(sfmSrvGroupTraffic);
    d.ServiceGroupId = 1;
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Выбор группы услуг трафика для расчета"));
    EXPECT_EQ(d.chbStartJob->text(), QStringLiteral("Начисление на операционные счета"));
    EXPECT_FALSE(d.pnlMakeOper->isVisible());
    EXPECT_EQ(d.cbxCurrency->currentData().toString(), QStringLiteral("USD")) << "the default currency";
    ASSERT_TRUE(d.tvGroups->currentItem()) << "the caller's group is preselected";
    EXPECT_EQ(d.tvGroups->currentItem()->data(0, Qt::UserRole).toLongLong(), 1);

    struct Case { const char *name; QDate from, to; const char *message; };
    const Case cases[] = {
        {"no dates", {}, {}, "Укажите правильный диапазон дат"},
        {"no end", QDate(2026, 12, 1), {}, "Укажите правильный диапазон дат"},
        {"start after the end", QDate(2026, 12, 31), QDate(2026, 12, 1), "Укажите правильный диапазон дат"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bvxtest::Boxes::seen.clear();
        // A zero value stands for an empty date field. In the case "no end" the first field gets 1
        // December 2026 and the second gets 0.
        SetDateEditValue(d.edDate1, c.from.isValid() ? QDateTimeToDateTime(QDateTime(c.from, QTime())) : 0);
        SetDateEditValue(d.edDate2, c.to.isValid() ? QDateTimeToDateTime(QDateTime(c.to, QTime())) : 0);
        d.btnOk->click();
        QApplication::processEvents();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(bvxtest::Boxes::seen.first().Text.contains(QString::fromUtf8(c.message)));
        EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
    }
    bvxtest::Boxes::seen.clear();
    d.edDate1->setDate(QDate(2026, 12, 1));
    d.edDate2->setDate(QDate(2026, 12, 31));
    // Group 1 was preselected, but the filter matches no group. OK must then refuse, although the
    // dates are valid by now.
    d.edFilter->setText(QStringLiteral("no such group anywhere"));
    d.btnOk->click();
    QApplication::processEvents();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QStringLiteral("Выберите группу услуг")) << "a hidden row is no choice";
    d.edFilter->clear();
    // Group and currency are both changed from what the dialog opened with (1 and USD), so the
    // next dialog can show that the values were stored and not just defaulted.
    SelectGroup(&d, 2);
    d.cbxCurrency->setCurrentIndex(d.cbxCurrency->findData(QStringLiteral("EUR")));
    bvxtest::Boxes::seen.clear();
    d.btnOk->click();
    QApplication::processEvents();
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.ServiceGroupId, 2);
    EXPECT_EQ(d.FCurrency, QStringLiteral("EUR"));

    // The next dialog of the mode opens on the same choices; the list opens on that period.
    TfrmSelectServicesForFees again;
    again.SetSelectSrvFeesMode(sfmSrvGroupTraffic);
    // The caller offers group 1 again, yet the remembered group 2 is expected: the stored choice
    // goes before the caller's.
    again.ServiceGroupId = 1;
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.edDate1->date(), QDate(2026, 12, 1));
    EXPECT_EQ(again.edDate2->date(), QDate(2026, 12, 31));
    EXPECT_EQ(again.cbxCurrency->currentData().toString(), QStringLiteral("EUR"));
    EXPECT_EQ(again.tvGroups->currentItem()->data(0, Qt::UserRole).toLongLong(), 2);
    EXPECT_EQ(GlobalConfig()->ReadInteger(u"frameAgencyFeesSrvGroupTraffic"_qs, u"period."_qs, 0), -13);
    again.hide();
}

// With no mode set, the dialog works with check boxes on several groups and queues rows instead of
// counting. The group modes use the current row instead.
TEST_F(AgentFeesGui, TheBillingModeWritesOneJobRowPerCheckedGroup)
{
    // The table is emptied because the final check compares its entire content.
    Sql("delete from jt_agency_fees");
    bvxtest::SinkGuard sink(IDOK);
    TfrmSelectServicesForFees d;
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Выбор клиентов"));
    EXPECT_EQ(d.chbStartJob->text(), QStringLiteral("Поставить задание в очередь автоматически"));
    EXPECT_TRUE(d.pnlMakeOper->isVisible());
    d.edDate1->setDate(QDate(2026, 12, 1));
    d.edDate2->setDate(QDate(2026, 12, 31));
    d.cbxMakeOper->setCurrentIndex(d.cbxMakeOper->findData(1));
    // The first OK comes with no group checked: it is refused, and the same dialog is then
    // completed and accepted.
    d.btnOk->click();
    QApplication::processEvents();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QStringLiteral("Выберите группу услуг"));
    for (int i = 0; i < d.tvGroups->topLevelItemCount(); ++i)
        if (QList<qint64>{1, 2, 3}.contains(d.tvGroups->topLevelItem(i)->data(0, Qt::UserRole).toLongLong()))
            d.tvGroups->topLevelItem(i)->setCheckState(0, Qt::Checked);
    d.btnOk->click();
    QApplication::processEvents();
    EXPECT_FALSE(d.isVisible());
    // One entry per checked group in id order: group, period, currency and the operation choice.
    // USD is the dialog's default, since the test sets no currency, and the final 1 is the value
    // picked in cbxMakeOper.
    EXPECT_EQ(Q("select string_agg(service_group_id || ' ' || to_char(from_dt, 'YYYY-MM-DD') || ' ' || to_char(to_dt, 'YYYY-MM-DD') || ' ' || currency "
                "|| ' ' || make_oper, ',' order by service_group_id) from jt_agency_fees"),
              "1 2026-12-01 2026-12-31 USD 1,2 2026-12-01 2026-12-31 USD 1,3 2026-12-01 2026-12-31 USD 1");
    // The rows were read over another connection, so they are committed; this checks that the
    // program's own transaction was closed as well.
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

// Runs the count with and without charges, then in the opposite direction, and finally cancels it.
// Each AnswerCount stands directly before the count it answers.
TEST_F(AgentFeesGui, ACountRunAtOnceOpensTheListWithOrWithoutCharges)
{
    struct Case { const char *name; bool charges; const char *amounts; };
    const Case cases[] = {{"with charges", true, "3.90"}, {"without charges", false, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AnswerCount(2, QStringLiteral("RUB"), c.charges);
        ASSERT_TRUE(TCountAgentFees::CountAgentFees(nullptr, groups, Group(1), afmSrvGrTraffic));
        // The second case counts over the rows of the first and again finds 3, not 6, and no
        // charge where 3.90 stood before. A repeated count therefore replaces its earlier fees and
        // test charges.
        EXPECT_EQ(Q("select count(*) from agency_fees where sg_id = 1 and tr_sg_id = 2 and cost_curr = 'RUB'"), "3");
        // string_agg over no rows is null; coalesce turns it into the empty string expected
        // without charges.
        EXPECT_EQ(Q("select coalesce(string_agg(amount::text, ','), '') from soper where oper_kind = 'T'"), c.amounts);
        const QList<TframeAgencyFees *> lists = Lists();
        ASSERT_EQ(lists.size(), 1);
        EXPECT_EQ(lists.first()->ParentId, 1);
        EXPECT_EQ(lists.first()->grid->RowCount(), 3);
        EXPECT_EQ(lists.first()->grid->Value(0, u"phone"_qs).toString(), QStringLiteral("74951234567"));
        EXPECT_EQ(lists.first()->grid->Value(0, u"tr_sg_name"_qs).toString(), QStringLiteral("Телефония Северсталь-Связь"));
        // The row goes to the calculator with the call's measured 95 s, not its rated 120 s.
        lists.first()->grid->SetCurrentRow(0);
        ASSERT_TRUE(lists.first()->acTarifCalc->isEnabled());
        QPointer<TfrmTariffCalc> calc = lists.first()->OpenCalculator();
        ASSERT_TRUE(calc);
        EXPECT_EQ(calc->ValueEdit()->text(), QStringLiteral("95"));
        EXPECT_EQ(calc->PhoneEdit()->text(), QStringLiteral("74951234567"));
        EXPECT_EQ(calc->CallDtEdit()->dateTime(), QDateTime(QDate(2026, 12, 1), QTime(10, 15)));
        // Calculator and list are deleted within the pass, because the next one expects exactly
        // one visible list.
        delete calc;
        delete lists.first();
    }
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    // In the tariff direction the current group's traffic is rated at the chosen group's rates.
    Sql("delete from agency_fees");
    // Here group 2 is current and group 1 is chosen in the dialog. The rows are stored under the
    // same pair as before, sg_id 1 and tr_sg_id 2: the direction changes who is chosen, not how
    // the fees are kept.
    AnswerCount(1, QStringLiteral("RUB"), false);
    ASSERT_TRUE(TCountAgentFees::CountAgentFees(nullptr, groups, Group(2), afmSrvGrTariff));
    EXPECT_EQ(Q("select count(*) from agency_fees where sg_id = 1 and tr_sg_id = 2"), "3");
    ASSERT_EQ(Lists().size(), 1);
    EXPECT_EQ(Lists().first()->grid->RowCount(), 3) << "the list of the traffic group shows it";

    // The last argument presses Cancel, and the count must then report false.
    AnswerCount(1, QStringLiteral("RUB"), false, false);
    EXPECT_FALSE(TCountAgentFees::CountAgentFees(nullptr, groups, Group(2), afmSrvGrTariff));
}

TEST_F(AgentFeesGui, AFailingCountIsReportedAndNothingIsWritten)
{
    // Without exchange rates for EUR the count cannot convert the costs, which makes it fail after
    // the dialog was accepted.
    Sql("delete from currency_rates where 'EUR' in (currency_from, currency_to)");
    AnswerCount(2, QStringLiteral("EUR"), true);
    EXPECT_ANY_THROW(TCountAgentFees::CountAgentFees(nullptr, groups, Group(1), afmSrvGrTraffic));
    // A rate is put back right after the failure, ahead of the checks, so that later work with the
    // currency finds one.
    Sql("insert into currency_rates (currency_from, currency_to, rate_date, rate) values ('EUR', 'RUB', '2026-01-01', 100)");
    EXPECT_EQ(Q("select count(*) from agency_fees"), "0");
    EXPECT_EQ(Q("select count(*) from soper where oper_kind = 'T'"), "0");
    EXPECT_TRUE(Lists().isEmpty());
    // An open transaction would carry the failed count's leftovers into the next commit on this
    // connection.
    EXPECT_FALSE(CurrentDBConnection()->InTransaction()) << "nothing is left for the next commit";
}

// Follows a real job from the queue to its end: the count returns at once, the monitor polls until
// the job is over, and the OK of the monitor opens the list.
TEST_F(AgentFeesGui, AQueuedCountIsFollowedByTheMonitorAndItsOkOpensTheList)
{
    JobsOn();
    Agent("agent-start");
    AnswerCount(2, QStringLiteral("USD"), true);
    ASSERT_TRUE(TCountAgentFees::CountAgentFees(nullptr, groups, Group(1), afmSrvGrTraffic));
    EXPECT_TRUE(Lists().isEmpty()) << "the list waits for the monitor";
    TfrmCountAFMonitor *m = Monitor();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->windowTitle(), QStringLiteral("Расчет клиентского трафика или тарифа"));
    // The monitor reads its time from this variable. The lambda holds a reference to it, so the
    // monitor must not poll after the test function has returned.
    quint32 now = 5000;
    m->Tick = [&now] { return now; };
    TbuDBConnection *db = CurrentDBConnection();

    // Within a second of the last poll nothing is asked; a wrapped clock restarts the count.
    m->lblState->setText(QStringLiteral("-"));
    // Zero lies before the tick of the last poll, as after a wrap, and 900 is still under a second
    // from there. The dash written into the label would be overwritten by a poll, so its survival
    // shows that none took place.
    now = 0;
    m->IdleProc(db);
    now = 900;
    m->IdleProc(db);
    EXPECT_EQ(m->lblState->text(), QStringLiteral("-"));
    // The limit of 60 seconds is real time, while the monitor's clock jumps 1001 ms per turn and
    // so permits a poll on each turn. The sleep gives the job time to work between polls.
    QDeadlineTimer deadline(60000);
    while (m->Polling() && !deadline.hasExpired()) {
        now += 1001;
        m->IdleProc(db);
        QApplication::processEvents();
        QThread::msleep(100);
    }
    ASSERT_TRUE(m->JobEnded()) << m->lblState->text().toStdString();
    EXPECT_EQ(m->lblState->text(), QStringLiteral("Завершено"));
    // The job counts the records it went through, not the fees it wrote: 4 are processed, and 3
    // fee rows come out.
    EXPECT_EQ(m->lblCounts->text(), QStringLiteral("всего: 4, обработано: 4"));
    EXPECT_TRUE(m->btnOk->isVisible());
    EXPECT_FALSE(m->btnCancel->isVisible());
    EXPECT_EQ(Q("select count(*) from agency_fees where cost_curr = 'USD'"), "3");
    EXPECT_EQ(Q("select amount from soper where oper_kind = 'T'"), "3.90");

    // Tells whether the monitor still exists after the click without touching freed memory.
    QPointer<TfrmCountAFMonitor> guard(m);
    m->btnOk->click();
    QApplication::processEvents();
    // processEvents alone does not carry out deleteLater in this situation, so the deferred
    // deletion is delivered explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard) << "the monitor frees itself";
    const QList<TframeAgencyFees *> lists = Lists();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists.first()->ParentId, 1);
    EXPECT_EQ(lists.first()->grid->RowCount(), 3);
}

// With the feature on and no daemon running, the monitor stays in its waiting state: no counts, an
// endless progress bar, and a Close button in place of OK.
TEST_F(AgentFeesGui, AMonitorClosedWhileTheJobWaitsStopsPollingAndOpensNothing)
{
    JobsOn();
    // No job daemon: the job waits to start.
    AnswerCount(2, QStringLiteral("RUB"), false);
    ASSERT_TRUE(TCountAgentFees::CountAgentFees(nullptr, groups, Group(1), afmSrvGrTraffic));
    TfrmCountAFMonitor *m = Monitor();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->lblState->text(), QStringLiteral("Ожидание запуска"));
    EXPECT_EQ(m->lblCounts->text(), QString());
    EXPECT_EQ(m->pbProgress->maximum(), 0) << "the marquee style";
    EXPECT_TRUE(m->btnCancel->isVisible());
    EXPECT_EQ(m->btnCancel->text(), QStringLiteral("Закрыть"));
    EXPECT_FALSE(m->btnOk->isVisible());
    // Closing ends the watching but not the job, which is still queued; hence the call at the end
    // of the test. Unlike OK on a finished job, closing must not open the list.
    m->btnCancel->click();
    QApplication::processEvents();
    EXPECT_TRUE(Lists().isEmpty());
    EXPECT_EQ(Q("select count(*) from agency_fees"), "0");
    // Stop the queued job so that nothing runs it later.
    Sql("call start_job('t_count_agent_fees', false, 0, null, false, 0)");
}

// Puts made-up status rows before the monitor instead of running a job, so that running, done and
// failed states with and without errors can each be checked on a freshly opened monitor.
TEST_F(AgentFeesGui, TheMonitorShowsTheJobStatusRows)
{
    // Makes sure there is a row for the updates in the loop; a row already present is kept, since
    // the updates set its values anyway.
    Sql("insert into jt_status (jt_code, company_id, state) values ('t_count_agent_fees', 0, 'scheduled') "
        "on conflict (jt_code, company_id) do nothing");
    const qint64 request = NewRequest();
    struct Case
    {
        const char *name, *state;
        int total, processed, errors;
        const char *error, *label, *counts;
        bool ended, errorShown;
    };
    const Case cases[] = {
        {"running", "running", 10, 4, 0, nullptr, "Обработка", "всего: 10, обработано: 4", false, false},
        {"running with errors", "running", 10, 6, 2, "строка 7: нет тарифа", "Обработка",
         "всего: 10, обработано: 6, ошибок: 2", false, true},
        {"done", "done", 10, 10, 0, nullptr, "Завершено", "всего: 10, обработано: 10", true, false},
        {"failed", "failed", 0, 0, 1, "Нет курса валюты EUR на 31.12.2026", "Завершено",
         "всего: 0, обработано: 0, ошибок: 1", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The error text is quoted when the case has one and becomes SQL null otherwise, which is
        // what hides the error panel.
        Sql(std::string("update jt_status set state = '") + c.state + "', total_rec = " + std::to_string(c.total)
            + ", processed_rec = " + std::to_string(c.processed) + ", err_rec = " + std::to_string(c.errors)
            + ", proc_error = " + (c.error ? "'" + std::string(c.error) + "'" : std::string("null"))
            + ", task_id = 1 where jt_code = 't_count_agent_fees'");
        // A request the run served is marked done with its counts; until then the run's status tells.
        Sql(std::string("update jt_count_agent_fees set state = '") + (std::string(c.state) == "done" ? "done" : "queued")
            + "', total_rec = " + std::to_string(c.total) + ", processed_rec = " + std::to_string(c.processed)
            + " where job_row_id = " + std::to_string(request));
        bool closed = false;
        TfrmCountAFMonitor *m = ShowCountAFMonitor(nullptr, u"Монитор"_qs, request, [&](TfrmCountAFMonitor *) { closed = true; });
        QApplication::processEvents();
        EXPECT_EQ(m->lblState->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(m->lblCounts->text(), QString::fromUtf8(c.counts));
        // A maximum of 0 would mean the endless bar. The failed case has a total of 0, so at least
        // 1 is expected: max(0, 1) = 1.
        EXPECT_EQ(m->pbProgress->maximum(), qMax(c.total, 1));
        // The bar's state follows the number of errors and not the job's state, so a job that is
        // still running with 2 errors is already marked.
        EXPECT_EQ(m->pbProgress->property("state").toString(),
                  c.errors > 0 ? QStringLiteral("error") : QStringLiteral("normal"));
        EXPECT_EQ(m->pnlError->isVisible(), c.errorShown);
        if (c.errorShown) {
            EXPECT_EQ(m->mmError->toPlainText(), QString::fromUtf8(c.error));
        }
        // In the failed case the request itself is still queued; it is the run's status that ends
        // the polling.
        EXPECT_EQ(m->JobEnded(), c.ended);
        EXPECT_EQ(m->Polling(), !c.ended);
        // The monitor is closed within the pass, while the variable captured by its callback still
        // exists and before the next one opens.
        m->close();
        QApplication::processEvents();
        EXPECT_TRUE(closed) << "the callback runs on every close";
    }
}

TEST_F(AgentFeesGui, TheListWarnsOfTrafficWithoutRatesAndClearsItsPeriod)
{
    // Group 3 has no plan (its own plans and its package, whose rates would price the calls, taken
    // away): the count of group 2's traffic gives no rows, and says why.
    Sql("delete from service_group_packages where service_group_id = 3; "
        "update services set table_id = null, subtable_id = null where service_group_id = 3");
    // Installed before the count, because the warning appears while the list is being opened and
    // must be answered and recorded.
    bvxtest::SinkGuard sink(IDOK);
    AnswerCount(2, QStringLiteral("RUB"), false);
    ASSERT_TRUE(TCountAgentFees::CountAgentFees(nullptr, groups, Group(3), afmSrvGrTraffic));
    ASSERT_EQ(Lists().size(), 1);
    EXPECT_EQ(Lists().first()->grid->RowCount(), 0);
    // Exactly one message: the empty list explains itself once, with the counted period in its
    // text.
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen.first().Caption, QStringLiteral("Внимание"));
    EXPECT_EQ(bvxtest::Boxes::seen.first().Text,
              QStringLiteral("За данный период: 01.12.2026 - 31.12.2026 существует трафик по группе услуг трафика, но нет "
                             "действующих тарифов по группе услуг тарифа."));
    // With no rows there is nothing to clear, so the command is off; below it is on once the list
    // has 3 rows.
    EXPECT_FALSE(Lists().first()->acClear->isEnabled());
    delete Lists().first();

    // Viewing the list of group 1 without a count: no check of the traffic.
    Sql("call t_count_agent_fees(1, '2026-12-01', '2026-12-31', 'RUB', 1, 2)");
    bvxtest::Boxes::seen.clear();
    // The list shows December 2026 because the count dialog above stored that period for this
    // mode, and a list opened without a dialog reads it back.
    TframeAgencyFees *list = TCountAgentFees::ShowAgentFees(nullptr, groups, Group(1), afmSrvGrTraffic, 0, {});
    EXPECT_EQ(list->grid->RowCount(), 3);
    EXPECT_TRUE(list->acClear->isEnabled());

    // Clearing asks, removes the rows and the test charges of the period, and stays silent after.
    delete list;
    list = TCountAgentFees::ShowAgentFees(nullptr, groups, Group(1), afmSrvGrTraffic, 2, {});
    bvxtest::Boxes::seen.clear();
    // The sink answers the question with IDOK, which is taken as consent, as the removed rows
    // below show.
    list->acClear->trigger();
    ASSERT_GE(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen.first().Text.startsWith(QStringLiteral("Вы действительно хотите удалить расчитанные")));
    EXPECT_EQ(bvxtest::Boxes::seen.size(), 1) << "no traffic warning after clearing";
    EXPECT_TRUE(list->ViewModes().testFlag(afvmClearing));
    EXPECT_EQ(list->grid->RowCount(), 0);
    // Both tables are checked in the database, since an empty grid alone would not prove that the
    // rows were deleted.
    EXPECT_EQ(Q("select count(*) from agency_fees"), "0");
    EXPECT_EQ(Q("select count(*) from soper where oper_kind = 'T'"), "0");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

// A row names the clients of the traffic's own service and of its second side, with the second
// side's line, cost and currency; the headers say what the tariff and traffic columns are.
TEST_F(AgentFeesGui, TheListShowsTheSecondSideOfTheTraffic)
{
    Sql("call t_count_agent_fees(1, '2026-12-01', '2026-12-31', 'RUB', 1, 2)");
    // One fee row gets a second side made up from a service of group 3. The marker trunk-b later
    // identifies that row in the grid.
    Sql("update agency_fees set ext_service_id = (select min(service_id) from services where service_group_id = 3), "
        "wire_ext = 'trunk-b', cost_ext = 1.25, curr_out = 'USD' "
        "where agency_fee_id = (select min(agency_fee_id) from agency_fees)");
    // The expected name is read from the database by following the row's traffic service to its
    // group, contract and client, so the test does not depend on the names in the demo data.
    const QString inClient = QString::fromStdString(
        Q("select c.name from agency_fees f join services s on s.service_id = f.tr_service_id "
          "join service_groups g on g.service_group_id = s.service_group_id "
          "join client_contracts cc on cc.contract_id = g.contract_id join clients c on c.client_id = cc.client_id "
          "where f.agency_fee_id = (select min(agency_fee_id) from agency_fees)"));
    const QString outClient = QString::fromStdString(
        Q("select c.name from service_groups g join client_contracts cc on cc.contract_id = g.contract_id "
          "join clients c on c.client_id = cc.client_id where g.service_group_id = 3"));
    // An empty expected name would also match an empty cell, and the comparison below would prove
    // nothing.
    ASSERT_FALSE(outClient.isEmpty());
    bvxtest::SinkGuard sink(IDOK);
    TframeAgencyFees *list = TCountAgentFees::ShowAgentFees(nullptr, groups, Group(1), afmSrvGrTraffic, 0, {});
    // No count dialog ran in this test, so no period was remembered in the private settings; it is
    // set by hand, and the Refresh after it loads the rows.
    list->FPeriod->SetPeriod(QDateTimeToDateTime(QDate(2026, 12, 1).startOfDay()),
                             QDateTimeToDateTime(QDate(2026, 12, 31).startOfDay()));
    list->Refresh();
    ASSERT_GT(list->grid->RowCount(), 0);
    // The row is searched by its marker, so the order of the rows in the grid does not matter. If
    // it is missing, the index stays -1 and the assertion after the loop stops the test.
    int row = -1;
    for (int r = 0; r < list->grid->RowCount(); ++r)
        if (list->grid->Value(r, QStringLiteral("wire_ext")).toString() == QLatin1String("trunk-b"))
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(list->grid->Value(row, QStringLiteral("in_client_name")).toString(), inClient);
    EXPECT_EQ(list->grid->Value(row, QStringLiteral("out_client_name")).toString(), outClient);
    // The stored 1.25 is shown with four decimals.
    EXPECT_EQ(list->grid->Value(row, QStringLiteral("cost_ext")).toString(), QStringLiteral("1.2500"));
    EXPECT_EQ(list->grid->Value(row, QStringLiteral("curr_out")).toString(), QStringLiteral("USD"));
    EXPECT_EQ(list->grid->ColumnCaption(QStringLiteral("out_client_name")), QStringLiteral("Клиент (2я сторона трафика)"));
    // A hidden column still delivers its values, which is why the row could be found by wire_ext
    // above.
    EXPECT_FALSE(list->grid->ColumnVisible(QStringLiteral("wire_ext"))) << "the second side is shown on demand";
    // The tooltip is set per column index, so the index is looked up by name and does not break
    // when columns are moved.
    int sgColumn = -1;
    for (int c = 0; c < list->grid->Columns().size(); ++c)
        if (list->grid->Columns().at(c).Name == QLatin1String("sg_name"))
            sgColumn = c;
    ASSERT_GE(sgColumn, 0);
    EXPECT_EQ(list->grid->headerItem()->toolTip(sgColumn), QStringLiteral("ГУ, по тарифам которой считаем"));
    delete list;
}

// Saves a picture of the dialog in the tariff mode. The dates are fixed so that the picture does
// not change with the day of the run.
TEST_F(AgentFeesGui, CountDialogShot)
{
    TfrmSelectServicesForFees d;
    d.SetSelectSrvFeesMode(sfmSrvGroupTariff);
    d.ServiceGroupId = 1;
    d.show();
    QApplication::processEvents();
    d.edDate1->setDate(QDate(2026, 12, 1));
    d.edDate2->setDate(QDate(2026, 12, 31));
    bvxtest::SaveShot(&d, u"agent_fees_select_groups"_qs);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Выбор группы услуг тарифа для расчета"));
    d.hide();
}

// Saves a picture of the monitor for a failed job. The status must be in place before the monitor
// is shown, since the test does not wait for a later poll.
TEST_F(AgentFeesGui, CountMonitorShot)
{
    // A job that ended with an error: the count of errors, the red bar and the last error.
    Sql("insert into jt_status (jt_code, company_id, state, total_rec, processed_rec, err_rec, proc_error) "
        "values ('t_count_agent_fees', 0, 'failed', 4, 2, 1, 'Нет курса валюты EUR на 31.12.2026') "
        "on conflict (jt_code, company_id) do update set state = excluded.state, total_rec = excluded.total_rec, "
        "processed_rec = excluded.processed_rec, err_rec = excluded.err_rec, proc_error = excluded.proc_error");
    Sql("update jt_status set task_id = 1 where jt_code = 't_count_agent_fees'");
    // An empty callback is passed, as nothing has to happen here when the monitor closes.
    TfrmCountAFMonitor *m = ShowCountAFMonitor(nullptr, u"Расчет клиентского трафика или тарифа"_qs, NewRequest(), {});
    QApplication::processEvents();
    bvxtest::SaveShot(m, u"agent_fees_monitor"_qs);
    EXPECT_EQ(m->lblState->text(), QStringLiteral("Завершено"));
    m->close();
    QApplication::processEvents();
}

TEST_F(AgentFeesGui, AgencyFeesListShot)
{
    Sql("call t_count_agent_fees(1, '2026-12-01', '2026-12-31', 'USD', 1, 2)");
    // The three settings form the stored period of the list in this mode and must be written
    // before the list is opened, which reads them then. The value -13 is the one the count
    // dialog's test finds after an accepted period.
    GlobalConfig()->WriteDateTime(u"frameAgencyFeesSrvGroupTraffic"_qs, u"period.from"_qs, QDateTime(QDate(2026, 12, 1), QTime()));
    GlobalConfig()->WriteDateTime(u"frameAgencyFeesSrvGroupTraffic"_qs, u"period.to"_qs, QDateTime(QDate(2026, 12, 31), QTime()));
    GlobalConfig()->WriteInteger(u"frameAgencyFeesSrvGroupTraffic"_qs, u"period."_qs, -13);
    TframeAgencyFees *list = TCountAgentFees::ShowAgentFees(nullptr, groups, Group(1), afmSrvGrTraffic, 0, {});
    list->resize(1100, 300);
    list->grid->SetCurrentRow(0);
    QApplication::processEvents();
    bvxtest::SaveShot(list, u"agent_fees_list"_qs);
    // The three rows also confirm that the list took the December period from the settings.
    EXPECT_EQ(list->grid->RowCount(), 3);
}
