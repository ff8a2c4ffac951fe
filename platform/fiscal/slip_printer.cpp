/*
 * Prints a fiscal slip document by stepping through numbered states held in m_action, with a fresh
 * read of the register's mode before each step. States 1 and 2 wait for the register and the
 * sheet, state 3 opens, fills and closes the document in one go, and states 4 and 5 send it to
 * print and wait for the end. MakePrintPD enters at 1 and FinishPrint at 4, for a document closed
 * earlier. Three flags decide how a broken run ends: m_opened allows a cancel, m_made forbids it,
 * and m_sentSeen makes an abort or a lost status count as printed.
 */
#include "fiscal/slip_printer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// An empty answer means that nothing stands in the way; Run leaves state 1 on exactly that.
QString TSlipPrinter::ModeAdvice(int AMode)
{
    switch (AMode) {
    case 1:
    case 10:
    case 11:
    case 12: return QStringLiteral("Необходимо дождаться выполнения команды");
    case 3: return QStringLiteral("Необходимо снять суточный отчёт с гашением");
    case 8: return QStringLiteral("Необходимо закончить работу с документом");
    case 15: return QStringLiteral("Необходимо вывести на печать ПД");
    default: return QString();
    }
}

void TSlipPrinter::DoPause(int AMs)
{
    // A supplied Pause replaces the wait entirely, including its early end on an abort.
    if (Pause) {
        Pause(AMs);
        return;
    }
    if (!QCoreApplication::instance())
        return;
    QElapsedTimer Timer;
    Timer.start();
    // The wait is cut into slices of at most 50 ms so that an m_action of -1, set while events are
    // handled, ends it soon. Events do run here, so handlers can be called in the middle of Run.
    while (Timer.elapsed() <= AMs && m_action != -1) {
        QEventLoop Loop;
        QTimer::singleShot(std::min<qint64>(50, AMs - Timer.elapsed() + 1), &Loop, &QEventLoop::quit);
        Loop.exec();
    }
}

void TSlipPrinter::ShowState(const QString &AText)
{
    if (OnState)
        OnState(AText);
}

// Makes up to ten attempts with 250 ms between them, about 2.25 s of pauses, before giving up with
// -1. A raised exception counts as a failed attempt like a nonzero result.
int TSlipPrinter::ReadECRMode()
{
    for (int Attempt = 1; Attempt <= 10; ++Attempt) {
        ++m_statusReads;
        int R = -1;
        try {
            R = m_driver->Call(QStringLiteral("GetShortECRStatus"));
        } catch (const std::exception &) {
            R = -1;
        }
        if (R == 0) {
            const int Mode = m_driver->GetInt(QStringLiteral("ECRMode"));
            if (OnMode)
                OnMode(QStringLiteral("(%1) %2; (%3) %4")
                           .arg(Mode)
                           .arg(m_driver->Get(QStringLiteral("ECRModeDescription")).toString())
                           .arg(m_driver->GetInt(QStringLiteral("ECRAdvancedMode")))
                           .arg(m_driver->Get(QStringLiteral("ECRAdvancedModeDescription")).toString()));
            return Mode;
        }
        if (Attempt < 10)
            DoPause(250);
    }
    return -1;
}

// Makes an exception from the driver and a refused command look the same to Run, which can then
// end with a result code and cancel what is open.
bool TSlipPrinter::Guard(const std::function<bool()> &AStep)
{
    try {
        return AStep();
    } catch (const std::exception &) {
        return false;
    }
}

bool TSlipPrinter::SheetReady()
{
    return m_driver->Get(QStringLiteral("SlipDocumentIsPresent")).toBool() &&
           m_driver->Get(QStringLiteral("SlipDocumentIsMoving")).toBool();
}

void TSlipPrinter::CancelOpenDocument()
{
    // A document opened (or perhaps opened: the answer may have been lost) and not fiscalised is
    // cancelled, so that the register is free for the next run. Its result does not matter.
    if (!m_opened)
        return;
    Guard([this] {
        m_driver->SetOperatorPassword();
        m_driver->Call(QStringLiteral("CancelCheck"));
        return true;
    });
    // Cleared even when the cancel failed, so it is tried once per opened document.
    m_opened = false;
}

int TSlipPrinter::MakePrintPD(const QString &ADocumentName, const QList<TPrintPriceData> &ALines,
                              const TFiscalMoney &APayed, int AKKMPaymType)
{
    return Run(ADocumentName, &ALines, APayed, AKKMPaymType, 1);
}

int TSlipPrinter::FinishPrint(const QString &ADocumentName)
{
    // No lines are passed: state 4 leads only to state 5 or to a return, so state 3, which
    // dereferences ALines, is not reached.
    return Run(ADocumentName, nullptr, TFiscalMoney(), 1, 4);
}

