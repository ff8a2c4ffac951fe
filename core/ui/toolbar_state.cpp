/*
 * Builds settings section names and paths from a component's chain of owners, and saves and
 * restores the place of toolbars and dock widgets under them. Saving collects the dockable windows
 * of an owner and writes one section for each. Loading works in two steps: LoadCore restores a
 * window and leaves its stored row and position in the dynamic properties "bvxDockRow" and
 * "bvxDockPos", then ArrangeArea re-docks the toolbars of an area by these values. Sections rest
 * on object names, so a window without a name is neither saved nor loaded.
 */
#include "ui/toolbar_state.h"

#include "ground/exceptions.h"
#include "base/global_config.h"
#include "ui/base_forms.h"
#include "ui/font_text.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// One place that a stored "DockedTo" can name: an area of a main window, with the path it is
// compared by.
struct TDock
{
    QMainWindow *Main = nullptr;
    int Area = 0; // Qt::ToolBarArea; the dock-widget areas have the same values
    QString Path;
};

// The names become part of the stored paths, so after a change to one of them saved positions no
// longer find their dock.
const struct
{
    int Area;
    const char *Name;
} kAreas[] = {{Qt::TopToolBarArea, "TopDock"},
              {Qt::BottomToolBarArea, "BottomDock"},
              {Qt::LeftToolBarArea, "LeftDock"},
              {Qt::RightToolBarArea, "RightDock"}};

bool IsDockable(const QObject *O)
{
    return qobject_cast<const QToolBar *>(O) || qobject_cast<const QDockWidget *>(O);
}

// Forms and frames name their own sections. The search for an owner ends at them, and
// CollectWindows does not go inside them.
bool IsOwnState(const QObject *O)
{
    return qobject_cast<const TBaseForm *>(O) || qobject_cast<const TBaseFrame *>(O);
}

QMainWindow *MainWindowOf(QWidget *Window)
{
    // Starts at the parent and takes the nearest main window, so a toolbar of a nested main window
    // is not counted to the outer one.
    for (QWidget *p = Window->parentWidget(); p; p = p->parentWidget())
        if (auto *m = qobject_cast<QMainWindow *>(p))
            return m;
    return nullptr;
}

QString AreaName(int Area)
{
    for (const auto &a : kAreas)
        if (a.Area == Area)
            return QString::fromLatin1(a.Name);
    // Empty for 0 and for other values outside the table; ArrangeArea uses this to tell that there
    // is nothing to arrange.
    return QString();
}

int AreaOf(QMainWindow *Main, QWidget *Window)
{
    if (auto *tb = qobject_cast<QToolBar *>(Window))
        return Main->toolBarArea(tb);
    if (auto *dw = qobject_cast<QDockWidget *>(Window))
        return Main->dockWidgetArea(dw);
    // 0 stands for "in no area" throughout, and the callers test for it.
    return 0;
}

bool AreaAllowed(QWidget *Window, int Area)
{
    // A toolbar that cannot be moved counts as refused in any area: loading does not re-dock it,
    // and saving leaves its "DockedTo" empty.
    if (auto *tb = qobject_cast<QToolBar *>(Window))
        return tb->isMovable() && tb->isAreaAllowed(Qt::ToolBarArea(Area));
    if (auto *dw = qobject_cast<QDockWidget *>(Window))
        return (dw->features() & QDockWidget::DockWidgetMovable) && dw->isAreaAllowed(Qt::DockWidgetArea(Area));
    return false;
}

bool IsFloating(QWidget *Window)
{
    if (auto *tb = qobject_cast<QToolBar *>(Window))
        return tb->isFloating();
    if (auto *dw = qobject_cast<QDockWidget *>(Window))
        return dw->isFloating();
    return false;
}

QString DockPath(QMainWindow *Main, int Area)
{
    // Without a name the path would not tell which main window is meant. Only saving can get here
    // with one, as CollectDocks skips unnamed main windows.
    if (Main->objectName().isEmpty())
        throw EbvxException(QStringLiteral("Cannot save dockable window's position because DockedTo's Name property not set"));
    // For a top-level main window named "Main" the top area gives "Main.TopDock".
    return ComponentPathName(Main, QStringLiteral(".")) + QLatin1Char('.') + AreaName(Area);
}

bool HorizontalArea(int Area)
{
    return Area == Qt::TopToolBarArea || Area == Qt::BottomToolBarArea;
}

