// The resources pane of the service groups (see the header).
#include "resources/group_wires_frame.h"

#include "resources/wire_history.h"

#include "resources/activation.h"
#include "resources/close_open.h"
#include "resources/control_lists.h"
#include "contracts/lock_history.h"
#include "contracts/unlock_conditions.h"
#include "resources/dependent_wires.h"
#include "resources/wire_move.h"
#include "resources/wire_card.h"
#include "resources/data/wire_pane_routines.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "ui/application.h"
#include "ui/data_module.h"
#include "resources/equipment_poll_progress.h"
#include "treegrid/virtual_string_tree.h"
#include "base/db_metainfo.h"
#include "session/features.h"
#include "ui/form_layout.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"
#include "contracts/lock_dialog.h"
#include "ui/field_conditions.h"
#include "session/session.h"

#include <QMenu>
#include <QToolBar>

// Nothing is assigned here. Until other code sets the hook, acPINCardInfo stays disabled and its
// handler does nothing.
TShowPINCardInfoFunc ShowPINCardInfoHook;

namespace {

// Meant for catch handlers: it rolls back when either kind of transaction is open and swallows a
// failure of the rollback itself, so the caller can still report the error it already holds.
void RollbackQuietly(TbuDBConnection *ADB)
{
    try {
        if (ADB->InTransaction() || ADB->InWriteTransaction())
            ADB->Rollback();
    } catch (const std::exception &) {
        // the first error is the one to tell
    }
}

QString ErrorMessage(const std::exception &E)
{
    const auto *own = dynamic_cast<const Exception *>(&E);
    return own ? own->Message() : QString::fromUtf8(E.what());
}

} // namespace

