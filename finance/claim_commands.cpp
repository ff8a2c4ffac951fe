// The main window's claim commands (see the header).
#include "claim_commands.h"
#include "debtor_windows.h"

#include "main_window.h"
#include "pos_reports_menu.h"

#include "payments/claim_editor.h"
#include "payments/contract_info_window.h"
#include "payments/claim_tab.h"
#include "notifications/data/notification_routines.h"
#include "payments/data/claims.h"
#include "payments/data/pos_reports.h"
#include "payments/reg_payment.h"

#include "session/session.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QMenu>
#include <QPointer>

#include <functional>

// AWithGroup decides whether the group box exists at all. Without it cmbGroup stays null, and
// GroupId relies on that.
TfrmClaimsParams::TfrmClaimsParams(QWidget *Parent, bool AWithGroup) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmClaimsParams"));
    setWindowTitle(AWithGroup ? QStringLiteral("Создать обращения для клиентов") : QStringLiteral("Создать обращение"));
    auto *f = new QFormLayout(this);
    if (AWithGroup) {
        cmbGroup = new QComboBox(this);
        cmbGroup->setObjectName(QStringLiteral("cmbGroup"));
        // A failure to read the groups is shown here and goes no further: the dialog still opens,
        // with whatever entries were added before the error.
        try {
            // The pair's second part is the caption and its first part is the item data, which
            // GroupId reads back as the id.
            for (const auto &g : TPosReports::ClientGroups(CurrentDBConnection()))
                cmbGroup->addItem(g.second, g.first);
        } catch (const std::exception &e) {
            ErrorDlg(this, PaymentErrorText(e), {bvx_mbOK});
        }
        f->addRow(QStringLiteral("Должники группы:"), cmbGroup);
    }
    edDate = new QDateEdit(QDate::currentDate(), this);
    edDate->setObjectName(QStringLiteral("edDate"));
    edDate->setCalendarPopup(true);
    chbToday = new QCheckBox(QStringLiteral("Сегодня"), this);
    chbToday->setObjectName(QStringLiteral("chbToday"));
    // The date box is greyed while the check box is on, because OnDate then ignores its value.
    connect(chbToday, &QCheckBox::toggled, this, [this](bool AOn) { edDate->setEnabled(!AOn); });
    f->addRow(QStringLiteral("Укажите дату обращения"), edDate);
    f->addRow(QString(), chbToday);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    f->addRow(bb);
}

// Gives midnight of the chosen day, or the current moment cut to whole seconds when the check box
// is on. The clock is read at the call, not when the box is ticked, so two calls may give
// different moments.
QDateTime TfrmClaimsParams::OnDate() const
{
    if (chbToday->isChecked()) {
        const QDateTime n = QDateTime::currentDateTime();
        // Taking away the millisecond part drops the fraction: 14:05:07.345 becomes 14:05:07.000.
        return n.addMSecs(-n.time().msec());
    }
    return edDate->date().startOfDay();
}

// Gives 0 both for a dialog made without the group box and for an empty list, whose current data
// is an invalid QVariant and converts to 0.
qint64 TfrmClaimsParams::GroupId() const { return cmbGroup ? cmbGroup->currentData().toLongLong() : 0; }

// Finds the debtors and makes their claims under one try block, so a failure of either step ends
// in the same message and -1. A result of 0 is a success: the group had no debtors or no claims
// were made.
int CreateClaimsForGroup(QWidget *AOwner, qint64 AGroupId, const QDateTime &AOnDate, int AClaimType)
{
    TbuDBConnection *db = CurrentDBConnection();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const QList<qint64> clients = TClaims::GroupDebtors(db, AGroupId, AOnDate);
        // With no debtors the creation call is skipped, and the user is told that 0 claims were
        // made. The claims are made by contracts here, with no question about the detail.
        const QList<qint64> ids = clients.isEmpty() ? QList<qint64>() : TClaims::CreateClaims(db, clients, AOnDate, AClaimType, cmContract);
        // The override cursor is taken off before the message, on this path and in the handler, so
        // that the dialog does not appear under the wait cursor. Each set needs exactly one
        // restore, as Qt keeps these cursors on a stack.
        QApplication::restoreOverrideCursor();
        InformationDlg(AOwner, QStringLiteral("Было создано %1 обращений").arg(ids.size()), {bvx_mbOK});
        return int(ids.size());
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        ErrorDlg(AOwner, QStringLiteral("Ошибка при создании обращений для клиентов: ") + PaymentErrorText(e), {bvx_mbOK});
        return -1;
    }
}

