#pragma once
// The main window's claim commands: a claim for the current client, claims for the debtors of a
// client group in one piece of work, and the window of all clients' claims.

#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QAction;
class QMenu;
class TfrmMain;

// "Укажите дату обращения" with "Сегодня" (the moment of OK) and, for many clients, the group.
class TfrmClaimsParams : public QDialog
{
    Q_OBJECT
public:
    TfrmClaimsParams(QWidget *Parent, bool AWithGroup);
    QDateTime OnDate() const;
    qint64 GroupId() const;

    QDateEdit *edDate = nullptr;
    QCheckBox *chbToday = nullptr;
    QComboBox *cmbGroup = nullptr;
};

// Adds the claim commands to the menu: a claim for the main window's current client, the submenu
// for many clients and the window of all clients' claims.
void BuildClaimsMenu(QMenu *AMenu, TfrmMain *AMain);
// The contract page of the current client.
QAction *AddContractInfoAction(QMenu *AMenu, TfrmMain *AMain);

// "Претензии" (claim type 0: the detail by contracts or balance accounts asked first) and
// addresses (type 1) for the clients or accounts chosen in the selection window (the last choice
// of the run offered again), on the day asked, committed together; the number made, or -1 when
// cancelled or after the error was shown.
int CreateClaimsForClients(QWidget *AOwner, int AClaimType);

// "Создать оповещения для клиентов...": a debt notification per client and currency owed, for
// the clients chosen in the selection window (the clients' last choice offered again), committed
// together; the number made, or -1 when cancelled or after the error was shown.
int CreateNotificationsForClients(QWidget *AOwner);

// Claims (or, with claim type 1, addresses) for the debtors of the group on the day, committed
// together; the number made, or -1 after the error was shown.
int CreateClaimsForGroup(QWidget *AOwner, qint64 AGroupId, const QDateTime &AOnDate, int AClaimType = 0);
