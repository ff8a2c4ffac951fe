// The export of documents to stored files by several workers: the same files in the same order
// as one worker stores them, a failing document reported with its bill while the others are
// stored, and a cancel that stops every worker with only what was stored reported.
#include "billpacks/bill_packs.h"
#include "billpacks/signers_choice.h"

#include "client_objects_dm.h"

#include "message_boxes.h"
#include "private_home.h"
#include "staff_fixture.h"
#include "testdb.h"

#include "ground/exceptions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <atomic>
#include <map>

namespace {

const char *kTemplate = R"X(<report name="Счёт (тест)">
  <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
  <variable name="bill_id" type="integer">0</variable>
  <band kind="title" name="T" height="20">
    <text name="h" x="0" y="0" w="190" h="8">Счёт № [bill_id]</text>
  </band>
</report>)X";

// Fails the documents it is told to, in the stage it is told to; counts the files it made.
class TFailingExporter : public TBillsExporter
{
public:
    qint64 FailPrepare = 0, FailFiles = 0;
    mutable std::atomic<int> Made{0};

protected:
    void PrepareBill(TBillStage &AData) override
    {
        if (AData.Row->BillId == FailPrepare)
            throw EbvxException(QStringLiteral("Сбой подготовки"));
        TBillsExporter::PrepareBill(AData);
    }
    QList<TBillPackData::TFile> MakeFiles(const TBillStage &AData) const override
    {
        if (AData.Row->BillId == FailFiles)
            throw EbvxException(QStringLiteral("Сбой фильтра"));
        ++Made;
        return TBillsExporter::MakeFiles(AData);
    }
};

struct TStored
{
    QString Name;
    int Pages = 0;
    QByteArray Pdf;
};

class BillPackWorkers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        bvxtest::addSessionUserAsAdministrator(c.get());
        // The last documents of the demo (the other tests of the module export its first ones),
        // nine of their own for each test, as the tests run at once.
        static const std::map<std::string, int> kShare = {{"FourWorkersStoreTheFilesOneWorkerStores", 0},
                                                          {"AFailingDocumentIsReportedWithItsBillAndTheOthersAreStored", 1},
                                                          {"ACancelStopsEveryWorkerAndReportsOnlyWhatWasStored", 2}};
        const int share = kShare.at(::testing::UnitTest::GetInstance()->current_test_info()->name());
        const QString all = QString::fromStdString(bvxtest::scalar(
            c.get(), "select string_agg(bill_id::text, ',' order by bill_id) from (select bill_id from bills "
                     "where doc_type_id = 201 order by bill_id desc limit 9 offset " + std::to_string(9 * share) + ") b"));
        for (const QString &s : all.split(u','))
            Ids << s.toLongLong();
        ASSERT_EQ(Ids.size(), 9);
        IdList = all.toStdString();
        DropFiles();
        objtest::StartDM();
        sink = std::make_unique<bvxtest::SinkGuard>(IDOK);
        kept = SignersChoice();
        SignersChoice() = [](QWidget *, QList<TTodaySigner> &) { return true; };
    }
    void TearDown() override
    {
        SignersChoice() = kept;
        sink.reset();
        objtest::StopDM();
        DropFiles();
    }
    void DropFiles() { bvxtest::exec(c.get(), "delete from bill_files where bill_id in (" + IdList + ")"); }
    void Prepare(TBillsExporter &E, int AWorkers)
    {
        E.Workers = AWorkers;
        E.ShowProgress = false;
        E.SetupEngine = nullptr;
        E.DefaultReportId = 1;
        E.Loader = [](qint64) { return TrTemplate::FromXml(QByteArray(kTemplate)); };
        E.ShowSummary = [this](QWidget *, const QString &T) { Summaries << T; };
        E.OpenLog = [this](const QString &P) { Logs << P; };
    }
    // The stored files of the documents in the order they were stored; the PDF without the
    // moment and the random id of its writing.
    QList<TStored> Stored()
    {
        QList<TStored> out;
        bvxtest::PGresultPtr r = bvxtest::exec(
            c.get(), "select name, pages_count, encode(data, 'base64') from bill_files where bill_id in (" + IdList +
                         ") order by bill_file_id");
        static const QRegularExpression moment(QStringLiteral("/CreationDate \\([^)]*\\)|/ID \\[[^\\]]*\\]"));
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            QString pdf = QString::fromLatin1(QByteArray::fromBase64(QByteArray(PQgetvalue(r.get(), i, 2))));
            pdf.remove(moment);
            out << TStored{QString::fromUtf8(PQgetvalue(r.get(), i, 0)), atoi(PQgetvalue(r.get(), i, 1)), pdf.toLatin1()};
        }
        return out;
    }
    QString Log()
    {
        if (Logs.isEmpty())
            return {};
        QFile f(Logs.last());
        return f.open(QIODevice::ReadOnly) ? QStringDecoder("windows-1251")(f.readAll()) : QString();
    }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<bvxtest::SinkGuard> sink;
    std::function<bool(QWidget *, QList<TTodaySigner> &)> kept;
    QList<qint64> Ids;
    std::string IdList;
    QStringList Summaries, Logs;
};

} // namespace