// Keeps the ticked ids until the program ends. Clients and balance accounts have separate lists,
// since an id of one kind means nothing in the other. The reference lets callers both read the
// list and assign to it.
QList<qint64> &LastChosenForClaims(bool AAccounts)
{
    static QList<qint64> clients, accounts;
    return AAccounts ? accounts : clients;
}

// Asks up to three questions in turn: the detail (for ctClaim only), the clients or accounts, and
// the date. Cancelling any of them returns -1 before anything is created.
int CreateClaimsForClients(QWidget *AOwner, int AClaimType)
{
    // Other claim types skip the question and keep the detail by contracts.
    int detail = cmContract;
    if (AClaimType == ctClaim) {
        QInputDialog d(AOwner);
        d.setObjectName(QStringLiteral("frmClaimDetail"));
        d.setWindowTitle(QStringLiteral("Создать обращения для клиентов"));
        d.setLabelText(QStringLiteral("Укажите детализацию обращения"));
        const QStringList details{QStringLiteral("по договорам"), QStringLiteral("по балансовым счетам")};
        d.setComboBoxItems(details);
        d.setComboBoxEditable(false);
        d.setTextValue(details.first());
        if (d.exec() != QDialog::Accepted)
            return -1;
        // The position in the list serves as the detail code, so the order of the captions must
        // agree with cmContract and cmAccount. An unknown text gives -1 from indexOf, which is
        // raised to 0, the first entry.
        detail = std::max(0, int(details.indexOf(d.textValue())));
    }
    // This flag picks what the selection window lists and also which remembered choice is used.
    // The ids in chosen are therefore account ids when it is set and client ids otherwise.
    const bool accounts = detail == cmAccount;
    TfrmChooseClients choose(AOwner, nullptr, accounts);
    choose.SetChecked(LastChosenForClaims(accounts));
    choose.Search();
    if (choose.exec() != QDialog::Accepted)
        return -1;
    // Stored before the checks that follow, so the choice is offered again even if the date dialog
    // is then cancelled. Pressing OK with nothing ticked clears the remembered list.
    LastChosenForClaims(accounts) = choose.Checked();
    const QList<qint64> chosen = choose.Checked();
    // An empty choice counts as a cancel: no date is asked and no message appears.
    if (chosen.isEmpty())
        return -1;
    TfrmClaimsParams p(AOwner, false);
    if (p.exec() != QDialog::Accepted)
        return -1;
    TbuDBConnection *db = CurrentDBConnection();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The detail is passed along with the ids because it tells whether they belong to clients
        // or to accounts.
        const QList<qint64> ids = TClaims::CreateClaims(db, chosen, p.OnDate(), AClaimType, detail);
        QApplication::restoreOverrideCursor();
        InformationDlg(AOwner, QStringLiteral("Было создано %1 обращений").arg(ids.size()), {bvx_mbOK});
        return int(ids.size());
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        ErrorDlg(AOwner, QStringLiteral("Ошибка при создании обращений для клиентов: ") + PaymentErrorText(e), {bvx_mbOK});
        return -1;
    }
}

// Follows the same course as CreateClaimsForClients, but without the questions about detail and
// date: the selection window is the only step before the work starts.
int CreateNotificationsForClients(QWidget *AOwner)
{
    // The clients' list is the one "Претензии" by contracts keeps: the same clients come back ticked.
    TfrmChooseClients choose(AOwner, nullptr, false);
    choose.SetChecked(LastChosenForClaims(false));
    choose.Search();
    if (choose.exec() != QDialog::Accepted)
        return -1;
    // This writes to the list shared with the claims by contracts, so a choice made here is also
    // the one offered there next time.
    LastChosenForClaims(false) = choose.Checked();
    const QList<qint64> chosen = choose.Checked();
    if (chosen.isEmpty())
        return -1;
    TbuDBConnection *db = CurrentDBConnection();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The number of ids returned may differ from the number of clients chosen, since a client
        // can owe in more than one currency. The message and the result count notifications, not
        // clients.
        const QList<qint64> ids = TNotificationRoutines::CreateDebtNotifications(db, chosen);
        QApplication::restoreOverrideCursor();
        InformationDlg(AOwner, QStringLiteral("Было создано %1 оповещений").arg(ids.size()), {bvx_mbOK});
        return int(ids.size());
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        ErrorDlg(AOwner, QStringLiteral("Ошибка при создании оповещений для клиентов: ") + PaymentErrorText(e), {bvx_mbOK});
        return -1;
    }
}

