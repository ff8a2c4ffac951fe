// Popup menus of two kinds of editors: a time of day for a date-time editor, the tab list of a
// page control.
#pragma once

#include <QObject>

class QDateTimeEdit;
class QEvent;
class QMenu;
class QPoint;
class QTabWidget;

// A popup menu that picks a time of day (part of the day, hour, quarter hour) for one editor.
class TDropDownTimeMenu : public QObject
{
    Q_OBJECT
public:
    explicit TDropDownTimeMenu(QDateTimeEdit *AOwner);
    QMenu *Menu() const { return FMenu; }
    // Rebuilds the items from the editor's value (the popup does it each time it opens).
    void Rebuild();
    // What a click on the item with that code (minutes since midnight) does.
    void Choose(int Minutes);

private:
    QDateTimeEdit *FEditor;
    QMenu *FMenu;
};

// The tab list of a page control as its popup menu, and the wheel over the tab row scrolling the
// tabs.
class TPageControlHelper : public QObject
{
    Q_OBJECT
public:
    explicit TPageControlHelper(QTabWidget *AOwner);
    QTabWidget *PageControl() const;
    QMenu *PopupMenu() const { return FPopupMenu; }
    // Screen point on the tab row.
    bool IsOnTabRow(const QPoint &ScreenPos) const;
    // Fills the tab list; false (nothing to show) unless more than one tab is listed.
    bool FillMenu();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QMenu *FPopupMenu;
};

void AttachPageControlHelper(QTabWidget *APageControl);
