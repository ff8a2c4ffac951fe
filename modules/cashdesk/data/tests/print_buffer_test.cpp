// The print buffer of the cash desk over the register's emulator: the amounts it suggests, one
// slip document per bill and kind of payment with the change on the last, and above all that a
// printing stopped at any step of a document and printed again makes exactly one fiscal document.
#include <gtest/gtest.h>

#include "cashdesk/data/print_buffer.h"
#include "fiscal/fiscal_emulator.h"

namespace {

const QHash<QString, int> kKinds = {{"1", 0}, {"2", 1}, {"4", 4}};

TFiscalMoney M(const char *AText) { return TFiscalMoney::Parse(AText); }

struct TDesk
{
    TFiscalEmulator Emu;
    TDriver Driver{&Emu, {1, 30, 0}};
    TSlipPrinter Printer{&Driver};
    TPrintBuffer Buffer;
    int Commits = 0, Rollbacks = 0;
    TDesk()
    {
        Printer.Pause = [](int) {};
        Buffer.Commit = [this] { ++Commits; };
        Buffer.Rollback = [this] { ++Rollbacks; };
    }
    QStringList Lines(const QString &AKind) const
    {
        QStringList R;
        for (const auto &L : Emu.Journal())
            if (L.startsWith(AKind + u'\t'))
                R << L;
        return R;
    }
};

} // namespace

TEST(PrintBufferTest, SuggestsTheAmountHandedOverAndTheChange)
{
    struct C
    {
        const char *Sum;
        const char *Type;
        const char *Suggested;
    } Cases[] = {{"1234.56", "1", "1300.00"}, {"1200.00", "1", "1200.00"}, {"1234.56", "4", "1234.56"},
                 {"0.01", "2", "100.00"}};
    for (const auto &X : Cases) {
        TPrintBuffer B;
        B.AddPayment(1, "Счёт 1", "", M(X.Sum), false, X.Type, kKinds);
        EXPECT_EQ(B.SuggestedPayment().ToFixed(2), X.Suggested) << X.Sum << " " << X.Type;
        EXPECT_EQ(B.Handed().ToFixed(2), X.Suggested);
    }
    TPrintBuffer B;
    B.AddPayment(1, "Счёт 1", "", M("1234.56"), false, "1", kKinds);
    EXPECT_EQ(B.Change().ToFixed(2), "65.44");
    EXPECT_TRUE(B.CanPrint());
    B.SetHanded(M("1000"));
    EXPECT_EQ(B.Change().ToFixed(2), "-234.56");
    EXPECT_FALSE(B.CanPrint());
    // A payment type the register knows nothing of gives kind 1.
    B.AddPayment(2, "Счёт 2", "", M("1"), false, "9", kKinds);
    EXPECT_EQ(B.Rows().last().KkmPt, 1);
}

TEST(PrintBufferTest, OneDocumentPerBillAndKindWithTheChangeOnTheLast)
{
    TDesk D;
    D.Buffer.AddPayment(1, "Счёт A", "OP", M("100.10"), false, "1", kKinds);
    D.Buffer.AddPayment(1, "Счёт A", "", M("50.20"), true, "1", kKinds);
    D.Buffer.AddPayment(2, "Счёт B", "OP", M("10.00"), false, "1", kKinds);
    // A card payment of B after its cash: a document of its own.
    D.Buffer.AddPayment(2, "Счёт B", "OP", M("5.00"), false, "4", kKinds);
    ASSERT_EQ(D.Buffer.SuggestedPayment().ToFixed(2), "165.30");
    D.Buffer.SetHanded(M("200"));
    const auto R = D.Buffer.Print(D.Printer);
    EXPECT_EQ(R.Printed, 3);
    EXPECT_EQ(D.Commits, 1);
    EXPECT_TRUE(D.Buffer.IsEmpty());
    const QStringList Fiscal = D.Lines("FISCAL");
    ASSERT_EQ(Fiscal.size(), 3);
    // Documents: A with both lines (departments 2 and 3), B cash, B card with the change in Summ4.
    EXPECT_EQ(Fiscal[0], "FISCAL\t1\t150.3000\t150.3000\t0.0000\t0.0000\t0.0000");
    EXPECT_EQ(Fiscal[1], "FISCAL\t2\t10.0000\t10.0000\t0.0000\t0.0000\t0.0000");
    EXPECT_EQ(Fiscal[2], "FISCAL\t3\t5.0000\t0.0000\t0.0000\t0.0000\t39.7000");
    const QStringList Reg = D.Lines("REG");
    ASSERT_EQ(Reg.size(), 4);
    EXPECT_TRUE(Reg[0].startsWith("REG\t1\t100.1000\t1\t2\t"));
    EXPECT_TRUE(Reg[1].startsWith("REG\t1\t50.2000\t1\t3\t"));
    TBufferRow NoOperator;
    EXPECT_EQ(TPrintBuffer::LineOf(NoOperator).Department, 1);
}

