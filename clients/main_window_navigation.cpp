// Bringing the main window to an object: the client in the list, the right client tab and the
// object's row in its frame, or the window that lists the object; and the objects of found rows.
#include "main_window.h"

#include "requests/older_complaints_screens.h"
#include "requests/requests_screens.h"

#include "data/navigation_routines.h"

#include "clientcard/client_groups_tree.h"
#include "clientcard/client_list_frame.h"
#include "contracts/contracts_list.h"
#include "contracts/contracts_workspace.h"
#include "resources/group_wires_frame.h"
#include "contracts/service_groups_frame.h"
#include "contracts/services_frame.h"
#include "resources/wire_search.h"

#include "base/db_connection.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "ui/data_module.h"
#include "ui/url_commands.h"

#include <QApplication>

namespace {

// The sheet of the named client tab, or nil.
QWidget *SheetNamed(const TfrmMain &W, const char *Name)
{
    // Tabs are matched on the stored sheet name, case included, and the first match wins. A match
    // may still hold a null widget, so callers test the result the same way in both cases.
    for (const TfrmMain::TClientTab &t : W.Tabs())
        if (t.Sheet == QLatin1String(Name))
            return t.SheetWidget;
    return nullptr;
}

// An invalid QVariant counts as null, so value(0) on an empty query result gives 0. The navigation
// methods below read 0 as "not known".
qint64 IdOf(const QVariant &V) { return V.isNull() ? 0 : V.toLongLong(); }

// The current row of a pane is the object with that key.
bool IsCurrent(TswDataFrame *Pane, const char *KeyField, qint64 Id)
{
    // Without a current record, a container or the key field the answer is false, the same as for
    // another row. GoToGroupMember uses that to go on to its next way of finding the object.
    TbuRecord r = Pane->CurrentRecord();
    TbuField *f = r && Pane->Container() ? Pane->Container()->FindField(QString::fromLatin1(KeyField)) : nullptr;
    return f && !f->IsNull(r) && f->AsInt64(r) == Id;
}

} // namespace

// A true result promises that both the frame and its contracts pane exist. The callers rely on
// this and dereference them without a check of their own, so the last test must stay.
bool TfrmMain::ShowContractsTab()
{
    if (!ShowTab(SheetNamed(*this, "tsContracts")))
        return false;
    QApplication::processEvents();
    return frameClientContracts() && frameClientContracts()->ContractsPane();
}

void TfrmMain::GoToClient(qint64 ClientID)
{
    // If the list is not a TframeClientList, nothing moves and the caller is not told. The methods
    // that call this then carry on with whatever client FClientID holds.
    auto *list = qobject_cast<TframeClientList *>(frameClientList);
    if (!list)
        return;
    list->GoToClient(ClientID, false);
    QApplication::processEvents();
    list->FocusResults();
}

void TfrmMain::GoToClientCmplnt(qint64 ClientID, qint64 CmplntID)
{
    GoToClient(ClientID);
    QWidget *sheet = tcFrames->findChild<QWidget *>(QStringLiteral("tsCmplnts"));
    if (!sheet || !ShowTab(sheet))
        return;
    if (auto *frame = sheet->findChild<TframeCmplnts *>()) {
        // The frame is loaded for the window's own FClientID, not for the argument, so it agrees
        // with the rest of the window even when the list did not move. The client goes first
        // because the row is looked for among that client's rows.
        frame->UpdateClient(FClientID);
        frame->GoToID(CmplntID);
    }
}

void TfrmMain::GoToClientComplaint(qint64 ClientID, qint64 ComplaintID)
{
    GoToClient(ClientID);
    QWidget *sheet = tcFrames->findChild<QWidget *>(QStringLiteral("tsComplaints"));
    if (!sheet || !ShowTab(sheet))
        return;
    if (auto *frame = sheet->findChild<TframeClientComplaints *>()) {
        frame->UpdateClient(FClientID);
        frame->GoToID(ComplaintID);
    }
}

