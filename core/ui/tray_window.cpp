#include "ui/tray_window.h"

#include <QAction>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

namespace bvxwin {

void HideToTrayWhenMinimized(QWidget *Window, QEvent *Event, QSystemTrayIcon *Tray,
                             const QAction *Switch)
{
    if (Event->type() != QEvent::WindowStateChange || !Window->isMinimized() || !Tray || !Switch
        || !Switch->isChecked())
        return;
    QPointer<QSystemTrayIcon> tray(Tray);
    QMetaObject::invokeMethod(Window, [Window, tray] {
        if (Window->isMinimized() && tray) {
            tray->show();
            Window->hide();
        }
    }, Qt::QueuedConnection);
}

void RestoreFromTray(QWidget *Window, QSystemTrayIcon *Tray)
{
    Window->showNormal();
    Window->raise();
    Window->activateWindow();
    if (Tray)
        Tray->hide();
}

} // namespace bvxwin
