/*
 * Shows the entries of a set of bills as a read-only table with totals per currency, and opens a
 * record viewer or the operations journal for them. SetBillIDs stores the ids and Refresh reloads
 * the rows into FRows, rebuilds the cells and the totals, and updates the actions. Table row i
 * always stands for FRows[i], and the action handlers and the selection code rely on that.
 * Captions and Values give the column order for both the table and the viewer dialog, which lists
 * one entry vertically as field and value pairs.
 */
#include "bills/bill_entries_frame.h"

#include "accounts/oper_journal.h"
#include "bills/data/bill_info.h"

#include "session/session.h"
#include "ui/application.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QMap>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <array>

namespace {

// The position in this list is the column number. Values must return its texts in the same order,
// and the column constants below index into it, so inserting a caption means changing all of them
// together.
const QStringList &Captions()
{
    static const QStringList c{QStringLiteral("Счёт"),           QStringLiteral("Наименование"),
                               QStringLiteral("Кол-во"),         QStringLiteral("Ед.изм."),
                               QStringLiteral("Сумма б/НДС"),    QStringLiteral("НДС"),
                               QStringLiteral("Сумма"),          QStringLiteral("Валюта услуги"),
                               QStringLiteral("Сумма б/НДС (с)"), QStringLiteral("НДС (с)"),
                               QStringLiteral("Сумма (с)"),
                               QStringLiteral("Валюта счёта"),   QStringLiteral("Тип статьи"),
                               QStringLiteral("Курс"),           QStringLiteral("Дата курса"),
                               QStringLiteral("Период действия")};
    return c;
}
constexpr int kMainColumn = 1;
// Right-aligned columns: the quantity (2), the sums and taxes (4 to 6 and 8 to 10) and the rate
// (13).
const QList<int> kAmountColumns{2, 4, 5, 6, 8, 9, 10, 13};
constexpr int kSumColumn = 4, kSumCColumn = 8;

QStringList Values(const TBillEntries::TRow &e)
{
    using B = TBillEntries;
    // The net sum in column 4 is derived, not read: a Total of 120.00 with Nds of 20.00 gives
    // 100.00, subtracted in integer units to avoid floating-point error. Its counterpart in column
    // 8 comes straight from QtySumC. Quantity and rate use the default locale with up to 15
    // significant digits, so 2.500 appears as 2.5; empty ones stay blank instead of turning into
    // 0.
    return {e.BillName,
            e.Name,
            e.ValueSum.isEmpty() ? QString() : QLocale().toString(e.ValueSum.toDouble(), 'g', 15),
            e.ValueName,
            e.Total.isEmpty() ? QString() : TBillInfo::Money(TBillInfo::Units(e.Total) - TBillInfo::Units(e.Nds)),
            B::Amount(e.Nds),
            B::Amount(e.Total),
            e.Currency,
            B::Amount(e.QtySumC),
            B::Amount(e.NdsC),
            B::Amount(e.TotalC),
            e.CurrencyC,
            e.EntryType,
            e.Rate.isEmpty() ? QString() : QLocale().toString(e.Rate.toDouble(), 'g', 15),
            e.RateDt.isValid() ? e.RateDt.toString(QStringLiteral("dd.MM.yyyy")) : QString(),
            B::PeriodText(e.BeginDt, e.EndDt)};
}

// The switch has no default branch, which lets the compiler warn when a new image value is not
// handled. A row without a mark gets a null icon.
QIcon ImageIcon(TBillEntries::TImage AImage)
{
    switch (AImage) {
    case TBillEntries::imIncorrect:
        return QIcon::fromTheme(QStringLiteral("dialog-error"));
    case TBillEntries::imManual:
        return QIcon::fromTheme(QStringLiteral("document-edit"));
    case TBillEntries::imNegative:
        return QIcon::fromTheme(QStringLiteral("go-down"));
    case TBillEntries::imNone:
        break;
    }
    return {};
}

} // namespace