int TSlipPrinter::Run(const QString &ADocumentName, const QList<TPrintPriceData> *ALines, const TFiscalMoney &APayed,
                      int AKKMPaymType, int AStartState)
{
    // A run starting at state 4 deals with a document that is already closed, so End must not
    // cancel it.
    m_made = AStartState >= 4;
    m_opened = false;
    m_statusReads = 0;
    if (!m_driver)
        return prNoDriver;
    m_action = AStartState;
    m_sentSeen = false;
    bool FirstFinishRead = AStartState == 4;
    Guard([this] {
        m_driver->SetOperatorPassword();
        return true;
    });
    // Ends a run: a document that was opened but not fiscalised is cancelled.
    auto End = [this](int ACode) {
        if (!m_made)
            CancelOpenDocument();
        return ACode;
    };
    for (;;) {
        // The read comes before the abort check because its pauses let events run, and an abort
        // may arrive during them.
        const int Mode = ReadECRMode();
        // Once sent to print, the document is printed whatever happens now.
        if (m_action == -1)
            return m_sentSeen ? prPrinted : End(prAborted);
        if (Mode < 0)
            return m_sentSeen ? prPrinted : End(prNoStatus);
        switch (m_action) {
        case 1: {
            const QString Advice = ModeAdvice(Mode);
            ShowState(Advice);
            if (Advice.isEmpty())
                m_action = 2;
            else
                DoPause(1000);
            break;
        }
        case 2:
            ShowState(QStringLiteral("Вставьте документ %1 в принтер").arg(ADocumentName));
            if (SheetReady())
                m_action = 3;
            DoPause(1000);
            break;
        case 3: {
            // The sheet may have been taken out during the pause that ended state 2, so it is
            // checked again before anything is sent; without it the run goes back to asking.
            if (!SheetReady()) {
                m_action = 2;
                break;
            }
            ShowState(QStringLiteral("Очистка буфера"));
            if (!Guard([this] { return m_driver->Call(QStringLiteral("ClearSlipDocumentBuffer")) == 0; }))
                return End(prClearFailed);
            if (ReadECRMode() < 0)
                return End(prNoStatus);
            ShowState(QStringLiteral("Конфигурация ПД"));
            if (!Guard([this] {
                    m_driver->SetOperatorPassword();
                    m_driver->SetFields(m_driver->SlipConfigure);
                    return m_driver->Call(QStringLiteral("ConfigureSlipDocument")) == 0;
                }))
                return End(prConfigureFailed);
            if (ReadECRMode() < 0)
                return End(prNoStatus);
            ShowState(QStringLiteral("Открытие ПД"));
            // Set before the call: if the answer is lost the document may still be open, and End
            // then cancels it. Failures above this point have nothing to cancel.
            m_opened = true;
            if (!Guard([this] {
                    m_driver->SetOperatorPassword();
                    m_driver->Set(QStringLiteral("OperationBlockFirstString"), 0);
                    m_driver->Set(QStringLiteral("CheckType"), 0);
                    m_driver->Set(QStringLiteral("CopyType"), 1);
                    m_driver->Set(QStringLiteral("NumberOfCopies"), 1);
                    m_driver->Set(QStringLiteral("CopyOffset1"), 18);
                    for (int K = 2; K <= 5; ++K)
                        m_driver->Set(QStringLiteral("CopyOffset%1").arg(K), 0);
                    m_driver->SetFields(m_driver->SlipOpen);
                    if (m_driver->Call(QStringLiteral("OpenFiscalSlipDocument")) != 0)
                        return false;
                    m_driver->Set(QStringLiteral("OperationBlockFirstString"),
                                  m_driver->GetInt(QStringLiteral("OperationBlockFirstString")) +
                                      m_driver->GetInt(QStringLiteral("HeaderStringNumber")) + 3);
                    return true;
                }))
                return End(prOpenFailed);
            if (ReadECRMode() < 0)
                return End(prNoStatus);
            for (const TPrintPriceData &Line : *ALines) {
                ShowState(QStringLiteral("Регистрация на ПД"));
                if (!Guard([this, &Line] {
                        m_driver->SetOperatorPassword();
                        m_driver->Set(QStringLiteral("Price"), Line.Price.ToString());
                        m_driver->Set(QStringLiteral("Quantity"), Line.Quantity);
                        m_driver->Set(QStringLiteral("Department"), Line.Department);
                        m_driver->Set(QStringLiteral("Tax1"), Line.Tax1);
                        m_driver->Set(QStringLiteral("Tax2"), Line.Tax2);
                        m_driver->Set(QStringLiteral("Tax3"), Line.Tax3);
                        m_driver->Set(QStringLiteral("Tax4"), Line.Tax4);
                        m_driver->Set(QStringLiteral("StringForPrinting"), Line.StringForPrinting);
                        m_driver->SetFields(m_driver->SlipRegistration);
                        if (m_driver->Call(QStringLiteral("RegistrationOnSlipDocument")) != 0)
                            return false;
                        m_driver->Set(QStringLiteral("OperationBlockFirstString"),
                                      m_driver->GetInt(QStringLiteral("OperationBlockFirstString")) +
                                          m_driver->GetInt(QStringLiteral("StringQuantityInOperation")));
                        return true;
                    }))
                    return End(prRegistrationFailed);
                if (ReadECRMode() < 0)
                    return End(prNoStatus);
            }
            ShowState(QStringLiteral("Закрытие ПД"));
            if (OnFiscalStep)
                OnFiscalStep();
            // Set before the close is sent, since a lost answer may hide a document that was in
            // fact closed, and such a document must not be cancelled. It is taken back below when
            // the mode proves the document still open.
            m_made = true;
            const bool Closed = Guard([this, &APayed, AKKMPaymType] {
                m_driver->SetOperatorPassword();
                // Types 2 to 4 keep their number and anything else counts as 1. Type 3 puts the
                // sum in Summ3 and "0.0000" in the other three; type 7 puts it in Summ1.
                const int Kind = AKKMPaymType >= 2 && AKKMPaymType <= 4 ? AKKMPaymType : 1;
                for (int K = 1; K <= 4; ++K)
                    m_driver->Set(QStringLiteral("Summ%1").arg(K), (K == Kind ? APayed : TFiscalMoney()).ToString());
                m_driver->Set(QStringLiteral("DiscountOnCheck"), 0.0);
                m_driver->Set(QStringLiteral("Tax1"), 2);
                for (int K = 2; K <= 4; ++K)
                    m_driver->Set(QStringLiteral("Tax%1").arg(K), 0);
                m_driver->Set(QStringLiteral("StringForPrinting"), QString());
                m_driver->SetFields(m_driver->SlipClose);
                if (m_driver->Call(QStringLiteral("CloseCheckOnSlipDocument")) != 0)
                    return false;
                m_driver->Set(QStringLiteral("OperationBlockFirstString"),
                              m_driver->GetInt(QStringLiteral("OperationBlockFirstString")) +
                                  m_driver->GetInt(QStringLiteral("StringQuantityInOperation")));
                return true;
            });
            // Read even after a failed close, because the mode decides whether the document may be
            // cancelled. With any mode but 8, or none at all, the run reports the failure and
            // leaves the document as it is.
            const int After = ReadECRMode();
            if (!Closed) {
                // Only a document still open shows the register refused: cancel it, nothing made.
                if (After == 8) {
                    m_made = false;
                    return End(prCloseFailed);
                }
                return prCloseFailed;
            }
            // From here on there is nothing to cancel. If the status is lost now, the document
            // remains made, and FinishPrint can take it up from state 4.
            m_opened = false;
            if (After < 0)
                return prNoStatus;
            m_action = 4;
            break;
        }
        case 4:
            // Applies to the first pass of FinishPrint. Mode 14 means printing already goes on, so
            // the document is not sent twice; mode 15 falls through to the sending below.
            if (FirstFinishRead) {
                FirstFinishRead = false;
                // Finishing a document made before: nothing waits in the register any more.
                if (Mode != 15 && Mode != 14)
                    return prPrinted;
                if (Mode == 14) {
                    m_action = 5;
                    break;
                }
            }
            ShowState(QStringLiteral("Ожидание завершения формирования ПД"));
            if (Mode == 15) {
                ShowState(QStringLiteral("Отправка на печать ПД"));
                // Set before the command, so that an abort or lost status on a later pass ends as
                // printed even though the end of printing was not seen. A refused command still
                // returns prPrintFailed.
                m_sentSeen = true;
                if (!Guard([this] {
                        m_driver->SetOperatorPassword();
                        m_driver->Set(QStringLiteral("IsClearUnfiscalInfo"), true);
                        m_driver->Set(QStringLiteral("InfoType"), 2);
                        if (m_driver->Call(QStringLiteral("PrintSlipDocument")) != 0)
                            return false;
                        m_driver->Set(QStringLiteral("OperationBlockFirstString"), 0);
                        return true;
                    }))
                    return prPrintFailed;
                m_action = 5;
                // State 5 takes any mode other than 14 for the end of printing, so the register
                // gets a second before that first check.
                DoPause(1000);
            } else
                DoPause(250);
            break;
        case 5:
            if (Mode == 14) {
                ShowState(QStringLiteral("Идёт печать ПД, пожалуйста ждите"));
                DoPause(1000);
            } else
                return prPrinted;
            break;
        default: return End(prUnknownState);
        }
    }
}
