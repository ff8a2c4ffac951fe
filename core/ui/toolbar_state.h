#pragma once
// Settings sections and path names of components, keeping a window inside a monitor's work
// area, and the stored position of toolbars and dockable windows.
//
// The owner of a component (who the form library said frees it) is, in Qt terms, the nearest
// ancestor that is a base form, a base frame or a window; names of sections and paths are built
// along that chain. The docks are the four toolbar areas of each QMainWindow, named
// "TopDock", "BottomDock", "LeftDock" and "RightDock" under the main window's path.
//
// Keys of one dockable window (its own section): "Rev" (2006), "Visible", "DockedTo" ("+" when
// floating, else the dock's path), "LastDock", "DockRow", "DockPos", "FloatLeft", "FloatTop",
// for a dock widget "FloatWidth" and "FloatHeight", and "PPI". A QToolBar floats only by the
// user's drag (Qt offers no call for it): a stored "+" leaves such a toolbar in its dock.

#include <QString>

class QObject;
class QWidget;

// The nearest owning form, frame or window; nil for none.
QObject *ComponentOwner(const QObject *Component);
QString ComponentSectionName(const QObject *Component);
QString ComponentPathName(const QObject *Component, const QString &Sep);

void FitFormToWorkArea(QWidget *Form);
void SetFormPositionRaw(QWidget *Form, int Position);

// Window: a QToolBar or a QDockWidget. Section empty: the window's own ComponentSectionName.
// Raises "Cannot save dockable window's position because DockedTo's Name property not set" for
// a window docked in an unnamed main window.
void SaveToolbarPosition(QWidget *Window, bool SaveUndocked, const QString &Section = QString());
void SaveToolbarPositions(QObject *Owner);
void LoadToolbarPosition(QWidget *Window, QObject *DockParent, const QString &Section = QString());
void LoadToolWindowPosition(QWidget *Window, const QString &Section = QString());
void LoadToolbarPositions(QObject *Owner);

inline constexpr int ToolbarPositionRev = 2006;
