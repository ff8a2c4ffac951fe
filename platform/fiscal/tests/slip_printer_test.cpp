/*
 * Runs whole slip documents through TSlipPrinter against the emulated register and compares result
 * codes, the emulator's journal and the texts shown to the cashier. Each run gets its own TBench,
 * so no register state carries over. The printer's waits go to a replaced Pause callback, so no
 * real time passes, and a test can use that callback to stop a run that would otherwise wait
 * forever. Hooks and faults in the emulator change the register's behaviour between two steps of a
 * run.
 */
#include <gtest/gtest.h>

#include "fiscal/fiscal_emulator.h"
#include "fiscal/slip_printer.h"

namespace {

struct TBench
{
    // The order of these members matters: Driver takes the address of Emu and Printer that of
    // Driver, so each must be built before its user and destroyed after it.
    TFiscalEmulator Emu;
    TDriver Driver{&Emu, {1, 30, 0}};
    TSlipPrinter Printer{&Driver};
    int Pauses = 0;
    int PauseMs = 0;
    QStringList States;
    TBench()
    {
        Printer.Pause = [this](int Ms) {
            ++Pauses;
            PauseMs += Ms;
        };
        // Polling reports the same text again and again; only a change of text is stored, so a
        // long wait leaves one entry.
        Printer.OnState = [this](const QString &S) {
            if (States.isEmpty() || States.last() != S)
                States << S;
        };
    }
    QList<TPrintPriceData> Lines(int N, const char *Price = "100")
    {
        QList<TPrintPriceData> R;
        for (int I = 0; I < N; ++I) {
            TPrintPriceData D;
            D.Price = TFiscalMoney::Parse(Price);
            D.Quantity = 1;
            D.Department = 1;
            D.Tax1 = 2;
            D.StringForPrinting = QString(10, u' ');
            R << D;
        }
        return R;
    }
    int Count(const QString &AKind) const
    {
        int N = 0;
        // The tab ends the kind in a journal line, so a kind that merely begins with the same
        // letters isn't counted.
        for (const auto &L : Emu.Journal())
            N += L.startsWith(AKind + u'\t');
        return N;
    }
};

} // namespace

TEST(SlipPrinterTest, NoDriverMakesNoCall)
{
    TSlipPrinter P(nullptr);
    EXPECT_EQ(P.MakePrintPD("Счёт 1", {}, TFiscalMoney::Parse("10"), 1), TSlipPrinter::prNoDriver);
}

TEST(SlipPrinterTest, PrintsOneDocumentAndWaitsForThePrintOut)
{
    TBench B;
    B.Emu.SetPrintingPolls(2);
    EXPECT_EQ(B.Printer.MakePrintPD("Счёт 1", B.Lines(2), TFiscalMoney::Parse("200"), 1), 0);
    EXPECT_EQ(B.Emu.FiscalDocuments(), 1);
    EXPECT_EQ(B.Emu.PrintedDocuments(), 1);
    EXPECT_EQ(B.Count("REG"), 2);
    EXPECT_TRUE(B.States.contains(QStringLiteral("Вставьте документ Счёт 1 в принтер")));
    EXPECT_TRUE(B.States.contains(QStringLiteral("Идёт печать ПД, пожалуйста ждите")));
    EXPECT_EQ(B.Emu.Mode(), 2);
}

TEST(SlipPrinterTest, NoLinesOpensAndClosesTheDocument)
{
    TBench B;
    EXPECT_EQ(B.Printer.MakePrintPD("Счёт 1", {}, TFiscalMoney::Parse("0"), 1), 0);
    EXPECT_EQ(B.Count("OPEN"), 1);
    EXPECT_EQ(B.Count("REG"), 0);
    EXPECT_EQ(B.Count("FISCAL"), 1);
}

TEST(SlipPrinterTest, OperationBlockFirstStringFollowsTheBlocks)
{
    TBench B;
    QList<int> Seen;
    // The value is sampled after each status read, which is where the run waits between its steps.
    B.Emu.AfterCall = [&](const QString &M, int) {
        if (M == QLatin1String("GetShortECRStatus"))
            Seen << B.Emu.Get("OperationBlockFirstString").toInt();
    };
    ASSERT_EQ(B.Printer.MakePrintPD("Счёт 1", B.Lines(2), TFiscalMoney::Parse("200"), 1), 0);
    // Zeros are dropped first and repeats from polling are then collapsed, leaving only the
    // sequence of positions.
    Seen.removeIf([](int V) { return V == 0; });
    QList<int> Distinct;
    for (int V : Seen)
        if (Distinct.isEmpty() || Distinct.last() != V)
            Distinct << V;
    // With two lines the value goes from 6 by threes to 12, then by 17 to 29, and it is back at 0
    // after the run.
    EXPECT_EQ(Distinct, (QList<int>{6, 9, 12, 29}));
    EXPECT_EQ(B.Emu.Get("OperationBlockFirstString").toInt(), 0);
}

