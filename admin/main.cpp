// bxAdmin: the administrator's program. The program body creates only the data module; its
// start-up shows the splash with the login, connects and creates the main window.
#include "data_module.h"
#include "main_window.h"
#include "shell/splash.h"

#include "ui/application.h"
#include "ui/export_dialog.h"
#include "ui/class_registry.h"

int main(int argc, char **argv)
{
    TbvxApplication app(argc, argv);
    // Staff at a screen choose where a report script's export goes; the worker keeps its names.
    InstallScriptExportFileDialog();
    QApplication::setApplicationName(QStringLiteral("bxAdmin"));
    QApplication::setOrganizationName(QStringLiteral("Korvald"));
    QApplication::setApplicationDisplayName(QStringLiteral("Admin - BROVIX"));
    RegisterAdminClasses();
    TbvxClassRegistry::Register<TfrmSplash>(QStringLiteral("TfrmSplash"));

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
