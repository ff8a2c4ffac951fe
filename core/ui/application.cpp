#include "ui/application.h"

#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/app_windows.h"

#include <QTimer>

namespace {

void ShowUnhandled(const std::exception &E)
{
    if (TBrovixConnection *session = CurrentConnection()) {
        session->HandleApplicationException(E);
        return;
    }
    if (dynamic_cast<const EAbort *>(&E))
        return;
    MsgBox(nullptr, InnerExceptionsText(E, false), QGuiApplication::applicationDisplayName(), MB_OK | MB_ICONERROR);
}

} // namespace

TbvxApplication::TbvxApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    InstallAppWindows();
}

bool TbvxApplication::notify(QObject *receiver, QEvent *event)
{
    return DeliverCatchingExceptions([&] { return QApplication::notify(receiver, event); });
}

bool DeliverCatchingExceptions(const std::function<bool()> &Deliver)
{
    try {
        return Deliver();
    } catch (const std::exception &e) {
        try {
            ShowUnhandled(e);
        } catch (...) {
            // Showing the error failed as well; the program goes on.
        }
    } catch (...) {
        try {
            ShowUnhandled(EbvxException(QStringLiteral("Unknown exception")));
        } catch (...) {
        }
    }
    return false;
}

void GuardedCall(const std::function<void()> &Proc)
{
    DeliverCatchingExceptions([&] {
        Proc();
        return true;
    });
}

void GuardedSingleShot(int Msec, QObject *Context, std::function<void()> Proc)
{
    QTimer::singleShot(Msec, Context, [Proc = std::move(Proc)] { GuardedCall(Proc); });
}
