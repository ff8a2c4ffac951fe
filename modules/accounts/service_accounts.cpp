// The balance accounts of a service (see the header).
#include "accounts/service_accounts.h"
#include "base/wait_cursor.h"

#include "clientcard/contracts_list_routines.h"
#include "accounts/select_account.h"
#include "accounts/client_accounts.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "treegrid/virtual_string_tree.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "session/session.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Loads the accounts a service may be paid from, shows them as a checklist and turns the user's
// ticks and order into link rows. Two private container clones hold the accounts and the links; a
// tree node joins an account record with its link, if there is one, and a state that follows the
// check box. Activation must come first, as it fills the clones and the tree; ticks and moves then
// change only the nodes. SaveAccounts walks the nodes from top to bottom and derives its
// statements from state, position and stored priority.
std::unique_ptr<TbuDataContainer> CloneOf(const char *Name)
{
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *src = db ? db->FindContainer(QString::fromLatin1(Name)) : nullptr;
    if (!src)
        throw EbvxException(QStringLiteral("Нет описания данных %1").arg(QString::fromLatin1(Name)));
    return src->CreateClone(QString(), QStringLiteral("_srvacc"), ccoIndexes, QString());
}

} // namespace

TframeServiceAccounts::TframeServiceAccounts(QWidget *AOwner) : QWidget(AOwner)
{
    setObjectName(QStringLiteral("frameServiceAccounts"));
    FAccounts = CloneOf("accounts");
    FLinks = CloneOf("accounts_services");
    FflPriority = FLinks->FieldByName(u"priority");
    FflRemark = FAccounts->FieldByName(u"remark");
    FflName = FAccounts->FieldByName(u"name_remark");
    FflAccountID = FAccounts->FieldByName(u"account_id");

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("tbAccounts"));
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(4, 2, 4, 2);
    lblCaption = new QLabel(QStringLiteral("Счета услуги (в порядке убывания приоритета) "), bar);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    btUp = new QToolButton(bar);
    btUp->setObjectName(QStringLiteral("btUp"));
    btUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    btUp->setToolTip(QStringLiteral("Повысить приоритет счета"));
    btDown = new QToolButton(bar);
    btDown->setObjectName(QStringLiteral("btDown"));
    btDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    btDown->setToolTip(QStringLiteral("Понизить приоритет счета"));
    h->addWidget(lblCaption);
    h->addStretch();
    h->addWidget(btUp);
    h->addWidget(btDown);
    v->addWidget(bar);

    vstAcc = new TVirtualStringTree(this);
    vstAcc->setObjectName(QStringLiteral("vstAcc"));
    vstAcc->setFont(QApplication::font());
    // Must precede the first AddChild: Fill writes a TNodeData into the room reserved here.
    vstAcc->SetNodeDataSize(int(sizeof(TNodeData)));
    vstAcc->Header().Columns().Add().Text = QStringLiteral("Счет");
    vstAcc->Header().Columns().Add().Text = QStringLiteral("Валюта");
    vstAcc->Header().Columns()[0].SetWidth(360);
    vstAcc->Header().Columns()[1].SetWidth(80);
    vstAcc->SetMiscOptions(vstAcc->MiscOptions() | toCheckSupport);
    vstAcc->SetPaintOptions(vstAcc->PaintOptions() & ~TVTOptions(toShowRoot | toShowTreeLines | toShowButtons));
    vstAcc->SetSelectionOptions(vstAcc->SelectionOptions() | toFullRowSelect);
    vstAcc->OnGetText = [this](PVirtualNode Node, TColumnIndex Column, TVSTTextType, QString &CellText) {
        CellText = this->CellText(Node, Column);
    };
    vstAcc->OnChecked = [this](PVirtualNode Node) {
        TNodeData *d = NodeData(Node);
        if (!d)
            return;
        // The box decides: ticked is linked or to link, unticked is to unlink or nothing.
        const bool ticked = IsChecked(vstAcc->CheckState(Node));
        // Link is not changed here, so it still tells what was loaded: unticking a linked row and
        // ticking it again takes the state 1, -1, 1 and ends where it began.
        d->State = ticked ? (d->Link ? stLinked : stNewLink) : (d->Link ? stUnlinked : stNotLinked);
    };
    vstAcc->OnFocusChanged = [this](PVirtualNode, TColumnIndex) { UpdateButtons(); };
    // The list stays disabled until DoActivate has filled it; UpdateButtons and MoveFocused test
    // this as well.
    vstAcc->setEnabled(false);
    v->addWidget(vstAcc, 1);
    connect(btUp, &QToolButton::clicked, this, [this] { GuardedCall([this] { btUpClick(); }); });
    connect(btDown, &QToolButton::clicked, this, [this] { GuardedCall([this] { btDownClick(); }); });
    UpdateButtons();
}

