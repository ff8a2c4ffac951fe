// The resources pane of the service groups (see the header).
#include "group_wires_frame.h"

#include "wire_history.h"

#include "activation.h"
#include "close_open.h"
#include "lock_history.h"
#include "unlock_conditions.h"
#include "dependent_wires.h"
#include "wire_move.h"
#include "wire_card.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "ui/application.h"
#include "ui/field_conditions.h"

#include <QMenu>
#include <QToolBar>

namespace {

// Goes into the wires query through GetWhereClause. The alias cw has to match that query, as it
// does in the active-only condition given to SetActiveFields.
const QString kInTemp = QStringLiteral("cw.service_group_id in (select service_group_id from service_groups_temp)");

} // namespace

// Only the commands are made here. Their lambdas read FflId, Container() and the selection when
// they run, so they may be written before DoInit has bound the fields, but must not run before it.
TframeWires1::TframeWires1(QObject *AOwner) : TframeContractsChild(AOwner)
{
    setObjectName(QStringLiteral("frameWires1"));
    auto never = [] { return false; };
    // Copied into the conditions below, because this local is gone when the constructor returns
    // while the commands go on calling it.
    auto selected = [this] { return !SelectedRecordList().isEmpty(); };
    // The dialogs of these commands come with their own issues; until their classes are there
    // the commands are not offered.
    acNewFromList = MakeAction("acNewFromList", u"Из списка свободных..."_qs, [this] {
        if (NewFromList(ClientObjectsConnection(), this, ActiveServiceGroupId()))
            RequestRefresh();
    }, [this] {
        return ActiveServiceGroupId() > 0 && CanDo(u"create_from_free_wires"_qs, avNew)
               && IsClassAvailable("TfrmSelectFreeWires");
    });
    acArchive = MakeAction("acArchive", u"Архивировать"_qs, [] {}, never);
    // One condition serves both locking and unlocking: lifting a lock also takes the avNew right
    // on locked_client_wires. The history command below asks for avView only.
    auto lockable = [this, selected] {
        return selected() && CanDo(u"locked_client_wires"_qs, avNew) && IsClassAvailable("TfrmLockService");
    };
    acWireLock = MakeAction("acWireLock", u"Блокировка ресурсов..."_qs, [this] {
        if (ShowLockService(this, Container(), SelectedRecordList(), laCreate))
            RequestRefresh();
    }, lockable);
    acWireUnLock = MakeAction("acWireUnLock", u"Снятие блокировки ресурсов..."_qs, [this] {
        if (ShowLockService(this, Container(), SelectedRecordList(), laCancel))
            RequestRefresh();
    }, lockable);
    acWireLockHistory = MakeAction("acWireLockHistory", u"История блокировки ресурсов..."_qs, [this] {
        if (ShowLockHistory(this, Container(), SelectedRecordList()))
            RequestRefresh();
    }, [this, selected] {
        return selected() && CanDo(u"locked_client_wires"_qs, avView) && IsClassAvailable("TframeSrvWireLockHistory");
    });
    acWiresMove = MakeAction("acWiresMove", u"Переместить ресурсы..."_qs, [this] {
        const TRecordList list = SelectedRecordList();
        TfrmMoveResources dlg(this, Container());
        dlg._RecordList = list;
        TbuField *cls = list.isEmpty() ? nullptr : Container()->FindField(u"srv_group_service_class"_qs);
        // The first selected row gives the class for the whole list, and only its first character
        // is passed: "AB" gives 'A'. The test for an empty string must come before at(0), which
        // needs at least one character.
        if (cls && !cls->IsNull(list.first()) && !cls->AsString(list.first()).isEmpty())
            dlg._ServiceClass = cls->AsString(list.first()).at(0);
        if (dlg.ShowModal() == mrOk)
            RequestRefresh();
    }, [this, selected] {
        return selected() && CanDo(u"client_wires"_qs, avNew) && CanDo(u"move_wires"_qs, avNew)
               && IsClassAvailable("TfrmMoveResources");
    });
    acFreeWire = MakeAction("acFreeWire", u"Удалить и перенести в список свободных"_qs, [this] { acFreeWireExecute(); },
                            [this] { return TClientWireRoutines::AllowFree(Container(), SelectedRecordList()); });
    acCloseOpen = MakeAction("acCloseOpen", u"Закрыть/Открыть..."_qs, [this] {
        if (ShowCloseOpen(this, Container(), SelectedRecordList(), caClose))
            RequestRefresh();
    }, [this, selected] { return selected() && CanDo(u"client_wires"_qs, avEdit) && IsClassAvailable("TfrmCloseResWires"); });
    acSetActive = MakeAction("acSetActive", u"Активировать/Деактивировать..."_qs, [this] {
        if (ShowActivate(this, Container(), SelectedRecordList()))
            RequestRefresh();
    }, [this, selected] { return selected() && CanDo(u"activate_wires"_qs, avNew) && IsClassAvailable("TfrmActivateResWires"); });
    acWireStateLog = MakeAction("acWireStateLog", u"История изменения состояния ресурса..."_qs, [this] {
        ShowWireStateLogOf(this, ClientObjectsConnection(), FflId->AsInt64(Current()));
    },
                                [this] { return Current() && IsClassAvailable("TframeWireStateLog"); });
    acWireReserveHistory = MakeAction("acWireReserveHistory", u"История резервирования ресурсов..."_qs, [this] {
        // Covers the whole selection, unlike the state log above, which takes the current row
        // alone.
        QList<qint64> ids;
        for (TbuRecord r : SelectedRecordList())
            ids << FflId->AsInt64(r);
        ShowWireReserveHistory(this, ClientObjectsConnection(), ids);
    },
                                      [selected] { return selected() && IsClassAvailable("TframeWireReserveHistory"); });
    acWiresStates = MakeAction("acWiresStates", u"Опрос оборудования..."_qs, [] {},
                               [this] { return ActiveContractId() != 0 && IsClassAvailable("TfrmWiresStatus"); });
    acUnlockConditions = MakeAction("acUnlockConditions", u"Условия разблокировки ресурсов..."_qs,
                                    [this] { ShowUnlockConditions(this, Container(), Current(), false); }, [this] {
        return Current() && CanDo(u"unlock_conditions"_qs, avView) && IsClassAvailable("TframeUnlockConditions");
    });
    // Shares ShowUnlockConditions with the command above; the last argument is false for the
    // conditions and true for their log.
    acUnlockConditionsLog = MakeAction("acUnlockConditionsLog", u"История условий разблокировок..."_qs,
                                       [this] { ShowUnlockConditions(this, Container(), Current(), true); }, [this] {
        return Current() && CanDo(u"unlock_conditions_log"_qs, avView) && IsClassAvailable("TframeUnlockConditionsLog");
    });
    acPINCardInfo = MakeAction("acPINCardInfo", u"Информация по PIN-карте..."_qs, [] {},
                               [this] { return Current() && IsClassAvailable("TframePINCardInfo"); });
    acPINCardInfo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
}

