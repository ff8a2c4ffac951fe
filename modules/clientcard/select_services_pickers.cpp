// The hosts of the selection tree: the service picker and the group picker (see select_services.h).
#include "clientcard/select_services.h"

#include "base/wait_cursor.h"
#include "ground/exceptions.h"
#include "treegrid/virtual_string_tree.h"
#include "ui/application.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QShowEvent>

// ======================================================================== the service picker

TfrmSelectServices::TfrmSelectServices(QWidget *AOwner) : TfrmTNTDialog(AOwner)
{
    setObjectName(QStringLiteral("frmSelectServices"));
    setWindowTitle(u"Выбор услуг"_qs);
    SetSizeable(true);
    frameSelectServiceSP1 = new TframeSelectServiceSP(ClientArea());
    frameSelectServiceSP1->setObjectName(u"frameSelectServiceSP1"_qs);
    frameSelectServiceSP1->setMinimumWidth(640);
    ClientArea()->layout()->addWidget(frameSelectServiceSP1);
    // With both flags off, Enter pressed inside the frame does not press OK, so it stays free for
    // the tree.
    btOK->setDefault(false);
    btOK->setAutoDefault(false);
    resize(640, 575);
}

TfrmSelectServices::~TfrmSelectServices()
{
    // Runs while the frame still exists: it is a child widget, and Qt deletes those only after
    // this destructor body has finished.
    frameSelectServiceSP1->Deactivate();
}

void TfrmSelectServices::showEvent(QShowEvent *Event)
{
    TfrmTNTDialog::showEvent(Event);
    // A show event comes again whenever a hidden dialog is shown. FShown lets only the first one
    // fill the frame, so later ones do not overwrite the user's checks.
    if (FShown)
        return;
    FShown = true;
    GuardedCall([this] {
        TWaitCursorGuard restore;
        TframeSelectServiceSP *f = frameSelectServiceSP1;
        // The parameters are handed over here and not in the constructor, so the caller can set
        // them between creating the dialog and showing it.
        f->Mode = _Mode;
        f->Options = _Options;
        f->ServiceClasses = _ServiceClasses;
        f->AccountingTypes = _AccountingTypes;
        f->CheckSrvGroupParam = _CheckSrvGroupParam;
        f->ClientGroupID = _ClientGroupID;
        f->ClientID = _ClientId;
        f->ContractID = _ContractId;
        f->StrictClientGroupId = _StrictClientGroupId;
        f->Activate();
        if (_SelectedIDs)
            f->RestoreCheckedIDs(_SelectedIDs, _Mode);
    });
}

void TfrmSelectServices::btOKClick()
{
    // The caller's list is both input and output: the first show checks its ids, and OK writes the
    // checked ones back under the same _Mode. A null list skips both steps. It is saved before the
    // base handler runs, so it is already up to date whatever that handler does to the dialog.
    if (_SelectedIDs)
        frameSelectServiceSP1->SaveCheckedIDs(_SelectedIDs, _Mode);
    TfrmTNTDialog::btOKClick();
}

// ======================================================================== the group picker

TfrmSelectSrvGroupSP::TfrmSelectSrvGroupSP(QWidget *AOwner) : TfrmTNTDialog(AOwner)
{
    setObjectName(QStringLiteral("frmSelectSrvGroupSP"));
    setWindowTitle(u"Выбор группы услуг"_qs);
    SetSizeable(true);
    frameSelectServiceSP1 = new TframeSelectServiceSP(ClientArea());
    frameSelectServiceSP1->setObjectName(u"frameSelectServiceSP1"_qs);
    ClientArea()->layout()->addWidget(frameSelectServiceSP1);
    btOK->setDefault(false);
    btOK->setAutoDefault(false);
    // OK is not a default button here, so Enter in the tree would not reach it. The filter passes
    // the tree's keys through eventFilter, which presses OK.
    frameSelectServiceSP1->vstTree->installEventFilter(this);
    resize(640, 575);
}

bool TfrmSelectSrvGroupSP::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == frameSelectServiceSP1->vstTree && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // click() does nothing on a disabled button, but the key is still consumed and the
            // tree does not get it.
            btOK->click();
            return true;
        }
    }
    return TfrmTNTDialog::eventFilter(Watched, Event);
}

TfrmSelectSrvGroupSP::~TfrmSelectSrvGroupSP()
{
    frameSelectServiceSP1->Deactivate();
}

void TfrmSelectSrvGroupSP::showEvent(QShowEvent *Event)
{
    TfrmTNTDialog::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    GuardedCall([this] {
        TWaitCursorGuard restore;
        TframeSelectServiceSP *f = frameSelectServiceSP1;
        f->Mode = Mode;
        f->ServiceClasses = ServiceClasses;
        f->AccountingTypes = AccountingTypes;
        f->ClientGroupID = ClientGroupID;
        f->StrictClientGroupId = StrictClientGroupId;
        f->Activate();
        if (Mode == smContract)
            setWindowTitle(u"Выбор договора"_qs);
        QList<qint64> one;
        // Only the most specific known id is restored: the group, else the contract, else the
        // client. With SrvGroupID 0, ContractID 15 and ClientID 3, just contract 15 is passed on.
        // An id of zero or less counts as not set.
        if (SrvGroupID > 0) {
            one << SrvGroupID;
            f->RestoreCheckedIDs(&one, smSrvGroup);
        } else if (ContractID > 0) {
            one << ContractID;
            f->RestoreCheckedIDs(&one, smContract);
        } else if (ClientID > 0) {
            one << ClientID;
            f->RestoreCheckedIDs(&one, smClient);
        }
    });
}

void TfrmSelectSrvGroupSP::btOKClick()
{
    TframeSelectServiceSP *f = frameSelectServiceSP1;
    // The results for group and contract are ignored, so a choice without them is accepted. The
    // client is required: without one the return below keeps the base handler from running.
    f->GetSelectedID(smSrvGroup, SrvGroupID, SrvGroupName);
    f->GetSelectedID(smContract, ContractID, ContractName);
    if (!f->GetSelectedID(smClient, ClientID, ClientName)) {
        GuardedCall([] { throw EbvxException(u"Не могу определить клиента"_qs); });
        return;
    }
    TfrmTNTDialog::btOKClick();
}
