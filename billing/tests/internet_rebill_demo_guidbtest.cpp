// The selection of Internet records for re-rating (IREBILL) and deletion (DEL_I_CALLS) over the
// demo's rated NetFlow hour of 1 December 2026, logged in as the demo operator: the filters by
// resource masks, sources, services and call types queue exactly their records; a wrong period,
// a declined question or a failing selection keeps the dialog open with nothing queued and no
// start; nothing new to queue ends the command; the period is kept for the next session. The
// console's file job over the Internet files of the NetFlow protocol takes the demo's file.
#include "data_module.h"

#include "billing/file_jobs.h"
#include "billing/job_params.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "parameters/entity_selector_frame.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

class InternetRebill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // The program's classes and hooks, as bxBilling registers them at its start (the job
        // queues a dialog checks are the notifications module's).
        RegisterBillingClasses();
        dm = std::make_unique<OperatorDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        file = scalar(c.get(), "select file_id from file_sources where file_name = 'nf-20261201-07.txt'");
        ASSERT_NE(file, "") << "the demo's NetFlow hour";
        oldPick = PickJobParamItems;
        PickJobParamItems = [this](QWidget *, const QString &, const QList<QPair<QString, QString>> &, QStringList &Ids,
                                   QString *) {
            Ids = picked;
            return true;
        };
        oldEntities = PickClientEntities;
        PickClientEntities = [this](QWidget *, TSelectClientEntityCallBackExtraData &D) {
            D.CheckedIDs->clear();
            for (const QString &id : picked)
                D.CheckedIDs->push_back(id.toLongLong());
            D.Filter = QStringLiteral("Ромашка");
            return true;
        };
    }
    void TearDown() override
    {
        PickJobParamItems = oldPick;
        PickClientEntities = oldEntities;
        exec("delete from jt_rebill_calls; delete from jt_del_calls; delete from jt_f_rebill");
        if (dm) {
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    void exec(const std::string &sql) { bvxtest::exec(c.get(), sql); }
    std::string q(const std::string &sql) { return scalar(c.get(), sql); }

    // The dialog as the console makes it, shown over the hour of the demo's file.
    std::unique_ptr<TfrmIRebillParams> Open(const QString &AJob = QStringLiteral("IREBILL"))
    {
        auto d = std::make_unique<TfrmIRebillParams>(nullptr, dm->DBConnection());
        d->_JobName = AJob;
        d->_JobTitle = AJob == u"IREBILL" ? QStringLiteral("Перетарификация интернет-трафика")
                                          : QStringLiteral("Удаление интернет-трафика");
        d->_StartJob = true;
        d->show();
        QApplication::processEvents();
        d->edDateFrom->setDateTime(QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
        d->edDateTo->setDateTime(QDateTime(QDate(2026, 12, 1), QTime(23, 59, 59)));
        return d;
    }
    // The lines of the demo file's records in a job table, "" for none.
    std::string queued(const char *ATable = "jt_rebill_calls")
    {
        return q(std::string("select coalesce(string_agg(c.line_no::text, ',' order by c.line_no), '') from ") + ATable
                 + " j join billing_calls c on c.call_id = j.call_id and c.call_dt = j.call_dt where c.file_id = " + file);
    }
    QStringList texts() const
    {
        QStringList out;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            out << r.Text;
        return out;
    }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    std::string file;
    QStringList picked;
    decltype(PickJobParamItems) oldPick;
    decltype(PickClientEntities) oldEntities;
};

QList<qint64> Ids(const QStringList &ATexts)
{
    QList<qint64> out;
    for (const QString &t : ATexts)
        out << t.toLongLong();
    return out;
}

const QString kNoFilter = QStringLiteral("Фильтр по услугам или ресурсам не задан. Продолжить?");

} // namespace

// Each filter queues only its records (lines 1 and 3 are the address 10.20.53.1, 2 10.20.57.1, 4
// and 5 10.20.63.1);
// sources chosen alone are no filter, so the question is asked; a mask is case-sensitive and
// takes "%" as any run; the records have no call type, so a call type finds nothing, which ends
// the command without a start.
TEST_F(InternetRebill, EachFilterQueuesItsRecordsAndNothingFoundEndsTheCommand)
{
    bvxtest::SinkGuard sink(IDOK);
    const std::string traffic = q("select min(service_id) from billing_calls where file_id = " + file
                                  + " and wire = '10.20.63.1'");
    struct Case {
        const char *what;
        QString masks;
        QStringList sources, services, callTypes;
        bool asked;
        const char *lines;
    };
    const Case cases[] = {
        {"one address", QStringLiteral("10.20.53.1"), {}, {}, {}, false, "1,3"},
        {"a mask and a second element", QStringLiteral(" 10.20.5%, , 10.20.63.1"), {}, {}, {}, false, "1,2,3,4,5"},
        {"the source alone", QString(), {QStringLiteral("202")}, {}, {}, true, "1,2,3,4,5"},
        {"another source", QStringLiteral("10.20.53.1"), {QStringLiteral("201")}, {}, {}, false, ""},
        {"the service", QString(), {}, {QString::fromStdString(traffic)}, {}, false, "4,5"},
        {"a mask of another case", QStringLiteral("USER%"), {}, {}, {}, false, ""},
        {"a call type", QStringLiteral("10.20.%"), {}, {}, {QStringLiteral("N")}, false, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        bvxtest::Boxes::seen.clear();
        std::unique_ptr<TfrmIRebillParams> d = Open();
        d->edIntfs->setText(k.masks);
        d->FParams.Sources = Ids(k.sources);
        d->FParams.Services = Ids(k.services);
        d->FParams.CallTypes = k.callTypes;
        d->accept();
        EXPECT_EQ(texts().contains(kNoFilter), k.asked);
        EXPECT_EQ(queued(), k.lines);
        if (std::string(k.lines).empty()) {
            EXPECT_EQ(d->result(), QDialog::Rejected);
            EXPECT_TRUE(texts().last().startsWith(QStringLiteral("Новых заданий нет")));
        } else {
            EXPECT_EQ(d->result(), QDialog::Accepted);
            EXPECT_TRUE(d->_StartJob);
        }
        exec("delete from jt_rebill_calls");
    }

    // The same selection again while its rows wait: asked about the queue, nothing new, no OK.
    std::unique_ptr<TfrmIRebillParams> d = Open();
    d->edIntfs->setText(QStringLiteral("10.20.53.1"));
    d->accept();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    bvxtest::Boxes::seen.clear();
    d = Open();
    d->edIntfs->setText(QStringLiteral("10.20.53.1"));
    d->accept();
    EXPECT_EQ(d->result(), QDialog::Rejected);
    ASSERT_EQ(texts().size(), 2);
    EXPECT_TRUE(texts().first().contains(QStringLiteral("существуют незавершенные задания")));
    EXPECT_EQ(queued(), "1,3");
}

// A reversed period, a declined question about a missing filter or a long period, and a
// selection the server refuses keep the dialog open: no OK, no start, nothing queued.
TEST_F(InternetRebill, RefusalsAndFailuresKeepTheDialogOpenWithNothingQueued)
{
    bvxtest::SinkGuard sink(IDCANCEL);
    struct Case {
        const char *what;
        QDateTime from, to;
        QString masks;
        QString message;
    };
    const QDateTime day(QDate(2026, 12, 1), QTime(0, 0)), dayEnd(QDate(2026, 12, 1), QTime(23, 59, 59));
    const Case cases[] = {
        {"reversed", dayEnd, day, QStringLiteral("10.20.53.1"), QStringLiteral("Неверный диапазон дат")},
        {"no filter, declined", day, dayEnd, QString(), kNoFilter},
        {"a month, declined", QDateTime(QDate(2026, 11, 1), QTime(0, 0)), dayEnd, QStringLiteral("10.20.53.1"),
         QStringLiteral("Указанный период больше месяца. Продолжить?")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        bvxtest::Boxes::seen.clear();
        std::unique_ptr<TfrmIRebillParams> d = Open();
        d->edDateFrom->setDateTime(k.from);
        d->edDateTo->setDateTime(k.to);
        d->edIntfs->setText(k.masks);
        d->accept();
        EXPECT_EQ(texts(), QStringList{k.message});
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->result(), 0);
        EXPECT_EQ(queued(), "");
    }

    // Without the right to change rated records the server refuses: the error is shown, the
    // dialog stays open, and nothing is queued or left in a transaction.
    bvxtest::Boxes::answer = IDOK;
    bvxtest::Boxes::seen.clear();
    exec("create temp table kept_rights as select s.* from app_sec s join app_sec_objects o on o.obj_id = s.obj_id "
         "where o.obj_code = 'billing_calls' and s.verb = 'E'");
    exec("delete from app_sec s using app_sec_objects o where o.obj_id = s.obj_id and o.obj_code = 'billing_calls' "
         "and s.verb = 'E'");
    std::unique_ptr<TfrmIRebillParams> d = Open();
    d->edIntfs->setText(QStringLiteral("10.20.53.1"));
    d->accept();
    exec("insert into app_sec select * from kept_rights");
    ASSERT_EQ(texts().size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen.first().Icon(), MB_ICONERROR) << texts().first().toStdString();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->result(), 0);
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
    EXPECT_EQ(queued(), "");
    // With the right back the same dialog queues.
    d->accept();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(queued(), "1,3");
}

// Deletion never starts at once: the check box is hidden and the start is not asked for; the
// records go into the deletion queue. "Очистить" empties every choice but leaves the period; the
// period is offered again in the next session.
TEST_F(InternetRebill, DeletionHidesTheStartAndClearingKeepsThePeriod)
{
    bvxtest::SinkGuard sink(IDOK);
    std::unique_ptr<TfrmIRebillParams> d = Open(QStringLiteral("DEL_I_CALLS"));
    EXPECT_FALSE(d->cbStartJob->isVisible());
    d->cbStartJob->setChecked(true);
    d->edIntfs->setText(QStringLiteral("10.20.63.1"));
    d->accept();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_FALSE(d->_StartJob);
    EXPECT_EQ(queued("jt_del_calls"), "4,5");
    EXPECT_EQ(queued(), "");

    const QDateTime from(QDate(2026, 12, 1), QTime(7, 0)), to(QDate(2026, 12, 1), QTime(7, 59, 59));
    d = Open();
    EXPECT_TRUE(d->cbStartJob->isVisible());
    d->edDateFrom->setDateTime(from);
    d->edDateTo->setDateTime(to);
    d->edIntfs->setText(QStringLiteral("10.20.%"));
    picked = {QStringLiteral("202")};
    d->lbSources->click();
    picked = {QStringLiteral("N")};
    d->btCallTypes->click();
    picked = {QStringLiteral("99801")};
    d->lbServices->click();
    EXPECT_EQ(d->lbSources->text(), QStringLiteral("Выбрано источников: 1"));
    EXPECT_EQ(d->edCallTypes->text(), QStringLiteral("N"));
    EXPECT_EQ(d->lbServices->text(), QStringLiteral("Услуг: 1"));
    d->btClear->click();
    EXPECT_EQ(d->lbSources->text(), QStringLiteral("( все )"));
    EXPECT_EQ(d->lbServices->text(), QStringLiteral("( все )"));
    EXPECT_EQ(d->edCallTypes->text(), QString());
    EXPECT_EQ(d->edIntfs->text(), QString());
    EXPECT_TRUE(d->FParams.Sources.isEmpty() && d->FParams.Services.isEmpty() && d->FParams.CallTypes.isEmpty());
    EXPECT_EQ(d->edDateFrom->dateTime(), from);
    EXPECT_EQ(d->edDateTo->dateTime(), to);
    d->reject();
    d.reset();

    // The next session offers that period and the services' filter text again.
    auto next = std::make_unique<TfrmIRebillParams>(nullptr, dm->DBConnection());
    EXPECT_EQ(next->edDateFrom->dateTime(), from);
    EXPECT_EQ(next->edDateTo->dateTime(), to);
    EXPECT_EQ(next->FFilter, QStringLiteral("Ромашка"));
}

// FREBILL's dialog as the console opens it (Internet files of the NetFlow protocol) queues the
// NetFlow files of that day once: the loaded one, which the job rates again to the same costs,
// and the collector's flow file, whose row waits for the collector that holds its records.
TEST_F(InternetRebill, TheFileJobTakesTheDemosNetFlowFileAndRatesItAgain)
{
    bvxtest::SinkGuard sink(IDOK);
    const std::string costs = "select string_agg(line_no || '=' || cost, ' ' order by line_no) from billing_calls "
                              "where file_id = " + file;
    const std::string before = q(costs);
    ASSERT_EQ(before, "1=5.00 2=1.50 3=0.10 4=0.70 5=0.25");
    for (const char *queuedFiles : {"1", "0"}) { // queued anew: both files, then none
        std::unique_ptr<TfrmJobParamsBase> d(CreateJobParamsDialog(nullptr, dm->DBConnection(), QStringLiteral("FREBILL")));
        auto *f = dynamic_cast<TfrmFUnknown *>(d.get());
        ASSERT_TRUE(f);
        f->_JobName = QStringLiteral("FREBILL");
        f->show();
        QApplication::processEvents();
        f->edFromDt->setDateTime(QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
        f->edToDt->setDateTime(QDateTime(QDate(2026, 12, 1), QTime(23, 59, 59)));
        f->accept();
        EXPECT_EQ(q("select string_agg(f.file_name, ',' order by f.file_name) from jt_f_rebill j "
                    "join file_sources f on f.file_id = j.file_id"),
                  "demo-20261201-07.flw,nf-20261201-07.txt")
            << queuedFiles;
        EXPECT_EQ(f->result() == QDialog::Accepted, std::string(queuedFiles) == "1");
    }
    exec("call bvx_jobs.run('FREBILL', 0, null, false)");
    EXPECT_EQ(q("select string_agg(f.file_name, ',') from jt_f_rebill j join file_sources f on f.file_id = j.file_id"),
              "demo-20261201-07.flw");
    EXPECT_EQ(q(costs), before);
    EXPECT_EQ(q("select bvx_billing.file_counts(" + file + ")"), "5/0/5/0/0/0");
}
