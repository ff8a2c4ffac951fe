/*
 * Shows the fiscal documents of payments in a grid, leads from a row to its payment and repeats
 * the fiscalisation of failed rows. FRows holds the data and Fill draws it one grid row per
 * element in the same order, so a grid row number is used directly as an index into FRows. Refresh
 * either replaces FRows with the documents of the chosen period or, after GoToPaymentDocId, merges
 * in those of one payment and selects them. ShowFiscalDocs keeps a single window of this kind
 * alive.
 */
#include "cashdesk/fiscal_docs.h"

#include "base/message_sink.h"
#include "ui/period_selector.h"

#include <QAction>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
QString DtText(const QDateTime &ADt) { return ADt.isValid() ? ADt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString(); }
} // namespace

// Loads no rows itself: the owner follows with Refresh, SetPeriod or GoToPaymentDocId.
TframeFiscalDocs::TframeFiscalDocs(TbuDBConnection *ADB, QWidget *AParent) : QWidget(AParent), FDB(ADB)
{
    setObjectName(QStringLiteral("frameFiscalDocs"));
    setWindowTitle(QStringLiteral("Статус фискализации"));
    auto *V = new QVBoxLayout(this);
    V->setContentsMargins(0, 0, 0, 0);
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    acRefresh = tbData->addAction(QStringLiteral("Обновить"));
    tbData->addSeparator();
    FPeriod = new TswTBPeriod(tbData);
    // OnChange is attached further down, so neither this default nor the loaded state starts a
    // query through it.
    FPeriod->SetPeriod(pdToday);
    FPeriod->LoadState(objectName(), QStringLiteral("period"));
    tbData->addSeparator();
    acGoToPayment = tbData->addAction(QStringLiteral("Перейти к платежу"));
    acRemakeFiscalDoc = tbData->addAction(QStringLiteral("Повторить фискализацию"));
    V->addWidget(tbData);

    grid = new QTableWidget(0, 12, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Платёж"), QStringLiteral("Клиент"), QStringLiteral("Платёжная система"),
                                     QStringLiteral("Canceled"), QStringLiteral("UUID"), QStringLiteral("Status"),
                                     QStringLiteral("Data"), QStringLiteral("Error"), QStringLiteral("Create Date"),
                                     QStringLiteral("Status Date"), QStringLiteral("UUID Date"), QStringLiteral("Data Date")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->verticalHeader()->hide();
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *Sep = new QAction(grid);
    Sep->setSeparator(true);
    // The menu shares its actions with the toolbar, so UpdateActions enables or disables both at
    // once.
    grid->addActions({acRefresh, Sep, acGoToPayment, acRemakeFiscalDoc});
    V->addWidget(grid, 1);

    connect(acRefresh, &QAction::triggered, this, [this] { Refresh(); });
    FPeriod->OnChange = [this](TswTBPeriod *) {
        if (!FSettingPeriod)
            Refresh();
    };
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { acGoToPayment->trigger(); });
    connect(acGoToPayment, &QAction::triggered, this, [this] {
        const int R = grid->currentRow();
        if (R >= 0 && R < FRows.size() && OnGoToPayment)
            OnGoToPayment(FRows[R].ClientId, FRows[R].PaymentDocId);
    });
    connect(acRemakeFiscalDoc, &QAction::triggered, this, [this] { RemakeFiscalDocs(); });
    // The repeat writes a fiscal document: the right of the command and that of the documents.
    FMayRemake = TCashDeskRoutines::Allowed(FDB, QStringLiteral("payment_doc_reg_fiscal"), QStringLiteral("E"))
                 && TCashDeskRoutines::Allowed(FDB, QStringLiteral("fiscal_docs"), QStringLiteral("C"));
    resize(1000, 420);
}

// The period selector is a child widget and still exists here, as children are deleted later by
// the base destructor. The object name has to be the one used by LoadState, or the saved period
// will not be found.
TframeFiscalDocs::~TframeFiscalDocs() { FPeriod->SaveState(objectName(), QStringLiteral("period")); }

void TframeFiscalDocs::SetPeriod(const QDate &AFrom, const QDate &ATo)
{
    // Keeps OnChange from refreshing while the period is being set, so the new period is queried
    // once, by the call below.
    FSettingPeriod = true;
    FPeriod->SetPeriod(QVariant(AFrom.startOfDay()), QVariant(ATo.startOfDay()));
    FSettingPeriod = false;
    Refresh();
}

void TframeFiscalDocs::Period(QDate &AFrom, QDate &ATo) const
{
    QVariant From, To;
    FPeriod->GetPeriod(From, To);
    // A null date tells the query that this end of the period is open.
    AFrom = From.isNull() ? QDate() : From.toDate();
    ATo = To.isNull() ? QDate() : To.toDate();
}