// The order counts: first the container, then the columns and fields that rely on it, then the
// base DoInit. The changes to the base commands, the toolbar and the context menu follow it, so
// that what is set here is what stays.
void TframeWires1::DoInit()
{
    // A container set beforehand is kept. Otherwise the pane takes a clone of client_wires rather
    // than the database's own container.
    if (!Container())
        if (TbuDataContainer *w = ClientObjectsDatabase()->FindContainer(u"client_wires"_qs))
            SetContainerAsClone(w, QString(), u"_frame"_qs);
    ShowColumns({{"name", "Ресурс", 14}, {"$wire_type_name", "Тип", 8}, {"$source_name", "Источник", 10},
                 {"$period", "Период", 16}, {"$state", "Состояние", 10}, {"remark", "Примечание", 16}});
    TbuDataContainer *c = Container();
    // wire_id and name must exist in the container, since FflId and FflName are used later with no
    // null test. Fields taken with FindField may be null and are tested where they are used, as in
    // AddRowFormats and HangRows.
    FflId = c->FieldByName(u"wire_id"_qs);
    FflName = c->FieldByName(u"name"_qs);
    FflType = c->FindField(u"$wire_type_name"_qs);
    SetActiveFields(c->FindField(u"is_active"_qs), c->FieldByName(u"begin_dt"_qs), c->FieldByName(u"end_dt"_qs),
                    u"bvx_get.obj_is_active('w', cw.wire_id) = 1"_qs);
    TframeContractsChild::DoInit();
    AllowActions({acNew, acEdit, acDelete}, true, true);
    acNew->setText(u"Создать ресурс..."_qs);
    // The resource card and the deletion run with its questions come with their own issues.
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(); }); };
    // Visibility is part of the condition because DoLoadData hides the command in a read-only
    // pane, and a hidden command must not stay enabled.
    acNew->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(A->isVisible() && ActiveServiceGroupId() > 0 && CanDo(u"client_wires"_qs, avNew)
                      && IsClassAvailable("TfrmClientWire"));
    };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acEdit->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(A->isVisible() && Current() && CanDo(u"client_wires"_qs, avEdit) && IsClassAvailable("TfrmClientWire"));
    };
    acDelete->OnExecute = [](TbvxAction *) {};
    acDelete->OnUpdate = [](TbvxAction *A) { A->setEnabled(false); };
    acDelete->setVisible(false);

    // QToolBar::clear takes the actions off the bar without deleting those owned elsewhere, so
    // acView, acEdit and the filter commands can be put back below in this pane's order.
    tbData->clear();
    auto *create = new QMenu(u"Создать ресурс..."_qs, this);
    create->addAction(acNew);
    create->addAction(acNewFromList);
    auto *lock = new QMenu(u"Блокировка"_qs, this);
    for (TbvxAction *a : {acWireLock, acWireUnLock, acWireLockHistory})
        lock->addAction(a);
    auto *more = new QMenu(u"Дополнительно"_qs, this);
    more->setObjectName(u"tbiAdditional"_qs);
    for (TbvxAction *a : {acWiresMove, acFreeWire, acCloseOpen, acSetActive})
        more->addAction(a);
    more->addSeparator();
    for (TbvxAction *a : {acWireStateLog, acWireReserveHistory})
        more->addAction(a);
    more->addSeparator();
    more->addAction(acWiresStates);
    more->addSeparator();
    more->addAction(acUnlockConditions);
    more->addAction(acUnlockConditionsLog);
    // The same three menus hang on the toolbar and in the context menu. Neither place takes
    // ownership of them; they belong to the pane, their parent.
    tbData->addAction(create->menuAction());
    tbData->addAction(acView);
    tbData->addAction(acEdit);
    tbData->addAction(acFreeWire);
    tbData->addAction(lock->menuAction());
    tbData->addAction(more->menuAction());
    tbData->addSeparator();
    tbData->addAction(acShowActiveOnly);
    tbData->addAction(acShowFilter);
    pmData->removeAction(acNew);
    pmData->removeAction(acDelete);
    // Read after acNew and acDelete are removed: either could have been the first entry, and
    // inserting before an action that is no longer in the menu appends at the end. An empty menu
    // gives null, which appends too. As each insertion uses the same anchor, the entries keep the
    // order they are written in.
    const QList<QAction *> head = pmData->actions();
    QAction *before = head.isEmpty() ? nullptr : head.first();
    pmData->insertMenu(before, create);
    pmData->insertMenu(before, lock);
    pmData->insertMenu(before, more);
    pmData->insertAction(before, acPINCardInfo);
    acArchive->setVisible(false);
}