// The clones are members, freed right after this body, while the tree is a child widget that the
// QWidget base deletes later still. Without the Clear the nodes would outlive the records they
// point to.
TframeServiceAccounts::~TframeServiceAccounts()
{
    // The nodes point into the clones: they go first.
    vstAcc->Clear();
}

// Returns 1 for a message the frame knows and 0 for others. Refresh and deactivate are accepted
// but do nothing, so pending ticks survive both.
qintptr TframeServiceAccounts::Perform(int Msg)
{
    switch (Msg) {
    case WM_SRVACC_ACTIVATE:
        DoActivate();
        return 1;
    case WM_SRVACC_REPAINT:
        vstAcc->Invalidate();
        return 1;
    case WM_SRVACC_REFRESH:
    case WM_SRVACC_DEACTIVATE:
        return 1;
    default:
        return 0;
    }
}

// The ids go in first because the loading reads them. The frame is disabled last: a Qt child of a
// disabled widget reports itself disabled, so MoveFocused refuses to work in a read-only host even
// though DoActivate has enabled the list.
void TframeServiceAccounts::ActivateFor(qint64 AClientID, qint64 AContractID, qint64 AServiceID, bool ReadOnly)
{
    ClientID = AClientID;
    ContractID = AContractID;
    ServiceID = AServiceID;
    Activate();
    setEnabled(!ReadOnly);
}

void TframeServiceAccounts::DoActivate()
{
    // A repeated activation must not reload, or it would throw away the ticks and moves not yet
    // saved.
    if (FInitialized)
        return;
    TWaitCursorGuard wait;
    // The client's service accounts without a contract or bound to the service's contract.
    const QString client = FAccounts->FieldByName(u"client_id")->SQLName();
    const QString contract = FAccounts->FieldByName(u"contract_id")->SQLName();
    const QString cat = FAccounts->FieldByName(u"account_cat")->SQLName();
    // For client 7 and contract 12 this selects accounts of category 'S' with client_id 7 whose
    // contract_id is 12 or null. The brackets keep the "or" from letting in other clients'
    // accounts.
    FAccounts->SQLCheckUp(true, true,
                          QStringLiteral("%1 = %2 and (%3 = %4 or %3 is null) and %5 = 'S'")
                              .arg(client)
                              .arg(ClientID)
                              .arg(contract)
                              .arg(ContractID)
                              .arg(cat));
    FLinks->SQLCheckUp(true, true, QStringLiteral("(aser.service_id=%1)").arg(ServiceID));
    Fill();
    vstAcc->setEnabled(true);
    // Set only once both loads and Fill have succeeded: after an exception the next activation
    // tries again, and SaveAccounts does nothing meanwhile. UpdateButtons reads the flag and so
    // comes after it.
    FInitialized = true;
    UpdateButtons();
}

