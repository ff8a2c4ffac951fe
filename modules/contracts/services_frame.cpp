// The services pane (see the header).
#include "contracts/services_frame.h"
#include "contracts/data/contracts_pane_routines.h"

#include "contracts/lock_history.h"
#include "contracts/data/service_card_routines.h"
#include "accounts/oper_journal.h"
#include "ui/data_module.h"
#include "base/phisical_fields.h"
#include "contracts/unlock_conditions.h"
#include "contracts/service_card.h"

#include "base/wait_cursor.h"
#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "ui/application.h"
#include "ui/field_conditions.h"
#include "session/session.h"

#include <QApplication>
#include <QMenu>
#include <QToolBar>

// Builds the services pane: the constructor makes the actions, each with its handler and enabling
// test, and DoInit binds the container, fields, cards and menus. A handler hands the container and
// the selected or current records to a routine or dialog and asks for a refresh when that reports
// a change. FUserSorted feeds the sort string of TreeShape, so it has to be set before a refresh.
// FindServicesLv has to run before SourceRefName can answer with the view, and DoInit has to note
// the table's name before any switch of the source.
TframeGroupServices::TframeGroupServices(QObject *AOwner) : TframeContractsChild(AOwner)
{
    setObjectName(QStringLiteral("frameServices1"));
    // Copied into the enabling tests below, so it goes on working after the constructor returns;
    // it asks for the selection anew at each call.
    auto selected = [this] { return !SelectedRecordList().isEmpty(); };
    // Creation from a template needs its dialog; not offered before.
    acNewByTemplate = MakeAction("acNewByTemplate", u"Создать услуги по шаблону..."_qs, [] {}, [this] {
        return ActiveServiceGroupId() > 0 && CanDo(u"services"_qs, avNew) && IsClassAvailable("TfrmSelectSrvTemplate");
    });
    acArchive = MakeArchiveAction(u"services"_qs, u"service_id"_qs, u"услуг"_qs, u"$service_type_name"_qs);
    acCalls = MakeAction("acCalls", u"Звонки/Трафик..."_qs, [this] { ShowCalls(); },
                         [this] { return TServiceRoutines::AllowCalls(Container(), SelectedRecordList()); });
    acSoper = MakeAction("acSoper", u"Журнал операционного счета..."_qs, [this] { ShowSoper(); }, [this, selected] {
        return selected() && CanDo(u"soper"_qs, avView);
    });
    // Locking and unlocking share this test: both need the right to create in locked_services. The
    // history further down asks for the right to view only.
    auto lockable = [this, selected] {
        return selected() && CanDo(u"locked_services"_qs, avNew) && IsClassAvailable("TfrmLockService");
    };
    acSrvLock = MakeAction("acSrvLock", u"Блокировка услуг..."_qs, [this] {
        if (ShowLockService(this, Container(), SelectedRecordList(), laCreate))
            RequestRefresh();
    }, lockable);
    acSrvUnlock = MakeAction("acSrvUnlock", u"Снятие блокировки услуг..."_qs, [this] {
        if (ShowLockService(this, Container(), SelectedRecordList(), laCancel))
            RequestRefresh();
    }, lockable);
    acSrvLockHistory = MakeAction("acSrvLockHistory", u"История блокировки услуг..."_qs, [this] {
        if (ShowLockHistory(this, Container(), SelectedRecordList()))
            RequestRefresh();
    }, [this, selected] {
        return selected() && CanDo(u"locked_services"_qs, avView) && IsClassAvailable("TframeSrvWireLockHistory");
    });
    acCloseOpen = MakeAction("acCloseOpen", u"Закрыть/Открыть..."_qs, [this] {
        // The hook is a function variable that may be empty, so it is tested before the call;
        // without it a click changes nothing and no refresh is asked for.
        if (ShowCloseOpenHook && ShowCloseOpenHook(this, Container(), SelectedRecordList(), caClose))
            RequestRefresh();
    }, [this, selected] { return selected() && CanDo(u"services"_qs, avEdit) && IsClassAvailable("TfrmCloseResWires"); });
    acSetActive = MakeAction("acSetActive", u"Активировать/Деактивировать..."_qs, [this] {
        if (ShowActivateHook && ShowActivateHook(this, Container(), SelectedRecordList()))
            RequestRefresh();
    }, [this, selected] { return selected() && CanDo(u"activate_services"_qs, avNew) && IsClassAvailable("TfrmActivateResWires"); });
    // Works on the current service, not on the whole selection. The last argument of
    // ShowUnlockConditions tells the conditions (false) from their log (true), which has its own
    // right and class.
    acUnlockConditions = MakeAction("acUnlockConditions", u"Условия разблокировки услуг..."_qs,
                                    [this] { ShowUnlockConditions(this, Container(), Current(), false); }, [this] {
        return Current() && CanDo(u"unlock_conditions"_qs, avView) && IsClassAvailable("TframeUnlockConditions");
    });
    acUnlockConditionsLog = MakeAction("acUnlockConditionsLog", u"История условий разблокировок..."_qs,
                                       [this] { ShowUnlockConditions(this, Container(), Current(), true); }, [this] {
        return Current() && CanDo(u"unlock_conditions_log"_qs, avView) && IsClassAvailable("TframeUnlockConditionsLog");
    });
    acServiceBonuses = MakeAction("acServiceBonuses", u"Бонусы по услуге..."_qs, [] {}, [this] {
        return Current() && CanDo(u"service_bonuses"_qs, avView) && IsClassAvailable("TframeViewRecordSetW");
    });
    // The handler passes on the check as it stands at that moment. Switching the order on may
    // write to the database and reload, so the wait cursor covers the whole call.
    acShowSortOrder = MakeAction("acShowSortOrder", u"Сортировка"_qs, [this] {
        TWaitCursorGuard restore;
        SetUserSorted(acShowSortOrder->isChecked());
    }, [this] { return ViewStyle() == ccvsTree; });
    acShowSortOrder->setToolTip(u"Пользовательская сортировка"_qs);
    acShowSortOrder->setCheckable(true);
    acShowSortOrder->SetAutoCheck(true);
    // The neighbour is looked for in the asked direction: on the first service of a parent moving
    // up is disabled while moving down can still be enabled. Without the user's order switched on
    // the stored orders don't rule the tree, so neither move is offered.
    auto movable = [this](bool Up) {
        return ViewStyle() == ccvsTree && acShowSortOrder->isChecked() && CanDo(u"services"_qs, avEdit)
               && CurrentNode() && Neighbour(CurrentNode(), Up);
    };
    acMoveUp = MakeAction("acMoveUp", u"Переместить вверх"_qs, [this] { MoveService(true); },
                          [movable] { return movable(true); });
    acMoveDown = MakeAction("acMoveDown", u"Переместить вниз"_qs, [this] { MoveService(false); },
                            [movable] { return movable(false); });
    acGroupServices = MakeAction("acGroupServices", u"Скрывать устаревшие услуги"_qs, [this] { ApplySourceSwitch(); },
                                 [this] { return FServicesLvExists; });
    acGroupServices->setCheckable(true);
    acGroupServices->SetAutoCheck(true);
    // Stays hidden until DoLoadData has found the view in the schema.
    acGroupServices->setVisible(false);
}