TframeBillEntriesView::TframeBillEntriesView(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("frBillEntries"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    tbEntries = new QToolBar(this);
    tbEntries->setObjectName(QStringLiteral("tbEntries"));
    tbEntries->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    acView = tbEntries->addAction(QIcon::fromTheme(QStringLiteral("document-preview")), QStringLiteral("Просмотреть"));
    acView->setObjectName(QStringLiteral("acView"));
    acSoper = tbEntries->addAction(QIcon::fromTheme(QStringLiteral("view-financial-list")),
                                   QStringLiteral("Журнал операционного счёта..."));
    acSoper->setObjectName(QStringLiteral("acSoper"));
    l->addWidget(tbEntries);
    tvEntries = new QTableWidget(this);
    tvEntries->setObjectName(QStringLiteral("tvEntries"));
    tvEntries->setColumnCount(int(Captions().size()));
    tvEntries->setHorizontalHeaderLabels(Captions());
    tvEntries->horizontalHeaderItem(kSumColumn)->setToolTip(QStringLiteral("в валюте операц. счета"));
    tvEntries->horizontalHeaderItem(kSumCColumn)->setToolTip(QStringLiteral("в валюте счета"));
    tvEntries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvEntries->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvEntries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvEntries->verticalHeader()->setVisible(false);
    tvEntries->horizontalHeader()->setStretchLastSection(true);
    // With this policy the table builds its context menu from its own action list, so the actions
    // added below appear there as well as on the toolbar.
    tvEntries->setContextMenuPolicy(Qt::ActionsContextMenu);
    tvEntries->addActions({acView, acSoper});
    l->addWidget(tvEntries, 1);
    lblTotals = new QLabel(this);
    lblTotals->setObjectName(QStringLiteral("lblTotals"));
    l->addWidget(lblTotals);

    connect(acView, &QAction::triggered, this, [this] { GuardedCall([this] { acViewExecute(); }); });
    connect(acSoper, &QAction::triggered, this, [this] { GuardedCall([this] { acSoperExecute(); }); });
    // The viewer is the list's default action.
    connect(tvEntries, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
        // A double click does not pass through the QAction, so its enabled state has to be checked
        // here by hand.
        GuardedCall([this] {
            if (acView->isEnabled())
                acViewExecute();
        });
    });
    connect(tvEntries, &QTableWidget::currentCellChanged, this, [this] { UpdateActions(); });
    // Both dialogs are opened through replaceable callables, so a caller can substitute its own
    // without touching the handlers. The default viewer blocks until the dialog is closed.
    ShowViewer = [](QDialog &D) { D.exec(); };
    ShowJournal = [this](const QList<qint64> &AIds) { ShowOperJournal(this, jmBeSoper, AIds); };
    UpdateActions();
}

void TframeBillEntriesView::SetBillIDs(const QList<qint64> &AIds)
{
    FBillIds = AIds;
    Refresh();
}

void TframeBillEntriesView::Refresh()
{
    // With no bills the database is not queried and the list is simply emptied. FRows is replaced
    // before the table changes, because removing rows can move the current cell and trigger
    // UpdateActions, which checks against FRows.
    FRows = FBillIds.isEmpty() ? QList<TBillEntries::TRow>{} : TBillEntries::List(CurrentDBConnection(), FBillIds);
    tvEntries->clearContents();
    tvEntries->setRowCount(int(FRows.size()));
    // Totals in the document's currency, one sum per currency: amounts of different currencies
    // are never added up.
    QMap<QString, std::array<qint64, 3>> totals;
    // Cells are filled in the order of FRows and the table is not sortable. Turning sorting on
    // would break the match between row numbers and FRows.
    for (int i = 0; i < FRows.size(); ++i) {
        const TBillEntries::TRow &e = FRows[i];
        const QStringList v = Values(e);
        for (int c = 0; c < v.size(); ++c) {
            auto *item = new QTableWidgetItem(v[c]);
            if (kAmountColumns.contains(c))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tvEntries->setItem(i, c, item);
        }
        // The entry id is kept on the first cell and the image code on the main column's cell,
        // both under Qt::UserRole, so the column decides what that role means.
        tvEntries->item(i, 0)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(e.Id));
        const TBillEntries::TImage im = TBillEntries::Image(e);
        tvEntries->item(i, kMainColumn)->setData(Qt::UserRole, int(im));
        tvEntries->item(i, kMainColumn)->setIcon(ImageIcon(im));
        // The first access to a currency inserts three zeros: net, tax and total. Rows of 100 and
        // 50 in one currency and 10 in another give two records, 150 and 10.
        std::array<qint64, 3> &t = totals[e.CurrencyC];
        t[0] += TBillInfo::Units(e.QtySumC);
        t[1] += TBillInfo::Units(e.NdsC);
        t[2] += TBillInfo::Units(e.TotalC);
    }
    QStringList parts;
    // QMap iterates by key, so the currencies come out in a stable sorted order regardless of the
    // order of the rows.
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        parts << QStringLiteral("Сумма б/НДС (с) %1, НДС (с) %2, Сумма (с) %3 %4")
                     .arg(TBillInfo::Money(it.value()[0]), TBillInfo::Money(it.value()[1]),
                          TBillInfo::Money(it.value()[2]), it.key());
    lblTotals->setText(parts.isEmpty() ? QString() : QStringLiteral("Итого: ") + parts.join(QStringLiteral("; ")));
    tvEntries->resizeColumnsToContents();
    // NoUpdate makes the first entry current without altering the selection, so the actions have
    // an entry to work on right after loading.
    if (!FRows.isEmpty())
        tvEntries->setCurrentCell(0, kMainColumn, QItemSelectionModel::NoUpdate);
    // Called explicitly, since currentCellChanged is not emitted when the current cell stays the
    // same across a reload.
    UpdateActions();
}

