// A PDF listing mailed by CL_SENDMAIL over the demo: the job leaves a report task, and the
// worker's report runner prints the demo call-listing template with the task's parameters into a
// PDF that holds the group's calls of the period and nothing of the days around it. A listing
// type with no printed form is drawn into PDF pages by the worker itself and mailed.
#include <gtest/gtest.h>

#include "fake_report_runner.h"
#include "worker_lookups.h"
#include "report_runner.h"
#include "win_srv_man.h"

#include "base/ora_connection.h"

#include "modules_session.h"
#include "reports/data/report_script_data.h"
#include "reports/data/report_store.h"
#include "reports/report_module.h"
#include "session/session.h"
#include "staff_fixture.h"
#include "testdb.h"

#include <QFile>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// The last "-" sends the text to standard output instead of a file. If pdftotext cannot be started
// the result is empty, which a check for absent text would accept, so callers also check for text
// that must be there.
QString PdfText(const QString &File)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), File, QStringLiteral("-")});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Finds the service group through a call of the demo number on 2 October 2026; several calls may
// match, hence the limit. The id stays text because callers splice it into SQL.
std::string Group(PGconn *Su)
{
    return bvxtest::scalar(Su, "select s.service_group_id from billing_calls c join services s using (service_id) "
                               "where c.wire = '4957003002' and c.call_dt::text like '2026-10-02%' limit 1");
}

} // namespace

