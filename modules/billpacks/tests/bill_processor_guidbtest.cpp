// The run of payment documents through their templates, stage by stage, over the demo's
// documents: batches of the asked size, one template load per template and batch, the document
// of a missing template or of a failing stage reported once and left out while the others go on,
// each document's own number on its pages, a cancel that stops the run where it is, and the
// export of a document that gives no pages.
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
#include <QStringDecoder>
#include <QTemporaryDir>

namespace {

const char *kTemplate = R"X(<report name="Счёт (тест)">
  <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
  <variable name="bill_id" type="integer">0</variable>
  <band kind="title" name="T" height="20">
    <text name="h" x="0" y="0" w="190" h="8">Счёт № [bill_id]</text>
  </band>
</report>)X";

constexpr qint64 kOtherReport = 9597, kMissingReport = 9596;

// Writes down each stage it is called for, in order.
class TRecorder : public TBillsProcessor
{
public:
    bool Run(const QList<qint64> &AIds, int AByCount) { return ProcessBills(nullptr, QStringLiteral("Тест"), AIds, AByCount); }
    QStringList Log;
    int Asked = 0;
    std::function<void(const TBillStage &)> OnPrepare;

protected:
    bool AskParams() override
    {
        ++Asked;
        return true;
    }
    void DoProcess() override { ProcessBatches(FAllBills, FProcessBillsByCount); }
    void BillError(const TBillStage &AData) override
    {
        Log << QStringLiteral("error %1: %2").arg(AData.Row->BillId).arg(AData.Error);
        TBillsProcessor::BillError(AData);
    }
    void BeforePrepare(TBillStage &AData) override
    {
        Log << QStringLiteral("load %1").arg(AData.Row->ReportId);
        TBillsProcessor::BeforePrepare(AData);
    }
    void PrepareBill(TBillStage &AData) override
    {
        TBillsProcessor::PrepareBill(AData);
        if (OnPrepare)
            OnPrepare(AData);
        Log << QStringLiteral("prepare %1").arg(AData.Row->BillId);
    }
    void BillPrepared(TBillStage &AData) override
    {
        // The pages are the document's own: its number, not the one before it.
        Log << QStringLiteral("prepared %1: %2").arg(AData.Row->BillId).arg(AData.Pages->Page(0).Texts().join(u' '));
        TBillsProcessor::BillPrepared(AData);
    }
};

class BillProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        bvxtest::addSessionUserAsAdministrator(c.get());
        // Five documents of five contracts; the fourth prints with another template, the fifth
        // with one that is not there.
        const QString all = QString::fromStdString(bvxtest::scalar(
            c.get(), "select string_agg(bill_id::text, ',' order by bill_id) from (select min(bill_id) bill_id "
                     "from bills where doc_type_id = 201 group by contract_id order by 1 limit 5) b"));
        for (const QString &s : all.split(u','))
            Ids << s.toLongLong();
        ASSERT_EQ(Ids.size(), 5);
        const auto rule = [&](qint64 AReport, qint64 ABill) {
            const std::string r = std::to_string(AReport);
            bvxtest::exec(c.get(), "insert into reports (report_id, name) values (" + r + ", 'Шаблон теста " + r +
                                       "') on conflict do nothing; delete from client_docs where report_id = " + r +
                                       "; insert into client_docs (doc_print_code, report_id, contract_id, begin_date) "
                                       "select 'BILL', " + r + ", contract_id, timestamp '2020-01-01' from bills "
                                       "where bill_id = " + std::to_string(ABill));
        };
        rule(kOtherReport, Ids[3]);
        rule(kMissingReport, Ids[4]);
        objtest::StartDM();
        sink = std::make_unique<bvxtest::SinkGuard>(IDOK);
    }
    void TearDown() override
    {
        sink.reset();
        objtest::StopDM();
        bvxtest::exec(c.get(), "delete from client_docs where report_id in (9596, 9597); "
                               "delete from reports where report_id in (9596, 9597)");
    }
    // A recorder whose templates come from here: the missing one raises; loads are counted.
    void Prepare(TRecorder &R)
    {
        R.ShowProgress = false;
        R.Loader = [this](qint64 AId) {
            ++Loads;
            if (AId == kMissingReport)
                throw EbvxException(QStringLiteral("Шаблон не найден"));
            return TrTemplate::FromXml(QByteArray(kTemplate));
        };
        R.SetupEngine = nullptr;
    }
    QString Prepared(int AIndex) const { return QStringLiteral("prepared %1: Счёт № %1").arg(Ids[AIndex]); }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<bvxtest::SinkGuard> sink;
    QList<qint64> Ids;
    int Loads = 0;
};

} // namespace

TEST_F(BillProcessor, AnEmptyListStillAsksItsParametersAndCountsNothing)
{
    TRecorder r;
    Prepare(r);
    EXPECT_TRUE(r.Run({}, 0));
    EXPECT_EQ(r.Asked, 1);
    EXPECT_TRUE(r.Log.isEmpty());
    EXPECT_EQ(r.TotalProcessCount(), 0);
    EXPECT_EQ(r.TotalErrorsCount(), 0);
    EXPECT_EQ(Loads, 0);
}