// Clears both results first, so a repeated call can't keep an earlier answer. FViewRefName is
// filled only together with FServicesLvExists.
void TframeGroupServices::FindServicesLv()
{
    FServicesLvExists = false;
    FViewRefName.clear();
    TbuDataContainer *lv = CurrentDatabase()->FindContainer(u"services_lv"_qs);
    if (!lv || lv->RefName().isEmpty())
        return;
    // The metadata names the view; the schema may still lack it.
    try {
        TbuDBMetainfo *m = CurrentDBConnection()->DBMetainfo();
        FServicesLvExists = m && m->IsTableExists(lv->RefName());
    } catch (const std::exception &) {
        // A failure while asking for the metadata counts as no view: the pane then reads the table
        // instead of failing to open.
        FServicesLvExists = false;
    }
    if (FServicesLvExists)
        FViewRefName = lv->RefName();
}

// Falls back to the table when the view is absent, so callers can pass the check as it stands.
QString TframeGroupServices::SourceRefName(bool AHideOutdated) const
{
    return AHideOutdated && FServicesLvExists ? FViewRefName : FTableRefName;
}

void TframeGroupServices::ApplySourceSwitch()
{
    TbuDataContainer *c = Container();
    const QString ref = SourceRefName(acGroupServices->isChecked());
    // An equal name, whatever its case, means there is nothing to switch; this saves a reload when
    // the state is loaded after DoLoadData has already set the source.
    if (!c || c->RefName().compare(ref, Qt::CaseInsensitive) == 0)
        return;
    c->SetRefName(ref);
    // Before the first load only the name changes, as the load itself will read from it. After it
    // the rows on screen come from the other source and must be read again.
    if (DataLoaded()) {
        SetNeedRefresh(true);
        RequestRefresh();
    }
}

