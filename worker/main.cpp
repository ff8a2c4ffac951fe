// bxWinService: the background task worker. The program body creates only the data module; its
// start-up shows the login, connects and creates the main window, which polls the queue.
#include "data_module.h"
#include "main_window.h"

#include "reports/report_module.h"
#include "shell/splash.h"
#include "shell/splash_form.h"

#include "ui/application.h"
#include "ui/class_registry.h"

int main(int argc, char **argv)
{
    TbvxApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bxWinService"));
    QApplication::setOrganizationName(QStringLiteral("Korvald"));
    QApplication::setApplicationDisplayName(QStringLiteral("WinSrv - BROVIX"));
    QApplication::setWindowIcon(MainIcon());
    // Without a tray the window stays a window: closing it ends the program.
    QApplication::setQuitOnLastWindowClosed(true);
    RegisterWorkerClasses();

    TDM dm;
    bool started = false;
    DeliverCatchingExceptions([&] {
        dm.DataModuleCreate();
        started = true;
        return true;
    });
    if (!started || !frmMain)
        return started ? 0 : 1;
    return app.exec();
}
