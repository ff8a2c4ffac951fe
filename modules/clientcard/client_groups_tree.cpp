/*
 * Shows the client groups as a tree in one frame whose mode decides what it is for: managing
 * groups, choosing a parent group, ticking the groups of a client or a notification, or picking
 * from a pop-up. A PreInit call sets the mode and its data before DoInit, which picks the
 * container and allows the actions to match. DoLoadData builds the tree and, in the check modes,
 * ticks the groups already linked; DoCheckData later turns the ticks back into link rows. A chosen
 * parent goes back through the structure the caller passed in. The functions at the end delete a
 * group after its checks and open the frame as a dialog or a window.
 */
#include "clientcard/client_groups_tree.h"

#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/permissions.h"
#include "ui/class_registry.h"
#include "session/session.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QMenu>
#include <QToolBar>
#include <QSet>

namespace {

TbuField *Fld(TbuDataContainer *C, const char *Name) { return C ? C->FindField(QString::fromLatin1(Name)) : nullptr; }

// 0 stands for "no id": a missing field, no record and a null value all give it, so callers test
// for > 0.
qint64 IdOf(TbuField *F, TbuRecord R)
{
    return F && R && !F->IsNull(R) ? F->GetAsInt64(R) : 0;
}

// Ids below 1 are not looked up; they give null just as an id that Locate does not find.
TbuRecord GroupById(TbuDataContainer *C, qint64 Id)
{
    TbuRecord r = nullptr;
    if (C && Id > 0 && C->Locate(Fld(C, "client_group_id"), QVariant(Id), r))
        return r;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- the frame

TframeClientGroups::TframeClientGroups(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameClientGroups2"));
    acDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    acDelete->OnExecute = [this](TbvxAction *) { acDeleteExecute(); };
    acNew->OnExecute = [this](TbvxAction *) { acNewExecute(0); };
    acEdit->OnExecute = [this](TbvxAction *) { acEditExecute(); };
    acNewAsChild = new TbvxAction(QStringLiteral("acNewAsChild"), QStringLiteral("Создать дочернюю группу"), this);
    acNewAsChild->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    // Stays hidden until DoInit shows it, which happens in the default mode alone.
    acNewAsChild->setVisible(false);
    acNewAsChild->OnExecute = [this](TbvxAction *) { acNewExecute(CurrentGroupId()); };
    // Needs a current record because that group becomes the parent, and it follows the rules of
    // acNew for the rest.
    acNewAsChild->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(FMode == fmDefault && DataLoaded() && CurrentRecord() && CanNew()
                      && IsActionAllowedForSelection(acNew));
    };
    // The payment plans and the document entries of the current group, from the bills module.
    auto levelWindow = [this](TbvxAction *&A, const char *Name, const QString &Text, const char *Object,
                              TContractRoutines::TLevelWindowHook *Hook) {
        // Hook points to the hook variable, not to a copy of its value, so both handlers test what
        // is installed at the moment they run.
        A = new TbvxAction(QString::fromLatin1(Name), Text, this);
        A->setVisible(false);
        A->OnExecute = [this, Hook](TbvxAction *) {
            if (*Hook && CurrentGroupId() > 0)
                (*Hook)(this, CurrentGroupId(), 0, 0, 0);
        };
        A->OnUpdate = [this, Object, Hook](TbvxAction *Act) {
            // Stays false if the permission check throws: the action is then disabled and the
            // exception does not leave the update handler.
            bool allowed = false;
            try {
                allowed = TbvxPermissions::Allow(QString::fromLatin1(Object), avView, QString(), true);
            } catch (const std::exception &) {
            }
            Act->setEnabled(FMode == fmDefault && DataLoaded() && CurrentGroupId() > 0 && bool(*Hook) && allowed);
        };
    };
    levelWindow(acPaymentPlans, "acPaymentPlans", QStringLiteral("&Условия оплаты"), "payment_plans",
                &TContractRoutines::ShowPayPlansHook);
    levelWindow(acDocEntries, "acDocEntries", QStringLiteral("&Статьи документов"), "doc_entry_groups",
                &TContractRoutines::ShowEntryGroupsHook);
    // The pop-up reports the choice through OnPopupSelect. Elsewhere the OK button is clicked, so
    // a choice made here closes the dialog the same way as the user's own OK.
    acSelect->OnExecute = [this](TbvxAction *) {
        if (FMode == fmPopup) {
            if (DataLoaded() && OnPopupSelect)
                OnPopupSelect();
            return;
        }
        if (OkButton())
            OkButton()->click();
    };
}

// Keeps the pointer, not a copy: AData is read in DoInit, DoLoadState and acSelectUpdate and
// written in DoSaveData, so it must outlive the frame's work.
void TframeClientGroups::PreInitForSelectParentGroup(PSelectParentGroupData AData)
{
    FMode = fmSelectParentGroup;
    FSelectParentGroupData = AData;
}

void TframeClientGroups::PreInitForPopup() { FMode = fmPopup; }

TframeClientGroups::~TframeClientGroups() = default;

// An AClientID below 1 is allowed: DoLoadData then starts with no links instead of querying for
// them.
void TframeClientGroups::PreInitForClientBelongs(qint64 AClientID)
{
    FMode = fmCheckClientBelongs;
    FCheckClientBelongsData = std::make_unique<TCheckClientBelongsData>();
    FCheckClientBelongsData->ClientID = AClientID;
}

void TframeClientGroups::PreInitForNotificationBelongs(qint64 ANotificationID)
{
    FMode = fmCheckNotificationBelongs;
    FCheckNotificationBelongsData = std::make_unique<TCheckNotificationBelongsData>();
    FCheckNotificationBelongsData->NotificationID = ANotificationID;
}

// The check modes hold the right to tick apart from ReadOnly(), which they always set to protect
// the groups themselves. In other modes the answer is false.
bool TframeClientGroups::CanChangeChecks() const
{
    if (FMode == fmCheckClientBelongs && FCheckClientBelongsData)
        return FCheckClientBelongsData->CanChangeChecks;
    if (FMode == fmCheckNotificationBelongs && FCheckNotificationBelongsData)
        return FCheckNotificationBelongsData->CanChangeChecks;
    return false;
}

void TframeClientGroups::SetCanChangeChecks(bool Value)
{
    if (FMode == fmCheckClientBelongs && FCheckClientBelongsData)
        FCheckClientBelongsData->CanChangeChecks = Value;
    else if (FMode == fmCheckNotificationBelongs && FCheckNotificationBelongsData)
        FCheckNotificationBelongsData->CanChangeChecks = Value;
}

// Null outside the check modes, and also before DoInit creates the buffer or after DoDone drops
// it; loading and saving the ticks both stop on null.
TswContainerBuffer *TframeClientGroups::CheckBuffer() const
{
    if (FMode == fmCheckClientBelongs && FCheckClientBelongsData)
        return FCheckClientBelongsData->Buffer.get();
    if (FMode == fmCheckNotificationBelongs && FCheckNotificationBelongsData)
        return FCheckNotificationBelongsData->Buffer.get();
    return nullptr;
}

// Changes the tick in the tree only; the link rows follow in DoCheckData. A group that is not in
// the container or has no node is passed over silently.
void TframeClientGroups::SetGroupTick(qint64 AGroupId, bool AOn)
{
    TbuRecord r = GroupById(Container(), AGroupId);
    if (!r || !Wrapper())
        return;
    if (PVirtualNode n = Wrapper()->NodeOfRecord(r))
        vstData->SetCheckState(n, AOn ? csCheckedNormal : csUncheckedNormal);
}

void TframeClientGroups::CheckGroupId(qint64 AGroupId) { SetGroupTick(AGroupId, true); }

void TframeClientGroups::UncheckGroupId(qint64 AGroupId) { SetGroupTick(AGroupId, false); }

// Walks every node of the tree, not just the visible ones, and takes those fully ticked; a mixed
// state does not count.
QList<qint64> TframeClientGroups::CheckedGroupIds()
{
    QList<qint64> ids;
    if (!Wrapper())
        return ids;
    TbuField *id = Fld(Container(), "client_group_id");
    for (PVirtualNode n = vstData->GetFirstNoInit(); n; n = vstData->GetNextNoInit(n))
        if (vstData->CheckState(n) == csCheckedNormal)
            if (TbuRecord r = Wrapper()->GetNodeRecord(n))
                ids << IdOf(id, r);
    return ids;
}

void TframeClientGroups::DoInit()
{
    // When a parent is chosen, the caller's container goes before any other, so the tree and the
    // validity check work on the caller's own records. Otherwise a container set earlier is kept
    // and the common one is only the fallback.
    if (FMode == fmSelectParentGroup && FSelectParentGroupData && FSelectParentGroupData->Container)
        SetContainer(FSelectParentGroupData->Container);
    else if (!Container())
        SetContainer(ClientGroupsContainer());
    if (FMode == fmPopup)
        SetUseTools(false);
    TswDataFrameWrapper::DoInit();
    SetWrapperSectionNameSuffix(QStringLiteral("\\client_groups"));
    switch (FMode) {
    case fmDefault:
        AllowActions({acNew, acEdit, acDelete, acRefresh}, true);
        acNewAsChild->setVisible(true);
        // insertAction puts the new action before the one given, so the action after acNew is
        // looked up: with acNew at index 0, the child action goes before index 1. If acNew is
        // last, value() gives null and Qt appends.
        if (tbData)
            tbData->insertAction(tbData->actions().value(tbData->actions().indexOf(acNew) + 1), acNewAsChild);
        if (pmData)
            pmData->addAction(acNewAsChild);
        // Added to the frame as well, so that the shortcut does not depend on the toolbar or the
        // menu being there.
        addAction(acNewAsChild);
        for (TbvxAction *a : {acPaymentPlans, acDocEntries}) {
            // An action whose hook is not installed by now stays hidden and out of the menu.
            if (a == acPaymentPlans ? !TContractRoutines::ShowPayPlansHook : !TContractRoutines::ShowEntryGroupsHook)
                continue;
            a->setVisible(true);
            if (pmData) {
                if (a == acPaymentPlans)
                    pmData->addSeparator();
                pmData->addAction(a);
            }
        }
        break;
    case fmSelectParentGroup:
        SetReadOnly(true);
        // Everything is switched off first and the one needed action allowed after it; the other
        // order would switch that one off too.
        AllowActions(QStringLiteral("Default"), false);
        AllowAction(acSelect, true);
        break;
    case fmCheckClientBelongs:
    case fmCheckNotificationBelongs: {
        const bool client = FMode == fmCheckClientBelongs;
        // A reference to the buffer of the current mode, so the code below fills the right
        // structure for a client or a notification.
        std::unique_ptr<TswContainerBuffer> &slot =
            client ? FCheckClientBelongsData->Buffer : FCheckNotificationBelongsData->Buffer;
        slot = TswContainerBuffer::CreateWithClone(
            ClientGroupLinksContainer(client ? u"clients_groups_belongs"_qs : u"notifications_client_groups"_qs), true);
        TswContainerBuffer *b = slot.get();
        (client ? FCheckClientBelongsData->Container : FCheckNotificationBelongsData->Container) = b->Source();
        // Must come before SetReadOnly(true): the right to tick is taken from the read-only state
        // the frame was opened with, and afterwards it would come out false every time.
        SetCanChangeChecks(!ReadOnly());
        SetReadOnly(true);
        AllowActions(QStringLiteral("Default"), false);
        AllowAction(acSelectAll, true);
        // The handler set before is kept and called first, so this one can only add a refusal to
        // its answer.
        auto old = vstData->OnChecking;
        vstData->OnChecking = [this, old](PVirtualNode N, TCheckState &S, bool &Allowed) {
            if (old)
                old(N, S, Allowed);
            // Applies only once the data is loaded, so ticks set before that are not refused here.
            if (DataLoaded() && !CanChangeChecks())
                Allowed = false;
        };
        break;
    }
    case fmPopup:
        SetReadOnly(true);
        AllowActions(QStringLiteral("Default"), false);
        AllowAction(acSelect, true);
        SetDefaultAction(acSelect);
        SetLoadOptions(0);
        SetSaveOptions(0);
        if (tbData)
            tbData->setVisible(false);
        vstData->setContextMenuPolicy(Qt::NoContextMenu);
        break;
    default:
        break;
    }
}

void TframeClientGroups::DoLoadData()
{
    // The container is checked against the database before the base class loads the tree from it.
    if (TbuDataContainer *c = Container())
        c->SQLCheckUp(true, false);
    TswDataFrameWrapper::DoLoadData();
    // The tree comes from the rows themselves: a group with par_group_id 5 hangs under the group
    // whose client_group_id is 5.
    Wrapper()->SetSelfTreeFields(QStringLiteral("client_group_id"), QStringLiteral("par_group_id"), false);
    TswContainerBuffer *b = CheckBuffer();
    if (!b)
        return;
    const bool client = FMode == fmCheckClientBelongs;
    const qint64 owner = client ? FCheckClientBelongsData->ClientID : FCheckNotificationBelongsData->NotificationID;
    TbuDataContainer *links = b->Source();
    // An owner without an id has no links yet, so the container is emptied; otherwise only the
    // rows of this owner are fetched.
    if (owner < 1)
        links->Clear();
    else
        links->SQLCheckUpByFK(links->FieldByName(client ? u"client_id"_qs : u"notification_id"_qs), QVariant(owner));
    // Emptied before filling, so that loading again does not add the same rows twice.
    b->Clear();
    b->AddAllRecordsFromSourceContainer();
    SetMultiSelect(true);
    SetCheckSupport(true);
    TbuField *gid = b->FieldByName(u"client_group_id"_qs);
    // The link rows are turned into records of the groups container, since those are what the
    // tree's nodes stand for.
    TbuRecordArray linked;
    for (TbuRecord row : *b->Records())
        if (TbuRecord g = GroupById(Container(), IdOf(gid, row)))
            linked.push_back(g);
    Wrapper()->CheckRecords(linked);
    vstData->SetPaintOptions(vstData->PaintOptions() & ~(toShowHorzGridLines | toShowTreeLines));
    vstData->Header().SetAutoSizeIndex(0);
    vstData->Header().SetOptions(vstData->Header().Options() | hoAutoResize);
}

// Writes only the difference between the ticks and the link rows, and only after OK. With links to
// groups 3 and 5 and ticks on 5 and 8, the row of 3 is deleted, that of 5 stays and one for 8 is
// inserted.
void TframeClientGroups::DoCheckData()
{
    TswDataFrameWrapper::DoCheckData();
    TswContainerBuffer *b = CheckBuffer();
    if (ModalResult() != mrOk || !b || !Wrapper())
        return;
    const bool client = FMode == fmCheckClientBelongs;
    QList<qint64> ticked = CheckedGroupIds();
    TbuField *gid = b->FieldByName(u"client_group_id"_qs);
    // Works on a copy of the list, because UserDelete changes the buffer's records during the
    // loop.
    std::vector<TbuRecord> rows(b->Records()->begin(), b->Records()->end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const qint64 id = IdOf(gid, *it);
        // A matched id leaves the list, so what remains after the loop are the ticks that need a
        // new row. It also clears duplicates: of two rows for group 5, the later one, met first,
        // is kept and the earlier one is deleted.
        if (ticked.contains(id))
            ticked.removeAll(id);
        else
            b->UserDelete(*it);
    }
    TbuField *owner = b->FieldByName(client ? u"client_id"_qs : u"notification_id"_qs);
    const qint64 ownerId = client ? FCheckClientBelongsData->ClientID : FCheckNotificationBelongsData->NotificationID;
    for (qint64 id : ticked) {
        TbuRecord r = b->UserInsert();
        try {
            owner->SetAsVariant(r, QVariant(ownerId));
            gid->SetAsVariant(r, QVariant(id));
            b->UserPost();
        } catch (...) {
            // Ends the unfinished insert before the error goes on, so the buffer is not left in
            // edit mode.
            if (b->UserEditMode() != uemNone)
                b->UserCancel();
            throw;
        }
    }
    // The caller's transaction commits.
    b->ApplyBatchOnDBSide(false, rmNone, false, TBatchOperations(bobDelete | bobUpdate | bobInsert));
}

void TframeClientGroups::DoDone()
{
    TswDataFrameWrapper::DoDone();
    if (FCheckClientBelongsData) {
        // The pointer into the buffer's source is cleared before the buffer that provides it is
        // freed.
        FCheckClientBelongsData->Container = nullptr;
        FCheckClientBelongsData->Buffer.reset();
    }
    if (FCheckNotificationBelongsData) {
        FCheckNotificationBelongsData->Container = nullptr;
        FCheckNotificationBelongsData->Buffer.reset();
    }
}

void TframeClientGroups::DoLoadState()
{
    TswDataFrameWrapper::DoLoadState();
    SetCanRefresh(FMode == fmDefault);
    // Set again after the base class has loaded its state, so these modes end up read-only
    // whatever that call did. The toolbar below is shown or hidden by the result.
    if (FMode == fmSelectParentGroup || IsCheckMode())
        SetReadOnly(true);
    if (tbData)
        tbData->setVisible(!ReadOnly());
    if (FMode == fmSelectParentGroup && FSelectParentGroupData) {
        // Starts on the present parent if there is one, otherwise on the group itself: parent 7 of
        // group 12 selects 7, parent 0 selects 12.
        const qint64 to = FSelectParentGroupData->ParentGroupID >= 1 ? FSelectParentGroupData->ParentGroupID
                                                                     : FSelectParentGroupData->GroupID;
        GotoGroup(to);
    }
    if (FMode == fmPopup) {
        ApplyPopupLayout();
        vstData->FullCollapse();
    }
}

void TframeClientGroups::ApplyPopupLayout()
{
    vstData->Header().SetOptions(vstData->Header().Options() & ~hoVisible);
    TVirtualTreeColumns &cols = vstData->Header().Columns();
    // Stays -1 if no column shows the name field; the width settings below are then skipped.
    TColumnIndex nameCol = -1;
    for (int i = 0; i < cols.Count(); ++i) {
        TbuField *f = Wrapper()->GetDataField(i);
        const bool isName = f && f->Name() == QLatin1String("name");
        cols.Items(i).SetVisible(isName);
        if (isName)
            nameCol = i;
    }
    if (nameCol >= 0) {
        // The name takes the whole width, also after the pop-up is re-sized.
        vstData->Header().SetAutoSizeIndex(nameCol);
        vstData->Header().SetOptions(vstData->Header().Options() | hoAutoResize);
        // At least 40 pixels, in case the viewport has little or no width yet.
        cols.Items(nameCol).SetWidth(qMax(40, vstData->viewport()->width()));
    }
}

// The choice is handed back only after OK; on any other result the caller's ParentGroupID keeps
// its value.
void TframeClientGroups::DoSaveData()
{
    TswDataFrameWrapper::DoSaveData();
    if (FMode == fmSelectParentGroup && FSelectParentGroupData && ModalResult() == mrOk)
        FSelectParentGroupData->ParentGroupID = CurrentGroupId();
}

void TframeClientGroups::DoRefresh()
{
    // Only the default mode checks the container against the database again; the others just run
    // the base refresh.
    if (FMode == fmDefault)
        if (TbuDataContainer *c = Container())
            c->SQLCheckUp(true, true);
    TswDataFrameWrapper::DoRefresh();
}

qint64 TframeClientGroups::CurrentGroupId()
{
    return IdOf(Fld(Container(), "client_group_id"), CurrentRecord());
}

void TframeClientGroups::SetCurrentGroupId(qint64 Value)
{
    // An id that cannot be reached clears the selection instead of leaving the former group
    // current.
    if (!GotoGroup(Value) && Wrapper())
        Wrapper()->SetCurrentRecord(nullptr);
}

bool TframeClientGroups::GotoGroup(qint64 AGroupId)
{
    TbuRecord r = GroupById(Container(), AGroupId);
    if (!r || !Wrapper())
        return false;
    Wrapper()->SetCurrentRecord(r);
    // Compared again because the record may exist in the container and still not become the
    // current one in the tree.
    return Wrapper()->CurrentRecord() == r;
}

void TframeClientGroups::acSelectUpdate(TbvxAction *A)
{
    if (FMode == fmSelectParentGroup) {
        const qint64 cur = CurrentGroupId();
        TbuDataContainer *c = Container();
        const qint64 gid = FSelectParentGroupData ? FSelectParentGroupData->GroupID : 0;
        // A GroupID of 0 means there is no group to check against, so any current group will do.
        // Otherwise IsValidParentGroup decides, and it is also told whether the container is free
        // of a user edit.
        A->setEnabled(DataLoaded() && cur > 0
                      && (gid == 0 || IsValidParentGroup(c, gid, cur, c && c->UserEditMode() == uemNone)));
        return;
    }
    if (FMode == fmPopup) {
        A->setEnabled(DataLoaded() && CurrentRecord());
        return;
    }
    TswDataFrameWrapper::acSelectUpdate(A);
}

void TframeClientGroups::acDeleteExecute()
{
    TbuRecord r = CurrentRecord();
    if (!r || !Container())
        return;
    DeleteClientGroup(this, Container(), r);
}

void TframeClientGroups::acNewExecute(qint64 AParentId)
{
    // Without a new record the selection stays where it was.
    if (TbuRecord r = NewClientGroup(this, AParentId))
        if (Wrapper())
            Wrapper()->SetCurrentRecord(r);
}

void TframeClientGroups::acEditExecute()
{
    if (TbuRecord r = CurrentRecord())
        EditClientGroup(this, r);
}

// ---------------------------------------------------------------- the operations

bool DeleteClientGroup(QWidget *AFrame, TbuDataContainer *AContainer, TbuRecord ARecord)
{
    // False means nothing was deleted: no record, the user declined, or child groups or main
    // clients stand in the way. A failed write raises instead. The checks that forbid the deletion
    // come before the one that only asks, so the user is not asked about links of a group that
    // cannot go.
    if (!AContainer || !ARecord)
        return false;
    const qint64 id = IdOf(Fld(AContainer, "client_group_id"), ARecord);
    const QString name = Fld(AContainer, "name")->AsString(ARecord);
    if (MsgBox(AFrame, QStringLiteral("Вы действительно хотите удалить %1?").arg(u"гр. клиентов \""_qs + name + u'"'),
               swCaptionConfirm, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
    // Children would be left pointing at a gone parent: the user moves or deletes them first.
    if (const qint64 k = TClientGroupRoutines::ChildGroupCount(id); k > 0) {
        MsgBox(AFrame, QStringLiteral("Нельзя удалить группу, так как у неё есть дочерние группы (%1)").arg(k),
               swCaptionInfo, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (const qint64 n = TClientGroupRoutines::MainClientCount(id); n > 0) {
        MsgBox(AFrame, QStringLiteral("Нельзя удалить группу, так как она является основной для %1 %2")
                           .arg(n).arg(ClientsWordGenitive(n)),
               swCaptionInfo, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (const qint64 m = TClientGroupRoutines::AdditionalClientCount(id);
        m > 0) {
        if (MsgBox(AFrame,
                   QStringLiteral("Эта группа является дополнительной для %1 %2.\r\nПродолжить удаление группы (также "
                                  "будут удалены связи)?")
                       .arg(m).arg(ClientsWordGenitive(m)),
                   swCaptionConfirm, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return false;
        // The links and the group go in one transaction, so a failure of the second delete brings
        // the links back as well.
        TbuDBConnection *c = CurrentDBConnection();
        c->StartTransaction();
        try {
            TClientGroupRoutines::DeleteMemberships(id);
            // Empty options here, unlike the plain delete at the end: the commit must wait until
            // both deletes are done.
            AContainer->UserDelete(ARecord, {});
            c->Commit();
        } catch (...) {
            try {
                // The transaction may already be over when the error arrives, so it is tested
                // before the rollback. An error during this recovery is swallowed to let the first
                // one reach the caller.
                if (c->InTransaction() || c->InWriteTransaction())
                    c->Rollback();
                // What the container let go of before the rollback comes back.
                AContainer->SQLCheckUp(true, true);
            } catch (const std::exception &) {
            }
            throw;
        }
        return true;
    }
    // With no links to remove there is a single delete, which commits by itself.
    AContainer->UserDelete(ARecord, TSQLQueryOptions(sqoCommit));
    return true;
}

bool SelectParentClientGroup(QWidget *AOwner, TSelectParentGroupData &AData)
{
    // The data is handed over at fcboPreInit, since DoInit already needs the mode and the
    // container. AData can be passed by address because the call is modal and the frame is done
    // with it on return.
    auto callback = [](TswDataFrame *Sender, void *ExtraData, TswFrameCallBackOperation Operation, bool &) {
        if (auto *f = qobject_cast<TframeClientGroups *>(Sender); f && Operation == fcboPreInit)
            f->PreInitForSelectParentGroup(static_cast<PSelectParentGroupData>(ExtraData));
    };
    return ShowFramerModal(AOwner, TswDataFrameClass::Of<TframeClientGroups>(), dtDialog,
                           TswDlgOptions(doSelectMode) | doReadOnly, {}, callback, &AData)
           == mrOk;
}

QPointer<TswDataForm> ShowClientGroups(QWidget *AOwner, qint64 AGroupId)
{
    // The window keeps its callback and calls it again when it is closed or shown anew, after this
    // call returned: the group is kept in the callback itself.
    auto callback = [id = AGroupId](TswDataFrame *Sender, void *, TswFrameCallBackOperation Operation, bool &Accept) {
        auto *f = qobject_cast<TframeClientGroups *>(Sender);
        if (!f)
            return;
        // Accepting the comparison whatever group is asked for lets an open window be reused; it
        // is only moved to the group. A newly opened one is moved in the branch below, once it is
        // open.
        if (Operation == fcboCompare) {
            Accept = true;
            f->GotoGroup(id);
        } else if (Operation == fcboAfterOpen) {
            f->GotoGroup(id);
        }
    };
    return ShowFramer(AOwner, TswDataFrameClass::Of<TframeClientGroups>(), dtStatus, doAppWindow, {}, callback, nullptr)
        .Form;
}