// Makes one node per loaded account and looks its link up by key. A link whose account was not
// loaded gets no node, so SaveAccounts neither renumbers nor deletes it.
void TframeServiceAccounts::Fill()
{
    struct TRow
    {
        TbuRecord Account, Link;
        qint64 Priority;
        QString Name;
    };
    std::vector<TRow> rows;
    TbuRecordSet *accounts = FAccounts->Records();
    for (int i = 0; i < accounts->Count(); ++i) {
        TbuRecord a = accounts->At(i);
        TbuRecord link = nullptr;
        const QVariant key[2] = {QVariant(ServiceID), FflAccountID->GetAsVariant(a)};
        // A miss is reset to null because a null link is what marks the account as not linked, in
        // the sort and in the node states.
        if (!FLinks->Locate(QStringLiteral("service_id;account_id"), TbuValues(key, 2), link))
            link = nullptr;
        // A link without a priority counts as 0 and so sorts ahead of one with priority 1.
        const qint64 priority = link && !FflPriority->IsNull(link) ? FflPriority->AsInt64(link) : 0;
        rows.push_back({a, link, priority, FflName->IsNull(a) ? QString() : FflName->AsString(a)});
    }
    // Linked first by priority, then the others by name.
    std::stable_sort(rows.begin(), rows.end(), [](const TRow &A, const TRow &B) {
        if ((A.Link != nullptr) != (B.Link != nullptr))
            return A.Link != nullptr;
        if (A.Link)
            return A.Priority < B.Priority;
        return QString::localeAwareCompare(A.Name, B.Name) < 0;
    });
    vstAcc->BeginUpdate();
    vstAcc->Clear();
    for (const TRow &r : rows) {
        PVirtualNode n = vstAcc->AddChild(nullptr);
        vstAcc->SetCheckType(n, ctCheckBox);
        TNodeData *d = NodeData(n);
        // The link is stored before the box is ticked: should SetCheckState raise OnChecked, the
        // handler finds the link and arrives at stLinked again.
        d->Account = r.Account;
        d->Link = r.Link;
        d->State = r.Link ? stLinked : stNotLinked;
        if (r.Link)
            vstAcc->SetCheckState(n, csCheckedNormal);
    }
    vstAcc->EndUpdate();
    if (PVirtualNode first = vstAcc->GetFirst())
        vstAcc->SetFocusedNode(first);
}

TframeServiceAccounts::TNodeData *TframeServiceAccounts::NodeData(PVirtualNode Node) const
{
    return Node ? vstAcc->GetNodeData<TNodeData>(Node) : nullptr;
}

// Yields 0 for a null node or one without an account, so callers need no check of their own.
qint64 TframeServiceAccounts::AccountIdOf(PVirtualNode Node) const
{
    TNodeData *d = NodeData(Node);
    return d && d->Account ? FflAccountID->AsInt64(d->Account) : 0;
}

PVirtualNode TframeServiceAccounts::FindAccount(qint64 AccountID) const
{
    // The list is flat, so walking the top-level siblings reaches every node.
    for (PVirtualNode n = vstAcc->GetFirstChildNoInit(nullptr); n; n = vstAcc->GetNextSibling(n))
        if (AccountIdOf(n) == AccountID)
            return n;
    return nullptr;
}

QString TframeServiceAccounts::AccountText(PVirtualNode Node) const
{
    return CellText(Node, 0);
}

QString TframeServiceAccounts::CellText(PVirtualNode Node, int Column) const
{
    TNodeData *d = NodeData(Node);
    if (!d || !d->Account)
        return QString();
    if (Column == 1) {
        TbuField *currency = FAccounts->FieldByName(u"currency");
        return currency->IsNull(d->Account) ? QString() : currency->AsDisplay(d->Account);
    }
    const QString name = FflName->IsNull(d->Account) ? QString() : FflName->AsString(d->Account).trimmed();
    if (!name.isEmpty())
        return name;
    // An account with an empty or blank name shows its id padded to eight digits: 1234 becomes
    // #00001234.
    return u'#' + QStringLiteral("%1").arg(FflAccountID->AsInt64(d->Account), 8, 10, QLatin1Char('0'));
}

void TframeServiceAccounts::SetTicked(PVirtualNode Node, bool Ticked)
{
    // State is not written here; deriving it from the box is left to the OnChecked handler.
    if (Node)
        vstAcc->SetCheckState(Node, Ticked ? csCheckedNormal : csUncheckedNormal);
}

// Up needs a sibling above the focused node and Down one below, so this has to run again after
// each change of focus, order or loading.
void TframeServiceAccounts::UpdateButtons()
{
    PVirtualNode n = vstAcc->FocusedNode();
    const bool on = FInitialized && vstAcc->isEnabled();
    btUp->setEnabled(on && n && vstAcc->GetPreviousSibling(n));
    btDown->setEnabled(on && n && vstAcc->GetNextSibling(n));
}

void TframeServiceAccounts::btUpClick()
{
    MoveFocused(true);
}

void TframeServiceAccounts::btDownClick()
{
    MoveFocused(false);
}

// One place up or down among its siblings: the order is the accounts' priority.
void TframeServiceAccounts::MoveFocused(bool Up)
{
    PVirtualNode n = vstAcc->FocusedNode();
    if (!vstAcc->isEnabled() || !n)
        return;
    // With A, B, C and C focused, Up gives A, C, B. At either end there is no sibling and the
    // order stays. Unticked rows take up places too, but passing one changes no priority, since
    // SaveAccounts does not number them.
    if (PVirtualNode other = Up ? vstAcc->GetPreviousSibling(n) : vstAcc->GetNextSibling(n))
        vstAcc->MoveTo(n, other, Up ? amInsertBefore : amInsertAfter);
    vstAcc->SetFocusedNode(n);
    vstAcc->ScrollIntoView(n, false);
    vstAcc->Invalidate();
    UpdateButtons();
}