// Fills the menu with a direct command for the current client, a submenu for many clients and the
// report of all claims. The actions keep a pointer to the main window and read its client and its
// claims frame when triggered, so the menu need not be rebuilt when either changes.
void BuildClaimsMenu(QMenu *AMenu, TfrmMain *AMain)
{
    QAction *acClientClaim = AMenu->addAction(QStringLiteral("Создать обращение..."));
    acClientClaim->setObjectName(QStringLiteral("acClientClaim"));
    // The main window is the context object of the connection, so Qt drops the handler when the
    // window is destroyed and the captured pointer is not used after that.
    QObject::connect(acClientClaim, &QAction::triggered, AMain, [AMain] {
        // With no client selected the command does nothing.
        if (AMain->ClientID() <= 0)
            return;
        TfrmClaimsParams p(AMain, false);
        if (p.exec() != QDialog::Accepted)
            return;
        // The claims tab makes its frame on its first show, so frameClaims may still be null
        // afterwards. Such a frame loads its client when it is first shown and needs no refresh
        // here.
        CreateClientClaimsInteractive(AMain, CurrentDBConnection(), AMain->ClientID(), p.OnDate(), 0, cmContract);
        if (AMain->frameClaims)
            AMain->frameClaims->Refresh();
    });
    // Claims, addresses and notifications for many clients chosen in the selection window.
    QMenu *many = AMenu->addMenu(QStringLiteral("Создать обращения к клиентам..."));
    many->setObjectName(QStringLiteral("tbxsiCreateClaimsOrNotiications"));
    // Adds one command to the submenu. ARun does the whole job with its dialogs and returns the
    // number made or -1.
    const auto forClients = [many, AMain](const char *AName, const QString &ACaption, const QString &AHint,
                                          const std::function<int()> &ARun) {
        QAction *a = many->addAction(ACaption);
        a->setObjectName(QString::fromLatin1(AName));
        a->setToolTip(AHint);
        // ARun is captured by value, because the reference parameter refers to a temporary that is
        // gone once the helper returns, long before the action is triggered.
        QObject::connect(a, &QAction::triggered, AMain, [AMain, ARun] {
            // The run comes first in the condition, so it takes place whether or not the claims
            // frame exists. Any result from 0 up refreshes the frame, while -1, a cancel or an
            // error already shown, leaves it alone.
            if (ARun() >= 0 && AMain->frameClaims)
                AMain->frameClaims->Refresh();
        });
    };
    forClients("acCreateClaimsForClients", QStringLiteral("Претензии"), QStringLiteral("Создать обращения для клиентов..."),
               [AMain] { return CreateClaimsForClients(AMain, ctClaim); });
    forClients("acCreateAddressesForClients", QStringLiteral("Создать обращения для клиентов..."),
               QStringLiteral("Создать обращения для клиентов..."),
               [AMain] { return CreateClaimsForClients(AMain, ctNotification); });
    forClients("acCreateNotificationsForClients", QStringLiteral("Создать оповещения для клиентов..."),
               QStringLiteral("Создать оповещения для клиентов..."), [AMain] { return CreateNotificationsForClients(AMain); });
    // The claims of all clients are a report of the financial report frame.
    AddPosReportAction(AMenu, AMain, prAllClaims);
}

// Returns the action so that the caller can go on working with it. The menu owns the action, so
// the caller must not delete it.
QAction *AddContractInfoAction(QMenu *AMenu, TfrmMain *AMain)
{
    QAction *acContractInfo = AMenu->addAction(QStringLiteral("Информация по договорам..."));
    acContractInfo->setObjectName(QStringLiteral("acContractInfo"));
    QObject::connect(acContractInfo, &QAction::triggered, AMain, [AMain] {
        // The client is read at the moment of the click, and without one the window does not open.
        if (AMain->ClientID() <= 0)
            return;
        // The window lives on the stack and runs modally, so it keeps the client it was opened
        // with and is destroyed on closing.
        TfrmContractInfo f(AMain, CurrentDBConnection(), AMain->ClientID());
        f.exec();
    });
    return acContractInfo;
}
