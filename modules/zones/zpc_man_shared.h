#pragma once
// What the zones manager and the code selector share inside the module: the item roles of their
// trees, the question before codes go, small texts and the code column's drawing.
#include "zones/zpc_man.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <exception>
#include <functional>

class TbuDBConnection;

namespace zpc_detail {


constexpr int kIdRole = Qt::UserRole;
constexpr int kZoneRole = Qt::UserRole + 1;
constexpr int kCodeRole = Qt::UserRole + 2;
constexpr int kBeginRole = Qt::UserRole + 3;
constexpr int kEndRole = Qt::UserRole + 4;
// A code row: another code duplicates it; its own period.
constexpr int kDupRole = Qt::UserRole + 5;
constexpr int kCodeBeginRole = Qt::UserRole + 6;
constexpr int kCodeEndRole = Qt::UserRole + 7;
// A link's service group, 0 for an unbound link.
constexpr int kServiceGroupRole = Qt::UserRole + 8;

inline const QString kDeleteCodesRebill =
    u"Найден трафик для перетарификации (или обработки в неизвестных) при изменении\\удалении кода направления. "
    "При выборе \"Отмена\" все изменения отменяются. Перед удалением вы можете закрыть код направления (и запустить "
    "обработку трафика в приложении bxBilling). При выборе \"Ok\" трафик обрабатывается и изменения фиксируются."_qs;

// The questions before codes are deleted: the codes selected, then the sub-codes that go with
// them (the whole subtrees, loaded or not). False when one was answered with Cancel.
bool AskDeleteCodes(TbuDBConnection *DB, const QList<qint64> &AIds, const std::function<bool(const QString &)> &AConfirm);
QString DateText(const QDate &D);
QString PeriodText(const QDate &B, const QDate &E);
QString ErrorText(const std::exception &E);
// Fills a code tree: each row under its parent when the parent is listed; parents and children
// of the matches in grey.
void FillCodes(QTreeWidget *Tree, const QList<TCodeRow> &Codes, bool Checkable);
QTreeWidget *NewTree(QWidget *Parent, const QStringList &Headers, const char *Name);
bool NotValidOnWorkDate(const QDate &B, const QDate &E);

class TCodeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *O, const QModelIndex &I) const override
    {
        QStyledItemDelegate::initStyleOption(O, I);
        if (I.column() != 0)
            return;
        if (I.data(kDupRole).toBool())
            O->palette.setColor(QPalette::Text, Qt::red);
        else if (NotValidOnWorkDate(I.data(kCodeBeginRole).toDate(), I.data(kCodeEndRole).toDate()))
            O->palette.setColor(QPalette::Text, O->palette.color(QPalette::Disabled, QPalette::Text));
    }
    void paint(QPainter *P, const QStyleOptionViewItem &Option, const QModelIndex &I) const override
    {
        QStyledItemDelegate::paint(P, Option, I);
        if (I.column() != 0 || !I.parent().isValid())
            return;
        const QString text = I.data().toString(), parent = I.parent().siblingAtColumn(0).data().toString();
        const QList<int> spans = ParentCodeSpans(text, parent);
        if (spans.isEmpty())
            return;
        QStyleOptionViewItem o = Option;
        initStyleOption(&o, I);
        const QWidget *w = o.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
        const QFontMetrics &fm = o.fontMetrics;
        // Just under the baseline, and inside the row: the next row paints over what lies below it.
        const int y = qMin(r.top() + (r.height() - fm.height()) / 2 + fm.ascent() + 1, r.bottom());
        const int width = fm.horizontalAdvance(parent);
        P->save();
        P->setPen(o.palette.color((o.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        for (int at : spans) {
            const int x = r.left() + margin + fm.horizontalAdvance(text.left(at));
            P->drawLine(x, y, x + width, y);
        }
        P->restore();
    }
};

// The code selector's filter lists.
// "( все )" for none or all, the one name, or the count with the noun's ending.
inline QString CountCaption(int ACount)
{
    const int n = ACount % 100, d = ACount % 10;
    const QString end = (n >= 11 && n <= 14) ? u"ей"_qs : d == 1 ? u"ь"_qs : (d >= 2 && d <= 4) ? u"и"_qs : u"ей"_qs;
    return u"( %1 запис%2 )"_qs.arg(ACount).arg(end);
}

inline QList<QListWidgetItem *> ListItems(QListWidget *L, bool AVisibleOnly)
{
    QList<QListWidgetItem *> out;
    for (int i = 0; i < L->count(); ++i)
        if (!AVisibleOnly || !L->item(i)->isHidden())
            out << L->item(i);
    return out;
}

// The items marked when some but not all are: a choice; none or all: no choice at all.
inline QList<QListWidgetItem *> Chosen(QListWidget *L)
{
    const QList<QListWidgetItem *> all = ListItems(L, true);
    QList<QListWidgetItem *> on;
    for (QListWidgetItem *i : all)
        if (i->checkState() == Qt::Checked)
            on << i;
    return on.size() == all.size() ? QList<QListWidgetItem *>() : on;
}

constexpr int kValueRole = Qt::UserRole;
constexpr int kClassRole = Qt::UserRole + 1;
// The zone-scheme item of the codes of no scheme.
constexpr qint64 kCommonCodes = -1;

} // namespace zpc_detail
