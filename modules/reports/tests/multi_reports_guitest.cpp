// Batch runs: copies, start pages and page counts, one load per template, and a failing
// document that takes its pages back out of the pack whatever the silent mode says next.

#include "reports/multi_reports.h"
#include "qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The page leaves 40 - 5 - 5 = 30 for bands. The title and one row take 6 + 20 = 26; a second row
// would need 46 and moves to page two. CopyNum is not declared here: the batch supplies it.
TrTemplate Bill()
{
    // One page per bill; a bill of "pages" 2 spills onto a second page.
    return TrTemplate::FromXml(R"(<report name="Счёт">
      <page width="100" height="40" left="5" top="5" right="5" bottom="5"/>
      <variable name="BillNo" type="integer">0</variable>
      <variable name="Lines" type="integer">1</variable>
      <band kind="title" name="T" height="6"><text name="no" x="0" y="0" w="80" h="5">Счёт [BillNo] копия [CopyNum]</text></band>
      <band kind="master" name="M" height="20" dataset="Rows"><text x="0" y="0" w="80" h="5">[Rows.n]</text></band>
    </report>)");
}

// Gives the batch its templates and data through hooks, so no database is needed, and logs loads
// and errors for the tests to compare.
class Batch : public ::testing::Test
{
protected:
    Batch()
    {
        batch.Loader = [this](qint64 id) {
            loads << id;
            // This template loads without trouble and fails later, when the run looks for a
            // dataset that nobody added.
            if (id == 99)
                return TrTemplate::FromXml("<report name='bad'><band kind='master' name='M' height='5' dataset='Missing'/></report>");
            return Bill();
        };
        batch.OnRunRS = [](qint64, TrEngine &e, const TBatchRecord &r) {
            auto rows = std::make_shared<TrMemoryDataSet>("Rows", QStringList{"n"});
            for (int i = 0; i < r.Values.value("Lines").toInt(); ++i)
                rows->AddRow({qint64(i + 1)});
            e.AddDataSet(rows);
        };
        // Errors go into a list, so a test can count them and no message box waits for an answer.
        batch.ShowError = [this](const QString &m) { errors << m; };
    }
    static TBatchRecord Rec(qint64 report, qint64 bill, int copies, int lines = 1)
    {
        TBatchRecord r;
        r.ReportID = report;
        r.Copies = copies;
        // The keys are the names of the template's variables; Lines also feeds the row loop in
        // OnRunRS.
        r.Values = {{"BillNo", bill}, {"Lines", lines}};
        return r;
    }
    TMultiReports batch{nullptr};
    QList<qint64> loads;
    QStringList errors;
};

TEST_F(Batch, CopiesStartPagesAndOneLoadPerTemplate)
{
    // Bill 101 takes page 1, 102 has no copies and prints nothing, 103 takes pages 2 to 4, and 104
    // with two lines takes pages 5 and 6.
    QList<TBatchRecord> recs = {Rec(1, 101, 1), Rec(1, 102, 0), Rec(1, 103, 3), Rec(1, 104, 1, 2)};
    QList<int> steps;
    batch.OnProgress = [&](const QString &status, int pos, int max) {
        steps << pos;
        EXPECT_EQ(status, QStringLiteral("Отчёт %1 из %2").arg(pos + 1).arg(max));
        return true;
    };
    ASSERT_TRUE(batch.PrepareReports(recs));
    EXPECT_EQ(loads, QList<qint64>({1}));
    // One step per copy, not per record or page: 1 + 0 + 3 + 1 = 5 steps, numbered from 0.
    EXPECT_EQ(steps, QList<int>({0, 1, 2, 3, 4})); // no step for no copies
    EXPECT_EQ(recs[0].StartPage, 1);
    EXPECT_EQ(recs[0].PagesCount, 1);
    // -1 marks a record that put no pages into the pack; a failed record gets the same value.
    EXPECT_EQ(recs[1].PagesCount, -1);
    EXPECT_EQ(recs[2].StartPage, 2);
    EXPECT_EQ(recs[2].PagesCount, 3);
    EXPECT_EQ(recs[3].StartPage, 5);
    EXPECT_EQ(recs[3].PagesCount, 2);
    ASSERT_EQ(batch.Pages().Count(), 6);
    // Page() counts from 0 while StartPage counts from 1, so Page(3) is the fourth page, the last
    // copy of bill 103.
    EXPECT_EQ(batch.Pages().Page(3).Texts().value(0), "Счёт 103 копия 3");
}