void TfrmMain::GoToContract(qint64 ContractID, bool UpdateClient)
{
    // With UpdateClient false the window stays on its current client, so the caller must know that
    // the contract belongs to it. A contract without a stored client gives 0 here.
    if (UpdateClient)
        GoToClient(IdOf(TNavigationRoutines::ClientOfContract(DM->DBConnection(), ContractID).value(0)));
    if (!ShowContractsTab())
        return;
    TframeClientContracts *w = frameClientContracts();
    w->ActivateFrame(w->ContractsPane());
    w->UpdateClient(FClientID);
    w->ContractsPane()->GoToContractId(ContractID);
}

void TfrmMain::GoToServiceGroup(qint64 ContractID, qint64 ServiceGroupID)
{
    // A contract of 0 means that just the group is known: its contract is looked up and
    // GoToContract also brings the client. With a contract given the client is left alone, so it
    // must already be the right one.
    if (ContractID == 0) {
        ContractID = IdOf(TNavigationRoutines::ContractOfServiceGroup(DM->DBConnection(), ServiceGroupID).value(0));
        GoToContract(ContractID, true);
    }
    if (!ShowContractsTab())
        return;
    TframeClientContracts *w = frameClientContracts();
    w->UpdateClient(FClientID);
    w->ContractsPane()->GoToContractId(ContractID);
    QApplication::processEvents();
    // When there is no groups pane, the window still ends up on the contract.
    if (w->ServiceGroupsPane()) {
        w->ActivateFrame(w->ServiceGroupsPane());
        w->ServiceGroupsPane()->GoToIdX(ServiceGroupID);
    }
}

void TfrmMain::GoToServiceGroup(qint64 ServiceGroupID) { GoToServiceGroup(0, ServiceGroupID); }

// A service or a resource in its pane: the group first when the object is not among the rows
// shown, then the object itself loaded by its id.
void TfrmMain::GoToGroupMember(qint64 ContractID, qint64 ServiceGroupID, qint64 ID, bool Wire)
{
    // The lookup runs when both ids are 0; one id given is enough to skip it. Its result holds the
    // group first and the contract second: a result of 7, 3 becomes GoToServiceGroup(3, 7), the
    // reverse of the order read.
    if (ContractID == 0 && ServiceGroupID == 0) {
        const QVariantList r = TNavigationRoutines::GroupOfMember(DM->DBConnection(), ID, Wire);
        ServiceGroupID = IdOf(r.value(0));
        ContractID = IdOf(r.value(1));
        GoToServiceGroup(ContractID, ServiceGroupID);
    }
    if (!ShowContractsTab())
        return;
    TframeClientContracts *w = frameClientContracts();
    w->ContractsPane()->GoToContractId(ContractID);
    QApplication::processEvents();
    // The two panes are of different classes, so each is cast to the common base to give the
    // conditional expression one type.
    TframeContractsChild *pane = Wire ? static_cast<TframeContractsChild *>(w->WiresPane())
                                      : static_cast<TframeContractsChild *>(w->ServicesPane());
    if (!pane)
        return;
    const char *key = Wire ? "wire_id" : "service_id";
    w->ActivateFrame(pane);
    // Three attempts follow, the cheapest first: locate among the rows shown, go to the group and
    // locate again, then load by id. Events are processed before each check so that work queued by
    // the move is done when the current row is read.
    pane->Locate(ID);
    QApplication::processEvents();
    if (!IsCurrent(pane, key, ID)) {
        GoToServiceGroup(ContractID, ServiceGroupID);
        QApplication::processEvents();
        // GoToServiceGroup may have left the groups pane active, so this pane has to be activated
        // again.
        w->ActivateFrame(pane);
        pane->Locate(ID);
        QApplication::processEvents();
    }
    if (!IsCurrent(pane, key, ID))
        pane->GoToIdX(ID);
}

void TfrmMain::GoToService(qint64 ContractID, qint64 ServiceGroupID, qint64 ServiceID)
{
    GoToGroupMember(ContractID, ServiceGroupID, ServiceID, false);
}

