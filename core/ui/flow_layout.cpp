#include "ui/flow_layout.h"

#include <QWidget>

#include <algorithm>

TFlowLayout::TFlowLayout(QWidget *AParent, int ASpacing) : QLayout(AParent), FSpacing(ASpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

TFlowLayout::~TFlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void TFlowLayout::addItem(QLayoutItem *AItem)
{
    FItems.append(AItem);
}

QLayoutItem *TFlowLayout::takeAt(int AIndex)
{
    return AIndex >= 0 && AIndex < FItems.size() ? FItems.takeAt(AIndex) : nullptr;
}

QSize TFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : FItems)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const
{
    // One line: as wide as all the controls side by side, when there is room for it.
    int width = 0, height = 0;
    for (const QLayoutItem *item : FItems) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? FSpacing : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void TFlowLayout::setGeometry(const QRect &ARect)
{
    QLayout::setGeometry(ARect);
    Arrange(ARect, true);
}

int TFlowLayout::Arrange(const QRect &ARect, bool AApply) const
{
    const QRect area = ARect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), line = 0;
    for (QLayoutItem *item : FItems) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += line + FSpacing;
            line = 0;
        }
        if (AApply)
            item->setGeometry(QRect(QPoint(x, y), QSize(std::min(hint.width(), std::max(area.width(), 1)), hint.height())));
        x += hint.width() + FSpacing;
        line = std::max(line, hint.height());
    }
    const QMargins m = contentsMargins();
    return y + line - ARect.y() + m.bottom();
}