void TframeFiscalDocs::Refresh()
{
    // An id below 1 means that no payment is waiting to be shown.
    if (FGoToPaymentDocId < 1) {
        QDate From, To;
        Period(From, To);
        FRows = TCashDeskRoutines::FiscalDocs(FDB, From, To);
        Fill();
        return;
    }
    // The payment's rows join those shown, each once; then exactly they are selected.
    QSet<qint64> Shown;
    for (const auto &R : FRows)
        Shown.insert(R.FiscalDocId);
    // Takes in rows already shown as well as new ones: with documents 5 and 6 in the grid and 6
    // and 7 belonging to the payment, 7 is appended and both 6 and 7 get selected.
    QSet<qint64> Select;
    for (const auto &R : TCashDeskRoutines::FiscalDocsOfPayment(FDB, FGoToPaymentDocId)) {
        Select.insert(R.FiscalDocId);
        if (!Shown.contains(R.FiscalDocId))
            FRows << R;
    }
    // The request is good for one load; the next Refresh reads the period again and drops joined
    // rows that lie outside it.
    FGoToPaymentDocId = 0;
    Fill();
    grid->clearSelection();
    // Each row joins the selection: selectRow would keep only the last one.
    for (int I = 0; I < FRows.size(); ++I)
        if (Select.contains(FRows[I].FiscalDocId))
            grid->setCurrentCell(I, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    UpdateActions();
}

void TframeFiscalDocs::GoToPaymentDocId(qint64 APaymentDocId)
{
    FGoToPaymentDocId = APaymentDocId;
    Refresh();
}

void TframeFiscalDocs::Fill()
{
    // Holds back the grid's selection signals while it is being rebuilt, which is why
    // UpdateActions is called explicitly at the end.
    const QSignalBlocker B(grid);
    grid->clearContents();
    grid->setRowCount(int(FRows.size()));
    for (int I = 0; I < FRows.size(); ++I) {
        const TFiscalDocRow &F = FRows[I];
        // The order has to match the header labels set in the constructor.
        const QStringList Cells = {QString::number(F.PaymentDocId), F.ClientName, F.PaymentCodeName,
                                   QString::number(F.Canceled), F.Uuid, F.Status, F.Data, F.Error,
                                   DtText(F.CreateDt), DtText(F.StatusDt), DtText(F.UuidDt), DtText(F.DataDt)};
        for (int C = 0; C < Cells.size(); ++C) {
            auto *Item = new QTableWidgetItem(Cells[C]);
            if (F.Status == QLatin1String("fail"))
                Item->setForeground(Qt::red);
            // The grid takes ownership of the item.
            grid->setItem(I, C, Item);
        }
    }
    grid->resizeColumnsToContents();
    UpdateActions();
}

QList<qint64> TframeFiscalDocs::SelectedIds() const
{
    QList<qint64> R;
    for (const QModelIndex &I : grid->selectionModel()->selectedRows())
        R << FRows[I.row()].FiscalDocId;
    return R;
}

void TframeFiscalDocs::UpdateActions()
{
    // Goes by the current row, not by the selection or its status; RemakeFiscalDocs sorts out the
    // failed rows itself.
    const bool Current = grid->currentRow() >= 0 && grid->currentRow() < FRows.size();
    acGoToPayment->setEnabled(Current);
    acRemakeFiscalDoc->setEnabled(
        Current && FMayRemake);
}

// Returns true when at least one document was queued again. With three failed rows and one error
// the message says 2 of 3 and the result is true; with three errors it is false.
bool TframeFiscalDocs::RemakeFiscalDocs()
{
    QList<TFiscalDocRow> Failed;
    // Selected rows with another status are left out without a message as long as one failed row
    // is among them.
    for (const QModelIndex &I : grid->selectionModel()->selectedRows())
        if (FRows[I.row()].Status == QLatin1String("fail"))
            Failed << FRows[I.row()];
    if (Failed.isEmpty()) {
        MsgInfo(this, QStringLiteral("Это действие применимо только к записям со статусом 'fail'"));
        return false;
    }
    if (MsgConfirm(this, QStringLiteral("Это действие нельзя будет отменить. Продолжить?"), MB_OKCANCEL) != IDOK)
        return false;
    const QList<QString> Errors = TCashDeskRoutines::RegFiscalAgain(FDB, Failed);
    QStringList Report;
    // Errors are matched to rows by position, so RegFiscalAgain has to return one entry for each
    // row, empty on success.
    for (int I = 0; I < Failed.size(); ++I)
        if (!Errors[I].isEmpty())
            Report << QStringLiteral("Платёж %1: %2").arg(Failed[I].PaymentDocId).arg(Errors[I]);
    if (!Report.isEmpty())
        MsgError(this, QStringLiteral("Фискализация повторена не для всех платежей (%1 из %2):\n%3")
                           .arg(Failed.size() - Report.size())
                           .arg(Failed.size())
                           .arg(Report.join(u'\n')));
    return Report.size() < Failed.size();
}

// The connection and owner count only when the window is built; while it is open, later calls
// reuse it with those it already has.
TframeFiscalDocs *ShowFiscalDocs(TbuDBConnection *ADB, QWidget *AOwner, qint64 APaymentDocId)
{
    // Becomes null by itself when closing deletes the window, so the next call builds a new one.
    static QPointer<TframeFiscalDocs> Window;
    if (!Window) {
        Window = new TframeFiscalDocs(ADB, AOwner);
        // Makes it a separate window although it has a parent, which still owns it.
        Window->setWindowFlag(Qt::Window);
        Window->setAttribute(Qt::WA_DeleteOnClose);
        // With a payment id the period is not loaded, so a new window starts with that payment's
        // documents alone.
        if (APaymentDocId < 1)
            Window->Refresh();
    }
    if (APaymentDocId > 0)
        Window->GoToPaymentDocId(APaymentDocId);
    Window->show();
    if (Window->isMinimized())
        Window->showNormal();
    Window->raise();
    Window->activateWindow();
    return Window;
}
