#pragma once

class QAction;
class QEvent;
class QSystemTrayIcon;
class QWidget;

namespace bvxwin {

// A main window that minimises into the tray while Switch is checked: call from changeEvent, which
// also runs while the window is being built, before the tray icon and the switch exist. The hide waits for the minimise
// to finish, or the window manager shows the window again.
void HideToTrayWhenMinimized(QWidget *Window, QEvent *Event, QSystemTrayIcon *Tray,
                             const QAction *Switch);

// The tray icon's click: the window comes back in front and the icon goes.
void RestoreFromTray(QWidget *Window, QSystemTrayIcon *Tray);

} // namespace bvxwin
