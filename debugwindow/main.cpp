// bvxDebugWindow: one window that lists the debug lines of every program of the suite.
#include "ground/time_zone.h"
#include "debug_window.h"
#include "ui/application.h"

#include <QApplication>

int main(int argc, char **argv)
{
    PinLocalTimeZone();
    QApplication app(argc, argv);
    InstallQtRussianTexts(&app);
    QApplication::setApplicationName(QStringLiteral("bvxDebugWindow"));
    QApplication::setOrganizationName(QStringLiteral("Korvald"));

    // One instance: a second start brings the running window forward and ends.
    if (DbgActivateReceiver(TfrmDebugIt::ReceiverName()))
        return 0;
    TfrmDebugIt window;
    if (!window.Receiver().IsListening() && DbgActivateReceiver(TfrmDebugIt::ReceiverName()))
        return 0; // another start won the race
    window.show();
    return app.exec();
}