void TfrmMain::GoToWire(qint64 ContractID, qint64 ServiceGroupID, qint64 WireID)
{
    GoToGroupMember(ContractID, ServiceGroupID, WireID, true);
}

void TfrmMain::GoToWire(qint64 WireID)
{
    // The place is read as client, contract, group. The client must be brought first, since the
    // three-argument GoToWire does not change it when it gets a contract or a group.
    const QVariantList r = TNavigationRoutines::PlaceOfWire(DM->DBConnection(), WireID);
    // A resource of no service group is shown in the window of all resources.
    if (r.value(2).isNull()) {
        ShowClientWires(this, DM->DBConnection(), WireID);
        return;
    }
    GoToClient(IdOf(r.value(0)));
    GoToWire(IdOf(r.value(1)), IdOf(r.value(2)), WireID);
}

void TfrmMain::GoToClientGroup(qint64 ClientGroupId) { ShowClientGroups(this, ClientGroupId); }

void TfrmMain::GoToSearchRow(TbuRecord Row)
{
    auto *list = qobject_cast<TframeClientList *>(frameClientList);
    TbuDataContainer *c = list && Row ? list->dcSearch() : nullptr;
    if (!c)
        return;
    // Ids are read through their text, so the column may be of a text or a number type: " 42 "
    // gives 42, while a missing field, a null or text that is no number gives 0.
    const auto num = [&](const char *Name) -> qint64 {
        TbuField *f = c->FindField(QString::fromLatin1(Name));
        if (!f || f->IsNull(Row))
            return 0;
        bool ok = false;
        const qint64 v = f->AsString(Row).trimmed().toLongLong(&ok);
        return ok ? v : 0;
    };
    TbuField *tbl = c->FindField(u"tbl");
    // A missing or null tbl leaves a null character, which matches no case below and ends in the
    // beep.
    const QChar code = tbl && !tbl->IsNull(Row) ? tbl->AsChar(Row) : QChar();
    const qint64 id = num("id"), contract = num("contract_id"), group = num("service_group_id"), wire = num("wire_id");
    QWidget *target = nullptr;
    // These are the codes whose cases lead to the contracts tab. The list and the switch must be
    // kept in step, or a new code will switch tabs with painting left on.
    if (QStringLiteral("STWcsw").contains(code))
        target = SheetNamed(*this, "tsContracts");
    // Painting is stopped just when the tab is about to change, so that the steps in between are
    // not drawn. The same flag turns it on again after the switch, so no case may return early.
    const bool switching = target && tcFrames->currentWidget() != target;
    if (switching)
        tcFrames->setUpdatesEnabled(false);
    // Case matters: S, T and W take the object from the row's own id, while s and w take it from
    // service_group_id and wire_id.
    switch (code.unicode()) {
    case u'S': GoToServiceGroup(contract, id); break;
    case u'T': GoToContract(id, false); break;
    case u'W': GoToWire(contract, group, id); break;
    // The most specific id present decides. With wire 0, group 12 and contract 5 the call is
    // GoToServiceGroup(5, 12); with all three 0 nothing happens, not even a beep.
    case u'c':
        if (wire != 0)
            GoToWire(contract, group, wire);
        else if (group != 0)
            GoToServiceGroup(contract, group);
        else if (contract != 0)
            GoToContract(contract, false);
        break;
    case u's': GoToServiceGroup(contract, group); break;
    case u'w': GoToWire(contract, group, wire); break;
    default: QApplication::beep(); break;
    }
    if (switching) {
        tcFrames->setUpdatesEnabled(true);
        tcFrames->update();
    }
}

void TfrmMain::ProcessURLCommand(const TURLCommand &Command)
{
    // Lowercasing lets "GoTo" and "goto" name the same command.
    const QString cmd = URLCommandParam(Command, QStringLiteral("cmd")).toLower();
    qint64 request = 0;
    if (cmd == QLatin1String("goto") && URLCommandId(Command, QStringLiteral("cmplnt_id"), request))
        // The requests window comes with the complaints; until then there is nowhere to go.
        QApplication::beep();
}
