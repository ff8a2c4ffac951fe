#pragma once
// The register's print buffer of the cash desk: the payments taken since the last print, one
// slip document per run of rows of one bill and one kind of payment. A row is marked as made
// before the register is asked to fiscalise its document, so that whatever stops the printing
// afterwards, a re-print only finishes that document and never makes a second one. Clearing
// cancels only the payments not yet committed; committed ones stay until their document is out.

#include "fiscal/fiscal_money.h"
#include "fiscal/slip_printer.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct TBufferRow
{
    enum TState { rsPending, rsMade, rsPrinted };
    int Id = 0;
    qint64 BillId = 0;
    QString BillName;
    QString OperCode;
    QString ServiceName = QStringLiteral("Услуги");
    TFiscalMoney Summ;
    int KkmPt = 1;
    bool IsAdvance = false;
    qint64 PaymentDocId = 0;
    bool Committed = false;
    TState State = rsPending;
};

class TPrintBuffer
{
public:
    // The cash desk's unit of work: the payments of the buffer not yet committed.
    std::function<void()> Commit;
    std::function<void()> Rollback;
    // After the buffer became empty.
    std::function<void()> OnClear;

    // APaymentKinds: the register's kind of payment of each payment type (kkm_pt); a type
    // without one gives kind 1.
    void AddPayment(qint64 ABillId, const QString &ABillName, const QString &AOperCode, const TFiscalMoney &ASumm,
                    bool AIsAdvance, const QString &APaymentType, const QHash<QString, int> &APaymentKinds,
                    qint64 APaymentDocId = 0, bool ACommitted = false);
    const QList<TBufferRow> &Rows() const { return m_rows; }
    bool IsEmpty() const { return m_rows.isEmpty(); }
    bool HasUncommitted() const;

    TFiscalMoney Total() const;
    // Cash is rounded up to a whole hundred; with a card payment (kind 4) the exact total.
    TFiscalMoney SuggestedPayment() const;
    void SetHanded(const TFiscalMoney &AValue) { m_handed = AValue; }
    TFiscalMoney Handed() const { return m_handed; }
    TFiscalMoney Change() const { return m_handed - Total(); }
    bool CanPrint() const { return Total() > TFiscalMoney() && Change() >= TFiscalMoney(); }

    struct TPrintResult
    {
        int Printed = 0; // documents printed in this run
        int Failed = 0;  // documents left for a re-print
        QStringList Errors;
    };
    // Commits the pending payments, then prints each document not yet printed. ABeforeDocument
    // gets each document's name before its run.
    TPrintResult Print(TSlipPrinter &APrinter, const std::function<void(const QString &)> &ABeforeDocument = {});
    // Cancels the payments not yet committed and drops their rows; the number of rows kept
    // (committed, their documents not yet out).
    int Clear();

    // The lines of one document as the register gets them.
    static TPrintPriceData LineOf(const TBufferRow &ARow);

private:
    void Drop(const std::function<bool(const TBufferRow &)> &AWhich);
    QList<TBufferRow> m_rows;
    TFiscalMoney m_handed;
    int m_nextId = 0;
};
