// A PDF listing mailed by CL_SENDMAIL over the demo: the job leaves a report task, and the
// worker's report runner prints the demo call-listing template with the task's parameters into a
// PDF that holds the group's calls of the period and nothing of the days around it.
#include <gtest/gtest.h>

#include "report_runner.h"

#include "modules_session.h"
#include "reports/report_module.h"
#include "testdb.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString PdfText(const QString &File)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), File, QStringLiteral("-")});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(ListingReport, TheWorkerPrintsTheQueuedListingOfTheGroupsCallsOfThePeriod)
{
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    bvxtest::PGconnPtr su = bvxtest::connectTestDb();
    // The demo file's calls of 2 October 2026 of the number's group, and one of the day after.
    const std::string group = bvxtest::scalar(su.get(), "select s.service_group_id from billing_calls c join services s "
                                                        "using (service_id) where c.wire = '4957003002' and "
                                                        "c.call_dt::text like '2026-10-02%' limit 1");
    bvxtest::exec(su.get(), "insert into billing_calls (call_dt, service_id, wire, call_type, phone, value, cost) "
                            "select '2026-10-03 09:00:00', s.service_id, '4957003002', 'L', '74950000333', 60, 7.77 "
                            "from billing_calls c join services s using (service_id) where c.wire = '4957003002' limit 1");
    bvxtest::exec(su.get(), "select bvx_billing.queue_listing_mails('{" + group + "}', '2026-10-02', '2026-10-02', 'pdf', "
                            "'calls', '', null, 'list@example.org', null)");
    bvxtest::exec(su.get(), "call bvx_jobs.run('CL_SENDMAIL', 0, null, false)");
    const qint64 task = std::stoll(bvxtest::scalar(su.get(), "select win_srv_queue_id from win_srv_queue_reports "
                                                             "where mail_list = 'list@example.org'"));
    const qint64 report = std::stoll(bvxtest::scalar(su.get(), "select report_id from win_srv_queue_reports "
                                                               "where win_srv_queue_id = " + std::to_string(task)));
    const QString params = QString::fromStdString(bvxtest::scalar(
        su.get(), "select report_params from win_srv_queue_reports where win_srv_queue_id = " + std::to_string(task)));

    TModulesSession session(QStringLiteral("bxWinService"));
    TDR dr;
    TWinSrvDRRunner runner(dr);
    ASSERT_TRUE(runner.Prepare(report, params, task, 1, false));
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("calls") + runner.FilterExtension(QStringLiteral("TrPdfExport")));
    runner.Export(QStringLiteral("TrPdfExport"), QString(), file);
    runner.Clear();
    const QString text = PdfText(file);
    EXPECT_TRUE(text.contains(QStringLiteral("Распечатка звонков"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("02.10.2026 - 02.10.2026"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("74959876543"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("74950000333"))) << "a call of the day after";
}
