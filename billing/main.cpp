// bxBilling: the billing operator's program. The program body creates only the data module;
// its start-up shows the splash with the login, connects and creates the main window.
#include "data_module.h"

#include "ui/application.h"
#include "ui/export_dialog.h"

int main(int argc, char **argv)
{
    TbvxApplication app(argc, argv);
    // Staff at a screen choose where a report script's export goes; the worker keeps its names.
    InstallScriptExportFileDialog();
    QApplication::setApplicationName(QStringLiteral("bxBilling"));
    QApplication::setOrganizationName(QStringLiteral("Korvald"));
    QApplication::setApplicationDisplayName(QStringLiteral("Billing - BROVIX"));
    RegisterBillingClasses();

    TDM dm;
    bool started = false;
    DeliverCatchingExceptions([&] {
        dm.DataModuleCreate();
        started = true;
        return true;
    });
    // A cancelled login or a failed start leaves no main window: the program ends.
    if (!started || !frmMain)
        return started ? 0 : 1;
    return app.exec();
}