// Builds the commands, giving MakeAction one lambda that runs the command and one that tells
// whether it is enabled. FflId and FflName are bound later, in DoInit, so a lambda that reads them
// must not run before that. Handlers that change data call RequestRefresh after their dialog or
// routine reports success, which makes the pane read its rows again.
TframeGroupWires::TframeGroupWires(QObject *AOwner) : TframeContractsChild(AOwner)
{
    setObjectName(QStringLiteral("frameWires1"));
    // This predicate and lockable below are locals of the constructor, so the actions capture them
    // by value; a capture by reference would dangle once the constructor returns.
    auto selected = [this] { return !SelectedRecordList().isEmpty(); };
    // A command is offered only where its dialog's class is registered in the program.
    acNewFromList = MakeAction("acNewFromList", u"Из списка свободных..."_qs, [this] {
        if (NewFromList(CurrentDBConnection(), this, ActiveServiceGroupId()))
            RequestRefresh();
    }, [this] {
        return ActiveServiceGroupId() > 0 && CanDo(u"create_from_free_wires"_qs, avNew)
               && IsClassAvailable("TfrmSelectFreeWires");
    });
    acArchive = MakeArchiveAction(u"client_wires"_qs, u"wire_id"_qs, u"ресурсов"_qs, u"name"_qs);
    auto lockable = [this, selected] {
        return selected() && CanDo(u"locked_client_wires"_qs, avNew) && IsClassAvailable("TfrmLockService");
    };
    acWireLock = MakeAction("acWireLock", u"Блокировка ресурсов..."_qs, [this] {
        // Locking and unlocking share one dialog and one enable rule; laCreate or laCancel picks
        // the direction.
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
        // The dialog gets the service class of the first selected row, whatever the other rows
        // hold. A missing field, a null or an empty text leaves _ServiceClass at its default; the
        // emptiness test also guards at(0), which is invalid on an empty string.
        TbuField *cls = list.isEmpty() ? nullptr : Container()->FindField(u"srv_group_service_class"_qs);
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
        ShowWireStateLogOf(this, CurrentDBConnection(), FflId->AsInt64(Current()));
    },
                                [this] { return Current() && IsClassAvailable("TframeWireStateLog"); });
    acClientWiresControlListLog = MakeAction("acClientWiresControlListLog",
                                             u"История изменения в списке \"Управление ресурсами\"..."_qs, [this] {
        if (TbuRecord r = Current())
            ShowClientWiresControlListLog(this, CurrentDBConnection(), FflId->AsInt64(r));
    }, [this] { return Current() != nullptr; });
    acWireReserveHistory = MakeAction("acWireReserveHistory", u"История резервирования ресурсов..."_qs, [this] {
        QList<qint64> ids;
        for (TbuRecord r : SelectedRecordList())
            ids << FflId->AsInt64(r);
        ShowWireReserveHistory(this, CurrentDBConnection(), ids);
    },
                                      [selected] { return selected() && IsClassAvailable("TframeWireReserveHistory"); });
    acWiresStates = MakeAction("acWiresStates", u"Опрос оборудования..."_qs, [this] {
        // The answers land in the rows' local state field: only a repaint is needed, a reload
        // would drop them.
        ScanWiresStatus(this, 4, ActiveContractId(), Records());
        // The rows may be shown by vstTree, by the wrapper's tree, or both, and either can be
        // null, so each is tested and repainted separately.
        if (vstTree)
            vstTree->viewport()->update();
        if (Wrapper() && Wrapper()->Tree())
            Wrapper()->Tree()->viewport()->update();
    },
                               [this] { return ActiveContractId() != 0; });
    acUnlockConditions = MakeAction("acUnlockConditions", u"Условия разблокировки ресурсов..."_qs,
                                    [this] { ShowUnlockConditions(this, Container(), Current(), false); }, [this] {
        return Current() && CanDo(u"unlock_conditions"_qs, avView) && IsClassAvailable("TframeUnlockConditions");
    });
    acUnlockConditionsLog = MakeAction("acUnlockConditionsLog", u"История условий разблокировок..."_qs,
                                       [this] { ShowUnlockConditions(this, Container(), Current(), true); }, [this] {
        return Current() && CanDo(u"unlock_conditions_log"_qs, avView) && IsClassAvailable("TframeUnlockConditionsLog");
    });
    acPINCardInfo = MakeAction("acPINCardInfo", u"Информация по PIN-карте..."_qs, [this] {
        // The hook is tested again at execution, since calling an unset hook would fail.
        if (TbuRecord r = Current(); r && ShowPINCardInfoHook)
            ShowPINCardInfoHook(this, FflName->AsString(r));
    }, [this] { return ShowPINCardInfoHook && IsPinCard(Current()); });
    // The on and off commands are mirror images: the same flag goes to SetStaticIp, which does the
    // work, and to StaticIpEnabled, which decides whether the command applies.
    acStaticIpOn = MakeAction("acStaticIpOn", u"Включить статический IP..."_qs, [this] { SetStaticIp(true); },
                              [this] { return StaticIpEnabled(true); });
    acStaticIPOff = MakeAction("acStaticIPOff", u"Выключить статический IP..."_qs, [this] { SetStaticIp(false); },
                               [this] { return StaticIpEnabled(false); });
    // The second form belongs to one customer's installation and its own database function.
    acStaticIpOn_v2 = MakeAction("acStaticIpOn_v2", u"Вкл. статический IP (v2)"_qs, [this] {
        TbuRecord r = Current();
        if (!r || ConfirmationDlg(this, u"Закрепить статический IP?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
            return;
        TbuField *g = Container()->FieldByName(u"service_group_id"_qs);
        TbuDBConnection *db = CurrentDBConnection();
        try {
            // Unlike SetStaticIp, this routine is given the service group and no resource id. A
            // row without a group passes a null QVariant, not 0.
            TWirePaneRoutines::FixStaticIp(db, g->IsNull(r) ? QVariant() : QVariant(g->AsInt64(r)));
            db->Commit();
        } catch (const std::exception &e) {
            RollbackQuietly(db);
            ErrorDlg(this, u"Ошибка при включения статического IP ресурсов: %1"_qs.arg(ErrorMessage(e)), {bvx_mbOK});
            return;
        }
        RequestRefresh();
    }, [this] {
        // Exactly one row must be selected, because the handler works on Current() alone and would
        // ignore the rest of a larger selection.
        TbuRecord r = Current();
        TbuField *type = Container()->FindField(u"wire_type"_qs);
        return r && SelectedRecordList().size() == 1 && CanDo(u"client_wires"_qs, avEdit) && type
               && type->AsString(r) == u"I"_qs;
    });
    // One customer's command over its own procedure: a city or 8800 number still open.
    acZntrsDeleteWire = MakeAction("acZntrsDeleteWire", u"Окрепить номер (CGP)"_qs, [this] {
        TbuRecord r = Current();
        if (!r || ConfirmationDlg(this, u"Окрепить номер?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
            return;
        TWirePaneRoutines::UnbindCgpWire(CurrentDBConnection(), FflId->AsInt64(r));
        RequestRefresh();
    }, [this] {
        TbuRecord r = Current();
        TbuField *code = Container()->FindField(u"wire_subtype_code"_qs);
        // Visibility, set in DoLoadData from the customer and the presence of the database
        // function, is part of the condition, so a hidden command is disabled too. An infinite
        // end_dt marks a resource that is still open. The code field is optional, hence the null
        // test before it is read.
        return r && code && acZntrsDeleteWire->isVisible() && Container()->FieldByName(u"end_dt"_qs)->IsInfinite(r)
               && (code->AsString(r) == u"CITYPHONE"_qs || code->AsString(r) == u"FREEPHONE"_qs);
    });
    acPINCardInfo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
}

// The order matters: the container must exist before its columns and fields are looked up, the
// active fields are set before the base class initialises, and the standard actions, toolbar and
// popup are reworked after it, so that the pane's own handlers and layout are the ones that stay.
void TframeGroupWires::DoInit()
{
    // A container assigned beforehand is kept; otherwise the pane takes its own clone of
    // client_wires, so its rows and field state are not those of the shared container.
    if (!Container())
        if (TbuDataContainer *w = CurrentDatabase()->FindContainer(u"client_wires"_qs))
            SetContainerAsClone(w, QString(), u"_frame"_qs);
    ShowColumns({{"name", "Ресурс", 14}, {"$wire_type_name", "Тип", 8}, {"$source_name", "Источник", 10},
                 {"$period", "Период", 16}, {"$state", "Состояние", 10}, {"remark", "Примечание", 16},
                 {"$hardw_state", "Оборудование", 10}});
    TbuDataContainer *c = Container();
    // FflId and FflName are dereferenced throughout the pane without a null test, so a container
    // used here must have both wire_id and name.
    FflId = c->FieldByName(u"wire_id"_qs);
    FflName = c->FieldByName(u"name"_qs);
    FflType = c->FindField(u"$wire_type_name"_qs);
    SetActiveFields(c->FindField(u"is_active"_qs), c->FieldByName(u"begin_dt"_qs), c->FieldByName(u"end_dt"_qs),
                    TWirePaneRoutines::ActiveCondition());
    TframeContractsChild::DoInit();
    AllowActions({acNew, acEdit, acDelete}, true, true);
    acNew->setText(u"Создать ресурс..."_qs);
    // The card writes the resources itself; the deletion asks and checks in DeleteWires.
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(); }); };
    acNew->OnUpdate = [this](TbvxAction *A) {
        // A read-only pane hides this action in DoLoadData; testing visibility here disables it as
        // well, so it cannot be started by another route such as a shortcut. Edit and delete
        // follow the same rule.
        A->setEnabled(A->isVisible() && ActiveServiceGroupId() > 0 && CanDo(u"client_wires"_qs, avNew)
                      && IsClassAvailable("TfrmClientWire"));
    };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acEdit->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(A->isVisible() && Current() && CanDo(u"client_wires"_qs, avEdit) && IsClassAvailable("TfrmClientWire"));
    };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
    acDelete->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(A->isVisible() && !SelectedRecordList().isEmpty() && CanDo(u"client_wires"_qs, avDelete));
    };

    // Clearing a toolbar takes the actions off it without deleting them, which is why acView,
    // acEdit and others can be added again below in the pane's own order.
    tbData->clear();
    auto *create = MakeDefaultMenu(u"Создать ресурс..."_qs, acNew);
    create->addAction(acNewFromList);
    auto *del = new QMenu(u"Удалить"_qs, this);
    del->setObjectName(u"smiDelete"_qs);
    del->addAction(acDelete);
    del->addAction(acArchive);
    auto *lock = new QMenu(u"Блокировка"_qs, this);
    for (TbvxAction *a : {acWireLock, acWireUnLock, acWireLockHistory})
        lock->addAction(a);
    auto *more = new QMenu(u"Дополнительно"_qs, this);
    more->setObjectName(u"tbiAdditional"_qs);
    more->addAction(acZntrsDeleteWire);
    more->addSeparator();
    // The same action objects are placed in several menus and on the toolbar (acFreeWire is both
    // here and on the bar), so enabling or hiding one affects all its places at once.
    for (TbvxAction *a : {acWiresMove, acFreeWire, acCloseOpen, acSetActive, acStaticIpOn, acStaticIPOff})
        more->addAction(a);
    more->addAction(acStaticIpOn_v2);
    more->addSeparator();
    for (TbvxAction *a : {acWireStateLog, acClientWiresControlListLog, acWireReserveHistory})
        more->addAction(a);
    more->addSeparator();
    more->addAction(acWiresStates);
    more->addSeparator();
    more->addAction(acUnlockConditions);
    more->addAction(acUnlockConditionsLog);
    tbData->addAction(create->menuAction());
    tbData->addAction(acView);
    tbData->addAction(acEdit);
    tbData->addAction(del->menuAction());
    tbData->addAction(acFreeWire);
    tbData->addAction(lock->menuAction());
    tbData->addAction(more->menuAction());
    tbData->addSeparator();
    tbData->addAction(acShowActiveOnly);
    tbData->addAction(acShowFilter);
    // The plain create and delete entries leave the popup because the submenus inserted below
    // offer them.
    pmData->removeAction(acNew);
    pmData->removeAction(acDelete);
    const QList<QAction *> head = pmData->actions();
    // The anchor is taken after the two removals, so it cannot be an action that has just left the
    // menu. Inserting each item before this same anchor keeps the order of the calls: create,
    // delete, lock, more, PIN card, then the old entries. With an empty popup the anchor is null
    // and Qt appends instead.
    QAction *before = head.isEmpty() ? nullptr : head.first();
    pmData->insertMenu(before, create);
    pmData->insertMenu(before, del);
    pmData->insertMenu(before, lock);
    pmData->insertMenu(before, more);
    pmData->insertAction(before, acPINCardInfo);
    acArchive->setVisible(TArchiveRoutines::ArchiveOffered());
}

