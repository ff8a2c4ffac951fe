#include "ui/application.h"
#include "ui/export_dialog.h"

#include "base/message_sink.h"
#include "ground/db_error.h"
#include "ground/exceptions.h"
#include "ground/time_zone.h"
#include "session/session.h"
#include "ui/app_windows.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

namespace {

// A session the server ended (stopped from bxAdmin, a restart) is said with the offer to
// connect again, instead of leaving the program without a connection.
bool OfferedReconnect(const std::exception &E)
{
    const auto *db = dynamic_cast<const EDBError *>(&E);
    if (!db || !db->IsConnectionLost() || !DM)
        return false;
    // While the reconnect asks for the password, the screens' updates still meet the old
    // session: the reconnect under way is the answer, not a box for each of them.
    if (DM->Reconnecting())
        return true;
    const int answer = ErrorDlg(nullptr, db->Message() + QStringLiteral("\n\nПодключиться к базе данных снова?"),
                                {bvx_mbYes, bvx_mbNo}, {QStringLiteral("Переподключиться"), QStringLiteral("Закрыть")});
    if (answer == mrYes)
        DM->Reconnect();
    return true;
}

void ShowUnhandled(const std::exception &E)
{
    if (OfferedReconnect(E))
        return;
    if (TBrovixConnection *session = CurrentConnection()) {
        session->HandleApplicationException(E);
        return;
    }
    if (dynamic_cast<const EAbort *>(&E))
        return;
    MsgBox(nullptr, InnerExceptionsText(E, false), QGuiApplication::applicationDisplayName(), MB_OK | MB_ICONERROR);
}

// Runs before the QApplication base is built.
int &PinnedTimeZone(int &argc)
{
    PinLocalTimeZone();
    return argc;
}

} // namespace

TbvxApplication::TbvxApplication(int &argc, char **argv) : QApplication(PinnedTimeZone(argc), argv)
{
    InstallQtRussianTexts(this);
    InstallAppWindows();
    InstallExportDialog();
}

bool InstallQtRussianTexts(QCoreApplication *App)
{
    auto *t = new QTranslator(App);
    if (!t->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    return QCoreApplication::installTranslator(t);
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