// A template is loaded once per batch that uses it; a size of none, below none or above the
// list is one batch. The missing template fails its document alone, each time it is met.
TEST_F(BillProcessor, TemplatesAreLoadedOncePerBatchAndAMissingOneFailsItsDocumentAlone)
{
    const struct
    {
        int ByCount, Loads, BeforePrepares;
    } cases[] = {{0, 3, 2}, {-1, 3, 2}, {10, 3, 2}, {2, 4, 3}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.ByCount);
        Loads = 0;
        TRecorder r;
        Prepare(r);
        ASSERT_TRUE(r.Run(Ids, k.ByCount));
        EXPECT_EQ(Loads, k.Loads);
        EXPECT_EQ(int(r.Log.filter(QStringLiteral("load ")).size()), k.BeforePrepares);
        EXPECT_EQ(int(r.Log.filter(QStringLiteral("prepare ")).size()), 4);
        EXPECT_EQ(r.TotalProcessCount(), 4);
        EXPECT_EQ(r.TotalErrorsCount(), 1);
        // In the order of the list; each document's pages carry its own number.
        const QStringList done = r.Log.filter(QStringLiteral("prepared "));
        EXPECT_EQ(done, (QStringList{Prepared(0), Prepared(1), Prepared(2), Prepared(3)}));
        EXPECT_EQ(r.Log.filter(QStringLiteral("error ")),
                  QStringList{QStringLiteral("error %1: Шаблон не найден").arg(Ids[4])});
        EXPECT_EQ(r.Log.indexOf(QStringLiteral("load %1").arg(kOtherReport)),
                  r.Log.indexOf(QStringLiteral("prepare %1").arg(Ids[3])) - 1);
    }
}

// A stage that fails before the preparation leaves its document out (its pages would be the
// previous document's), once; the others are prepared.
TEST_F(BillProcessor, AFailingStageCountsItsDocumentOnceAndTheRunGoesOn)
{
    TRecorder r;
    Prepare(r);
    r.OnPrepare = [&](const TBillStage &S) {
        if (S.Row->BillId == Ids[1])
            throw EbvxException(QStringLiteral("Сбой перед подготовкой"));
    };
    ASSERT_TRUE(r.Run(Ids.mid(0, 4), 0));
    EXPECT_EQ(r.TotalErrorsCount(), 1);
    EXPECT_EQ(r.TotalProcessCount(), 3);
    EXPECT_EQ(r.Log.filter(QStringLiteral("prepared ")), (QStringList{Prepared(0), Prepared(2), Prepared(3)}));
    EXPECT_EQ(r.Log.filter(QStringLiteral("error ")),
              QStringList{QStringLiteral("error %1: Сбой перед подготовкой").arg(Ids[1])});
}

// A cancel during the second of three batches: the third never starts, what was done stays
// counted, and the run still answers that it ran.
TEST_F(BillProcessor, ACancelInTheSecondBatchStopsTheRunWithWhatWasDone)
{
    TRecorder r;
    Prepare(r);
    QList<int> asked;
    r.OnProgress = [&](int Position, int Maximum) {
        EXPECT_EQ(Maximum, 5);
        asked << Position;
        return Position < 3;
    };
    EXPECT_TRUE(r.Run(Ids, 2));
    EXPECT_EQ(asked, (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(r.TotalProcessCount(), 3);
    EXPECT_EQ(r.TotalErrorsCount(), 0);
    EXPECT_EQ(r.Log.filter(QStringLiteral("prepared ")), (QStringList{Prepared(0), Prepared(1), Prepared(2)}));
}

// An export whose engine gives one document no pages (the engine always starts a page, so the
// fixture takes them away from the document of the other template).
class TNoPagesExporter : public TBillsExporter
{
protected:
    void BillPrepared(TBillStage &AData) override
    {
        if (AData.Row->ReportId == kOtherReport)
            AData.PagesCount = 0;
        TBillsExporter::BillPrepared(AData);
    }
};

// Exported, a document whose template gives no pages is logged as an export error and stores
// nothing; the others are stored and counted.
TEST_F(BillProcessor, AnExportedDocumentWithoutPagesIsLoggedAndStoresNothing)
{
    const auto kept = SignersChoice();
    SignersChoice() = [](QWidget *, QList<TTodaySigner> &) { return true; };
    const std::string ids = QStringLiteral("%1,%2,%3,%4").arg(Ids[0]).arg(Ids[1]).arg(Ids[2]).arg(Ids[3]).toStdString();
    bvxtest::exec(c.get(), "delete from bill_files where bill_id in (" + ids + ")");
    TNoPagesExporter e;
    e.ShowProgress = false;
    e.SetupEngine = nullptr;
    e.Loader = [](qint64) { return TrTemplate::FromXml(QByteArray(kTemplate)); };
    QStringList summaries, opened;
    e.ShowSummary = [&](QWidget *, const QString &T) { summaries << T; };
    e.OpenLog = [&](const QString &P) { opened << P; };
    ASSERT_TRUE(e.ExportBills(nullptr, Ids.mid(0, 4), 0));
    SignersChoice() = kept;
    EXPECT_EQ(e.ExportedBills(), Ids.mid(0, 3));
    EXPECT_EQ(summaries, QStringList{QStringLiteral("Успешно обработано документов: 3; сформировано файлов: 3\r\nОшибок: 1")});
    EXPECT_EQ(bvxtest::scalar(c.get(), "select count(*) from bill_files where bill_id = " + std::to_string(Ids[3])), "0");
    EXPECT_EQ(bvxtest::scalar(c.get(), "select count(*) from bill_files where bill_id in (" + ids + ")"), "3");
    ASSERT_EQ(opened.size(), 1);
    QFile f(opened[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QStringDecoder("windows-1251")(f.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("\r\n%1;\"").arg(Ids[3]))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(";\"Ошибка экспорта отчёта\";\"Отчёт вернул 0 страниц\"\r\n"))) << log.toStdString();
    bvxtest::exec(c.get(), "delete from bill_files where bill_id in (" + ids + ")");
}