// The cast is there because Current() can't be called on a const object. The result is null
// without a current record or without a tree proxy, and callers test for that.
PVirtualNode TframeGroupServices::CurrentNode() const
{
    TbuRecord r = const_cast<TframeGroupServices *>(this)->Current();
    return r && Proxy() ? Proxy()->FindNode(r) : nullptr;
}

// Siblings that belong to another node manager are stepped over. With siblings service A, a
// foreign node, service B, the neighbour below A is B; below B it is null. N must not be null.
PVirtualNode TframeGroupServices::Neighbour(PVirtualNode N, bool Up) const
{
    for (PVirtualNode s = Up ? vstTree->GetPreviousSibling(N) : vstTree->GetNextSibling(N); s;
         s = Up ? vstTree->GetPreviousSibling(s) : vstTree->GetNextSibling(s))
        if (Proxy()->GetNodeManager(s) == Proxy()->GetNodeManager(N))
            return s;
    return nullptr;
}

// The service's order, or its place among its siblings when it has none.
qint64 TframeGroupServices::OrderOf(PVirtualNode N) const
{
    TbuField *order = Container()->FieldByName(u"sort_order"_qs);
    TbuRecord r = Proxy()->GetNodeRecord(N);
    // A stored 0 counts as no order, just like null.
    if (!order->IsNull(r) && order->AsInt64(r) != 0)
        return order->AsInt64(r);
    // Places count from 1 and only nodes of the same manager count: with two such siblings before
    // it, a service gets 3.
    qint64 place = 1;
    for (PVirtualNode s = vstTree->GetPreviousSibling(N); s; s = vstTree->GetPreviousSibling(s))
        if (Proxy()->GetNodeManager(s) == Proxy()->GetNodeManager(N))
            ++place;
    return place;
}

namespace {

// The writes in one transaction of their own, committed (or rolled back on an error); inside
// someone's open work they wait for its commit.
template <class F>
void Committed(TbuDBConnection *C, F &&Work)
{
    // Someone else's transaction is neither committed nor rolled back here; an exception from Work
    // passes straight to its owner.
    if (C->InTransaction()) {
        Work();
        return;
    }
    try {
        Work();
        C->Commit();
    } catch (...) {
        // A failing rollback is swallowed so that the rethrow below still reports the first error,
        // the one that explains what went wrong. A failed commit comes this way too.
        try {
            if (C->InTransaction() || C->InWriteTransaction())
                C->Rollback();
        } catch (const std::exception &) {
        }
        throw;
    }
}

} // namespace

// Passes false for the filling of orders, so leaving the user's order writes nothing to the
// services.
void TframeGroupServices::TreeSortChosen()
{
    if (FUserSorted && TreeSortField() != u"sort_order"_qs)
        SetUserSorted(false, false);
}

// The check is set before the early return, so the action and FUserSorted agree even when the mode
// doesn't change.
void TframeGroupServices::SetUserSorted(bool V, bool AFillOrders)
{
    acShowSortOrder->setChecked(V);
    if (V == FUserSorted)
        return;
    // Has to be set before the Refresh below, because TreeShape reads it when it builds the sort
    // string.
    FUserSorted = V;
    TbuField *order = Container()->FindField(u"sort_order"_qs);
    if (V && AFillOrders && order && ViewStyle() == ccvsTree && Proxy()) {
        // Rows without an order take their place among their siblings.
        QList<std::pair<qint64, qint64>> orders;
        // All places are worked out before the first write. A row gathered here has no order, so
        // OrderOf gives its place: siblings with the orders null, 5 and 0 yield 1 for the first
        // and 3 for the third, while the 5 is left alone.
        for (PVirtualNode n = vstTree->GetFirstNoInit(); n; n = vstTree->GetNextNoInit(n)) {
            TbuNodeManager *m = Proxy()->GetNodeManager(n);
            TbuRecord r = Proxy()->GetNodeRecord(n);
            if (m && r && m->Tag() == 1 /* own rows */ && (order->IsNull(r) || order->AsInt64(r) == 0))
                orders << std::pair{FflId->AsInt64(r), OrderOf(n)};
        }
        // With nothing to fill no transaction is begun; otherwise the orders are stored all
        // together or not at all.
        if (!orders.isEmpty())
            Committed(CurrentDBConnection(), [&] {
                for (auto [id, o] : orders)
                    TContractsPaneRoutines(CurrentDBConnection()).SetServiceSortOrder(id, o);
            });
    }
    SetNeedRefresh(true);
    Refresh();
}

