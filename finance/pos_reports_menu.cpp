// The report commands (see the header).
#include "pos_reports_menu.h"

#include "main_window.h"
#include "pos_report_frame.h"

#include "ui/application.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>

namespace {

// Turns one constant table into menu actions for the report kinds. The two lookup functions search
// the table by kind, and AddPosReportAction uses both to label and name the action it adds.
// Nothing is opened until the action is triggered: its handler then reads the client from the main
// window, opens the report window and fills in that window's jump callbacks.
struct TReportCommand
{
    TPosReport Kind;
    const char *Name;
    const char16_t *Caption;
};

// Each kind appears once, as the search stops at the first match. Names are read as Latin-1, so
// they must stay plain ASCII; captions are UTF-16 and may hold Cyrillic.
const TReportCommand Commands[] = {
    {prCalls, "acRepAllCalls", u"Все звонки..."},
    {prZonedCalls, "acRepZonedCalls", u"Звонки по зонам..."},
    {prZonedInet, "acRepZonedInet", u"Интернет по зонам..."},
    {prAllPayments, "acAllPayments", u"Платежи всех клиентов..."},
    {prAllPaySums, "acAllPaySums", u"Сводная по платежам..."},
    {prAllBillSums, "acAllPayBills", u"Сводная по счетам..."},
    {prAllBalance, "acAllBalance", u"Баланс всех клиентов..."},
    {prAllAccountBalance, "acAllAccountBalance", u"Балансовые счета всех клиентов..."},
    {prAllPrepayments, "acAllPrepayments", u"Предоплаты клиентов..."},
    {prAllPaymentsByBills, "acAllPaymentsByBills", u"Распределение платежей по счетам..."},
    {prAllPaymentsByPeriods, "acAllPaymentsByPeriods", u"Распределение платежей по периодам..."},
    {prAllDebtsByPeriods, "acAllDebtsByPeriods", u"Распределение задолженностей по периодам..."},
    {prAllClaims, "acAllClaims", u"Обращения всех клиентов..."},
    {prAllCharges, "acAllCharges", u"Сводная по начислениям..."},
    {prAllBills, "acAllBills", u"Платежные документы всех клиентов..."},
    {prAllClientDebtsNotifications, "acAllClientDebtsNotifications", u"Уведомления о задолженности клиентов..."},
};

// Returns a pointer into the constant table, or nullptr for a kind that has no row; both callers
// turn nullptr into an empty string.
const TReportCommand *CommandOf(TPosReport AKind)
{
    for (const TReportCommand &c : Commands)
        if (c.Kind == AKind)
            return &c;
    return nullptr;
}

} // namespace

QString PosReportActionName(TPosReport AKind)
{
    const TReportCommand *c = CommandOf(AKind);
    return c ? QString::fromLatin1(c->Name) : QString();
}

QString PosReportMenuCaption(TPosReport AKind)
{
    const TReportCommand *c = CommandOf(AKind);
    return c ? QString::fromUtf16(c->Caption) : QString();
}

QAction *AddPosReportAction(QMenu *AMenu, TfrmMain *AMain, TPosReport AKind)
{
    // The jump callbacks are stored in the report frame and may be called after the main window is
    // gone, so they hold this weak pointer and test it before each jump.
    const QPointer<TfrmMain> main(AMain);
    QAction *a = AMenu->addAction(PosReportMenuCaption(AKind));
    a->setObjectName(PosReportActionName(AKind));
    if (AKind == prAllDebtsByPeriods)
        a->setToolTip(u"(за последние 3 месяца)"_qs);
    QObject::connect(a, &QAction::triggered, AMain, [main, AKind] {
        GuardedCall([&] {
            if (!main)
                return;
            // The client kinds report on the main window's client and follow it.
            if (TPosReports::IsClientReport(AKind) && main->ClientID() <= 0) {
                QApplication::beep();
                return;
            }
            // Id and name are read at the click, so the report gets the client current then, not
            // the one current when the menu was built.
            ShowPosReport(main, AKind, main->ClientID(), main->ClientName(), [main](TframePosReport *F) {
                F->OnGoToClient = [main](qint64 C) { if (main) main->GoToClient(C); };
                F->OnGoToAccount = [main](qint64 C, qint64 A) { if (main) main->GoToAccount(C, A); };
                F->OnGoToPayment = [main](qint64 C, qint64 P) { if (main) main->GoToPayment(C, P); };
                F->OnGoToBill = [main](qint64 C, qint64 B) { if (main) main->GoToBill(C, B); };
                F->OnGoToClaim = [main](qint64 C, qint64 Id) { if (main) main->GoToClaim(C, Id); };
            });
        });
    });
    // The menu owns the action; the caller must not delete it.
    return a;
}