TEST_F(Batch, TheStatusNamesEachTemplateOnceBeforeItsLoadAndTheOutputBeforeItGoesOut)
{
    QStringList statuses;
    batch.OnStatus = [&](const QString &s) { statuses << s; };
    batch.ReportName = [](qint64 id) { return QStringLiteral("Счёт №%1").arg(id); };
    // The third record uses template 1 again and so must add no status of its own.
    QList<TBatchRecord> recs = {Rec(1, 101, 2), Rec(2, 102, 1), Rec(1, 103, 1)};
    ASSERT_TRUE(batch.PrepareReports(recs));
    QTemporaryDir dir;
    batch.ExportPrepared(ExportFilterByClassName("TrPngExport"), dir.filePath("pack.png"));
    EXPECT_EQ(statuses, QStringList({"Подготовка шаблона \"Счёт №1\"...", "Подготовка шаблона \"Счёт №2\"...", "Сохранение..."}));
    statuses.clear();
    batch.SilentPrepareWithCallBack({Rec(2, 104, 1)}, 1, 0, [](TCallBackData &) {});
    // Template 2 is announced again, so "once" holds within one run and not over the life of the
    // batch.
    EXPECT_EQ(statuses, QStringList{"Подготовка шаблона \"Счёт №2\"..."});
}

TEST_F(Batch, AFailingDocumentLeavesThePackAndLaterStartPagesStayRight)
{
    // The two modes must leave the same pack and differ just in whether the error is shown. The
    // second pass again ends with 2 pages, not 4, so a run starts with an empty pack.
    for (TBatchSilentMode mode : {TBatchSilentMode::MessageBoxes, TBatchSilentMode::Silent}) {
        errors.clear();
        batch.SilentMode = mode;
        QList<TBatchRecord> recs = {Rec(1, 201, 1), Rec(99, 202, 2), Rec(1, 203, 1)};
        ASSERT_TRUE(batch.PrepareReports(recs));
        ASSERT_EQ(batch.Pages().Count(), 2);
        EXPECT_EQ(recs[1].StartPage, 2); // written, though the record failed
        EXPECT_EQ(recs[1].PagesCount, -1);
        // The failed record was given page 2 and then left the pack, so the next good record
        // starts at page 2 as well.
        EXPECT_EQ(recs[2].StartPage, 2);
        EXPECT_EQ(batch.Pages().Page(recs[2].StartPage - 1).Texts().value(0), "Счёт 203 копия 1");
        // The bad record asks for two copies but is reported once.
        EXPECT_EQ(errors.size(), mode == TBatchSilentMode::MessageBoxes ? 1 : 0);
        if (!errors.isEmpty()) {
            EXPECT_TRUE(errors[0].startsWith("Ошибка при формировании отчёта: Набор данных \"Missing\""));
        }
    }
    batch.SilentMode = TBatchSilentMode::ReRaise;
    QList<TBatchRecord> recs = {Rec(1, 301, 1), Rec(99, 302, 1)};
    EXPECT_THROW(batch.PrepareReports(recs), EbvxException);
    // The page of bill 301, finished before the failure, stays in the pack after the exception.
    EXPECT_EQ(batch.Pages().Count(), 1);
    // A stop from the progress ends the run.
    batch.OnProgress = [](const QString &, int pos, int) { return pos < 1; };
    QList<TBatchRecord> more = {Rec(1, 1, 1), Rec(1, 2, 1)};
    // Position 0 is let through and position 1 refused, so one bill is printed and EAbort comes
    // before the second.
    EXPECT_THROW(batch.PrepareReports(more), EAbort);
    EXPECT_EQ(batch.Pages().Count(), 1);
}