// Visibility is worked out again on each load, after the base class has loaded, because it depends
// on ReadOnly() and on what the connected database offers.
void TframeGroupWires::DoLoadData()
{
    TframeContractsChild::DoLoadData();
    const bool ro = ReadOnly();
    for (TbvxAction *a : {acNew, acNewFromList, acEdit, acDelete, acCloseOpen, acWireLock, acWireLockHistory,
                          acWiresMove, acFreeWire, acShowFilter, acWireStateLog, acWiresStates, acRestrictRowNum})
        a->setVisible(!ro);
    // Repeats the test made at the end of DoInit and adds the read-only state, which DoInit does
    // not consider.
    acArchive->setVisible(!ro && TArchiveRoutines::ArchiveOffered());
    // Both the customer's feature flag and the database function must be present. DM and its
    // metainfo are tested first, since either pointer may be null; the command then stays hidden.
    acStaticIpOn_v2->setVisible(TbvxFeatures::ClientIsOrvantel() && DM && DM->DBMetainfo()
                                && DM->DBMetainfo()->IsFunctionExists(u"orvtl_wires.turn_on_static_ip"_qs));
    acZntrsDeleteWire->setVisible(!ro && TbvxFeatures::ClientIsZentaris() && DM && DM->DBMetainfo()
                                  && DM->DBMetainfo()->IsFunctionExists(u"zntrs_delete_cgp_wire"_qs));
}

