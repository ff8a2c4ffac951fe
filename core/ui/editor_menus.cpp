/*
 * Gives a date-time editor a right-click menu of times and a tab widget a right-click list of its
 * tabs. Each helper is a child of the widget it serves, as is its menu. The time menu is rebuilt
 * on aboutToShow, while the tab list is filled by the event filter just before it pops up. A click
 * then changes the widget through Choose or setCurrentIndex.
 */
#include "ui/editor_menus.h"

#include "base/cached_clock.h"
#include "ui/application.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QWheelEvent>

// ---- TDropDownTimeMenu ----

TDropDownTimeMenu::TDropDownTimeMenu(QDateTimeEdit *AOwner) : QObject(AOwner), FEditor(AOwner), FMenu(new QMenu(AOwner))
{
    connect(FMenu, &QMenu::aboutToShow, this, Guarded([this] { Rebuild(); }));
    // With this policy the editor emits customContextMenuRequested instead of showing its own edit
    // menu.
    AOwner->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(AOwner, &QWidget::customContextMenuRequested, this,
            Guarded([this](const QPoint &P) { FMenu->popup(FEditor->mapToGlobal(P)); }));
}

void TDropDownTimeMenu::Rebuild()
{
    FMenu->clear();
    // An editor at its minimum shows its special text, which is taken as no value. The -1 then
    // matches no part and no hour, so nothing is ticked.
    const bool empty = FEditor->dateTime() <= FEditor->minimumDateTime() && !FEditor->specialValueText().isEmpty();
    const int h = empty ? -1 : FEditor->time().hour();
    const int m = empty ? -1 : FEditor->time().minute();
    static const char *const kParts[] = {"ночь", "утро", "день", "вечер"};
    auto item = [this](QMenu *Menu, const QString &Text, int Minutes, bool Checked) {
        QAction *a = Menu->addAction(Text);
        a->setData(Minutes);
        a->setCheckable(true);
        a->setChecked(Checked);
        connect(a, &QAction::triggered, this, Guarded([this, Minutes](auto &&...) { Choose(Minutes); }));
        return a;
    };
    // Part p holds the hours p*6 to p*6+5. For 13:30, part 2 (12 to 17), hour 13 and quarter 30
    // are ticked; for 13:35 only the part and the hour, as q is compared with the exact minute.
    for (int p = 0; p < 4; ++p) {
        QMenu *part = FMenu->addMenu(QString::fromUtf8(kParts[p]));
        part->menuAction()->setData(p * 6 * 60);
        part->menuAction()->setCheckable(true);
        part->menuAction()->setChecked(h >= p * 6 && h < p * 6 + 6);
        // A submenu opens on a click: its own time is its first item.
        item(part, QString::asprintf("%.2d:00", p * 6), p * 6 * 60, false);
        part->addSeparator();
        for (int hour = p * 6; hour < p * 6 + 6; ++hour) {
            QMenu *hm = part->addMenu(QString::asprintf("%.2d:00", hour));
            hm->menuAction()->setData(hour * 60);
            hm->menuAction()->setCheckable(true);
            hm->menuAction()->setChecked(hour == h);
            for (int q = 0; q < 60; q += 15)
                item(hm, QString::asprintf("%.2d:%.2d", hour, q), hour * 60 + q, hour == h && q == m);
        }
    }
}

void TDropDownTimeMenu::Choose(int Minutes)
{
    if (FEditor->isReadOnly())
        return;
    const bool empty = FEditor->dateTime() <= FEditor->minimumDateTime() && !FEditor->specialValueText().isEmpty();
    // The same hour and minute leave the value alone, so 14:45:20 keeps its seconds when 14:45 is
    // picked.
    if (!empty && FEditor->time().hour() * 60 + FEditor->time().minute() == Minutes)
        return;
    QDate day = empty ? QDate() : FEditor->date();
    if (!day.isValid() || day == QDate(1899, 12, 30))
        day = CachedDate().date();
    // Minutes is split back into a time: 885 gives 14:45 with zero seconds.
    FEditor->setDateTime(QDateTime(day, QTime(Minutes / 60, Minutes % 60)));
}