TEST(SlipPrinterTest, KindOfPaymentChoosesTheSum)
{
    // Kinds 1 to 4 use the sum of the same number; 0 and 5 lie outside that range and fall back to
    // Summ1.
    struct C
    {
        int Kind;
        int Summ;
    } Cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1}};
    for (const auto &X : Cases) {
        TBench B;
        ASSERT_EQ(B.Printer.MakePrintPD("Счёт", B.Lines(1, "1234.5"), TFiscalMoney::Parse("1234.5"), X.Kind), 0);
        for (int K = 1; K <= 4; ++K)
            EXPECT_EQ(B.Emu.Get(QStringLiteral("Summ%1").arg(K)).toString(),
                      K == X.Summ ? QStringLiteral("1234.5000") : QStringLiteral("0.0000"))
                << "kind " << X.Kind << " Summ" << K;
    }
}

TEST(SlipPrinterTest, DailyReportDueKeepsPollingUntilStopped)
{
    TBench B;
    B.Emu.ForceMode(3);
    // Abort only sets a flag that the next status read sees, so the third pause is the last one.
    // Without it the run would go on polling, as mode 3 never changes here.
    B.Printer.Pause = [&](int Ms) {
        EXPECT_EQ(Ms, 1000);
        if (++B.Pauses == 3)
            B.Printer.Abort();
    };
    EXPECT_EQ(B.Printer.MakePrintPD("Счёт", B.Lines(1), TFiscalMoney::Parse("100"), 1), TSlipPrinter::prAborted);
    EXPECT_EQ(B.States, QStringList{QStringLiteral("Необходимо снять суточный отчёт с гашением")});
    EXPECT_EQ(B.Count("OPEN"), 0);
}

TEST(SlipPrinterTest, SheetPresentButNotMovingWaits)
{
    TBench B;
    B.Emu.SetAutoInsert(false);
    B.Emu.InsertSheet(true, false);
    // No sheet movement ever comes, so the fifth pause has to end the wait.
    B.Printer.Pause = [&](int) {
        if (++B.Pauses == 5)
            B.Printer.Abort();
    };
    EXPECT_EQ(B.Printer.MakePrintPD("Счёт", B.Lines(1), TFiscalMoney::Parse("100"), 1), TSlipPrinter::prAborted);
    EXPECT_EQ(B.Emu.CallCount("OpenFiscalSlipDocument"), 0);
}

TEST(SlipPrinterTest, FailedCommandsEndWithTheirCodeWithoutRaising)
{
    // Both kinds of fault, a thrown exception and a refusing result, must come back as the code of
    // the step that failed.
    struct C
    {
        const char *Method;
        TFiscalEmulator::TFaultKind Kind;
        int Code;
    } Cases[] = {
        {"ClearSlipDocumentBuffer", TFiscalEmulator::fkThrow, TSlipPrinter::prClearFailed},
        {"ConfigureSlipDocument", TFiscalEmulator::fkThrow, TSlipPrinter::prConfigureFailed},
        {"OpenFiscalSlipDocument", TFiscalEmulator::fkRefuse, TSlipPrinter::prOpenFailed},
        {"RegistrationOnSlipDocument", TFiscalEmulator::fkThrow, TSlipPrinter::prRegistrationFailed},
        {"CloseCheckOnSlipDocument", TFiscalEmulator::fkRefuse, TSlipPrinter::prCloseFailed},
        {"PrintSlipDocument", TFiscalEmulator::fkRefuse, TSlipPrinter::prPrintFailed},
    };
    for (const auto &X : Cases) {
        TBench B;
        B.Emu.AddFault({X.Method, 1, 1, X.Kind});
        int R = 0;
        EXPECT_NO_THROW(R = B.Printer.MakePrintPD("Счёт", B.Lines(1), TFiscalMoney::Parse("100"), 1)) << X.Method;
        EXPECT_EQ(R, X.Code) << X.Method;
        // A refused document is not left open in the register.
        if (!B.Printer.Made()) {
            // Mode 2 means the open document was cancelled. The check is skipped once Made is set,
            // because the register may then hold a document that still has to be printed.
            EXPECT_EQ(B.Emu.Mode(), 2) << X.Method;
        }
    }
}

TEST(SlipPrinterTest, WaitingForTheFormedDocumentPollsWithPauses)
{
    // The register reports the document formed only after a while: the wait lets the user stop.
    TBench B;
    int Left = 3;
    // Closing forces mode 8, and the status reads that follow count Left down: 2, 1 and 0 keep the
    // mode, the fourth read reaches -1 and lifts it. The hook runs after the call, so that fourth
    // read has still seen 8.
    B.Emu.AfterCall = [&](const QString &M, int) {
        if (M == QLatin1String("CloseCheckOnSlipDocument"))
            B.Emu.ForceMode(8);
        if (M == QLatin1String("GetShortECRStatus") && B.Emu.Mode() == 8 && B.Emu.FiscalDocuments() == 1 &&
            --Left < 0)
            B.Emu.ForceMode(-1);
    };
    B.Printer.Pause = [&](int Ms) { B.PauseMs += Ms; };
    ASSERT_EQ(B.Printer.MakePrintPD("Счёт", B.Lines(1), TFiscalMoney::Parse("100"), 1), 0);
    EXPECT_EQ(B.Emu.PrintedDocuments(), 1);
    // At least three waits of 250 ms, 750 in all, prove that the run pauses between polls instead
    // of spinning.
    EXPECT_GE(B.PauseMs, 3 * 250);
}