// The steps are taken by hand: the task's id, report and parameters are read from the tables and
// given to the runner directly. TWinSrvMan takes no part, so the task's state and the mail are not
// checked here.
TEST(ListingReport, TheWorkerPrintsTheQueuedListingOfTheGroupsCallsOfThePeriod)
{
    QTemporaryDir cache;
    // Set before the session is created, so that a cache folder looked up through this variable is
    // the fresh one. The directory object is declared first and therefore removed last.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    bvxtest::PGconnPtr su = bvxtest::connectTestDb();
    // The demo file's calls of 2 October 2026 of the number's group, and one of the day after.
    const std::string group = Group(su.get());
    // The service id is copied from an existing call, which puts the new call into the same group;
    // its date alone keeps it out of the period. Its phone 74950000333 is the marker the last
    // check looks for.
    bvxtest::exec(su.get(), "insert into billing_calls (call_dt, service_id, wire, call_type, phone, value, cost) "
                            "select '2026-10-03 09:00:00', s.service_id, '4957003002', 'L', '74950000333', 60, 7.77 "
                            "from billing_calls c join services s using (service_id) where c.wire = '4957003002' limit 1");
    // The group goes in as a one-element array literal, and both ends of the period are the same
    // day.
    bvxtest::exec(su.get(), "select bvx_billing.queue_listing_mails('{" + group + "}', '2026-10-02', '2026-10-02', 'pdf', "
                            "'calls', '', null, 'list@example.org', null)");
    bvxtest::exec(su.get(), "call bvx_jobs.run('CL_SENDMAIL', 0, null, false)");
    // The task is found by its mail address, which is unique to this test's request. The row has
    // to be read after the job has run, because the job is what creates it.
    const qint64 task = std::stoll(bvxtest::scalar(su.get(), "select win_srv_queue_id from win_srv_queue_reports "
                                                             "where mail_list = 'list@example.org'"));
    const qint64 report = std::stoll(bvxtest::scalar(su.get(), "select report_id from win_srv_queue_reports "
                                                               "where win_srv_queue_id = " + std::to_string(task)));
    // The parameters are taken as the job stored them, not spelled out here, so the run also
    // proves that the runner understands the job's format.
    const QString params = QString::fromStdString(bvxtest::scalar(
        su.get(), "select report_params from win_srv_queue_reports where win_srv_queue_id = " + std::to_string(task)));

    // Declaration order matters: the runner holds a reference to the module, so the module must
    // outlive it, and the session is destroyed after both.
    TModulesSession session(QStringLiteral("bxWinService"));
    TDR dr;
    TWinSrvDRRunner runner(dr);
    ASSERT_TRUE(runner.Prepare(report, params, task, 1, false));
    QTemporaryDir out;
    // The extension is appended as it stands, so it has to bring its own dot.
    const QString file = out.filePath(QStringLiteral("calls") + runner.FilterExtension(QStringLiteral("TrPdfExport")));
    runner.Export(QStringLiteral("TrPdfExport"), QString(), file);
    // The file is already written by now; clearing drops the pages held in memory and does not
    // touch it.
    runner.Clear();
    const QString text = PdfText(file);
    EXPECT_TRUE(text.contains(QStringLiteral("Распечатка звонков"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("02.10.2026 - 02.10.2026"))) << text.toStdString();
    // A call inside the period has to be found, otherwise the check below for the missing call
    // would also pass on a listing with no rows.
    EXPECT_TRUE(text.contains(QStringLiteral("74959876543"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("74950000333"))) << "a call of the day after";
}

// "TOTAL" and "FULL" have no printed form: CL_SENDMAIL hands them to the worker, which draws the
// listing the print frame shows into a PDF and queues the mail with it; the job row goes. A
// period without calls fails its task with the reason and mails nothing.
TEST(ListingReport, TheWorkerMailsAListingWithoutAPrintedFormAsAPdfOfTheListingText)
{
    const char *const password = "lister-Secret-1";
    const bvxtest::StaffLogin staff = bvxtest::createStaffLogin("lister", password, "Рассылка");
    bvxtest::PGconnPtr su = bvxtest::connectTestDb();
    // The cross join offers both verbs for every object, and the condition keeps 'E' for the queue
    // and 'B' for the prints. Rights that are already there are skipped, so the statement can be
    // repeated.
    bvxtest::exec(su.get(), "insert into app_sec (obj_id, verb, permission) select obj_id, v, 1 from app_sec_objects, "
                            "unnest(array['E', 'B']) v where application_id is null and "
                            "((obj_code = 'win_srv_queue_process' and v = 'E') or (obj_code = '$prints' and v = 'B')) "
                            "on conflict do nothing");
    // The queries below count and aggregate whole tables without filtering by test, so rows left
    // by other tests would change their results.
    bvxtest::exec(su.get(), "delete from win_srv_queue; delete from mail_queue; delete from jt_clist_send_mail; "
                            "update win_srv_queue_job set is_enabled = 1");
    const std::string group = Group(su.get());
    // One day serves as both ends of the period; the requests differ in type, day and addressee,
    // and the address later tells the tasks apart.
    const auto queue = [&](const std::string &type, const std::string &day, const std::string &to) {
        bvxtest::exec(su.get(), "select bvx_billing.queue_listing_mails('{" + group + "}', '" + day + "', '" + day
                                    + "', 'pdf', '" + type + "', '', null, '" + to + "', null)");
    };
    // One request has calls to list and the other has none, so a single run of the job covers both
    // the finished and the failed task.
    queue("FULL", "2026-10-02", "full@example.org");
    queue("TOTAL", "2020-01-01", "empty@example.org");
    bvxtest::exec(su.get(), "call bvx_jobs.run('CL_SENDMAIL', 0, null, false)");
    EXPECT_EQ(bvxtest::scalar(su.get(), "select count(*) from jt_clist_send_mail"), "0")
        << bvxtest::scalar(su.get(), "select string_agg(process_msg, ', ') from jt_clist_send_mail");
    // Nulls are shown as "-": neither task has a report or an export filter. Both rows read alike,
    // so the aggregate needs no ordering.
    EXPECT_EQ(bvxtest::scalar(su.get(), "select string_agg(q.queue_type || '|' || coalesce(r.report_id::text, '-') || '|' "
                                        "|| coalesce(r.export_filter_name, '-'), ', ') from win_srv_queue q "
                                        "join win_srv_queue_reports r using (win_srv_queue_id)"),
              "listing|-|-, listing|-|-");

    // The manager works under the staff login, not the test's own connection, so it depends on the
    // rights granted above.
    TbvxOraConnection db;
    db.SetDatabase(QString::fromStdString(bvxtest::testHost() + "/" + bvxtest::testDatabaseName()));
    db.SetUser(QString::fromStdString(staff.role));
    db.SetPassword(QString::fromUtf8(password));
    db.SetLoginPrompt(lmNone);
    db.Connect();
    // The fake is enough because these listings do not come from the report engine. Had it
    // produced the file, the body would start with its own text and fail the "%PDF-" check below.
    bvxtest::TFakeRunner runner;
    QTemporaryDir folder;
    QStringList log;
    TWinSrvMan man(db, runner, [&log](const QString &T) { log << T; }, folder.path() + "/exports");
    // Two tasks are queued and each round handles one. ProcessIfNeeded returns true for the
    // failing task as well, so success is judged by the stored states and not by this result.
    for (int i = 0; i < 2; ++i) {
        man.Ping();
        ASSERT_TRUE(man.ProcessIfNeeded()) << log.join(QLatin1Char('\n')).toStdString();
    }
    // The tasks end differently, so the rows are ordered by address: "empty@" sorts before
    // "full@", whichever was processed first.
    EXPECT_EQ(bvxtest::scalar(su.get(), "select string_agg(r.mail_list || '|' || q.process_state || '|' "
                                        "|| coalesce(q.process_msg, ''), ', ' order by r.mail_list) from win_srv_queue q "
                                        "join win_srv_queue_reports r using (win_srv_queue_id)"),
              "empty@example.org|error|Нет данных для распечатки за 01.01.2020 - 01.01.2020, "
              "full@example.org|done|Успешно обработано");
    // The first five bytes of the body are compared as text to recognise a PDF. A single row in
    // the result also shows that the failed task sent no file.
    EXPECT_EQ(bvxtest::scalar(su.get(), "select string_agg(q.mail_list || '|' || f.file_name || '|' "
                                        "|| encode(substr(f.body, 1, 5), 'escape'), ', ') from mail_queue q "
                                        "join mail_queue_files f using (mail_queue_id)"),
              "full@example.org|calls_" + group + ".pdf|%PDF-");

    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("listing.pdf"));
    {
        // The body travels as hex because the query helper returns text. No condition is needed,
        // since the check above expects exactly one file. The enclosing block closes the file, and
        // so flushes it, before pdftotext opens it by name.
        const std::string hex = bvxtest::scalar(su.get(), "select encode(body, 'hex') from mail_queue_files");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex(QByteArray::fromStdString(hex)));
    }
    // The same text the print frame draws, so the same calls and totals.
    const QString listing = QString::fromStdString(bvxtest::scalar(
        su.get(), "select bvx_listing.make_listing(" + group + ", 'FULL', '2026-10-02', '2026-10-02', '', 'pdf')"));
    const QString text = PdfText(file);
    EXPECT_TRUE(text.contains(QStringLiteral("74959876543"))) << text.toStdString();
    const QStringList lines = listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Calling last() on an empty list is undefined, so the test stops here if the listing has no
    // lines.
    ASSERT_FALSE(lines.isEmpty());
    // The PDF's layout changes the spacing, so both sides have runs of spaces and line breaks
    // reduced to one space: "a   b" matches "a b".
    EXPECT_TRUE(text.simplified().contains(lines.last().simplified())) << "the totals line: " << lines.last().toStdString()
                                                                       << "\n" << text.toStdString();
    int left = 0;
    // Hidden files and subfolders are searched too. Directories themselves are not counted, so an
    // empty exports folder is accepted.
    for (QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++left;
    EXPECT_EQ(left, 0) << "the runs' folders go with the runs";

    // The failed task saved again from the task card keeps what it prints.
    bvxtest::exec(su.get(), "select bvx_win_srv_queue.save_task(q.win_srv_queue_id, jsonb_build_object('name', q.name, "
                            "'queue_type', q.queue_type), null, null) from win_srv_queue q join win_srv_queue_reports r "
                            "using (win_srv_queue_id) where r.mail_list = 'empty@example.org'");
    // The save passes just the name and the queue type. The report row must survive it with
    // parameters that still begin with the group's id.
    EXPECT_EQ(bvxtest::scalar(su.get(), "select count(*) from win_srv_queue_reports where mail_list = 'empty@example.org' "
                                        "and report_params like 'sg_id=" + group + "%'"),
              "1");
}

// A printed listing of a period without calls: the worker mails the task's message saying that
// there is no data, without the blank page of the empty form.
TEST(ListingReport, AListingWithoutCallsMailsNoDataInsteadOfABlankFile)
{
    const char *const password = "lister-Empty-1";
    const bvxtest::StaffLogin staff = bvxtest::createStaffLogin("emptylister", password, "Рассылка");
    bvxtest::PGconnPtr su = bvxtest::connectTestDb();
    bvxtest::exec(su.get(), "insert into app_sec (obj_id, verb, permission) select obj_id, v, 1 from app_sec_objects, "
                            "unnest(array['E', 'B']) v where application_id is null and "
                            "((obj_code = 'win_srv_queue_process' and v = 'E') or (obj_code = '$prints' and v = 'B')) "
                            "on conflict do nothing");
    bvxtest::exec(su.get(), "delete from win_srv_queue; delete from mail_queue; delete from jt_clist_send_mail; "
                            "update win_srv_queue_job set is_enabled = 1");
    const std::string group = Group(su.get());
    // The test rests on this day having no calls for the group; if the demo data gained one, it
    // stops here instead of failing later for an unclear reason.
    ASSERT_EQ(bvxtest::scalar(su.get(), "select count(*) from billing_calls c join services s using (service_id) where "
                                        "s.service_group_id = " + group + " and c.call_dt::date = '2026-12-31'"),
              "0");
    bvxtest::exec(su.get(), "select bvx_billing.queue_listing_mails('{" + group + "}', '2026-12-31', '2026-12-31', 'pdf', "
                            "'calls', '', null, 'empty@example.org', null)");
    bvxtest::exec(su.get(), "call bvx_jobs.run('CL_SENDMAIL', 0, null, false)");
    // The "calls" type does have a printed form, so its task must carry a report id, unlike the
    // "FULL" and "TOTAL" tasks above. On failure the messages show where the request stopped.
    ASSERT_EQ(bvxtest::scalar(su.get(), "select count(*) from win_srv_queue_reports where report_id is not null"), "1")
        << bvxtest::scalar(su.get(), "select string_agg(process_msg, ', ') from jt_clist_send_mail") << "/"
        << bvxtest::scalar(su.get(), "select string_agg(coalesce(report_id::text, '-') || ':' || coalesce(report_params, ''), ', ') "
                                     "from win_srv_queue_reports");

    TModulesSession session(QStringLiteral("bxWinService"));
    TDR dr;
    // The real runner is needed here: its HasData answers from the number of master rows in the
    // last run, which the fake does not model.
    TWinSrvDRRunner runner(dr);
    TbvxOraConnection db;
    db.SetDatabase(QString::fromStdString(bvxtest::testHost() + "/" + bvxtest::testDatabaseName()));
    db.SetUser(QString::fromStdString(staff.role));
    db.SetPassword(QString::fromUtf8(password));
    db.SetLoginPrompt(lmNone);
    db.Connect();
    QTemporaryDir folder;
    QStringList log;
    TWinSrvMan man(db, runner, [&log](const QString &T) { log << T; }, folder.path() + "/exports");
    man.Ping();
    ASSERT_TRUE(man.ProcessIfNeeded()) << log.join(QLatin1Char('\n')).toStdString();
    // A printed listing without data counts as done, whereas a listing drawn by the worker itself
    // ends in "error" for the same reason.
    EXPECT_EQ(bvxtest::scalar(su.get(), "select q.process_state from win_srv_queue q"), "done")
        << log.join(QLatin1Char('\n')).toStdString();
    // No attachment may exist, while the mail itself must: its message is read next and has to
    // contain the no-data text.
    EXPECT_EQ(bvxtest::scalar(su.get(), "select count(*) from mail_queue_files"), "0");
    const std::string message = bvxtest::scalar(su.get(), "select coalesce(message, '') from mail_queue "
                                                          "where mail_list = 'empty@example.org'");
    EXPECT_NE(message.find("Нет данных"), std::string::npos) << message;
}

// A report's script in the worker reads a client's service groups and the companies through the
// client card's look-ups, which the worker installs with its classes as the desktop programs do
// (RegisterWorkerClasses).
TEST(WorkerReports, AScriptReadsAClientsServiceGroupsAndTheCompanies)
{
    // The look-ups have to be installed before ClientServiceGroupIds is called, as it goes through
    // them.
    InstallWorkerLookups();
    bvxtest::PGconnPtr su = bvxtest::connectTestDb();
    // Takes the lowest client id that owns at least one service group, so the expected list is not
    // empty.
    const std::string client = bvxtest::scalar(su.get(), "select min(cc.client_id) from client_contracts cc "
                                                         "join service_groups g using (contract_id)");
    const std::string expected = bvxtest::scalar(su.get(), "select string_agg(g.service_group_id::text, ',' order by "
                                                           "g.service_group_id) from service_groups g join client_contracts "
                                                           "cc using (contract_id) where cc.client_id = " + client);
    TModulesSession session(QStringLiteral("bxWinService"));
    QList<qint64> groups = ClientServiceGroupIds(CurrentDBConnection(), std::stoll(client));
    // The order in which the look-up returns the groups is not relied on; sorting by number
    // matches the query's order, so 9 comes before 10 on both sides.
    std::sort(groups.begin(), groups.end());
    QStringList texts;
    for (qint64 g : groups)
        texts << QString::number(g);
    EXPECT_EQ(texts.join(u',').toStdString(), expected);
    EXPECT_FALSE(TReportStore::Companies().isEmpty());
}