// One worker and four, in batches that do not divide the list: the same files, names, pages and
// order; each PDF of one page printed with its document's own number.
TEST_F(BillPackWorkers, FourWorkersStoreTheFilesOneWorkerStores)
{
    TFailingExporter one;
    Prepare(one, 1);
    ASSERT_TRUE(one.ExportBills(nullptr, Ids, 4));
    EXPECT_EQ(one.WorkersUsed(), 1);
    const QList<TStored> alone = Stored();
    const QList<qint64> exportedAlone = one.ExportedBills();
    DropFiles();

    TFailingExporter four;
    Prepare(four, 4);
    ASSERT_TRUE(four.ExportBills(nullptr, Ids, 4));
    EXPECT_EQ(four.WorkersUsed(), 4);
    EXPECT_EQ(four.Made.load(), 9);
    const QList<TStored> shared = Stored();

    EXPECT_EQ(exportedAlone, Ids);
    EXPECT_EQ(four.ExportedBills(), Ids);
    ASSERT_EQ(alone.size(), 9);
    ASSERT_EQ(shared.size(), 9);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shared[i].Name, QStringLiteral("bill_%1.pdf").arg(Ids[i]));
        EXPECT_EQ(shared[i].Name, alone[i].Name);
        EXPECT_EQ(shared[i].Pages, 1);
        EXPECT_EQ(shared[i].Pdf, alone[i].Pdf);
        EXPECT_TRUE(shared[i].Pdf.startsWith("%PDF"));
        EXPECT_EQ(shared[i].Pdf.count("/Type /Page\n") + shared[i].Pdf.count("/Type /Page\r") +
                      shared[i].Pdf.count("/Type /Page "), 1);
    }
    // Each document its own page: no two files alike.
    for (int i = 1; i < 9; ++i)
        EXPECT_NE(shared[i].Pdf, shared[i - 1].Pdf) << i;
    EXPECT_EQ(Summaries.last(), QStringLiteral("Успешно обработано документов: 9; сформировано файлов: 9"));
}

// Two documents in the middle fail in two stages on the workers: each is logged with its bill and
// its stage, stores nothing, and the seven others are stored in order.
TEST_F(BillPackWorkers, AFailingDocumentIsReportedWithItsBillAndTheOthersAreStored)
{
    TFailingExporter e;
    Prepare(e, 4);
    e.FailPrepare = Ids[3];
    e.FailFiles = Ids[5];
    ASSERT_TRUE(e.ExportBills(nullptr, Ids, 0));
    QList<qint64> rest = Ids;
    rest.removeAt(5);
    rest.removeAt(3);
    EXPECT_EQ(e.ExportedBills(), rest);
    EXPECT_EQ(e.TotalProcessCount(), 7);
    EXPECT_EQ(e.TotalErrorsCount(), 2);
    EXPECT_EQ(Summaries.last(), QStringLiteral("Успешно обработано документов: 7; сформировано файлов: 7\r\nОшибок: 2"));
    QStringList names;
    for (const TStored &s : Stored())
        names << s.Name;
    QStringList want;
    for (qint64 id : rest)
        want << QStringLiteral("bill_%1.pdf").arg(id);
    EXPECT_EQ(names, want);
    const QStringList lines = Log().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << Log().toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("%1;").arg(Ids[3])));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(";\"Ошибка подготовки отчёта\";\"Сбой подготовки\"")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("%1;").arg(Ids[5])));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(";\"Ошибка экспорта отчёта\";\"Сбой фильтра\""))) << lines[2].toStdString();
}

// A cancel at the fourth document of the second batch: the workers stop (the run comes back),
// only the documents before it are stored and reported, whatever the workers made ahead.
TEST_F(BillPackWorkers, ACancelStopsEveryWorkerAndReportsOnlyWhatWasStored)
{
    TFailingExporter e;
    Prepare(e, 4);
    QList<int> asked;
    e.OnProgress = [&](int Position, int) {
        asked << Position;
        return Position < 5;
    };
    ASSERT_TRUE(e.ExportBills(nullptr, Ids, 3));
    EXPECT_EQ(asked, (QList<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(e.ExportedBills(), Ids.mid(0, 5));
    EXPECT_EQ(e.TotalProcessCount(), 5);
    EXPECT_EQ(e.ExportFilesCount(), 5);
    EXPECT_EQ(Stored().size(), 5);
    // The third batch never went to the workers.
    EXPECT_LE(e.Made.load(), 6);
    EXPECT_EQ(Summaries.last(), QStringLiteral("Успешно обработано документов: 5; сформировано файлов: 5"));
}