// Example: A linked with priority 1, B newly ticked, C linked with 2 and D unticked, in that
// order. A needs no statement, B is inserted with 2, C is updated to 3 and D's link is deleted.
// Does nothing before the first successful activation, when there are no nodes to compare.
void TframeServiceAccounts::SaveAccounts()
{
    if (!FInitialized)
        return;
    TWaitCursorGuard wait;
    TbuField *service = FLinks->FieldByName(u"service_id"), *account = FLinks->FieldByName(u"account_id");
    // Written in the database only: the rows and the node states stay as the user left them, so
    // that a save rolled back by the card can run again as it is.
    auto scratch = [this](TbuRecord From) {
        TbuRecord r = FLinks->CreateRecord();
        if (From)
            FLinks->CopyRecordFrom(r, From, true);
        return r;
    };
    // The next priority to hand out. It advances only for ticked rows, which keeps the numbers
    // free of gaps.
    qint64 counter = 1;
    for (PVirtualNode n = vstAcc->GetFirstChildNoInit(nullptr); n; n = vstAcc->GetNextSibling(n)) {
        TNodeData *d = NodeData(n);
        switch (d->State) {
        case stNewLink: {
            TbuRecord r = scratch(nullptr);
            service->SetAsVariant(r, ServiceID);
            account->SetAsVariant(r, FflAccountID->GetAsVariant(d->Account));
            FflPriority->SetAsVariant(r, counter);
            // The scratch record is destroyed on both paths. The rethrow ends the walk at the
            // first failure and leaves undoing the earlier statements to the caller's transaction.
            try {
                FLinks->SQLInsertRecord(r, sqoSQLOnly);
            } catch (...) {
                FLinks->DestroyRecord(r);
                throw;
            }
            FLinks->DestroyRecord(r);
            ++counter;
            break;
        }
        case stUnlinked:
            // The counter stays put, so the next ticked row takes the number this one would have
            // had.
            FLinks->SQLDeleteRecord(d->Link, sqoSQLOnly);
            break;
        case stLinked:
            // A link already at its number costs no statement. A null priority is tested first and
            // leads to an update whatever the position.
            if (FflPriority->IsNull(d->Link) || FflPriority->AsInt64(d->Link) != counter) {
                TbuRecord r = scratch(d->Link);
                FflPriority->SetAsVariant(r, counter);
                try {
                    // The old link goes in beside the changed copy and is not altered itself, so a
                    // repeated run finds the same difference and writes it again.
                    FLinks->SQLUpdateRecord(d->Link, r, sqoSQLOnly);
                } catch (...) {
                    FLinks->DestroyRecord(r);
                    throw;
                }
                FLinks->DestroyRecord(r);
            }
            ++counter;
            break;
        default:
            break;
        }
    }
}

// The page belongs to Pages and the frame to the page, so the returned pointer is for use only and
// must not be deleted by the caller. The frame comes back empty; the host still has to give it its
// ids and activate it.
TframeServiceAccounts *CreateServiceAccountsPage(QTabWidget *Pages, int At)
{
    auto *page = new QWidget(Pages);
    page->setObjectName(QStringLiteral("tsAccounts"));
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    auto *frame = new TframeServiceAccounts(page);
    frame->setObjectName(QStringLiteral("frameServiceAccounts1"));
    frame->lblCaption->setText(QStringLiteral("Балансовые счета услуги (в порядке убывания приоритета) "));
    l->addWidget(frame);
    Pages->insertTab(At, page, QStringLiteral("Бал. счета"));
    return frame;
}

// One call covers the client tab's classes too, so a host that makes it need not register those
// separately.
void RegisterAccountLinkClasses()
{
    TbvxClassRegistry::Register<TframeServiceAccounts>(QStringLiteral("TframeServiceAccounts"));
    TbvxClassRegistry::Register<TfrmSelectAccount>(QStringLiteral("TfrmSelectAccount"));
    // The client tab of the balance accounts.
    RegisterClientAccountsClasses();
}
