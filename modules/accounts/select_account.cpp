// The account chooser (see the header).
#include "accounts/select_account.h"
#include "base/wait_cursor.h"

#include "ground/exceptions.h"
#include "treegrid/virtual_string_tree.h"
#include "ui/application.h"

#include <QApplication>
#include <QLayout>
#include <QShowEvent>
#include <QTimer>

// Runs the modal pick of one account: the constructor builds the selection frame, the first show
// hands it the filters from the public fields and loads it, and OK reads the ticked ids back. The
// fields must be set before the dialog is shown, since later changes to the filters do not reach
// the frame. An OK with nothing ticked leaves _AccountID as it was. SelectWireAccount wraps the
// sequence for callers that only need to know whether the account changed.
TfrmSelectAccount::TfrmSelectAccount(QWidget *AOwner) : TfrmTNTDialog(AOwner)
{
    setObjectName(QStringLiteral("frmSelectAccount"));
    setWindowTitle(QStringLiteral("Выбор счета"));
    SetSizeable(true);
    frameSelectServiceSP1 = new TframeSelectServiceSP(ClientArea());
    frameSelectServiceSP1->setObjectName(QStringLiteral("frameSelectServiceSP1"));
    frameSelectServiceSP1->setMinimumWidth(639);
    ClientArea()->layout()->addWidget(frameSelectServiceSP1);
    // Enter belongs to the tree and the search box, not to OK.
    btOK->setDefault(false);
    btOK->setAutoDefault(false);
    resize(660, 560);
}

TfrmSelectAccount::~TfrmSelectAccount()
{
    frameSelectServiceSP1->Deactivate();
}

void TfrmSelectAccount::showEvent(QShowEvent *Event)
{
    TfrmTNTDialog::showEvent(Event);
    if (FShown)
        return;
    // Set before the loading, so that a later show keeps the tree and its ticks instead of loading
    // again.
    FShown = true;
    GuardedCall([this] {
        TWaitCursorGuard restore;
        TframeSelectServiceSP *f = frameSelectServiceSP1;
        f->Mode = _AccountCat;
        f->Options = 0;
        if (_SelectAccountMode == samFilterByClient)
            f->ClientID = qint32(_ClientID);
        f->Currency = _Currency;
        f->NotAccountId = qint32(_NotAccountId);
        f->Activate();
        QList<qint64> one;
        // A given account wins over the client; under samFilterByClient without an account nothing
        // is preselected.
        if (_AccountID != 0) {
            one << _AccountID;
            f->RestoreCheckedIDs(&one, _AccountCat);
        } else if (_ClientID > 0 && _SelectAccountMode == samSelectClient) {
            one << _ClientID;
            f->RestoreCheckedIDs(&one, smClient);
        }
        // The dialog has its size only now: the preselected node comes into view then.
        QTimer::singleShot(0, this, [f] {
            if (PVirtualNode n = f->vstTree->FocusedNode())
                f->vstTree->ScrollIntoView(n, true);
        });
    });
}

void TfrmSelectAccount::btOKClick()
{
    SetModalResultRaw(mrNone);
    frameSelectServiceSP1->SaveCheckedIDs(&FIdList, _AccountCat);
    if (FIdList.isEmpty()) {
        GuardedCall([] { throw EbvxException(QStringLiteral("Выберите счет")); });
        return;
    }
    _AccountID = FIdList.first();
    TfrmTNTDialog::btOKClick();
}

bool SelectWireAccount(QWidget *AOwner, qint64 ClientID, qint64 &AccountID, TSelectAccountMode Mode)
{
    TfrmSelectAccount dlg(AOwner);
    dlg._AccountCat = smWireAccount;
    dlg._ClientID = ClientID;
    dlg._AccountID = AccountID;
    dlg._SelectAccountMode = Mode;
    // With 15 passed in, picking 15 again counts as no change; picking 22 writes 22 to AccountID
    // and returns true.
    if (dlg.ShowModal() != mrOk || dlg._AccountID == AccountID)
        return false;
    AccountID = dlg._AccountID;
    return true;
}