// Returns false and writes nothing when there is no current service or it is already at the end in
// that direction.
bool TframeGroupServices::MoveService(bool Up)
{
    PVirtualNode n = CurrentNode();
    PVirtualNode other = n ? Neighbour(n, Up) : nullptr;
    if (!other)
        return false;
    // Both orders are read before either is written. Orders 4 and 7 become 7 and 4; a service
    // without an order takes part with its place among its siblings.
    const qint64 mine = OrderOf(n), theirs = OrderOf(other);
    // Ids are kept because the refresh below may rebuild the nodes; the moved service is then
    // found again by its id.
    const qint64 myId = FflId->AsInt64(Proxy()->GetNodeRecord(n));
    const qint64 otherId = FflId->AsInt64(Proxy()->GetNodeRecord(other));
    // Each takes the other's place.
    Committed(CurrentDBConnection(), [&] {
        TContractsPaneRoutines(CurrentDBConnection()).SetServiceSortOrder(myId, theirs);
        TContractsPaneRoutines(CurrentDBConnection()).SetServiceSortOrder(otherId, mine);
    });
    Refresh();
    GoToIdX(myId);
    return true;
}

void TframeGroupServices::DoInit()
{
    // A container given beforehand is kept; only a pane without one takes a clone of services.
    if (!Container())
        if (TbuDataContainer *s = CurrentDatabase()->FindContainer(u"services"_qs))
            SetContainerAsClone(s, QString(), u"_frame"_qs);
    ShowColumns({{"$service_type_name", "Услуга", 18}, {"service_no", "№", 4}, {"$period", "Период", 18},
                 {"qty", "Кол-во", 6}, {"$service_group_name", "Группа услуг", 14}, {"remark", "Примечание", 16}});
    TbuDataContainer *c = Container();
    // Noted before the source can be switched; afterwards the container may carry the view's name
    // and the table's could no longer be read from it.
    FTableRefName = c->RefName();
    FflId = c->FieldByName(u"service_id"_qs);
    FflType = c->FindField(u"$service_type_name"_qs);
    // The last argument is SQL that reaches the row through the alias s, so it fits only queries
    // that use this alias for services.
    SetActiveFields(c->FieldByName(u"is_active"_qs), c->FieldByName(u"begin_dt"_qs), c->FieldByName(u"end_dt"_qs),
                    u"bvx_get.obj_is_active('s', s.service_id) = 1"_qs);
    TframeContractsChild::DoInit();
    AllowActions({acNew, acEdit, acDelete}, true, true);
    acNew->setText(u"Создать услугу..."_qs);
    acNew->OnExecute = [this](TbvxAction *) {
        GuardedCall([this] {
            if (NewServiceCard(this, Container(), ActiveServiceGroupId(), SrvGroupsContainer()))
                RequestRefresh();
        });
    };
    acNew->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(A->isVisible() && ActiveServiceGroupId() > 0 && CanDo(u"services"_qs, avNew)
                      && IsClassAvailable("TfrmService"));
    };
    acEdit->OnExecute = [this](TbvxAction *) {
        GuardedCall([this] {
            if (Current() && EditServiceCard(this, Container(), Current(), SrvGroupsContainer()))
                RequestRefresh();
        });
    };
    acEdit->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(A->isVisible() && Current() && CanDo(u"services"_qs, avEdit) && IsClassAvailable("TfrmService"));
    };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
    // Enabling asks AllowDelete about the same selection that acDeleteExecute later hands to
    // Delete.
    acDelete->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(A->isVisible() && TServiceRoutines::AllowDelete(Container(), SelectedRecordList()));
    };

    // Has to follow the base DoInit: the toolbar is emptied here and filled again in this pane's
    // own order.
    tbData->clear();
    // The function gives the reason why nothing can be created: first the missing group, then the
    // missing right, and an empty text when neither applies.
    auto *create = MakeDefaultMenu(u"Создать услугу..."_qs, acNew, [this] {
        if (ActiveServiceGroupId() <= 0)
            return u"Выберите одну группу услуг, в которой создать услугу."_qs;
        if (!CanDo(u"services"_qs, avNew))
            return u"Недостаточно прав на создание услуг."_qs;
        return QString();
    });
    create->addAction(acNewByTemplate);
    auto *del = new QMenu(u"Удалить"_qs, this);
    del->addAction(acDelete);
    del->addAction(acArchive);
    auto *lock = new QMenu(u"Блокировка"_qs, this);
    for (TbvxAction *a : {acSrvLock, acSrvUnlock, acSrvLockHistory})
        lock->addAction(a);
    auto *more = new QMenu(u"Дополнительно"_qs, this);
    more->setObjectName(u"tbiAdditional"_qs);
    for (TbvxAction *a : {acCloseOpen, acSetActive, acUnlockConditions, acUnlockConditionsLog, acServiceBonuses})
        more->addAction(a);
    auto *order = new QMenu(u"Сортировка"_qs, this);
    order->setObjectName(u"smiSortOrder"_qs);
    for (TbvxAction *a : {acShowSortOrder, acMoveUp, acMoveDown})
        order->addAction(a);
    tbData->addAction(create->menuAction());
    tbData->addAction(acView);
    tbData->addAction(acEdit);
    tbData->addAction(del->menuAction());
    tbData->addAction(lock->menuAction());
    tbData->addAction(acCalls);
    tbData->addAction(acSoper);
    tbData->addAction(more->menuAction());
    tbData->addAction(acGroupServices);
    tbData->addSeparator();
    tbData->addAction(acShowActiveOnly);
    tbData->addAction(acShowFilter);
    pmData->removeAction(acNew);
    pmData->removeAction(acDelete);
    // Taken after the two removals, so the first entry is one that stays. Menus inserted before
    // the same entry keep the order of the calls; in an empty menu the null pointer makes Qt
    // append them.
    const QList<QAction *> head = pmData->actions();
    QAction *before = head.isEmpty() ? nullptr : head.first();
    pmData->insertMenu(before, create);
    pmData->insertMenu(before, del);
    pmData->insertMenu(before, lock);
    pmData->insertMenu(before, more);
    pmData->insertMenu(before, order);
    tbData->addAction(order->menuAction());
    // Goes in before the sorting menu's entry, so it stands between the additional commands and
    // the sorting.
    pmData->insertAction(order->menuAction(), acGroupServices);
    acArchive->setVisible(TArchiveRoutines::ArchiveOffered());
}