void TframeWires1::DoLoadData()
{
    TframeContractsChild::DoLoadData();
    const bool ro = ReadOnly();
    // Read-only hides more than the changing commands: the lock history, the state log, the
    // equipment poll, the filter and the row limit go too. It is set at each load, so the commands
    // return once the pane can be edited again.
    for (TbvxAction *a : {acNew, acNewFromList, acEdit, acCloseOpen, acWireLock, acWireLockHistory, acWiresMove,
                          acFreeWire, acShowFilter, acWireStateLog, acWiresStates, acRestrictRowNum})
        a->setVisible(!ro);
    // These two stay hidden in either mode, whatever the base class did with them while loading.
    acArchive->setVisible(false);
    acDelete->setVisible(false);
}

QString TframeWires1::GetWhereClause() { return MembersWhereClause(kInTemp); }

void TframeWires1::LoadRecords()
{
    // Asked before LoadGroupMembers, because the load may settle the need to refresh and the
    // answer would then come too late. The dependencies are read again only together with the
    // rows.
    const bool due = NeedRefresh();
    LoadGroupMembers();
    if (due)
        LoadDependencies();
}

// Fills FParentOfWire, which HangRows and SelfParentOf read. The map is cleared before the early
// return, so an empty group selection leaves no parents from the previous one.
void TframeWires1::LoadDependencies()
{
    FParentOfWire.clear();
    TbuField *g = SrvGroupsContainer() ? SrvGroupsContainer()->FindField(u"service_group_id"_qs) : nullptr;
    if (!g || SGRecords().isEmpty())
        return;
    // The ids are written into the query text. They come from AsInt64, so the list holds nothing
    // but numbers and commas: groups 4 and 9 give "in (4,9)".
    QStringList ids;
    for (TbuRecord r : SGRecords())
        ids << QString::number(g->AsInt64(r));
    // A pair is read when either of its ends lies in the selected groups. When both do, the join
    // finds the pair twice, and distinct folds it into one row.
    std::unique_ptr<TbuDBRecords> rows = ClientObjectsConnection()->Select(
        u"select distinct wd.wire_id, wd.par_wire_id from client_wires_deps wd join client_wires w"
        " on wd.wire_id = w.wire_id or wd.par_wire_id = w.wire_id where w.service_group_id in (%1)"_qs.arg(ids.join(u',')),
        TbuDBQueryOptions(), QVariantList{});
    // The map keeps one parent per resource, as insert replaces an earlier value: the rows (7, 3)
    // and then (7, 5) leave 7 under 5.
    for (; !rows->Eof(); rows->Next())
        FParentOfWire.insert(rows->GetAsInteger(0), rows->GetAsInteger(1));
}

