#pragma once
// The account chooser "Выбор счета": one balance account picked in the selection tree of
// clients and their accounts, or, in one mode, the tree of one client only. The resource card
// chooses the account that pays for a resource with it.
//
// The caller creates it, sets the public fields, shows it modally and, after OK, reads _AccountID.

#include "clientcard/select_services.h"

#include <QList>

enum TSelectAccountMode { samSelectClient, samFilterByClient };

class TfrmSelectAccount : public TfrmTNTDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectAccount(QWidget *AOwner = nullptr);
    ~TfrmSelectAccount() override;

    TframeSelectServiceSP *frameSelectServiceSP1 = nullptr;
    qint64 _ClientID = 0;
    // The kind of tree node picked: all, service or resource accounts.
    TClientSelectObject _AccountCat = smAllAccount;
    // In: the account preselected (0 none); out: the one picked.
    qint64 _AccountID = 0;
    // Only accounts in this currency (empty: any).
    QString _Currency;
    // This account is left out (0 none).
    qint64 _NotAccountId = 0;
    TSelectAccountMode _SelectAccountMode = samSelectClient;

protected:
    void showEvent(QShowEvent *Event) override;
    void btOKClick() override;

private:
    bool FShown = false;
    QList<qint64> FIdList;
};

// The chooser over a resource's account: Mode 0 starts from the client (any client may be
// chosen), 1 lists the accounts of the resource's client only. True when a different account
// was chosen; AccountID is then that account.
bool SelectWireAccount(QWidget *AOwner, qint64 ClientID, qint64 &AccountID, TSelectAccountMode Mode);
