// A tariff manager's walk through bxClients over the demo: the empty package "Телефония Эконом"
// gets two plans and an option from the package manager of the main menu, is attached to a
// service group from a date in the group's card (a crossing period refused), a client's call goes
// to the calculator, and the agency fees of a period are counted as a job (pgAgent) whose progress
// the monitor follows to its end.
#include "contracts/srv_group_card.h"
#include "packages/srv_group_packages.h"
#include "packages/tar_pack_man.h"
#include "billing/agent_fees.h"
#include "billing/agent_fees_forms.h"
#include "billing/client_calls.h"
#include "tariffs/tariff_calc_window.h"

#include "client_search_fixture.h"
#include "main_window.h"
#include "register_classes.h"
#include "testdb.h"

#include "base/message_sink.h"
#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/features.h"
#include "session/session.h"
#include "ui/actions.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The demo data module, the client objects' containers on it, and pgAgent for the jobs.
class PackageFeesWalk : public bvxtest::DemoDatabaseTest
{
protected:
    // A fatal failure in the base SetUp only returns from that function, so HasFatalFailure has to
    // be asked here before dm and the container database are used.
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        bvxtest::ActAsAdministrator(db.get());
        RegisterClientsClasses();
        // Any rebill asked for during the walk is answered at once with arrOk, whatever its
        // arguments, so no step waits on one.
        dm->StartAutoRebill = [](QObject *, TAutoRebillEntityType, qint64, TAutoRebillObj, bool, TDateTime,
                                 const QString &) { return arrOk; };
        groups = CurrentDatabase()->FindContainer(u"service_groups"_qs);
        ASSERT_NE(groups, nullptr);
        // SelectTarPack and the message box handler are global, so the old values are kept for
        // TearDown to put back. The new handler captures this and must not outlive the fixture; it
        // stores each text in boxes and answers mrOk, so no box blocks the run.
        oldChooser = SelectTarPack;
        oldBoxes = SetMessageBoxHandler([this](TMessageBoxRequest &r) {
            boxes << r.Text;
            return mrOk;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldBoxes);
        SelectTarPack = oldChooser;
        // pgAgent is stopped before the base TearDown runs, because Agent still needs the test
        // host and database name.
        if (agentStarted)
            Agent("agent-stop");
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    // Runs the testdb script and waits up to 30 seconds for it. ASSERT returns from this function
    // only, so agentStarted changes just when the script has ended with code 0.
    void Agent(const char *Action)
    {
        // Drops the last part of the host path: "/tmp/pg/sock" would give "/tmp/pg", the directory
        // handed to the script.
        const QString dir = QString::fromStdString(bvxtest::testHost()).section(QLatin1Char('/'), 0, -2);
        QProcess p;
        p.start(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/tools/testdb"),
                {QLatin1String(Action), dir, QString::fromStdString(bvxtest::testDatabaseName())});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        agentStarted = QLatin1String(Action) == QLatin1String("agent-start");
    }
    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. A failed search
    // is therefore reported with its id, and the caller still goes on with whatever r holds.
    TbuRecord Group(qint64 Id)
    {
        TbuRecord r = nullptr;
        EXPECT_TRUE(groups->SQLFindRecord(QVariant(Id), r, true)) << Id;
        return r;
    }
    // Finds an open form by type among the visible top-level windows, or returns null. Only the
    // window's visibility is tested, not that of a child found inside it.
    template <typename W>
    static W *Shown()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                // findChild looks at descendants only, so the window itself needs its own cast
                // first.
                if (auto *f = qobject_cast<W *>(w))
                    return f;
                if (auto *f = w->findChild<W *>())
                    return f;
            }
        return nullptr;
    }
    std::string q(const std::string &Sql) { return bvxtest::scalar(db.get(), Sql); }

    bvxtest::PGconnPtr db;
    TbuDataContainer *groups = nullptr;
    std::function<bool(QWidget *, TSelTarPackRec &)> oldChooser;
    TMessageBoxHandler oldBoxes;
    QStringList boxes;
    bool agentStarted = false;
};

