#pragma once
// The cash-desk panel: the register's state, the print buffer of the payments taken, the total,
// the amount handed over and the change. "Печать" commits the cash desk's payments and prints one
// slip document per bill through the printing window; "Очистить" cancels the payments not yet
// committed. TfrmPrintStatus is that printing window ("Печать").

#include "cashdesk/data/print_buffer.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class QDoubleSpinBox;
class TbuDBConnection;

class TfrmPrintStatus : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPrintStatus(TSlipPrinter *APrinter, QWidget *AParent = nullptr);
    QLineEdit *edMode = nullptr, *edState = nullptr;
    QPushButton *btnAbort = nullptr;

protected:
    void closeEvent(QCloseEvent *AEvent) override;

private:
    TSlipPrinter *FPrinter;
};

class TframeCahsRegisterPD : public QWidget
{
    Q_OBJECT
public:
    explicit TframeCahsRegisterPD(QWidget *AParent = nullptr);
    ~TframeCahsRegisterPD() override;

    // ADriver: the process's one register (not owned); null when no driver is installed. The
    // panel commits and rolls back ADB only for the payments of its buffer.
    void Init(TbuDBConnection *ADB, TDriver *ADriver);
    void AddPayment(qint64 ABillId, const QString &ABillName, const QString &AOperCode, const QString &ASumm,
                    bool AIsAdvance, const QString &APaymentType, qint64 APaymentDocId);
    TPrintBuffer &Buffer() { return FBuffer; }
    IFiscalDriver *Driver() const { return FDriver ? FDriver->Driver() : nullptr; }

    void RefreshTotals();
    // AWarn: tell the cashier when the register's mode needs an action (on an explicit refresh).
    void RefreshStatus(bool AWarn);
    void Print();
    // Asks and clears; false when declined.
    bool ClearBuffer();
    // The register's shift: open it, print the X-report (takings so far, the shift stays open),
    // close it with the Z-report. Each tells the cashier its outcome; false when not done.
    // A shift is not closed while the buffer holds payments not yet printed.
    bool OpenShift();
    bool XReport();
    bool CloseShift();

    std::function<void()> OnClear;
    // Tests: how the printer waits (default: the window's event loop).
    std::function<void(TSlipPrinter &)> SetupPrinter;

    QLineEdit *edDeviceName = nullptr, *edMode = nullptr, *edStatus = nullptr;
    QToolButton *btnProperties = nullptr, *btnRefreshStatus = nullptr;
    QTableWidget *framePayments = nullptr;
    QPushButton *btnClear = nullptr, *btnPrint = nullptr;
    QPushButton *btnOpenShift = nullptr, *btnXReport = nullptr, *btnCloseShift = nullptr;
    QLabel *lblTotalSum = nullptr, *lblRestSum = nullptr;
    QLineEdit *edPayment = nullptr;

private:
    void FillGrid();
    void PaymentChanged();
    // Runs one register command under the operator's password; the register's refusal as text.
    bool RunShiftCommand(const QString &AMethod, const QString &ADone);
    TbuDBConnection *FDB = nullptr;
    TDriver *FDriver = nullptr;
    TPrintBuffer FBuffer;
    QHash<QString, int> FKinds;
    bool FRight = false;
};