// Narrows the query to the selected groups; OnAcceptRecord applies the matching membership test to
// a single record.
QString TframeGroupWires::GetWhereClause() { return MembersWhereClause(TWirePaneRoutines::InSelectedGroupsCondition()); }

void TframeGroupWires::LoadRecords()
{
    // Read before LoadGroupMembers, so that it holds the state on entry even if loading changes
    // the flag. Without a due refresh the links and PIN card sets from the previous load are kept
    // and no further queries run.
    const bool due = NeedRefresh();
    LoadGroupMembers();
    if (due)
        LoadDependencies();
}

// Reads what the rows themselves lack: the parent of each dependent resource, used by HangRows,
// and the PIN cards with their static IP state.
void TframeGroupWires::LoadDependencies()
{
    // The caches are emptied before the early return below, so deselecting all groups does not
    // leave links and cards of the previous groups behind.
    FParentOfWire.clear();
    FPinCards.clear();
    FStaticIps.clear();
    TbuField *g = SrvGroupsContainer() ? SrvGroupsContainer()->FindField(u"service_group_id"_qs) : nullptr;
    if (!g || SGRecords().isEmpty())
        return;
    QList<qint64> ids;
    for (TbuRecord r : SGRecords())
        ids << g->AsInt64(r);
    FParentOfWire = TWirePaneRoutines::Dependencies(CurrentDBConnection(), ids);
    // PIN cards and their static IP.
    for (const TWirePaneRoutines::TPinCard &p : TWirePaneRoutines::PinCards(CurrentDBConnection(), ids)) {
        // A card enters FStaticIps only along with FPinCards, so the static IP set is a subset of
        // the cards.
        FPinCards.insert(p.WireId);
        if (p.StaticIp)
            FStaticIps.insert(p.WireId);
    }
}

