#pragma once
// One slip document on the register: opening block, a registration line per payment, closing
// block with the amount and the kind of payment, then the print-out. A state machine that waits
// for the register and the cashier between steps and returns a result code.
//
// The fiscal document comes into being when the register closes the document. Once that was
// asked, the run never reports the document as not made unless the register shows it refused
// (the document is still open): a caller must then not form it again but only finish printing
// it (FinishPrint), so that a stop at any point never makes a second fiscal document.

#include "fiscal/fiscal_money.h"
#include "fiscal/fiscal_wrapper.h"

#include <QList>
#include <QString>

#include <functional>

struct TPrintPriceData
{
    TFiscalMoney Price;
    double Quantity = 0;
    int Department = 0;
    int Tax1 = 0, Tax2 = 0, Tax3 = 0, Tax4 = 0;
    QString StringForPrinting;
};

class TSlipPrinter
{
public:
    enum : int {
        prPrinted = 0,
        prUnknownState = -1,
        prNoDriver = -2,
        prNoStatus = -4,
        prAborted = -5,
        prClearFailed = -6,
        prConfigureFailed = -7,
        prOpenFailed = -8,
        prRegistrationFailed = -9,
        prCloseFailed = -10,
        prPrintFailed = -11,
    };

    explicit TSlipPrinter(TDriver *ADriver) : m_driver(ADriver) {}

    // What the window shows: the register's mode text and the current step.
    std::function<void(const QString &)> OnMode;
    std::function<void(const QString &)> OnState;
    // Waits the given milliseconds, letting the user press "Прервать"; default: an event loop.
    std::function<void(int AMs)> Pause;
    // Called right before the register is asked to close (fiscalise) the document.
    std::function<void()> OnFiscalStep;

    // The user asked to stop: seen at the next status read.
    void Abort() { m_action = -1; }

    int MakePrintPD(const QString &ADocumentName, const QList<TPrintPriceData> &ALines, const TFiscalMoney &APayed,
                    int AKKMPaymType);
    // Prints a document the register already holds (mode 15) or waits for one being printed;
    // 0 when nothing is left to print.
    int FinishPrint(const QString &ADocumentName);

    // After a run: the register may hold the fiscal document of this run.
    bool Made() const { return m_made; }
    // Polls of the status and pauses of the last run (for tests and benchmarks).
    int StatusReads() const { return m_statusReads; }

    static QString ModeAdvice(int AMode);

private:
    int ReadECRMode();
    void DoPause(int AMs);
    void ShowState(const QString &AText);
    bool Guard(const std::function<bool()> &AStep);
    bool SheetReady();
    void CancelOpenDocument();
    int Run(const QString &ADocumentName, const QList<TPrintPriceData> *ALines, const TFiscalMoney &APayed,
            int AKKMPaymType, int AStartState);

    TDriver *m_driver;
    int m_action = 0;
    bool m_made = false;
    bool m_opened = false;
    bool m_sentSeen = false;
    int m_statusReads = 0;
};