bool TframeWires1::OnAcceptRecord(TbuRecord R) { return IsMemberOfSelectedGroups(R); }

void TframeWires1::AddRowFormats()
{
    TframeContractsChild::AddRowFormats();
    TbuField *locked = Container()->FindField(u"$is_locked_now"_qs);
    TFormattingsList *list = Wrapper()->Formattings();
    // The format sits on the name column but is decided by another field, so OnCompare looks at
    // $is_locked_now instead of the name's own value. Without that field the names stay
    // uncoloured.
    if (locked) {
        TFieldConditionalFormatting *f = list->AddPrivate();
        f->SetFieldName(FflName->Name());
        f->OnCompare = [locked](TFieldCondition *, TbuRecord R, bool &Result) { Result = locked->AsBool(R); };
        f->SetBkColor(0x00D5D5FF);
    }
}

void TframeWires1::HangRows()
{
    // The table view nests by the field: it is set from the dependencies read with the rows.
    TbuField *par = Container()->FindField(u"par_wire_id"_qs);
    if (par && Records())
        for (int i = 0; i < Records()->RecordCount(); ++i) {
            TbuRecord r = Records()->At(i);
            // A resource missing from the map gives 0, which counts as no parent. A parent that
            // came with the row itself is kept, as only a null is filled: with 7 mapped to 3, row
            // 7 gets 3 only if its par_wire_id was null.
            const qint64 p = FParentOfWire.value(FflId->AsInt64(r));
            if (p && par->IsNull(r))
                par->SetAsVariant(r, QVariant(p));
        }
    HangBySelfParent(FflId, par);
}

// The card writes the resources itself; the pane re-reads afterwards.
void TframeWires1::acNewExecute()
{
    TfrmClientWire card(this);
    TClientWireRow preset;
    // The new resource starts in the group active at this moment; the update handler enables the
    // command only when that id is above 0.
    preset.ServiceGroupId = ActiveServiceGroupId();
    card.SetupInsert(ClientObjectsConnection(), preset);
    if (card.exec() == QDialog::Accepted)
        RequestRefresh();
}

void TframeWires1::acEditExecute()
{
    // Tested again here because the command's enabled state dates from its last update, and the
    // current row may have gone since.
    if (!Current())
        return;
    TfrmClientWire card(this);
    card.SetupEdit(ClientObjectsConnection(), FflId->AsInt64(Current()));
    if (card.exec() == QDialog::Accepted)
        RequestRefresh();
}

void TframeWires1::acFreeWireExecute()
{
    // AllowFree judged the selection at the last update, whereas Free works on the one found now.
    // The pane re-reads only on a true result.
    const TRecordList list = SelectedRecordList();
    if (TClientWireRoutines::Free(Container(), list, this))
        RequestRefresh();
}

// The first field is the one HangRows fills from FParentOfWire, so both places must name the same
// field.
TframeContractsChild::TTreeShape TframeWires1::TreeShape() const
{
    // Dependent resources under the resource they depend on.
    return {u"par_wire_id"_qs, u"service_group_id"_qs, true, u"name"_qs, false, 1};
}

#include "moc_group_wires_frame.cpp"