// The windows docked in one area, in rows: row and position along the row.
void RowAndPos(QMainWindow *Main, QWidget *Window, int Area, int &Row, int &Pos)
{
    // The row is the index of the window's offset among the distinct offsets of the area. With
    // toolbars at y 0, 0 and 30 the list is {0, 30}, and the third gets row 1. Left and right
    // areas use x in place of y.
    std::vector<int> rows;
    // Hidden windows make no row. isHidden asks about the window itself, so toolbars count even
    // while their main window is not shown yet.
    for (QWidget *w : Main->findChildren<QWidget *>())
        if (IsDockable(w) && !w->isHidden() && !IsFloating(w) && MainWindowOf(w) == Main && AreaOf(Main, w) == Area)
            rows.push_back(HorizontalArea(Area) ? w->y() : w->x());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int across = HorizontalArea(Area) ? Window->y() : Window->x();
    // A hidden window is not in the list itself, so it gets the index of the first row at or after
    // its offset.
    Row = int(std::lower_bound(rows.begin(), rows.end(), across) - rows.begin());
    Pos = HorizontalArea(Area) ? Window->x() : Window->y();
}

// Re-docks the toolbars of an area in the order of their stored rows and positions.
void ArrangeArea(QMainWindow *Main, int Area)
{
    // A toolbar laid out inside a frame has no area of the main window: nothing to re-dock.
    if (AreaName(Area).isEmpty())
        return;
    struct TItem
    {
        QToolBar *Bar;
        int Row, Pos;
    };
    std::vector<TItem> items;
    // A toolbar without stored values counts as row 0, position 0, and so sorts to the front.
    for (QToolBar *tb : Main->findChildren<QToolBar *>())
        if (MainWindowOf(tb) == Main && Main->toolBarArea(tb) == Area && !tb->isFloating())
            items.push_back({tb, tb->property("bvxDockRow").isValid() ? tb->property("bvxDockRow").toInt() : 0,
                             tb->property("bvxDockPos").isValid() ? tb->property("bvxDockPos").toInt() : 0});
    // Stable, so that toolbars with equal row and position keep the order in which they were
    // found.
    std::stable_sort(items.begin(), items.end(),
                     [](const TItem &a, const TItem &b) { return a.Row != b.Row ? a.Row < b.Row : a.Pos < b.Pos; });
    // The old breaks all go first, as the loop below sets new ones from the row numbers alone.
    for (const TItem &i : items)
        Main->removeToolBarBreak(i.Bar);
    // Starting with the first row number avoids a break before the first toolbar. Only a change of
    // number makes a break: rows 0, 0, 2 give two lines and no empty one between them.
    int row = items.empty() ? 0 : items.front().Row;
    for (const TItem &i : items) {
        const bool visible = !i.Bar->isHidden();
        if (i.Row != row) {
            Main->addToolBarBreak(Qt::ToolBarArea(Area));
            row = i.Row;
        }
        // addToolBar moves a toolbar to the end of the area even if it is docked there already, so
        // adding them in sorted order builds that order. The visibility is taken before and put
        // back after.
        Main->addToolBar(Qt::ToolBarArea(Area), i.Bar);
        i.Bar->setVisible(visible);
    }
}

std::vector<TDock> CollectDocks(QObject *DockParent)
{
    std::vector<TDock> docks;
    if (!DockParent)
        return docks;
    std::vector<QMainWindow *> mains;
    // findChildren does not return the object it is called on, so a parent that is itself a main
    // window is added here.
    if (auto *m = qobject_cast<QMainWindow *>(DockParent))
        mains.push_back(m);
    for (QMainWindow *m : DockParent->findChildren<QMainWindow *>())
        mains.push_back(m);
    for (QMainWindow *m : mains) {
        // DockPath would throw for it, and loading must not fail because of an unnamed window.
        if (m->objectName().isEmpty())
            continue;
        for (const auto &a : kAreas)
            docks.push_back(TDock{m, a.Area, DockPath(m, a.Area)});
    }
    return docks;
}

// Goes down through children of any kind but stops at a dockable one, so a toolbar inside a dock
// widget is not collected.
void CollectWindows(QObject *Owner, std::vector<QWidget *> &Out)
{
    for (QObject *c : Owner->children()) {
        if (IsOwnState(c))
            continue; // nested forms and frames store their own
        if (IsDockable(c))
            Out.push_back(static_cast<QWidget *>(c));
        else
            CollectWindows(c, Out);
    }
}

