// bxClients: the clients program. The program body creates only the data module; its start-up
// shows the splash with the login, connects and creates the main window.
#include "data_module.h"
#include "register_classes.h"
#include "script_functions.h"
#include "shell/splash_form.h"

#include "session/address_session.h"
#include "ui/application.h"
#include "ui/export_dialog.h"

int main(int argc, char **argv)
{
    TbvxApplication app(argc, argv);
    // Staff at a screen choose where a report script's export goes; the worker keeps its names.
    InstallScriptExportFileDialog();
    QApplication::setApplicationName(QStringLiteral("bxClients"));
    QApplication::setOrganizationName(QStringLiteral("Korvald"));
    QApplication::setApplicationDisplayName(QStringLiteral("Clients - BROVIX"));
    QApplication::setWindowIcon(MainIcon());
    RegisterClientsClasses();
    InstallSessionAddressServices();
    // The report scripts' functions of the current objects, for the program's life.
    RegisterClientsScriptFunctions();
    struct TUnregister
    {
        ~TUnregister() { UnregisterClientsScriptFunctions(); }
    } unregister;

    TDM dm;
    bool started = false;
    DeliverCatchingExceptions([&] {
        dm.DataModuleCreate();
        started = true;
        return true;
    });
    // A cancelled login or a failed start leaves no main window: the program ends, the data
    // module closing what it opened.
    if (!started || !frmMain)
        return started ? 0 : 1;
    return app.exec();
}
