/*
 * Connects the session and address code to the Qt windows and clipboard through InstallAppWindows,
 * with application type checks where widgets or the clipboard are needed.
 */
#include "ui/app_windows.h"

#include "addresses/address_services.h"
#include "session/session_windows.h"

#include <QApplication>
#include <QClipboard>
#include <QMainWindow>

namespace {

class TAppWindows : public ISessionWindows
{
public:
    QString ActiveFormCaption() const override
    {
        // Widget calls need a QApplication; a console process gets an empty caption.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return QString();
        QWidget *w = QApplication::activeWindow();
        return w ? w->windowTitle() : QString();
    }

    QString DisplayName() const override { return QGuiApplication::applicationDisplayName(); }

    void CloseMainWindows() override
    {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow *>(w))
                w->close();
    }
};

} // namespace

void InstallAppWindows()
{
    SetSessionWindows(std::make_unique<TAppWindows>());
    SetAddressClipboardWriter([](const QString &text) {
        // The clipboard needs only a GUI application, not widgets; without one the text is
        // dropped.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::clipboard()->setText(text);
    });
}
