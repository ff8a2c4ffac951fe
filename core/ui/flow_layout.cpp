/*
 * Lays out child items left to right and wraps them onto further rows when the width runs out.
 * DoLayout does the arithmetic for two callers: heightForWidth runs it dry to learn the height for
 * a width, and setGeometry runs it again to place the items. Both must take the same path, or the
 * height reserved would not match the rows drawn. Items that report themselves empty, such as
 * hidden widgets, take no space.
 */
#include "ui/flow_layout.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>

TFlowLayout::TFlowLayout(QWidget *AParent, int ASpacing) : QLayout(AParent)
{
    setSpacing(ASpacing);
    // A layout nested in another one adds no margins of its own.
    if (!AParent)
        setContentsMargins(0, 0, 0, 0);
}

TFlowLayout::~TFlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop. The items are deleted, not
    // the widgets they hold.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void TFlowLayout::addItem(QLayoutItem *AItem) { FItems.append(AItem); }
int TFlowLayout::count() const { return FItems.size(); }
// value() gives null for an index out of range, which Qt expects of itemAt.
QLayoutItem *TFlowLayout::itemAt(int AIndex) const { return FItems.value(AIndex); }

QLayoutItem *TFlowLayout::takeAt(int AIndex)
{
    return AIndex >= 0 && AIndex < FItems.size() ? FItems.takeAt(AIndex) : nullptr;
}

Qt::Orientations TFlowLayout::expandingDirections() const { return {}; }

int TFlowLayout::heightForWidth(int AWidth) const { return DoLayout(QRect(0, 0, AWidth, 0), false); }

// As narrow as its widest control: the rest wraps.
QSize TFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : FItems)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// One row when there is room.
QSize TFlowLayout::sizeHint() const
{
    int w = 0, h = 0, n = 0;
    for (const QLayoutItem *item : FItems) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        // The gap is added only between visible items, not before the first.
        w += s.width() + (n++ ? spacing() : 0);
        h = std::max(h, s.height());
    }
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

void TFlowLayout::setGeometry(const QRect &ARect)
{
    QLayout::setGeometry(ARect);
    DoLayout(ARect, true);
}

// Places the items row by row, each item centred on its row's height; the height used.
int TFlowLayout::DoLayout(const QRect &ARect, bool AApply) const
{
    struct TPlaced
    {
        QLayoutItem *Item;
        int X;
        QSize Size;
    };
    const QRect r = ARect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());
    QList<TPlaced> row;
    int x = r.x(), y = r.y(), rowHeight = 0;
    // A row is placed only when it is complete, because centring needs the height of its tallest
    // item.
    const auto flush = [&] {
        if (AApply)
            for (const TPlaced &p : row)
                p.Item->setGeometry(QRect(QPoint(p.X, y + (rowHeight - p.Size.height()) / 2), p.Size));
        row.clear();
    };
    for (int i = 0; i < FItems.size(); ++i) {
        QLayoutItem *item = FItems[i];
        if (item->isEmpty())
            continue;
        QSize s = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
        // A label goes to the next row together with the control it names.
        int need = s.width();
        if (qobject_cast<QLabel *>(item->widget()) && i + 1 < FItems.size() && !FItems[i + 1]->isEmpty())
            need += gap + FItems[i + 1]->sizeHint().boundedTo(FItems[i + 1]->maximumSize()).width();
        // With a row from 0 to 99, x = 60, a label 20 wide, a gap of 6 and an editor 30 wide, need
        // is 56 and 116 > 100 wraps both. An empty row never wraps, so an item that is too wide
        // does not leave a blank row.
        if (!row.isEmpty() && x + need > r.right() + 1) {
            flush();
            x = r.x();
            y += rowHeight + gap;
            rowHeight = 0;
        }
        // A control wider than the whole row is narrowed to it, down to its least width.
        s.setWidth(std::max(item->minimumSize().width(), std::min(s.width(), r.right() + 1 - x)));
        row.append({item, x, s});
        x += s.width() + gap;
        rowHeight = std::max(rowHeight, s.height());
    }
    flush();
    const QMargins m = contentsMargins();
    // y began at r.y(), so the difference is the height of the rows; the margins removed at the
    // start are added back.
    return y + rowHeight - r.y() + m.top() + m.bottom();
}