// Restores one window from its section. It does not arrange the area but reports it through the
// last three parameters, so that a caller with many windows can arrange each area once.
// ChangedMain and ChangedArea are set only together with AreaChanged. Keys that are missing fall
// back to the window's present state.
void LoadCore(QWidget *Window, const std::vector<TDock> &Docks, const QString &ASection, bool &AreaChanged,
              QMainWindow *&ChangedMain, int &ChangedArea)
{
    AreaChanged = false;
    TGlobalConfig *config = GlobalConfig();
    if (!config || !Window || Window->objectName().isEmpty())
        return;
    const QString section = ASection.isEmpty() ? ComponentSectionName(Window) : ASection;
    // A section without "Rev" passes, since the default is the current number; one with another
    // number is left unread.
    if (config->ReadInteger(section, QStringLiteral("Rev"), ToolbarPositionRev) != ToolbarPositionRev)
        return;
    const int current = ScreenPixelsPerInch();
    int ppi = config->ReadInteger(section, QStringLiteral("PPI"), current);
    if (ppi <= 0)
        ppi = current; // a stored 0 never divides
    const TDock *target = nullptr;
    bool toFloat = false;
    // With no docks given "DockedTo" is not read at all, and the window is neither docked nor
    // floated.
    if (!Docks.empty()) {
        const QString dockedTo = config->ReadString(section, QStringLiteral("DockedTo"), QString());
        if (dockedTo == QLatin1String("+"))
            toFloat = true;
        else if (!dockedTo.isEmpty())
            for (const TDock &d : Docks)
                if (d.Path.compare(dockedTo, Qt::CaseInsensitive) == 0) {
                    // The search ends at the matching path even when the area is refused; the
                    // window then stays where it is.
                    if (AreaAllowed(Window, d.Area))
                        target = &d;
                    break;
                }
    }
    const bool visible = config->ReadInteger(section, QStringLiteral("Visible"), Window->isHidden() ? 0 : 1) != 0;
    QMainWindow *main = MainWindowOf(Window);
    int row = 0, pos = 0;
    // The present row and position serve as defaults, so a toolbar with no stored ones keeps its
    // place when the area is sorted.
    if (main && !IsFloating(Window))
        RowAndPos(main, Window, AreaOf(main, Window), row, pos);
    row = config->ReadInteger(section, QStringLiteral("DockRow"), row);
    pos = config->ReadInteger(section, QStringLiteral("DockPos"), pos);
    // Stored pixels belong to the stored PPI: 100 saved at 96 becomes 150 at 144. The default is
    // first converted the other way, so a present x of 300 goes to 200 and back to 300.
    const int floatLeft = MulDiv(config->ReadInteger(section, QStringLiteral("FloatLeft"), MulDiv(Window->x(), ppi, current)), current, ppi);
    const int floatTop = MulDiv(config->ReadInteger(section, QStringLiteral("FloatTop"), MulDiv(Window->y(), ppi, current)), current, ppi);
    auto *dock = qobject_cast<QDockWidget *>(Window);
    int floatWidth = Window->width(), floatHeight = Window->height();
    if (dock) {
        floatWidth = MulDiv(config->ReadInteger(section, QStringLiteral("FloatWidth"), MulDiv(floatWidth, ppi, current)), current, ppi);
        floatHeight = MulDiv(config->ReadInteger(section, QStringLiteral("FloatHeight"), MulDiv(floatHeight, ppi, current)), current, ppi);
    }
    Window->setProperty("bvxDockRow", row);
    Window->setProperty("bvxDockPos", pos);
    if (target) {
        if (auto *tb = qobject_cast<QToolBar *>(Window))
            target->Main->addToolBar(Qt::ToolBarArea(target->Area), tb);
        else if (dock) {
            dock->setFloating(false);
            target->Main->addDockWidget(Qt::DockWidgetArea(target->Area), dock);
        }
        AreaChanged = true;
        ChangedMain = target->Main;
        ChangedArea = target->Area;
    } else if (main && !IsFloating(Window) && qobject_cast<QToolBar *>(Window) && AreaOf(main, Window)) {
        // A toolbar that stays in its area is reported too, since its stored row or position can
        // differ from the present one.
        AreaChanged = true;
        ChangedMain = main;
        ChangedArea = AreaOf(main, Window);
    }
    if (toFloat && dock) {
        dock->setFloating(true);
        // Size and place come before the fitting, which needs the final geometry to bring back a
        // window saved on a monitor that is gone.
        dock->resize(floatWidth, floatHeight);
        dock->move(floatLeft, floatTop);
        FitFormToWorkArea(dock);
    }
    // A tool window of its own floats always: it goes back where it was.
    if (Window->isWindow() && !dock && !qobject_cast<QToolBar *>(Window))
        Window->move(floatLeft, floatTop);
    // Last, so that docking and floating above cannot alter the restored visibility.
    Window->setVisible(visible);
}

} // namespace

