// What the two payment tabs share (see the header).
#include "payments/payment_tabs_shared.h"

#include "payments/payment_dialogs.h"
#include "payments/reg_payment.h"

#include "base/phisical_fields.h"
#include "session/permissions.h"
#include "session/work_date.h"
#include "ui/input_string.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QColor>
#include <QDateEdit>
#include <QHeaderView>
#include <QInputDialog>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>

namespace paymenttabs {

// The day comes from WorkDate() with its time of day dropped, so callers get a plain calendar
// date.
QDate Today()
{
    return DateTimeToQDateTime(WorkDate()).date();
}

bool MayPayBills() { return TbvxPermissions::Allow(QStringLiteral("reg_bill_payment"), avNew, QString(), true); }

bool MayLinkBills() { return TbvxPermissions::Allow(QStringLiteral("link_pd_with_b"), avNew, QString(), true); }

// Qt builds this menu from the widget's own action list. The same QAction objects may also sit on
// a tool bar, so enabling, hiding or triggering one takes effect in both places.
void AttachPopup(QTableWidget *AGrid, const QList<QAction *> &AActions)
{
    AGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Null entries are skipped, so a caller can pass one fixed list even when its mode leaves some
    // actions uncreated.
    for (QAction *a : AActions)
        if (a)
            AGrid->addAction(a);
}

QDateEdit *PeriodEdit(QWidget *AParent, const char *AName, const QDate &ADate)
{
    auto *e = new QDateEdit(ADate, AParent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return e;
}

// The headers fix the column count and the grid starts with no rows. Cells are read-only and
// selection goes by whole rows, which CurrentRowId relies on.
QTableWidget *Grid(QWidget *AParent, const QStringList &AHeaders, bool AMulti)
{
    auto *g = new QTableWidget(0, int(AHeaders.size()), AParent);
    g->setObjectName(QStringLiteral("vstData"));
    g->setHorizontalHeaderLabels(AHeaders);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(AMulti ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(22);
    g->horizontalHeader()->setStretchLastSection(true);
    // Column 0 only needs room for a state picture; its item also carries the row's id.
    g->setColumnWidth(0, 28);
    return g;
}

// States 3 and 4 share one picture; a state not listed gives a null icon, which leaves the cell
// without one.
QIcon StateIcon(QWidget *AWidget, int AState)
{
    switch (AState) {
    case 1:
        return AWidget->style()->standardIcon(QStyle::SP_DialogApplyButton);
    case 2:
        return AWidget->style()->standardIcon(QStyle::SP_MediaSeekForward);
    case 3:
    case 4:
        return AWidget->style()->standardIcon(QStyle::SP_DialogCancelButton);
    default:
        return {};
    }
}

// An empty amount stays an empty cell and never reaches the formatter. The new item has no owner
// until the caller puts it into a grid.
QTableWidgetItem *Money(const QString &ADecimal)
{
    auto *it = new QTableWidgetItem(ADecimal.isEmpty() ? QString() : PaymentMoneyText(ADecimal));
    it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return it;
}

bool ConfirmUnlink(QWidget *AOwner)
{
    return ConfirmationDlg(AOwner, QStringLiteral("Вы действительно хотите удалить связь?"), {bvx_mbOK, bvx_mbCancel}) == mrOk;
}

// ADate is both the date offered and the answer; cancelling leaves it as it was.
bool DefaultStornoDate(QDate &ADate)
{
    TDateTime d = QDateTimeToDateTime(ADate.startOfDay());
    if (!InputDate(QStringLiteral("Ввод даты"), QStringLiteral("Дата сторнирования:"), d, IF_NOTEMPTY))
        return false;
    ADate = DateTimeToQDateTime(d).date();
    return ADate.isValid();
}


// A zero TDateTime stands for "no date" in both directions: an invalid ADate goes in as 0, and 0
// comes back as an invalid QDateTime. So true with an invalid date means the user emptied the
// field, while false means cancelled, with ADate untouched.
bool AskPaymentDate(QWidget *AOwner, int AKind, QDateTime &ADate)
{
    TDateTime d = ADate.isValid() ? QDateTimeToDateTime(ADate) : TDateTime(0);
    if (!InputDate(QStringLiteral("Ввод даты"), AKind == 0 ? QStringLiteral("Дата поступления платежа:") : QStringLiteral("Дата платежа:"),
                   d, AKind == 0 ? TInputFlags() : TInputFlags(IF_NOTEMPTY)))
        return false;
    Q_UNUSED(AOwner);
    ADate = d == TDateTime(0) ? QDateTime() : DateTimeToQDateTime(d);
    return true;
}

qint64 ChooseLinkAccount(QWidget *AOwner, const QList<TPaymentLinks::TAccount> &AList)
{
    // Captions are built in the order of AList, so the position of the chosen caption is also the
    // index of its account.
    QStringList items;
    for (const auto &a : AList)
        items << QStringLiteral("%1 (%2)").arg(a.Name, a.Currency);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(AOwner, QStringLiteral("Связать с балансовым счетом"),
                                                 QStringLiteral("Балансовый счёт:"), items, 0, false, &ok);
    // Cancelling, or a text not among the captions (index -1), ends in 0.
    const qsizetype i = items.indexOf(chosen);
    return ok && i >= 0 ? AList[i].Id : 0;
}

QAction *AddAction(QToolBar *ABar, const QString &ACaption, const QString &AHint, const char *AName)
{
    QAction *a = ABar->addAction(ACaption);
    a->setObjectName(QString::fromLatin1(AName));
    a->setToolTip(AHint);
    return a;
}

bool ShowLinkDialog(QWidget *AOwner, TbuDBConnection *ADB, qint64 ABillId, qint64 APaymentDocId)
{
    TfrmLinkBillPay f(AOwner, ADB);
    f.SetBill(ABillId);
    f.SetPaymentDoc(APaymentDocId);
    return f.exec() == QDialog::Accepted;
}

// Reads column 0 of each row without a null check, so every row must have that item before this is
// called. A document hidden by a filter has no row and gives -1.
int RowOfId(const QTableWidget *AGrid, qint64 AId)
{
    for (int r = 0; r < AGrid->rowCount(); ++r)
        if (AGrid->item(r, 0)->data(Qt::UserRole).toLongLong() == AId)
            return r;
    return -1;
}

// Qt can keep a current row after the selection is cleared, hence the test for both. A row
// inserted but not yet filled has no item and counts as none.
qint64 CurrentRowId(const QTableWidget *AGrid)
{
    const int r = AGrid->currentRow();
    return r >= 0 && AGrid->item(r, 0) && AGrid->selectionModel()->isRowSelected(r, {})
               ? AGrid->item(r, 0)->data(Qt::UserRole).toLongLong()
               : 0;
}

// Accepts the -1 of RowOfId, so the text of a document not shown is simply empty.
QString CellText(const QTableWidget *AGrid, int ARow, int AColumn)
{
    return ARow >= 0 && AGrid->item(ARow, AColumn) ? AGrid->item(ARow, AColumn)->text() : QString();
}

// Call it after the row is filled: the items of columns 0 to AColumns - 1 must all exist, and an
// item set later would not be grey.
void GreyRow(QTableWidget *AGrid, int ARow, int AColumns)
{
    for (int c = 0; c < AColumns; ++c)
        AGrid->item(ARow, c)->setForeground(QColor(0x80, 0x80, 0x80));
}

} // namespace paymenttabs
