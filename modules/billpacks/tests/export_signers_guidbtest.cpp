// Documents exported to stored files are signed as printed ones: where a kind of signature has
// a choice today the clerk is asked, and a cancelled choice exports nothing.
#include "billpacks/bill_packs.h"
#include "billpacks/signers_choice.h"

#include "client_objects_dm.h"

#include "message_boxes.h"
#include "private_home.h"
#include "staff_fixture.h"
#include "testdb.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "session/session.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

namespace {

class ExportSigners : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        bvxtest::addSessionUserAsAdministrator(c.get());
        // A second director of the demo's signing document: today there is a choice.
        bvxtest::exec(c.get(), "delete from signers where sign_doc_id = 9801 and stuff = 'Заместитель теста';"
                               "insert into signers (sign_doc_id, sign_code, stuff, personal_id, sign_pers_id, begin_dt, position) "
                               "select sign_doc_id, sign_code, 'Заместитель теста', personal_id, personal_id, begin_dt, 3 "
                               "  from signers where sign_doc_id = 9801 and sign_code = 'DIR' order by signer_id limit 1");
        objtest::StartDM();
        sink = std::make_unique<bvxtest::SinkGuard>(IDOK);
        kept = SignersChoice();
    }
    void TearDown() override
    {
        SignersChoice() = kept;
        bvxtest::exec(c.get(), "delete from signers where sign_doc_id = 9801 and stuff = 'Заместитель теста'");
        sink.reset();
        objtest::StopDM();
    }
    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<bvxtest::SinkGuard> sink;
    std::function<bool(QWidget *, QList<TTodaySigner> &)> kept;
};

} // namespace

TEST_F(ExportSigners, TheChoiceIsAskedAndItsCancelExportsNothing)
{
    const qint64 bill = std::stoll(bvxtest::scalar(c.get(), "select min(bill_id) from bills where doc_type_id = 201"));
    const auto files = [&] {
        return bvxtest::scalar(c.get(), "select count(*) from bill_files where bill_id = " + std::to_string(bill));
    };
    const std::string before = files();
    int asked = 0;
    SignersChoice() = [&](QWidget *, QList<TTodaySigner> &ASigners) {
        ++asked;
        EXPECT_GE(ASigners.size(), 2);
        return false;
    };
    TBillsExporter e;
    e.ShowProgress = false;
    e.ShowSummary = [](QWidget *, const QString &) {};
    e.OpenLog = [](const QString &) {};
    EXPECT_FALSE(e.ExportBills(nullptr, {bill}));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(e.TotalProcessCount(), 0);
    EXPECT_EQ(files(), before);
}

namespace {

// This process's resident memory now and its peak since the last reset, in KB.
long StatusKb(const char *AKey)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(AKey))
            return line.mid(qstrlen(AKey)).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

// The signers are chosen over every document of the run at once; what this program holds for
// it must not grow with the documents (a run of the whole month is 100,000 of them).
TEST_F(ExportSigners, TheChoiceOverALongRunHoldsNoRowPerDocument)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator holds freed blocks back: the peak would be its own";
#endif
    const QString demo = QString::fromStdString(bvxtest::scalar(
        c.get(), "select string_agg(bill_id::text, ',' order by bill_id) from bills where doc_type_id = 201"));
    QList<qint64> some;
    for (const QString &s : demo.split(u',', Qt::SkipEmptyParts))
        some << s.toLongLong();
    ASSERT_FALSE(some.isEmpty());
    constexpr qsizetype kRun = 100000;
    QList<qint64> run;
    run.reserve(kRun);
    while (run.size() < kRun)
        run << some[run.size() % some.size()];
    // The choice is asked over the whole run: the session's report rows hold every document.
    qint64 listed = -1;
    SignersChoice() = [&](QWidget *, QList<TTodaySigner> &) {
        std::unique_ptr<TbuDBRecords> r = CurrentDBConnection()->Select(
            QStringLiteral("select count(*) from bills_report_tmp"), TbuDBQueryOptions(), QVariantList{});
        listed = r->GetAsInteger(0);
        return false;
    };
    TBillsExporter e;
    e.ShowProgress = false;
    e.ShowSummary = [](QWidget *, const QString &) {};
    e.OpenLog = [](const QString &) {};
    // What the earlier work freed goes back first, so that the peak shows what this run takes.
    malloc_trim(0);
    {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(reset.open(QIODevice::WriteOnly));
        ASSERT_EQ(reset.write("5"), 1);
    }
    const long before = StatusKb("VmRSS:");
    ASSERT_GT(before, 0);
    EXPECT_FALSE(e.ExportBills(nullptr, run));
    const long grown = StatusKb("VmHWM:") - before;
    ASSERT_EQ(listed, kRun);
    // The ids and their text for the server: some 30 bytes a document. A row read back for
    // each, with its names, and a string per id take some 400.
    EXPECT_LT(grown, kRun * 80 / 1024) << "KB taken over a run of " << kRun << " documents";
    EXPECT_EQ(e.TotalProcessCount(), 0);
}