TEST_F(Batch, TheSilentRunReportsEveryStageAndTakesAFailedDocumentsPagesBackOut)
{
    // Template 97 prints its rows twice as large and fails on a row that is not a number: on
    // the second page, after the first one went into the pack.
    batch.Loader = [this](qint64 id) {
        loads << id;
        // Fails inside the loader, so the record never gets as far as running.
        if (id == 98)
            throw EbvxException("Шаблон отчёта с кодом 98 не найден");
        // Two rows of 20 do not fit into the usable 30, so at least one page has been made by the
        // time the row "x" is multiplied and fails.
        if (id == 97)
            return TrTemplate::FromXml(R"(<report name="Список"><page width="100" height="40" left="5" top="5" right="5" bottom="5"/>
              <band kind="master" name="M" height="20" dataset="Rows"><text x="0" y="0" w="80" h="5">[Rows.n * 2]</text></band>
            </report>)");
        return Bill();
    };
    batch.OnRunRS = [](qint64 id, TrEngine &e, const TBatchRecord &) {
        auto rows = std::make_shared<TrMemoryDataSet>("Rows", QStringList{"n"});
        rows->AddRow({qint64(1)});
        if (id == 97) {
            rows->AddRow({qint64(2)});
            rows->AddRow({QStringLiteral("x")});
        }
        e.AddDataSet(rows);
    };
    QStringList stages;
    auto callback = [&](TCallBackData &d) {
        // Written as index:event:pages, with "!" added on failure; "0:3:1" is record 0, event 3,
        // one page.
        stages << QStringLiteral("%1:%2:%3%4").arg(d.RecordIndex).arg(int(d.Event)).arg(d.PagesCount).arg(d.Failed ? "!" : "");
    };
    const QList<TBatchRecord> recs = {Rec(1, 401, 1), Rec(98, 402, 1), Rec(97, 403, 1), Rec(1, 404, 1)};
    QList<int> positions;
    batch.OnProgress = [&](const QString &, int pos, int max) {
        positions << pos;
        EXPECT_EQ(max, 14);
        return true;
    };
    // 14 is the maximum passed on to the progress and 10 the first position, so the four records
    // report 10 to 13. This lets a caller show the run as part of a longer one.
    batch.SilentPrepareWithCallBack(recs, 14, 10, callback);
    // Event 0 comes when a template is first needed, so record 3, which reuses template 1, begins
    // with event 1. Record 1 fails at that event. Record 2 fails at event 2 with a page count of
    // 0, its pages already taken out.
    EXPECT_EQ(stages, QStringList({"0:0:0", "0:1:0", "0:3:1", "1:0:0!", "2:0:0", "2:1:0", "2:2:0!", "3:1:0", "3:3:1"}));
    EXPECT_EQ(positions, QList<int>({10, 11, 12, 13}));
    EXPECT_EQ(loads, QList<qint64>({1, 98, 97}));
    // Bills 401 and 404 remain, next to each other, with nothing of record 2 between them.
    ASSERT_EQ(batch.Pages().Count(), 2);
    EXPECT_EQ(batch.Pages().Page(1).Texts().value(0), "Счёт 404 копия 1");

    // A callback that asks for it ends the run with the failure.
    stages.clear();
    // The earlier handler expects a maximum of 14 and would fail in the next run, which passes 4.
    batch.OnProgress = nullptr;
    EXPECT_THROW(batch.SilentPrepareWithCallBack(recs, 4, 0,
                                                 [&](TCallBackData &d) {
                                                     callback(d);
                                                     // Set from Failed on each call, so record 0 passes
                                                     // and the failure of record 1 is thrown to the
                                                     // caller.
                                                     d.ReRaiseException = d.Failed;
                                                 }),
                 EbvxException);
    // Nothing is reported after the failure, so records 2 and 3 were not started.
    EXPECT_EQ(stages.last(), "1:0:0!");
}

} // namespace