void TframeGroupServices::DoLoadData()
{
    // The source is chosen before the first load; without the view a stored check does nothing.
    FindServicesLv();
    acGroupServices->setVisible(FServicesLvExists);
    if (TGlobalConfig *c = GlobalConfig())
        acGroupServices->setChecked(FServicesLvExists && c->ReadBoolean(SectionName(), u"acGroupServices"_qs, false));
    // Set directly and not through ApplySourceSwitch, because the base load that follows reads the
    // rows anyway.
    Container()->SetRefName(SourceRefName(acGroupServices->isChecked()));
    TframeContractsChild::DoLoadData();
    const bool ro = ReadOnly();
    for (TbvxAction *a : {acNew, acEdit, acDelete, acShowFilter, acRestrictRowNum, acSrvLock, acSrvLockHistory, acCalls,
                          acSoper, acCloseOpen, acSetActive, acUnlockConditions, acUnlockConditionsLog, acServiceBonuses,
                          acShowSortOrder, acMoveUp, acMoveDown})
        a->setVisible(!ro);
    // Kept out of the list above because it needs archiving to be on offer besides a pane that may
    // be edited; the list alone would show it without that.
    acArchive->setVisible(!ro && TArchiveRoutines::ArchiveOffered());
}

// Membership in the chosen groups is stated twice: here as a condition for the query, and in
// OnAcceptRecord as a test on a single record. A change to the rule has to reach both.
QString TframeGroupServices::GetWhereClause() { return MembersWhereClause(TContractsPaneRoutines::ServicesOfChosenGroupsCondition()); }

void TframeGroupServices::LoadRecords() { LoadGroupMembers(); }

bool TframeGroupServices::OnAcceptRecord(TbuRecord R) { return IsMemberOfSelectedGroups(R); }

void TframeGroupServices::AddRowFormats()
{
    TframeContractsChild::AddRowFormats();
    TbuField *locked = Container()->FindField(u"$is_locked_now"_qs);
    if (!locked)
        return;
    TFieldConditionalFormatting *f = Wrapper()->Formattings()->AddPrivate();
    f->SetFieldName(FflId->Name());
    // Keeps the field pointer by value, so the container has to live as long as the formatting.
    f->OnCompare = [locked](TFieldCondition *, TbuRecord R, bool &Result) { Result = locked->AsBool(R); };
    f->SetBkColor(0x00D5D5FF);
}