// ---- TPageControlHelper ----

TPageControlHelper::TPageControlHelper(QTabWidget *AOwner) : QObject(AOwner), FPopupMenu(new QMenu(AOwner))
{
    // Both are watched, because the part of the row beside the last tab can belong to the page
    // control and not to its tab bar.
    AOwner->tabBar()->installEventFilter(this);
    AOwner->installEventFilter(this);
}

void AttachPageControlHelper(QTabWidget *APageControl)
{
    new TPageControlHelper(APageControl);
}

QTabWidget *TPageControlHelper::PageControl() const
{
    return static_cast<QTabWidget *>(parent());
}

// The row spans the page control's whole width but is only as high as the first tab. With no tabs
// the height is 0 and every point is outside.
bool TPageControlHelper::IsOnTabRow(const QPoint &ScreenPos) const
{
    QTabWidget *pc = PageControl();
    const QPoint p = pc->tabBar()->mapFromGlobal(ScreenPos);
    const QRect bar = pc->tabBar()->rect();
    const int rowHeight = pc->count() > 0 ? pc->tabBar()->tabRect(0).height() : 0;
    return p.x() >= 0 && p.x() < pc->width() && p.y() >= 0 && p.y() < qMax(rowHeight, 0) && bar.height() > 0;
}

bool TPageControlHelper::FillMenu()
{
    QTabWidget *pc = PageControl();
    FPopupMenu->clear();
    auto *group = new QActionGroup(FPopupMenu);
    for (int i = 0; i < pc->count(); ++i) {
        if (!pc->isTabVisible(i))
            continue;
        QAction *a = FPopupMenu->addAction(pc->tabText(i));
        a->setCheckable(true);
        a->setEnabled(pc->isTabEnabled(i));
        a->setChecked(i == pc->currentIndex());
        // The data is the tab's index, not its place in the menu: with tab 1 of three hidden, the
        // two items carry 0 and 2.
        a->setData(i);
        group->addAction(a);
        connect(a, &QAction::triggered, this, Guarded([pc, i](auto &&...) {
                    if (pc->currentIndex() != i)
                        pc->setCurrentIndex(i); // currentChanged tells the page control's users
                }));
    }
    return FPopupMenu->actions().size() > 1;
}

bool TPageControlHelper::eventFilter(QObject *Watched, QEvent *Event)
{
    // The page control is reached for these two only: the tab bar's other events come also while
    // the page control is being destroyed, a QTabWidget no more.
    if (Event->type() != QEvent::ContextMenu && Event->type() != QEvent::Wheel)
        return QObject::eventFilter(Watched, Event);
    QTabWidget *pc = PageControl();
    if (Event->type() == QEvent::ContextMenu && (Watched == pc->tabBar() || Watched == pc)) {
        auto *e = static_cast<QContextMenuEvent *>(Event);
        if (!IsOnTabRow(e->globalPos()))
            return false;
        // A popup needs a FillMenu that ended with true. The event is consumed on the tab row even
        // when no menu opens.
        bool show = false;
        GuardedCall([&] { show = FillMenu(); });
        if (show)
            FPopupMenu->popup(e->globalPos());
        return true;
    }
    if (Event->type() == QEvent::Wheel && Watched == pc->tabBar()) {
        auto *w = static_cast<QWheelEvent *>(Event);
        if (!IsOnTabRow(w->globalPosition().toPoint()))
            return false;
        // The tab row scrolls; the active page stays.
        const bool forward = w->angleDelta().y() <= 0;
        // Qt gives these object names to its tab bar's scroll buttons. Returning true below keeps
        // the wheel from QTabBar, which would change the current tab.
        if (auto *b = pc->tabBar()->findChild<QToolButton *>(forward ? QStringLiteral("ScrollRightButton")
                                                                     : QStringLiteral("ScrollLeftButton")))
            if (b->isVisible() && b->isEnabled())
                b->click();
        return true;
    }
    return QObject::eventFilter(Watched, Event);
}
