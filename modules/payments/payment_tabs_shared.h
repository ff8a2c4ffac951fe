#pragma once
// What the payments tab and the payment-documents tab share: their period editors, grids, state
// pictures, money cells and the questions both ask. Internal to the module.

#include "payments/data/payment_links.h"

#include <QDate>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTableWidget>

class QAction;
class QDateEdit;
class QToolBar;
class TbuDBConnection;
class QWidget;

namespace paymenttabs {

QDate Today();
QDateEdit *PeriodEdit(QWidget *AParent, const char *AName, const QDate &ADate);
QTableWidget *Grid(QWidget *AParent, const QStringList &AHeaders, bool AMulti);
// Whether the user may pay a document ("reg_bill_payment") or link documents and payments
// ("link_pd_with_b"); allowed while no right decides, as the server holds to them.
bool MayPayBills();
bool MayLinkBills();
// The grid's right-click menu: the actions given that exist, shown and enabled as they are.
void AttachPopup(QTableWidget *AGrid, const QList<QAction *> &AActions);
QIcon StateIcon(QWidget *AWidget, int AState);
QTableWidgetItem *Money(const QString &ADecimal);
bool ConfirmUnlink(QWidget *AOwner);
bool DefaultStornoDate(QDate &ADate);
// "Ввод даты" of a payment: the receipt date (AKind 0, may be emptied: invalid) or the payment date.
bool AskPaymentDate(QWidget *AOwner, int AKind, QDateTime &ADate);
// The account a free payment is put onto, chosen from the list (0: none chosen).
qint64 ChooseLinkAccount(QWidget *AOwner, const QList<TPaymentLinks::TAccount> &AList);

// An action of the tab's tool bar.
QAction *AddAction(QToolBar *ABar, const QString &ACaption, const QString &AHint, const char *AName);
// "Привязка платежа к счёту" for the document and the payment; true when they were linked.
bool ShowLinkDialog(QWidget *AOwner, TbuDBConnection *ADB, qint64 ABillId, qint64 APaymentDocId);

// The grids show one document a row, its id kept in the first column's item.
int RowOfId(const QTableWidget *AGrid, qint64 AId);
// The id of the current row while it is selected, else 0.
qint64 CurrentRowId(const QTableWidget *AGrid);
QString CellText(const QTableWidget *AGrid, int ARow, int AColumn);
// The row in grey: a cancelled or storno-cancelled document.
void GreyRow(QTableWidget *AGrid, int ARow, int AColumns);

// Fills the grid anew with the rows accepted; the row that was current is current again, else
// the first one when AFirstWhenLost.
template <class TRow, class TAccept, class TFillRow>
void RefillGrid(QTableWidget *AGrid, const QList<TRow> &ARows, bool AFirstWhenLost, TAccept Accept, TFillRow FillRow)
{
    const qint64 keep = CurrentRowId(AGrid);
    {
        const QSignalBlocker block(AGrid);
        AGrid->setRowCount(0);
        for (const TRow &row : ARows) {
            if (!Accept(row))
                continue;
            const int r = AGrid->rowCount();
            AGrid->insertRow(r);
            FillRow(r, row);
        }
    }
    const int r = RowOfId(AGrid, keep);
    if (r >= 0)
        AGrid->selectRow(r);
    else if (AGrid->rowCount() > 0 && AFirstWhenLost)
        AGrid->selectRow(0);
}

template <class TRow> const TRow *FindRow(const QList<TRow> &ARows, qint64 AId)
{
    for (const TRow &row : ARows)
        if (row.Id == AId)
            return &row;
    return nullptr;
}

// A document read again takes its place in the list, or joins it.
template <class TRow> void KeepRow(QList<TRow> &ARows, const TRow &ARow)
{
    for (TRow &row : ARows)
        if (row.Id == ARow.Id) {
            row = ARow;
            return;
        }
    ARows << ARow;
}

// A document read again (AFound) replaces its row in the list, else leaves it.
template <class TRow> void ReplaceRow(QList<TRow> &ARows, qint64 AId, bool AFound, const TRow &ARow)
{
    for (int i = 0; i < ARows.size(); ++i)
        if (ARows[i].Id == AId) {
            if (AFound)
                ARows[i] = ARow;
            else
                ARows.removeAt(i);
            return;
        }
}

} // namespace paymenttabs
