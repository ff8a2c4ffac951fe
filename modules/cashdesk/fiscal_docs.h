#pragma once
// "Статус фискализации": the fiscal documents of payments for a period (by their creation) or of
// one payment, a jump to the payment, and "Повторить фискализацию" for the failed ones. One
// window at a time: opening it again brings it forward and shows the given payment's rows.

#include "cashdesk/data/cash_desk_routines.h"

#include <QWidget>

#include <functional>

class QAction;
class QDateTimeEdit;
class TswTBPeriod;
class QTableWidget;
class QToolBar;
class TbuDBConnection;

class TframeFiscalDocs : public QWidget
{
    Q_OBJECT
public:
    // The period is the one saved in the settings (today when none), saved again at the end.
    explicit TframeFiscalDocs(TbuDBConnection *ADB, QWidget *AParent = nullptr);
    ~TframeFiscalDocs() override;

    // The rows of the period; with a payment pending, that payment's rows added and selected.
    void Refresh();
    void GoToPaymentDocId(qint64 APaymentDocId);
    void SetPeriod(const QDate &AFrom, const QDate &ATo);
    // The period's days (an invalid date: that end is open).
    void Period(QDate &AFrom, QDate &ATo) const;
    // Queues the selected "fail" rows again, each on its own; false when nothing was sent.
    bool RemakeFiscalDocs();
    const QList<TFiscalDocRow> &Rows() const { return FRows; }
    QList<qint64> SelectedIds() const;
    // Opens a payment (client, payment document); set by the program.
    std::function<void(qint64, qint64)> OnGoToPayment;

    QToolBar *tbData = nullptr;
    TswTBPeriod *FPeriod = nullptr;
    QTableWidget *grid = nullptr;
    QAction *acRefresh = nullptr, *acGoToPayment = nullptr, *acRemakeFiscalDoc = nullptr;

private:
    void Fill();
    void UpdateActions();
    TbuDBConnection *FDB;
    QList<TFiscalDocRow> FRows;
    qint64 FGoToPaymentDocId = 0;
    bool FMayRemake = false;
    bool FSettingPeriod = false;
};

// Shows the one window of the list (making it when there is none); APaymentDocId 0: the period.
TframeFiscalDocs *ShowFiscalDocs(TbuDBConnection *ADB, QWidget *AOwner, qint64 APaymentDocId);