// An invalid E, such as {}, puts the end editor on its minimum date, which stands for a period
// without an end.
void Dates(QDialog *D, const QDate &B, const QDate &E)
{
    auto *b = D->findChild<QDateEdit *>(QStringLiteral("deBeginDt"));
    auto *e = D->findChild<QDateEdit *>(QStringLiteral("deEndDt"));
    b->setDate(B);
    e->setDate(E.isValid() ? E : e->minimumDate());
}

TEST_F(PackageFeesWalk, APackageOfTwoPlansAndAnOptionIsAttachedItsCallsPricedAndTheFeesCountedAsAJob)
{
    // An installation that keeps tariff packages.
    bvxtest::exec(db.get(), "insert into client_side_features (name, value) values ('TARIFF_PKG', '1') "
                            "on conflict (name) do update set value = excluded.value");
    // The features are reset after the row is written and before the window is built, so that the
    // menu is set up with the new value. Step 4 repeats the same order for its own switch.
    TbvxFeatures::Reset();
    TfrmMain window;
    frmMain = &window;
    window.resize(1000, 600);
    window.show();
    // The action states are refreshed by hand, since isEnabled is read just below.
    window.TntActionList1Update(nullptr);
    QApplication::processEvents();

    // 1. The package manager from the menu: two plans and an option for the empty package.
    QAction *packages = window.Action(QStringLiteral("acTariffPackages"));
    ASSERT_TRUE(packages && packages->isEnabled());
    packages->trigger();
    QApplication::processEvents();
    TframeTarPackMan *man = Shown<TframeTarPackMan>();
    ASSERT_NE(man, nullptr) << "the package manager is open";
    QStringList said;
    qint64 picked = 0;
    // OnCard holds fill by reference, so assigning it before each NewDetail or NewLink decides
    // what that card gets.
    std::function<void(QDialog *)> fill;
    TTarPackContentHooks &h = man->ContentHooks;
    h.Confirm = [&said](const QString &T) {
        said << T;
        return true;
    };
    // All three kinds of message land in said along with the confirmations, so one check for an
    // empty list proves that nothing was asked or reported.
    h.Info = h.Warning = h.Error = [&said](const QString &T) { said << T; };
    // The same plan is given on every call; the two details differ by the service type that the
    // second fill sets.
    h.PickPlan = [](QWidget *, TPlanInfo &PI) {
        PI.PlanType = ttTariffPlan;
        PI.AccountingType = QLatin1Char('T');
        PI.PlanGroupID = 4301;
        PI.PlanID = 0;
        PI.Name = QStringLiteral("Агентские тарифы");
        PI.Currency = QStringLiteral("RUB");
        return true;
    };
    // A picked of 0 acts as a cancelled choice, so it must be set to 7305 before the option is
    // linked.
    h.PickPackage = [&picked](QWidget *, qint64 &AId, int, qint64) {
        AId = picked;
        return picked > 0;
    };
    h.OnCard = [&fill, &said](QDialog *D) {
        if (fill)
            fill(D);
        // The zero timer fires once the card's event loop runs, after the fields are filled. With
        // D as its context, it is dropped if the card is destroyed first.
        QTimer::singleShot(0, D, [D, &said] {
            D->accept();
            // A card still visible after accept has refused its data. Its error text is kept for
            // the check, and reject closes it so that the walk does not hang.
            if (D->isVisible()) {
                if (auto *e = D->findChild<QLabel *>(QStringLiteral("lblError")))
                    said << e->text();
                D->reject();
            }
        });
    };
    ASSERT_TRUE(man->GoToTarPackId(7302, -1));
    man->ShowDetail(0);
    fill = [](QDialog *D) { Dates(D, QDate(2027, 1, 1), {}); };
    man->DetailsFrame()->NewDetail();
    fill = [](QDialog *D) {
        Dates(D, QDate(2027, 1, 1), {});
        auto *t = D->findChild<QComboBox *>(QStringLiteral("cbServiceType"));
        t->setCurrentIndex(t->findData(QStringLiteral("202")));
    };
    man->DetailsFrame()->NewDetail();
    EXPECT_EQ(man->DetailsFrame()->Rows().size(), 2);
    man->ShowDetail(3);
    picked = 7305;
    fill = [](QDialog *D) { Dates(D, QDate(2027, 1, 1), QDate(2027, 12, 31)); };
    man->OptionsFrame()->NewLink();
    EXPECT_TRUE(said.isEmpty()) << said.join(u'|').toStdString();
    // count(service_type_id) skips nulls, so "2/1" means two details of which one is bound to a
    // service type.
    EXPECT_EQ(q("select count(*) || '/' || count(service_type_id) from tariff_package_details where tariff_package_id = 7302"),
              "2/1");
    EXPECT_EQ(q("select to_char(begin_dt, 'YYYY-MM-DD') || ' ' || to_char(end_dt, 'YYYY-MM-DD') from tariff_package_allowed_opts "
                "where tariff_package_id = 7302 and tariff_package_opt_id = 7305"),
              "2027-01-01 2027-12-31");
    man->window()->close();
    QApplication::processEvents();

    // 2. The service group's card: the package from 1 February 2027; the same package again from
    // June crosses and is taken back; OK writes the one row.
    SelectTarPack = [](QWidget *, TSelTarPackRec &R) {
        R.ATarPackId = 7302;
        return true;
    };
    // The card receives the container and not a record, so group 3 has to be put into editing
    // before the card is built.
    groups->UserEdit(Group(3));
    {
        TfrmServiceGroup card(nullptr, groups, nullptr);
        card.show();
        QApplication::processEvents();
        TframeServiceGroupPackages *frame = card.frameServiceGroupPackages;
        ASSERT_NE(frame, nullptr);
        QDate from;
        // from is captured by reference, so each acNewExecute uses the date assigned just before
        // it. The timer is queued ahead of ShowModal because that call blocks until the dialog
        // closes.
        frame->ShowDialog = [&from](TframeServiceGroupPackages *Sender, qint64 Zone) {
            TfrmTarPackInSrvGroup dlg(Sender);
            dlg.Preload(Sender->Buffer(), Zone);
            QTimer::singleShot(0, &dlg, [&dlg, &from] {
                dlg.PackageControl()->Choose();
                dlg.edBeginDt->setDateTime(QDateTime(from, QTime()));
                dlg.edEndDt->setDateTime(dlg.edEndDt->minimumDateTime());
                dlg.btnOk->click();
            });
            return dlg.ShowModal();
        };
        // The February row has no end, so a period from 1 June falls inside it. The first add
        // raises the count by one, and the refused second leaves it at before + 1.
        const int before = frame->Buffer()->Records()->Count();
        from = QDate(2027, 2, 1);
        frame->acNewExecute();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
        from = QDate(2027, 6, 1);
        frame->acNewExecute();
        EXPECT_EQ(boxes, QStringList{u"Данный тарификационный пакет пересекается по диапазону с другими. Такой период не сохраняется."_qs});
        EXPECT_EQ(frame->Buffer()->Records()->Count(), before + 1) << "the crossing row is taken back";
        card.SaveData();
    }
    // A second saved row would show after a comma, and the "-" stands for a null end_dt.
    EXPECT_EQ(q("select string_agg(to_char(begin_dt, 'YYYY-MM-DD') || ' ' || coalesce(end_dt::text, '-'), ',') "
                "from service_group_packages where service_group_id = 3 and tariff_package_id = 7302"),
              "2027-02-01 -");
    boxes.clear();

    // 3. A client's call of 1 December goes to the calculator with its measured duration.
    TframeClientCalls *calls = ShowClientCalls(nullptr, QStringLiteral("T"), {51});
    ASSERT_NE(calls, nullptr);
    calls->FromEdit()->setDate(QDate(2026, 12, 1));
    calls->ToEdit()->setDate(QDate(2026, 12, 1));
    calls->Refresh();
    // The index found in Rows() is also used for the grid's top-level item, so both must keep the
    // same order. If call 4301 is not loaded, at stays -1 and the assertion stops the test.
    int at = -1;
    for (int i = 0; i < calls->Rows().size(); ++i)
        if (calls->Rows().at(i).CallId == 4301)
            at = i;
    ASSERT_GE(at, 0);
    calls->Grid()->setCurrentItem(calls->Grid()->topLevelItem(at));
    {
        // The caller owns the calculator, which is destroyed at the end of this block, before the
        // calls window closes.
        std::unique_ptr<TfrmTariffCalc> calc(calls->OpenCalculator());
        ASSERT_TRUE(calc);
        EXPECT_EQ(calc->ValueEdit()->text(), QStringLiteral("95"));
        EXPECT_EQ(calc->PhoneEdit()->text(), QStringLiteral("74951234567"));
    }
    calls->close();

    // 4. The agency fees of December as a job: queued, followed by the monitor to its end, whose
    // OK opens the counted rows.
    bvxtest::exec(db.get(), "delete from agency_fees; delete from soper where oper_kind = 'T'; "
                            "delete from jt_status where jt_code = 't_count_agent_fees'");
    bvxtest::exec(db.get(), "insert into client_side_features (name, value) values ('start_proc_as_job', '1') "
                            "on conflict (name) do update set value = excluded.value");
    TbvxFeatures::Reset();
    Agent("agent-start");
    // Queued before CountAgentFees, whose modal dialog would otherwise block with nobody to fill
    // it in.
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TfrmSelectServicesForFees *>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "the count dialog did not open";
            return;
        }
        d->edDate1->setDate(QDate(2026, 12, 1));
        d->edDate2->setDate(QDate(2026, 12, 31));
        d->cbxCurrency->setCurrentIndex(d->cbxCurrency->findData(QStringLiteral("USD")));
        d->chbStartJob->setChecked(true);
        for (int i = 0; i < d->tvGroups->topLevelItemCount(); ++i)
            if (d->tvGroups->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == 2)
                d->tvGroups->setCurrentItem(d->tvGroups->topLevelItem(i));
        d->btnOk->click();
    });
    ASSERT_TRUE(TCountAgentFees::CountAgentFees(nullptr, groups, Group(1), afmSrvGrTraffic));
    TfrmCountAFMonitor *m = Shown<TfrmCountAFMonitor>();
    ASSERT_NE(m, nullptr) << "the monitor follows the queued count";
    quint32 now = 0;
    // The monitor reads this counter in place of a real clock. Each pass adds 1001, so its time
    // runs faster than the 100 ms sleep, while the 60-second deadline stays in real time.
    m->Tick = [&now] { return now; };
    QStringList states;
    QDeadlineTimer deadline(60000);
    while (m->Polling() && !deadline.hasExpired()) {
        now += 1001;
        m->IdleProc(CurrentDBConnection());
        // Only changes of state are kept, which makes a short trail for the failure message.
        if (states.isEmpty() || states.back() != m->lblState->text())
            states << m->lblState->text();
        QApplication::processEvents();
        QThread::msleep(100);
    }
    ASSERT_TRUE(m->JobEnded()) << states.join(u'|').toStdString();
    EXPECT_EQ(states.back(), QStringLiteral("Завершено"));
    EXPECT_EQ(m->lblCounts->text(), QStringLiteral("всего: 4, обработано: 4"));
    EXPECT_EQ(q("select count(*) from agency_fees where cost_curr = 'USD'"), "3");
    EXPECT_EQ(q("select amount from soper where oper_kind = 'T'"), "3.90");
    m->btnOk->click();
    QApplication::processEvents();
    TframeAgencyFees *list = Shown<TframeAgencyFees>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->grid->RowCount(), 3);
    list->close();
    QApplication::processEvents();
    // frmMain points to the local window, so it is cleared before that window is destroyed on
    // return.
    frmMain = nullptr;
}

} // namespace