int TframeBillEntriesView::CurrentRow() const
{
    const int r = tvEntries->currentRow();
    // Returns -1 when there is no current cell or it lies outside FRows, so a non-negative result
    // is a valid index into FRows.
    return r >= 0 && r < FRows.size() ? r : -1;
}

QList<qint64> TframeBillEntriesView::SelectedEntryIds() const
{
    // Selected ranges are expanded into rows, and an id already collected is skipped. The search
    // is linear, so the cost grows quadratically with the size of the selection.
    QList<qint64> out;
    const QList<QTableWidgetSelectionRange> ranges = tvEntries->selectedRanges();
    for (const QTableWidgetSelectionRange &r : ranges)
        for (int row = r.topRow(); row <= r.bottomRow(); ++row)
            if (row < FRows.size() && !out.contains(FRows[row].Id))
                out << FRows[row].Id;
    // Nothing selected: the current entry.
    if (out.isEmpty() && CurrentRow() >= 0)
        out << FRows[CurrentRow()].Id;
    // The result is in ascending id order, not display order: selecting rows with ids 7 and 3
    // yields 3, 7.
    std::sort(out.begin(), out.end());
    return out;
}

int TframeBillEntriesView::Column(const QString &ACaption) const
{
    // The match is exact, and an unknown caption gives -1.
    return int(Captions().indexOf(ACaption));
}

void TframeBillEntriesView::UpdateActions()
{
    const bool current = CurrentRow() >= 0;
    acView->setEnabled(current);
    acSoper->setEnabled(current);
}

void TframeBillEntriesView::acViewExecute()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    // The reference into FRows is used only to build the dialog, which copies the texts into its
    // own cells before the viewer runs.
    const TBillEntries::TRow &e = FRows[row];
    TfrmViewBillEntry d(Captions(), Values(e), e.Id, QStringLiteral("%1 (%2)").arg(e.Name, e.BillName), this);
    // The dialog lives on the stack and is destroyed on return, so a replacement for ShowViewer
    // must finish with it before returning and must not keep a pointer to it.
    ShowViewer(d);
}

void TframeBillEntriesView::acSoperExecute()
{
    if (CurrentRow() < 0)
        return;
    // The journal receives the whole selection, while the viewer above shows just the current
    // entry.
    ShowJournal(SelectedEntryIds());
}

TfrmViewBillEntry::TfrmViewBillEntry(const QStringList &ACaptions, const QStringList &AValues, qint64 AId,
                                     const QString &ATitle, QWidget *AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("frmViewRecordW"));
    setWindowTitle(ATitle);
    auto *l = new QVBoxLayout(this);
    // One row more than there are captions, for the id: the 16 list columns make 17 rows, and
    // caption i lands in row i + 1.
    vstRecord = new QTableWidget(int(ACaptions.size()) + 1, 2, this);
    vstRecord->setObjectName(QStringLiteral("vstRecord"));
    vstRecord->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Значение")});
    vstRecord->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstRecord->verticalHeader()->setVisible(false);
    vstRecord->horizontalHeader()->setStretchLastSection(true);
    // The primary id first, as the viewer shows it on request.
    vstRecord->setItem(0, 0, new QTableWidgetItem(QStringLiteral("bill_entry_id")));
    vstRecord->setItem(0, 1, new QTableWidgetItem(QString::number(AId)));
    for (int i = 0; i < ACaptions.size(); ++i) {
        vstRecord->setItem(i + 1, 0, new QTableWidgetItem(ACaptions[i]));
        // A value list shorter than the captions leaves the remaining values blank; surplus values
        // are ignored.
        vstRecord->setItem(i + 1, 1, new QTableWidgetItem(i < AValues.size() ? AValues[i] : QString()));
    }
    vstRecord->resizeColumnsToContents();
    l->addWidget(vstRecord);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Close, this);
    bb->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    // Close has the reject role in Qt, so the button arrives as rejected() and needs no handler of
    // its own.
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(bb);
    resize(460, 420);
}
