/*
 * Shows a TStatTable in a read-only grid and supplies the captions, date editors, row selection
 * and totals line used around it. Grid() makes the view, and a TStatGridModel set on it reads the
 * table through a pointer, so the table's owner must keep it alive and call Reset() when its
 * contents are replaced. Value texts can pass through the optional Shown function; Repaint() is
 * enough when just those texts change. RowsOf() and Select() need a view that already has its
 * model.
 */
#pragma once
// Helpers that the grouped statistics and NetFlow pages' files share.

#include "statistics/data/exact_sum.h"
#include "statistics/data/stat_table.h"

#include "ground/exceptions.h"

#include <QAbstractTableModel>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include <algorithm>
#include <exception>
#include <functional>

namespace GroupedPage {

// The program's own exceptions carry their text in Message(); the what() of others is read in the
// local 8-bit encoding.
inline QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

inline QLabel *Caption(const QString &AText, QWidget *AParent)
{
    auto *l = new QLabel(AText, AParent);
    l->setStyleSheet(QStringLiteral("color: #000080"));
    return l;
}

inline QDateTimeEdit *DateEdit(const QString &AName, QWidget *AParent)
{
    auto *e = new QDateTimeEdit(AParent);
    e->setObjectName(AName);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    return e;
}

// Selected rows come in no promised order, so they are sorted. With nothing selected the current
// row stands in, so an empty list means there is no current row either.
inline QList<int> RowsOf(const QTableView *AView)
{
    QList<int> rows;
    for (const QModelIndex &i : AView->selectionModel()->selectedRows())
        rows << i.row();
    if (rows.isEmpty() && AView->currentIndex().isValid())
        rows << AView->currentIndex().row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

inline void Select(QTableView *AView, const QList<int> &ARows)
{
    AView->clearSelection();
    for (int r : ARows)
        AView->selectionModel()->select(AView->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The first row listed becomes current. NoUpdate keeps this move from altering the selection
    // just made.
    if (!ARows.isEmpty())
        AView->selectionModel()->setCurrentIndex(AView->model()->index(ARows.first(), 0), QItemSelectionModel::NoUpdate);
}

// Columns missing from the table are skipped, and invalid values add nothing though their rows are
// counted: 1.50, none and 2.25 give 3 records and a sum of 3.75. Values are added as text, not
// through double.
inline QString TotalsText(const TStatTable &T, const QStringList &ASums,
                   const std::function<QString(int, const QVariant &)> &AShown = {})
{
    QStringList parts;
    parts << QStringLiteral("Записей: %1").arg(T.Rows.size());
    for (const QString &s : ASums) {
        const int c = T.ColumnIndex(s);
        if (c < 0)
            continue;
        TExactSum sum;
        for (const QVariantList &r : T.Rows)
            if (r[c].isValid())
                sum.Add(r[c].toString());
        const QString total = sum.ToString();
        parts << T.Columns[c].Caption + QStringLiteral(": ") + (AShown ? AShown(c, QVariant(total)) : ShownDecimalText(total));
    }
    return parts.join(QStringLiteral("   "));
}

} // namespace GroupedPage

// A flat table model: a valid parent has no rows or columns. Invalid values bypass Shown and get
// the table's own text.
class TStatGridModel : public QAbstractTableModel
{
public:
    explicit TStatGridModel(const TStatTable *ATable, QObject *AParent) : QAbstractTableModel(AParent), FTable(ATable) {}
    int rowCount(const QModelIndex &P) const override { return P.isValid() ? 0 : int(FTable->Rows.size()); }
    int columnCount(const QModelIndex &P) const override { return P.isValid() ? 0 : FTable->Columns.size(); }
    QVariant data(const QModelIndex &I, int ARole) const override
    {
        if (!I.isValid() || size_t(I.row()) >= FTable->Rows.size() || I.column() >= FTable->Columns.size())
            return QVariant();
        const TStatKind k = FTable->Columns[I.column()].Kind;
        if (ARole == Qt::DisplayRole) {
            const QVariant &v = FTable->Rows[size_t(I.row())][I.column()];
            return Shown && v.isValid() ? Shown(I.column(), v) : TStatTable::Text(v, k);
        }
        if (ARole == Qt::TextAlignmentRole && (k == TStatKind::Decimal || k == TStatKind::Integer))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    QVariant headerData(int S, Qt::Orientation O, int ARole) const override
    {
        if (O == Qt::Horizontal && ARole == Qt::DisplayRole && S < FTable->Columns.size())
            return FTable->Columns[S].Caption;
        if (O == Qt::Horizontal && ARole == Qt::ToolTipRole && S < FTable->Columns.size()
            && !FTable->Columns[S].Hint.isEmpty())
            return FTable->Columns[S].Hint;
        return QAbstractTableModel::headerData(S, O, ARole);
    }
    // Needed even when the pointer is the same, since views must drop indexes into the old rows.
    // The selection is lost with them.
    void Reset(const TStatTable *ATable)
    {
        beginResetModel();
        FTable = ATable;
        endResetModel();
    }
    void Repaint()
    {
        // An empty table has no corner cells to name in the signal. Unlike a reset, this keeps the
        // selection.
        if (rowCount(QModelIndex()) > 0 && columnCount(QModelIndex()) > 0)
            emit dataChanged(index(0, 0), index(rowCount(QModelIndex()) - 1, columnCount(QModelIndex()) - 1));
    }
    // The text of a value of a column as shown (unset: the value's own text).
    std::function<QString(int, const QVariant &)> Shown;

private:
    const TStatTable *FTable;
};

namespace GroupedPage {

inline QTableView *Grid(const QString &AName, QWidget *AParent)
{
    auto *v = new QTableView(AParent);
    v->setObjectName(AName);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setAlternatingRowColors(true);
    // Sets the row height, which holds although the header itself is hidden.
    v->verticalHeader()->setDefaultSectionSize(20);
    v->verticalHeader()->hide();
    v->horizontalHeader()->setStretchLastSection(false);
    return v;
}

// Both arrays run from Monday at 0 and must keep the same order; the bytes are read as UTF-8.
const char *const kDayNames[] = {"Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"};
const char *const kDayShort[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};

} // namespace GroupedPage