TEST(PrintBufferTest, APrintAgainAfterAFailurePrintsOnlyWhatIsLeft)
{
    TDesk D;
    D.Buffer.AddPayment(1, "Счёт A", "OP", M("100"), false, "1", kKinds);
    D.Buffer.AddPayment(2, "Счёт B", "OP", M("50"), false, "1", kKinds);
    D.Buffer.SetHanded(M("200"));
    // The register refuses to open the second document.
    D.Emu.AddFault({"OpenFiscalSlipDocument", 2, 1, TFiscalEmulator::fkRefuse});
    auto R = D.Buffer.Print(D.Printer);
    EXPECT_EQ(R.Printed, 1);
    EXPECT_EQ(R.Failed, 1);
    ASSERT_EQ(D.Buffer.Rows().size(), 2);
    EXPECT_EQ(D.Buffer.Rows()[0].State, TBufferRow::rsPrinted);
    EXPECT_EQ(D.Buffer.Rows()[1].State, TBufferRow::rsPending);
    R = D.Buffer.Print(D.Printer);
    EXPECT_EQ(R.Printed, 1);
    EXPECT_EQ(D.Commits, 1);
    EXPECT_TRUE(D.Buffer.IsEmpty());
    const QStringList Fiscal = D.Lines("FISCAL");
    ASSERT_EQ(Fiscal.size(), 2);
    EXPECT_EQ(Fiscal[1], "FISCAL\t2\t50.0000\t100.0000\t0.0000\t0.0000\t0.0000");
}

TEST(PrintBufferTest, ClearingCancelsOnlyWhatIsNotCommitted)
{
    TDesk D;
    int Cleared = 0;
    D.Buffer.OnClear = [&] { ++Cleared; };
    D.Buffer.AddPayment(1, "Счёт A", "OP", M("100"), false, "1", kKinds);
    EXPECT_EQ(D.Buffer.Clear(), 0);
    EXPECT_EQ(D.Rollbacks, 1);
    EXPECT_EQ(Cleared, 1);
    // A print that failed has committed its payment: clearing keeps its row for a re-print.
    D.Buffer.AddPayment(1, "Счёт A", "OP", M("100"), false, "1", kKinds);
    D.Emu.AddFault({"ClearSlipDocumentBuffer", 1, 1, TFiscalEmulator::fkRefuse});
    D.Buffer.Print(D.Printer);
    D.Buffer.AddPayment(2, "Счёт B", "OP", M("30"), false, "1", kKinds);
    EXPECT_EQ(D.Buffer.Clear(), 1);
    EXPECT_EQ(D.Rollbacks, 2);
    ASSERT_EQ(D.Buffer.Rows().size(), 1);
    EXPECT_EQ(D.Buffer.Rows()[0].BillId, 1);
    EXPECT_EQ(D.Buffer.Total().ToFixed(2), "100.00");
}

// Every call of a document's printing, in each way the register can fail there, and a stop of
// the cashier after it: then the buffer is printed again. Each time exactly one fiscal document
// comes out, and it is printed once.
TEST(PrintBufferTest, AStopAtAnyStepThenAPrintAgainMakesOneFiscalDocument)
{
    QStringList Calls;
    {
        TDesk D;
        D.Emu.AfterCall = [&](const QString &AMethod, int) { Calls << AMethod; };
        D.Buffer.AddPayment(1, "Счёт A", "OP", M("100"), false, "1", kKinds);
        D.Buffer.AddPayment(1, "Счёт A", "OP", M("20"), false, "1", kKinds);
        ASSERT_EQ(D.Buffer.Print(D.Printer).Printed, 1);
    }
    ASSERT_GT(Calls.size(), 10);
    struct TStop
    {
        int Index;
        int Kind; // a fault kind, or -1: the cashier presses "Прервать" after the call
    };
    QList<TStop> Stops;
    for (int I = 0; I < Calls.size(); ++I)
        for (int K : {-1, int(TFiscalEmulator::fkRefuse), int(TFiscalEmulator::fkLoseAnswer),
                      int(TFiscalEmulator::fkThrow)})
            Stops.append({I, K});
    for (const TStop &S : Stops) {
        TDesk D;
        const QString Method = Calls[S.Index];
        const int Occurrence = int(Calls.mid(0, S.Index + 1).count(Method));
        const std::string Where = QStringLiteral("%1 #%2 kind %3").arg(Method).arg(Occurrence).arg(S.Kind).toStdString();
        int Seen = 0;
        bool Armed = true;
        if (S.Kind >= 0)
            // A status that cannot be read fails all ten attempts.
            D.Emu.AddFault({Method, Occurrence, Method == QLatin1String("GetShortECRStatus") ? 10 : 1,
                            TFiscalEmulator::TFaultKind(S.Kind)});
        else
            D.Emu.AfterCall = [&](const QString &AMethod, int) {
                if (Armed && AMethod == Method && ++Seen == Occurrence)
                    D.Printer.Abort();
            };
        D.Buffer.AddPayment(1, "Счёт A", "OP", M("100"), false, "1", kKinds);
        D.Buffer.AddPayment(1, "Счёт A", "OP", M("20"), false, "1", kKinds);
        D.Buffer.SetHanded(M("120"));
        D.Buffer.Print(D.Printer);
        Armed = false;
        D.Emu.ClearFaults();
        if (!D.Buffer.IsEmpty())
            D.Buffer.Print(D.Printer);
        EXPECT_EQ(D.Emu.FiscalDocuments(), 1) << Where;
        EXPECT_EQ(D.Emu.PrintedDocuments(), 1) << Where;
        EXPECT_TRUE(D.Buffer.IsEmpty()) << Where;
        EXPECT_EQ(D.Commits, 1) << Where;
        // No document is left open or formed and unprinted in the register.
        EXPECT_TRUE(D.Emu.Mode() == 2 || D.Emu.Mode() == 14) << Where << " mode " << D.Emu.Mode();
    }
}