// Looks from the parent upwards, never at the component itself. A floating toolbar or dock is
// passed over although it is a window, so its children get the same owner as when it is docked.
QObject *ComponentOwner(const QObject *Component)
{
    if (!Component)
        return nullptr;
    for (QObject *p = Component->parent(); p; p = p->parent()) {
        if (IsOwnState(p))
            return p;
        if (auto *w = qobject_cast<QWidget *>(p); w && w->isWindow() && !IsDockable(w))
            return p;
    }
    return nullptr;
}

// Forms and frames give their own section name, other windows their object name, and the rest is
// put together by recursion over the owner: toolbar "Tools" in window "Main" gives "Main\Tools".
// Null gives an empty string.
QString ComponentSectionName(const QObject *Component)
{
    if (!Component)
        return QString();
    if (auto *form = qobject_cast<const TBaseForm *>(Component))
        return form->SectionName();
    if (auto *frame = qobject_cast<const TBaseFrame *>(Component))
        return frame->SectionName();
    // A floating toolbar or dock is a window of its own but still a part of its form.
    if (auto *w = qobject_cast<const QWidget *>(Component); w && w->isWindow() && !IsDockable(w))
        return w->objectName();
    const QString owner = ComponentSectionName(ComponentOwner(Component));
    if (owner.isEmpty())
        return Component->objectName();
    return owner + QLatin1Char('\\') + Component->objectName();
}

QString ComponentPathName(const QObject *Component, const QString &Sep)
{
    if (!Component)
        return QString();
    // A "RegName" property, when set, takes the place of the object name in the path.
    const QString own = Component->property("RegName").isValid() ? Component->property("RegName").toString()
                                                                  : Component->objectName();
    const auto *w = qobject_cast<const QWidget *>(Component);
    // The path ends at a window or a base form. A base frame inside a form does not end it, unlike
    // in ComponentSectionName, so the form's name is put before it.
    if ((w && w->isWindow() && !IsDockable(w)) || qobject_cast<const TBaseForm *>(Component))
        return own;
    const QObject *owner = ComponentOwner(Component);
    if (!owner)
        return own;
    const QString path = ComponentPathName(owner, Sep);
    return path.isEmpty() ? own : path + Sep + own;
}

void FitFormToWorkArea(QWidget *Form)
{
    if (!Form)
        return;
    QRect r = Form->geometry();
    // The monitor under the centre decides. With none there, the form's own screen is used if it
    // still overlaps the form, else the primary one.
    const QScreen *target = QGuiApplication::screenAt(r.center());
    if (!target)
        target = Form->screen() && Form->screen()->geometry().intersects(r) ? Form->screen()
                                                                             : QGuiApplication::primaryScreen();
    if (!target)
        return;
    const QRect w = target->availableGeometry();
    // Shrinking comes first: once the form is no larger than the work area, moving one edge in
    // cannot push the opposite one out. On a work area from 0 to 1919 a form at 1800, 400 wide,
    // ends at 2199 and is moved to start at 1520.
    if (r.width() > w.width())
        r.setWidth(w.width());
    if (r.height() > w.height())
        r.setHeight(w.height());
    if (r.right() > w.right())
        r.moveRight(w.right());
    else if (r.left() < w.left())
        r.moveLeft(w.left());
    if (r.bottom() > w.bottom())
        r.moveBottom(w.bottom());
    else if (r.top() < w.top())
        r.moveTop(w.top());
    Form->setGeometry(r);
}

// Does nothing for a widget that is not a TBaseForm. Position is cast unchecked, so it has to be a
// TPosition value.
void SetFormPositionRaw(QWidget *Form, int Position)
{
    if (auto *base = qobject_cast<TBaseForm *>(Form))
        base->SetPositionRaw(TPosition(Position));
}

