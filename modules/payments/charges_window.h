#pragma once
// "Сводная по начислениям": the documents charged in a period with what paid them, the payments
// of the payment period distributed over them once per load (sorting the grid changes no sum),
// and the payments' undistributed rests.

#include "payments/data/charges_report.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;
class TbuDBConnection;

class TfrmAllCharges : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAllCharges(QWidget *Parent = nullptr, TbuDBConnection *ADB = nullptr);
    // Reads the rows and distributes them.
    void Reload();
    // Shows the distributed rows in the chosen mode (no new read).
    void ShowRows();

    QDateEdit *edFrom = nullptr, *edTo = nullptr, *edPayFrom = nullptr, *edPayTo = nullptr;
    QComboBox *cbSumPaymentsOnAccount = nullptr;
    QTableWidget *grid = nullptr;
    QLabel *lblTotal = nullptr;

private:
    TbuDBConnection *FDB = nullptr;
    QList<TChargeRow> FRaw;
};