// Judges by a single row: the current one or, when there is none, the last selected. For a PIN
// card whose static IP is on, the off command is enabled and the on command is not. Other selected
// rows are not looked at here; SetStaticIp sorts them out one by one.
bool TframeGroupWires::StaticIpEnabled(bool AOn)
{
    TbuRecord r = Current();
    if (!r && !SelectedRecordList().isEmpty())
        r = SelectedRecordList().last();
    if (!r || !CanDo(u"client_wires"_qs, avEdit) || !IsPinCard(r))
        return false;
    return AOn ? !IsStaticIp(r) : IsStaticIp(r);
}

// Asks once, then changes the suitable rows in one transaction: one commit after the loop, and an
// error on one row undoes the rows before it. Returns false for an empty selection, a refusal or
// an error, and true otherwise, even if no row needed a change.
bool TframeGroupWires::SetStaticIp(bool AOn)
{
    const TRecordList list = SelectedRecordList();
    if (list.isEmpty())
        return false;
    if (ConfirmationDlg(this, AOn ? u"Включить статический IP для выбранных ресурсов"_qs
                                  : u"Отключить статический IP для выбранных ресурсов"_qs,
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return false;
    TbuDBConnection *db = CurrentDBConnection();
    TbuField *group = Container()->FieldByName(u"service_group_id"_qs);
    int done = 0;
    try {
        for (TbuRecord r : list) {
            // Rows that are not PIN cards or are already in the wanted state are passed over and
            // not counted. Switching on with three rows selected, one not a card and one already
            // on, leaves done at 1 and the message says 1 of 3.
            if (!IsPinCard(r) || IsStaticIp(r) == AOn)
                continue;
            TWirePaneRoutines::SetStaticIp(db, AOn, group->IsNull(r) ? QVariant() : QVariant(group->AsInt64(r)),
                                           FflId->AsInt64(r));
            ++done;
        }
        db->Commit();
    } catch (const std::exception &e) {
        // The rollback comes before the message box, so no transaction stays open while the user
        // reads it.
        RollbackQuietly(db);
        ErrorDlg(this, u"Ошибка при %1 статического IP ресурсов: %2"_qs.arg(AOn ? u"включения"_qs : u"отключения"_qs,
                                                                         ErrorMessage(e)),
                 {bvx_mbOK});
        return false;
    }
    // The genitive of "ресурс" after the count.
    int n = done % 100;
    // Numbers up to 20 are kept whole so that 11 is not taken for 1. With 21, n becomes 1 and the
    // ending is "а"; with 11 or 111, n is 11 and the ending is "ов"; 101 gives 1 and "а" again; 0
    // gives "ов".
    if (n > 20)
        n %= 10;
    const QString count = u"( %1 ресурс%2 )"_qs.arg(done).arg(n == 1 ? u"а"_qs : u"ов"_qs);
    QString text;
    // The short text is used when the whole selection changed; otherwise the total is named too,
    // so that skipped rows show.
    if (done == list.size())
        text = (AOn ? u"Статический IP включен для %1."_qs : u"Статический IP отключен для %1."_qs).arg(count);
    else
        text = (AOn ? u"Статический IP включен для %1 из %2."_qs : u"Статический IP отключен для %1 из %2."_qs)
                   .arg(count)
                   .arg(list.size());
    InformationDlg(this, text, {bvx_mbOK});
    // The refresh also rebuilds FStaticIps through LoadRecords, which the enable rules of the two
    // commands need after the change.
    RequestRefresh();
    return true;
}

bool TframeGroupWires::OnAcceptRecord(TbuRecord R) { return IsMemberOfSelectedGroups(R); }

void TframeGroupWires::AddRowFormats()
{
    TframeContractsChild::AddRowFormats();
    TbuField *locked = Container()->FindField(u"$is_locked_now"_qs);
    TFormattingsList *list = Wrapper()->Formattings();
    // The field is optional; without it locked rows simply get no colouring.
    if (locked) {
        TFieldConditionalFormatting *f = list->AddPrivate();
        f->SetFieldName(FflName->Name());
        // The comparison ignores the condition object and takes its result straight from the
        // field. The lambda keeps the field pointer, so the formatting relies on the container's
        // field staying alive.
        f->OnCompare = [locked](TFieldCondition *, TbuRecord R, bool &Result) { Result = locked->AsBool(R); };
        f->SetBkColor(0x00D5D5FF);
    }
}

void TframeGroupWires::HangRows()
{
    // The table view nests by the field: it is set from the dependencies read with the rows.
    TbuField *par = Container()->FindField(u"par_wire_id"_qs);
    if (par && Records())
        for (int i = 0; i < Records()->RecordCount(); ++i) {
            TbuRecord r = Records()->At(i);
            // value() returns 0 for a resource without a link, and 0 is treated as no parent. With
            // a single link 12 to 7, row 12 gets par_wire_id 7 while row 7 keeps its null and is
            // not hung under anything by this step.
            const qint64 p = FParentOfWire.value(FflId->AsInt64(r));
            // A parent already present in the row is not overwritten; only a null is filled.
            if (p && par->IsNull(r))
                par->SetAsVariant(r, QVariant(p));
        }
    // Must follow the loop, since the nesting is built from the parent values just filled in.
    HangBySelfParent(FflId, par);
}

// The card writes the resources itself; the pane re-reads afterwards.
void TframeGroupWires::acNewExecute()
{
    TfrmClientWire card(this);
    TClientWireRow preset;
    // The new resource starts out in the active group; acNew is enabled only when that id is above
    // 0.
    preset.ServiceGroupId = ActiveServiceGroupId();
    card.SetupInsert(CurrentDBConnection(), preset);
    if (card.exec() == QDialog::Accepted)
        RequestRefresh();
}

void TframeGroupWires::acEditExecute()
{
    if (!Current())
        return;
    TfrmClientWire card(this);
    card.SetupEdit(CurrentDBConnection(), FflId->AsInt64(Current()));
    if (card.exec() == QDialog::Accepted)
        RequestRefresh();
}

void TframeGroupWires::acDeleteExecute()
{
    if (DeleteWires(SelectedRecordList()))
        RequestRefresh();
}

// Collects plain values from the records, asks for confirmation, then runs DeleteWiresChecked
// under a progress window in one transaction. Either all listed resources are deleted or none.
// True means the commit went through; an empty list, a refusal, a cancel or an error gives false,
// and the caller then skips the refresh.
bool TframeGroupWires::DeleteWires(const TRecordList &AList)
{
    if (AList.isEmpty())
        return false;
    TbuDataContainer *c = Container();
    // A missing field and a null value both yield an invalid QVariant, which converts to 0, an
    // empty string or false below, so optional columns need no separate checks.
    auto value = [c](TbuRecord R, const char *Name) -> QVariant {
        TbuField *f = c->FindField(QString::fromLatin1(Name));
        return f && !f->IsNull(R) ? f->GetAsVariant(R) : QVariant();
    };
    QList<TWireToDelete> rows;
    for (TbuRecord r : AList) {
        TWireToDelete w;
        w.Id = value(r, "wire_id").toLongLong();
        w.GroupId = value(r, "service_group_id").toLongLong();
        w.Name = value(r, "name").toString();
        // Either field is enough to count the resource as active, whichever of the two the
        // container carries.
        w.IsActive = value(r, "$is_active").toBool() || value(r, "is_active").toBool();
        w.NoExt = value(r, "no_ext").toBool();
        w.BeginDt = value(r, "begin_dt");
        rows << w;
    }
    const QString question = rows.size() == 1 ? u"Удалить ресурс \"%1\"?"_qs.arg(rows.first().Name)
                                              : u"Удалить выделенные ресурсы (%1 шт.)?"_qs.arg(rows.size());
    if (!ConfirmDeleteFmt(u"%1"_qs, {question}))
        return false;

    TbuDBConnection *db = CurrentDBConnection();
    // The outcome leaves the callback through this variable. It is set after Commit returns, so a
    // failure of the commit itself still reports false.
    bool committed = false;
    ExecuteWithProgress(this, u"Удаление ресурсов"_qs, [&](TfrmProgress *Form, qint32 &) {
        Form->SetMaxPos(int(rows.size()));
        // Started outside the try block: if the transaction cannot be opened there is nothing to
        // roll back, and the error goes directly to the handler below.
        db->StartTransaction();
        try {
            const bool done = DeleteWiresChecked(db, this, rows, [Form](int I) {
                // The cancel check precedes the work on resource I, and the position is one ahead
                // of the zero-based index: three resources show 1, 2 and 3, which reaches the
                // maximum set above.
                Form->CheckCanceled(I);
                Form->SetPosition(I + 1);
            });
            // The re-billing check is made only after the whole run succeeded and still before the
            // commit, so declining it undoes the deletions. A false from either call is turned
            // into EAbort to share the rollback path of a cancel.
            if (!done || !CheckLockRebill(this))
                throw EAbort();
            db->Commit();
            // Follows the commit directly, with nothing in between that could throw and hide a
            // completed deletion.
            committed = true;
        } catch (const EAbort &) {
            db->Rollback();
        } catch (const std::exception &) {
            // A failing rollback is swallowed here so that it does not take the place of the error
            // that caused it.
            try {
                db->Rollback();
            } catch (const std::exception &) {
            }
            // The inner handler has ended by now, so the bare throw passes on the original
            // database error, not one from the rollback.
            throw;
        }
    }, [this](QObject *, const std::exception &E) {
        // The progress window reports the error in the program's own box.
        if (!dynamic_cast<const EAbort *>(&E))
            ErrorDlg(this, QString::fromUtf8(E.what()), {bvx_mbOK});
    });
    // The progress callback has finished by this point, and its errors were already shown by the
    // handler above.
    return committed;
}

void TframeGroupWires::acFreeWireExecute()
{
    const TRecordList list = SelectedRecordList();
    // The refresh depends on Free returning true; this method itself opens no transaction and asks
    // no question.
    if (TClientWireRoutines::Free(Container(), list, this))
        RequestRefresh();
}

TframeContractsChild::TTreeShape TframeGroupWires::TreeShape() const
{
    // Dependent resources under the resource they depend on.
    return {u"par_wire_id"_qs, u"service_group_id"_qs, true, u"name"_qs, false, 1};
}

#include "moc_group_wires_frame.cpp"
