// The reports menu (see the header).
#include "pos_reports_menu.h"

#include "main_window.h"
#include "pos_report_frame.h"
#include "setup_dialog.h"

#include "ui/application.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>

void BuildPosReportsMenu(QMenu *AMenu, TfrmMain *AMain)
{
    const QPointer<TfrmMain> main(AMain);
    for (int k = 0; k < PosReportCount; ++k) {
        const auto kind = TPosReport(k);
        if (!TPosReports::IsSupported(kind))
            continue;
        if (k == prAllPayments)
            AMenu->addSeparator();
        QAction *a = AMenu->addAction(TPosReports::Caption(kind) + u"..."_qs);
        a->setObjectName(u"acPosReport%1"_qs.arg(k));
        QObject::connect(a, &QAction::triggered, AMain, [main, kind] {
            GuardedCall([&] {
                if (!main)
                    return;
                // The client kinds report on the main window's client and follow it.
                if (TPosReports::IsClientReport(kind) && main->ClientID() <= 0) {
                    QApplication::beep();
                    return;
                }
                ShowPosReport(main, kind, main->ClientID(), main->ClientName(), [main](TframePosReport *F) {
                    F->OnGoToClient = [main](qint64 C) { if (main) main->GoToClient(C); };
                    F->OnGoToAccount = [main](qint64 C, qint64 A) { if (main) main->GoToAccount(C, A); };
                    F->OnGoToPayment = [main](qint64 C, qint64 P) { if (main) main->GoToPayment(C, P); };
                    F->OnGoToBill = [main](qint64 C, qint64 B) { if (main) main->GoToBill(C, B); };
                });
            });
        });
    }
    AMenu->addSeparator();
    QAction *setup = AMenu->addAction(u"Настройки..."_qs);
    setup->setObjectName(u"acSetup"_qs);
    QObject::connect(setup, &QAction::triggered, AMain, [main] {
        GuardedCall([&] {
            if (main)
                ShowSetup(main);
        });
    });
}
