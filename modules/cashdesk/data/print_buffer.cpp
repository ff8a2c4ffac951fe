/*
 * Keeps the payments taken at the desk as rows in order of arrival, works out the money to ask
 * for, and turns runs of rows into slip documents. Print commits first, then moves rows from
 * rsPending through rsMade to rsPrinted; that state lets a second Print resume. Rows leave through
 * Drop, called by Print once the whole buffer is printed and by Clear.
 */
#include "cashdesk/data/print_buffer.h"

void TPrintBuffer::AddPayment(qint64 ABillId, const QString &ABillName, const QString &AOperCode,
                              const TFiscalMoney &ASumm, bool AIsAdvance, const QString &APaymentType,
                              const QHash<QString, int> &APaymentKinds, qint64 APaymentDocId, bool ACommitted)
{
    TBufferRow R;
    R.Id = ++m_nextId;
    R.BillId = ABillId;
    R.BillName = ABillName;
    R.OperCode = AOperCode;
    R.Summ = ASumm;
    R.IsAdvance = AIsAdvance;
    R.KkmPt = APaymentKinds.value(APaymentType, 1);
    R.PaymentDocId = APaymentDocId;
    R.Committed = ACommitted;
    m_rows.append(R);
    // Replaces an amount set through SetHanded, so SetHanded has to come after the last payment is
    // added.
    m_handed = SuggestedPayment();
}

bool TPrintBuffer::HasUncommitted() const
{
    for (const auto &R : m_rows)
        if (!R.Committed)
            return true;
    return false;
}

TFiscalMoney TPrintBuffer::Total() const
{
    TFiscalMoney T;
    for (const auto &R : m_rows)
        T += R.Summ;
    return T;
}

TFiscalMoney TPrintBuffer::SuggestedPayment() const
{
    // One row of kind 4 makes the whole total exact, cash rows included: 160.30 in cash plus 5.00
    // by card suggests 165.30, not 200.00.
    for (const auto &R : m_rows)
        if (R.KkmPt == 4)
            return Total();
    return Total().RoundUpTo(100);
}

TPrintPriceData TPrintBuffer::LineOf(const TBufferRow &ARow)
{
    TPrintPriceData D;
    D.Price = ARow.Summ;
    D.Quantity = 1;
    // An advance gives 3 even when an operator code is set.
    D.Department = ARow.IsAdvance ? 3 : ARow.OperCode.trimmed().isEmpty() ? 1 : 2;
    D.Tax1 = 2;
    D.StringForPrinting = QString(10, u' ');
    return D;
}

TPrintBuffer::TPrintResult TPrintBuffer::Print(TSlipPrinter &APrinter,
                                               const std::function<void(const QString &)> &ABeforeDocument)
{
    TPrintResult Result;
    // From here on the payments stay in the database whatever the printing does.
    if (HasUncommitted()) {
        if (Commit)
            Commit();
        for (auto &R : m_rows)
            R.Committed = true;
    }
    const int Last = int(m_rows.size()) - 1;
    int I = 0;
    while (I <= Last) {
        if (m_rows[I].State == TBufferRow::rsPrinted) {
            ++I;
            continue;
        }
        // One document: the following rows of the same bill and kind of payment, not yet printed.
        int J = I;
        // Only neighbours are joined, so bills A, B, A make three documents. Equal states keep a
        // made run apart from pending rows, because Finish is read from the first row for the
        // whole run.
        while (J < Last && m_rows[J + 1].BillId == m_rows[I].BillId && m_rows[J + 1].KkmPt == m_rows[I].KkmPt &&
               m_rows[J + 1].State == m_rows[I].State)
            ++J;
        const bool Finish = m_rows[I].State == TBufferRow::rsMade;
        QList<TPrintPriceData> Lines;
        // With 165.30 in total and 200.00 handed over, a last document of 5.00 becomes 5.00 +
        // 34.70 = 39.70.
        TFiscalMoney Payed;
        for (int K = I; K <= J; ++K) {
            Lines << LineOf(m_rows[K]);
            Payed += m_rows[K].Summ;
        }
        // The last document carries the change.
        if (J == Last)
            Payed += Change();
        APrinter.OnFiscalStep = [this, I, J] {
            for (int K = I; K <= J; ++K)
                m_rows[K].State = TBufferRow::rsMade;
        };
        if (ABeforeDocument)
            ABeforeDocument(m_rows[I].BillName);
        int Code = TSlipPrinter::prUnknownState;
        try {
            Code = Finish ? APrinter.FinishPrint(m_rows[I].BillName)
                          : APrinter.MakePrintPD(m_rows[I].BillName, Lines, Payed, m_rows[I].KkmPt);
        } catch (const std::exception &E) {
            // The register broke down outside a guarded step: stop here, keep what is known.
            Result.Errors << QString::fromUtf8(E.what());
            if (APrinter.Made())
                for (int K = I; K <= J; ++K)
                    m_rows[K].State = TBufferRow::rsMade;
            ++Result.Failed;
            break;
        }
        APrinter.OnFiscalStep = nullptr;
        // After a failure Made() picks the way of the re-print: rsMade leads to FinishPrint,
        // rsPending to a new MakePrintPD.
        const TBufferRow::TState State = Code == TSlipPrinter::prPrinted ? TBufferRow::rsPrinted
                                         : APrinter.Made()               ? TBufferRow::rsMade
                                                                         : TBufferRow::rsPending;
        for (int K = I; K <= J; ++K)
            m_rows[K].State = State;
        if (State == TBufferRow::rsPrinted)
            ++Result.Printed;
        else {
            ++Result.Failed;
            Result.Errors << QStringLiteral("%1: код %2").arg(m_rows[I].BillName).arg(Code);
        }
        I = J + 1;
    }
    // The break above skips the reset inside the loop, and the callback holds row indexes that go
    // stale once rows are dropped.
    APrinter.OnFiscalStep = nullptr;
    // Printed rows stay until all are out, since Change counts them: with 100 printed, 50 left and
    // 200 handed over, the re-print pays 50 + 50 = 100.
    bool AllPrinted = true;
    for (const auto &R : m_rows)
        AllPrinted = AllPrinted && R.State == TBufferRow::rsPrinted;
    if (AllPrinted && !m_rows.isEmpty())
        Drop([](const TBufferRow &) { return true; });
    return Result;
}

int TPrintBuffer::Clear()
{
    // Has to precede Drop, which removes the rows HasUncommitted looks at.
    if (HasUncommitted() && Rollback)
        Rollback();
    Drop([](const TBufferRow &R) { return !R.Committed || R.State == TBufferRow::rsPrinted; });
    return int(m_rows.size());
}

void TPrintBuffer::Drop(const std::function<bool(const TBufferRow &)> &AWhich)
{
    m_rows.removeIf(AWhich);
    m_handed = SuggestedPayment();
    if (m_rows.isEmpty()) {
        m_nextId = 0;
        if (OnClear)
            OnClear();
    }
}