// Writes a floating window as "+" and a docked one by its dock's path. A window in neither state
// is written only with SaveUndocked, and then with an empty "DockedTo".
void SaveToolbarPosition(QWidget *Window, bool SaveUndocked, const QString &Section)
{
    TGlobalConfig *config = GlobalConfig();
    if (!config || !Window || Window->objectName().isEmpty())
        return;
    QMainWindow *main = MainWindowOf(Window);
    QString dockedTo;
    QString lastDock;
    int row = 0, pos = 0;
    if (IsFloating(Window)) {
        dockedTo = QStringLiteral("+");
        // While the window floats, the area its main window still holds for it is kept as
        // "LastDock".
        if (main && AreaOf(main, Window))
            lastDock = DockPath(main, AreaOf(main, Window));
    } else if (main && AreaOf(main, Window)) {
        const int area = AreaOf(main, Window);
        if (AreaAllowed(Window, area))
            dockedTo = DockPath(main, area);
        RowAndPos(main, Window, area, row, pos);
        lastDock = dockedTo;
    } else if (!SaveUndocked)
        return;
    // "LastDock" is stored only when it says more than "DockedTo", so it is empty for a docked
    // window.
    if (lastDock == dockedTo)
        lastDock.clear();
    // The writes start after DockPath, so when that throws the stored section is left as it was.
    const QString section = Section.isEmpty() ? ComponentSectionName(Window) : Section;
    config->WriteInteger(section, QStringLiteral("Rev"), ToolbarPositionRev);
    config->WriteInteger(section, QStringLiteral("Visible"), Window->isHidden() ? 0 : 1);
    config->WriteString(section, QStringLiteral("DockedTo"), dockedTo, QString());
    config->WriteString(section, QStringLiteral("LastDock"), lastDock, QString());
    config->WriteInteger(section, QStringLiteral("DockRow"), row);
    config->WriteInteger(section, QStringLiteral("DockPos"), pos);
    config->WriteInteger(section, QStringLiteral("FloatLeft"), Window->x());
    config->WriteInteger(section, QStringLiteral("FloatTop"), Window->y());
    if (qobject_cast<QDockWidget *>(Window)) {
        config->WriteInteger(section, QStringLiteral("FloatWidth"), Window->width());
        config->WriteInteger(section, QStringLiteral("FloatHeight"), Window->height());
    }
    // The sizes above are plain pixels of this screen; LoadCore needs the PPI to scale them on
    // another one.
    config->WriteInteger(section, QStringLiteral("PPI"), ScreenPixelsPerInch());
}

void SaveToolbarPositions(QObject *Owner)
{
    // A null owner has an empty section name too, so it also ends here.
    if (ComponentSectionName(Owner).isEmpty())
        return;
    std::vector<QWidget *> windows;
    CollectWindows(Owner, windows);
    // Passing false leaves out windows that neither float nor sit in an area, so their stored
    // sections stay untouched.
    for (QWidget *w : windows)
        SaveToolbarPosition(w, false);
}

void LoadToolbarPosition(QWidget *Window, QObject *DockParent, const QString &Section)
{
    bool changed = false;
    QMainWindow *main = nullptr;
    int area = 0;
    LoadCore(Window, CollectDocks(DockParent), Section, changed, main, area);
    // Comes after LoadCore, because the sorting reads the properties set there. It re-docks the
    // other toolbars of that area as well.
    if (changed && main)
        ArrangeArea(main, area);
}

void LoadToolWindowPosition(QWidget *Window, const QString &Section)
{
    bool changed = false;
    QMainWindow *main = nullptr;
    int area = 0;
    // The empty dock list limits the restore to place, size and visibility as far as LoadCore
    // applies them without a dock; the reported area is not used.
    LoadCore(Window, {}, Section, changed, main, area);
}

void LoadToolbarPositions(QObject *Owner)
{
    if (!Owner)
        return;
    const std::vector<TDock> docks = CollectDocks(Owner);
    std::vector<QMainWindow *> mains;
    // The list has four docks for each main window, and each window must be entered once.
    for (const TDock &d : docks)
        if (std::find(mains.begin(), mains.end(), d.Main) == mains.end())
            mains.push_back(d.Main);
    // One update bracket per main window, closed in reverse order also when loading fails.
    struct TBrackets
    {
        // Refers to the local list above, which must not change from here on. Being declared
        // later, the brackets are destroyed before that list.
        std::vector<QMainWindow *> &M;
        ~TBrackets()
        {
            for (auto it = M.rbegin(); it != M.rend(); ++it)
                (*it)->setUpdatesEnabled(true);
        }
    } brackets{mains};
    for (QMainWindow *m : mains)
        m->setUpdatesEnabled(false);
    std::vector<QWidget *> windows;
    CollectWindows(Owner, windows);
    std::vector<std::pair<QMainWindow *, int>> changedAreas;
    for (QWidget *w : windows) {
        bool changed = false;
        QMainWindow *main = nullptr;
        int area = 0;
        LoadCore(w, docks, QString(), changed, main, area);
        // Several windows can report the same area; it is noted once.
        if (changed && main && std::find(changedAreas.begin(), changedAreas.end(), std::make_pair(main, area)) ==
                                   changedAreas.end())
            changedAreas.emplace_back(main, area);
    }
    // Runs only after the last window is loaded. Arranged earlier, an area would be sorted while
    // some of its toolbars still lacked their stored row and position. Painting is still off here,
    // as the brackets close when the function ends.
    for (const auto &[main, area] : changedAreas)
        ArrangeArea(main, area);
}