void TframeGroupServices::acDeleteExecute()
{
    const TRecordList list = SelectedRecordList();
    if (TServiceRoutines::Delete(Container(), list, this))
        RequestRefresh();
}

// The user's order goes in front of the usual sort and doesn't replace it: services with equal
// orders still follow number, type name and period.
TframeContractsChild::TTreeShape TframeGroupServices::TreeShape() const
{
    const QString sort = u"service_no;$service_type_name;$period"_qs;
    return {QString(), u"service_group_id"_qs, true, FUserSorted ? u"sort_order;"_qs + sort : sort, false, 1};
}

void TframeGroupServices::DoLoadState()
{
    // The base goes first; the view style is asked for only after it, since the user's order holds
    // in the tree alone.
    TframeContractsChild::DoLoadState();
    if (TGlobalConfig *c = GlobalConfig()) {
        // Opening the pane writes nothing: the orders are given when the user switches the order on.
        SetUserSorted(c->ReadBoolean(SectionName(), u"UseSortOrder"_qs, false) && ViewStyle() == ccvsTree, false);
        acGroupServices->setChecked(FServicesLvExists && c->ReadBoolean(SectionName(), u"acGroupServices"_qs, false));
        ApplySourceSwitch();
    }
}

void TframeGroupServices::DoSaveState()
{
    TframeContractsChild::DoSaveState();
    if (TGlobalConfig *c = GlobalConfig()) {
        // The same section and key names are read back in DoLoadState, and the source check in
        // DoLoadData as well; rename them together.
        c->WriteBoolean(SectionName(), u"UseSortOrder"_qs, FUserSorted, false);
        c->WriteBoolean(SectionName(), u"acGroupServices"_qs, acGroupServices->isChecked(), false);
    }
}

void TframeGroupServices::ShowCalls()
{
    // One window per class of the chosen services that are rated by their traffic.
    TbuDataContainer *c = Container();
    const TRecordList list = SelectedRecordList();
    // One character per class. With the classes A and B, and the services 10 (A, rated T), 11 (B,
    // rated T) and 12 (A, rated otherwise), the loop opens a window for A with 10 and one for B
    // with 11.
    const QString classes = TServiceRoutines::CallsClasses(c, list);
    TbuField *acc = c->FieldByName(u"$accounting_type"_qs);
    TbuField *cls = c->FieldByName(u"$service_class"_qs);
    TbuField *id = c->FieldByName(u"service_id"_qs);
    for (const QChar k : classes) {
        QList<qint64> ids;
        for (TbuRecord r : list)
            if (acc->AsString(r) == u"T"_qs && cls->AsString(r) == QString(k))
                ids << id->AsInt64(r);
        if (ShowClientCallsHook)
            ShowClientCallsHook(this, QString(k), ids);
    }
}

void TframeGroupServices::ShowSoper()
{
    TbuDataContainer *c = Container();
    TbuField *id = c->FieldByName(u"service_id"_qs);
    QList<qint64> ids;
    for (TbuRecord r : SelectedRecordList())
        ids << id->AsInt64(r);
    if (ids.isEmpty())
        return;
    TframeOperJournal::TParentService parent;
    // The selection fills ids, the current service fills parent. Without a current record parent
    // keeps its default values and the journal still opens for the ids.
    if (TbuRecord r = Current()) {
        parent.ServiceId = id->AsInt64(r);
        if (TbuField *g = c->FindField(u"service_group_id"))
            parent.ServiceGroupId = g->AsInt64(r);
        TbuField *name = c->FindField(u"$service_type_name");
        // The display name is preferred; a container without that field is asked for the plain
        // type name.
        if (!name)
            name = c->FindField(u"service_type_name");
        if (name)
            parent.TypeName = name->AsString(r);
        parent.PlanTable = TServiceCardRoutines(CurrentDBConnection()).PlanTable(parent.ServiceId);
    }
    ShowOperJournal(this, jmSoper, ids, parent, ServiceRecalcDialog());
}

TServiceRecalcDialog &ServiceRecalcDialog()
{
    // Made on first use, so registration code can assign the dialog whatever the order in which
    // static objects are initialised. It starts empty.
    static TServiceRecalcDialog dialog;
    return dialog;
}

#include "moc_services_frame.cpp"
