// The service groups pane (see the header).
#include "contracts/service_groups_frame.h"
#include "contracts/data/contracts_pane_routines.h"

#include "contracts/srv_group_card.h"
#include "contracts/srv_group_create.h"
#include "packages/srv_template_services.h"

#include "contracts/lock_dialog.h"
#include "clientcard/contracts_list_routines.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "session/features.h"
#include "session/permissions.h"
#include "ui/class_registry.h"
#include "ui/application.h"
#include "ui/field_conditions.h"
#include "session/session.h"

#include <QLabel>
#include <QMenu>
#include <QToolBar>

namespace {

// DoLoadState and DoSaveState must use the same section, or the choice would not survive a
// restart.
const QString kSharedSection = QStringLiteral("setup\\fraSelectClientEntity");

} // namespace

// Creates the actions, each with a handler and a test for when it is enabled. Nothing here may
// touch the container yet: DoInit assigns it and the field pointers, and the lambdas read them
// only when they run. Handlers ask for a refresh only when the operation reports a change, so a
// cancelled dialog does not reload the rows.
TframeSrvGroups::TframeSrvGroups(QObject *AOwner) : TframeContractsChild(AOwner)
{
    setObjectName(QStringLiteral("frameSrvGroups"));
    lblSelectSrvGroup->setText(u"Выберите договор"_qs);
    auto never = [] { return false; };
    // Unlike the other ways of creating a group, this one also needs a current row, which becomes
    // the parent.
    acNewSubGroup = MakeAction("acNewSubGroup", u"подгруппу..."_qs, [this] { acNewSubGroupExecute(); }, [this] {
        return TServiceGroupRoutines::AllowNew(Container(), ActiveContractId()) && Current()
               && IsClassAvailable("TfrmServiceGroup");
    });
    acSrvTemplate = MakeAction("acSrvTemplate", u"по шаблону..."_qs, [this] { acSrvTemplateExecute(); }, [this] {
        return TServiceGroupRoutines::AllowNew(Container(), ActiveContractId()) && IsClassAvailable("TfrmSelectSrvTemplate");
    });
    acCreateByTariffPackage = MakeAction("acCreateByTariffPackage", u"по тарифному пакету..."_qs,
                                         [this] { acCreateByTariffPackageExecute(); }, [this] {
        return TServiceGroupRoutines::AllowNew(Container(), ActiveContractId()) && IsClassAvailable("TfrmSrvGrOperParams");
    });
    acArchive = MakeArchiveAction(u"service_groups"_qs, u"service_group_id"_qs, u"групп услуг"_qs, u"name"_qs);
    acLockSrvGroup = MakeAction("acLockSrvGroup", u"Блокировка"_qs, [this] {
        if (ShowLockService(this, Container(), SelectedRecordList(), laCreate))
            RequestRefresh();
    }, [this] {
        // Locking a group touches both its services and its wires, so the right to create both
        // kinds of lock is required, along with a selection.
        return !SelectedRecordList().isEmpty() && CanDo(u"locked_services"_qs, avNew)
               && CanDo(u"locked_client_wires"_qs, avNew) && IsClassAvailable("TfrmLockService");
    });
    acGroupPayPlans = MakeAction("acGroupPayPlans", u"Условия оплаты"_qs, [this] {
        if (!Current() || !TContractRoutines::ShowPayPlansHook)
            return;
        // The contract field may be absent from the container, in which case 0 is passed as the
        // contract.
        TbuField *contract = Container()->FindField(u"contract_id"_qs);
        TContractRoutines::ShowPayPlansHook(this, 0, 0, contract ? contract->AsInt64(Current()) : 0, FflId->AsInt64(Current()));
    }, [this] {
        return Current() && CanDo(u"payment_plans"_qs, avView) && bool(TContractRoutines::ShowPayPlansHook);
    });
    acGroupPayPlans->setToolTip(u"Условия оплаты для группы услуг"_qs);
    acCopyServices = MakeAction("acCopyServices", u"Копировать"_qs, [this] { acCopyServicesExecute(); },
                                [this] { return TServiceGroupRoutines::AllowCopy(Container(), Current(), FtbServices); });
    acCopyServices->setToolTip(u"Копировать группу услуг..."_qs);
    acCloseGrpRes = MakeAction("acCloseGrpRes", u"Закрыть/открыть..."_qs, [this] {
        if (ShowCloseOpenHook && ShowCloseOpenHook(this, Container(), SelectedRecordList(), caClose))
            RequestRefresh();
    }, [this] {
        return !SelectedRecordList().isEmpty() && CanDo(u"service_groups"_qs, avEdit) && IsClassAvailable("TfrmCloseResWires");
    });
    acSetActive = MakeAction("acSetActive", u"Активировать/Деактивировать услуги и ресурсы..."_qs, [this] {
        if (ShowActivateHook && ShowActivateHook(this, Container(), SelectedRecordList()))
            RequestRefresh();
    }, [this] {
        // Needs the right to activate services and the right to activate wires, because one dialog
        // handles both.
        return !SelectedRecordList().isEmpty() && CanDo(u"activate_services"_qs, avNew) && CanDo(u"activate_wires"_qs, avNew)
               && IsClassAvailable("TfrmActivateResWires");
    });
    acSrvZones = MakeAction("acSrvZones", u"Тарифные зоны..."_qs, [] {}, never);
    acSrvZones->setToolTip(u"Тарифные зоны для группы услуг..."_qs);
    acApplyAbon = MakeAction("acApplyAbon", u"Применить абонемент"_qs, [this] {
        if (TServiceGroupRoutines::ApplyAbonement(this, Container(), Current()))
            RequestRefresh();
    }, [this] { return TServiceGroupRoutines::ApplyAbonementEnabled(Container(), Current()); });
    acWWWResetWiresPassword = MakeAction("acWWWResetWiresPassword", u"Сброс пароля www-пользователей ресурсов группы услуг"_qs,
                                         [this] { TServiceGroupRoutines::WWWResetWiresPassword(Container(), Current()); },
                                         [this] { return TServiceGroupRoutines::AllowWWWResetWiresPassword(Current()); });
    acWWWResetWiresPassword->setToolTip(u"Сброс пароля всех www-пользователей ресурсов выделенной группы услуг"_qs);
    acWWWResetPassword = MakeAction("acWWWResetPassword", u"Сброс пароля www-пользователей"_qs,
                                    [this] { TServiceGroupRoutines::WWWResetPassword(Container(), Current()); },
                                    [this] { return TServiceGroupRoutines::AllowWWWResetPassword(Current()); });
    acWWWResetPassword->setToolTip(u"Сброс пароля www-пользователей группы услуг"_qs);
    // The hook is tested in the handler as well as in the enabling test, since calling an empty
    // std::function would throw.
    acCreateWiresByWizard = MakeAction("acCreateWiresByWizard", u"Создать ресурсы с помошью Мастера"_qs, [this] {
        if (ClientWizardOnParent && ClientWizardOnParent(this, Container(), Current()))
            RequestRefresh();
    }, [this] { return ClientWizardOnParent && Current() && CanDo(u"client_wires"_qs, avNew); });
}

// Prepares the data first and the menus second. The container comes before the fields, the fields
// before the inherited DoInit, and only after that are the handlers of the standard actions
// replaced and the toolbar and row popup rebuilt.
void TframeSrvGroups::DoInit()
{
    // A container assigned earlier is kept. Otherwise the pane takes a clone under its own suffix
    // and not the database's shared container.
    if (!Container())
        if (TbuDataContainer *g = CurrentDatabase()->FindContainer(u"service_groups"_qs))
            SetContainerAsClone(g, QString(), u"_frame"_qs);
    ShowColumns({{"name", "Группа услуг", 18}, {"$service_class", "Класс услуг", 12}, {"$period", "Период", 18},
                 {"$service_group_type", "Тип", 10}, {"$zone_group", "Зоновая группа", 12}, {"remark", "Примечание", 16}});
    TbuDataContainer *c = Container();
    // FieldByName is used for columns the pane cannot do without, FindField for the one that may
    // be missing; FflType can therefore be null and needs a test before use.
    FflId = c->FieldByName(u"service_group_id"_qs);
    FflName = c->FieldByName(u"name"_qs);
    FflType = c->FindField(u"$service_group_type"_qs);
    // The condition is SQL text that refers to the groups by the alias sg, so it works only in a
    // query that uses this alias.
    SetActiveFields(nullptr, c->FieldByName(u"begin_dt"_qs), c->FieldByName(u"end_dt"_qs),
                    u"bvx_get.obj_is_active('g', sg.service_group_id) = 1"_qs);
    TframeContractsChild::DoInit();
    AllowActions({acNew, acEdit, acDelete}, true, true);
    acNew->setText(u"Создать группу..."_qs);
    // Goes through GuardedCall, unlike the direct calls made from the constructor's lambdas.
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(); }); };
    acNew->OnUpdate = [this](TbvxAction *A) {
        // Visibility is part of the test, so an action that DoLoadData hides for a read-only pane
        // is disabled too.
        A->setEnabled(A->isVisible() && TServiceGroupRoutines::AllowNew(Container(), ActiveContractId())
                      && IsClassAvailable("TfrmServiceGroup"));
    };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acEdit->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(A->isVisible() && TServiceGroupRoutines::AllowEdit(Container(), Current())
                      && IsClassAvailable("TfrmServiceGroup"));
    };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
    acDelete->OnUpdate = [this](TbvxAction *A) {
        // Judged on the whole selection, whereas editing is judged on the current row only.
        A->setEnabled(A->isVisible() && TServiceGroupRoutines::AllowDelete(Container(), SelectedRecordList()));
    };

    // The toolbar is filled from scratch below; without this the items already on it would appear
    // next to the new ones.
    tbData->clear();
    // The function gives the reason why a group cannot be created, or an empty text when it can.
    // The missing single contract is checked first, because the rights are examined for that
    // contract.
    auto *create = MakeDefaultMenu(u"Создать группу..."_qs, acNew, [this] {
        if (ActiveContractId() <= 0)
            return u"Выберите один договор, в котором создать группу услуг."_qs;
        if (!TServiceGroupRoutines::AllowNew(Container(), ActiveContractId()))
            return u"Недостаточно прав на создание групп услуг."_qs;
        return QString();
    });
    create->setObjectName(u"smiNew"_qs);
    for (TbvxAction *a : {acNewSubGroup, acSrvTemplate, acCreateByTariffPackage})
        create->addAction(a);
    auto *del = new QMenu(u"Удалить"_qs, this);
    del->setObjectName(u"smiDelete"_qs);
    del->addAction(acDelete);
    del->addAction(acArchive);
    auto *more = new QMenu(u"Дополнительно"_qs, this);
    more->setObjectName(u"tbiAdditional"_qs);
    more->addAction(acGroupPayPlans);
    more->addSeparator();
    for (TbvxAction *a : {acCopyServices, acCloseGrpRes, acSetActive, acSrvZones})
        more->addAction(a);
    more->addSeparator();
    more->addAction(acApplyAbon);
    // The hook runs before the row popup's copy is made, so actions it adds to this menu appear in
    // both places.
    if (AddAgentFeesActionsHook)
        AddAgentFeesActionsHook(this, more);
    more->addSeparator();
    more->addAction(acWWWResetWiresPassword);
    more->addAction(acWWWResetPassword);
    more->addSeparator();
    more->addAction(acCreateWiresByWizard);
    // The row popup's copy goes without the reset of the group's own logins.
    auto *rowMore = new QMenu(more->title(), this);
    rowMore->setObjectName(u"pmiAdditional"_qs);
    // The same action objects are shared by both menus, so text, visibility and enabling stay in
    // step without extra work. The copy is taken once: anything added to the toolbar's menu later
    // has to be added here as well.
    for (QAction *a : more->actions())
        if (a != acWWWResetPassword)
            rowMore->addAction(a);
    tbData->addAction(create->menuAction());
    tbData->addAction(acView);
    tbData->addAction(acEdit);
    tbData->addAction(del->menuAction());
    tbData->addAction(acLockSrvGroup);
    tbData->addAction(more->menuAction());
    tbData->addSeparator();
    tbData->addAction(acShowActiveOnly);
    tbData->addAction(acShowFilter);
    // The row popup: the same submenus instead of the plain New and Delete items.
    pmData->removeAction(acNew);
    pmData->removeAction(acDelete);
    const QList<QAction *> head = pmData->actions();
    // Each insertion goes in front of the same item, so the entries keep the order in which they
    // are inserted. In an empty popup the null pointer makes Qt append them instead.
    QAction *before = head.isEmpty() ? nullptr : head.first();
    pmData->insertMenu(before, create);
    pmData->insertMenu(before, del);
    pmData->insertAction(before, acLockSrvGroup);
    pmData->insertMenu(before, rowMore);
    // Sets the state before any data is loaded; DoLoadData sets it again with the read-only mode
    // taken into account.
    acArchive->setVisible(TArchiveRoutines::ArchiveOffered());
    acSrvZones->setVisible(false);
    acCreateWiresByWizard->setVisible(ClientWizardOffered());
    acApplyAbon->setVisible(TServiceGroupRoutines::ApplyAbonementVisible());
}

// Visibility is worked out again on each load, in both directions, so actions hidden for a
// read-only pane return when it becomes writable.
void TframeSrvGroups::DoLoadData()
{
    TframeContractsChild::DoLoadData();
    const bool ro = ReadOnly();
    for (TbvxAction *a : {acNew, acSrvTemplate, acCreateByTariffPackage, acEdit, acDelete, acLockSrvGroup,
                          acShowFilter, acRestrictRowNum, acGroupPayPlans, acCopyServices, acCloseGrpRes, acSetActive})
        a->setVisible(!ro);
    // Kept out of the loop above, which would show these actions in a writable pane even where the
    // feature is not offered.
    acArchive->setVisible(!ro && TArchiveRoutines::ArchiveOffered());
    acApplyAbon->setVisible(!ro && TServiceGroupRoutines::ApplyAbonementVisible());
    // One permission governs both resets, so they appear and disappear together.
    const bool resets = !ro && TbvxPermissions::Allow(u"www_users_reset_pass"_qs, avView, QString(), true);
    acWWWResetWiresPassword->setVisible(resets);
    acWWWResetPassword->setVisible(resets);
    acSrvZones->setVisible(false);
}

// Without a global configuration the check mark stays as it was; with one, a missing entry counts
// as false. The shared value is set before the inherited state is loaded.
void TframeSrvGroups::DoLoadState()
{
    // The client entity selector shares the active-only choice.
    if (TGlobalConfig *c = GlobalConfig())
        acShowActiveOnly->setChecked(c->ReadBoolean(kSharedSection, u"ActiveOnly"_qs, false));
    TframeContractsChild::DoLoadState();
}

void TframeSrvGroups::DoSaveState()
{
    TframeContractsChild::DoSaveState();
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteBoolean(kSharedSection, u"ActiveOnly"_qs, acShowActiveOnly->isChecked());
}

// Limits the query to the groups of the selected contracts and adds the inherited condition. For
// contracts 5 and 8 the ids 5 and 8 go into the first part, and the inherited part, if there is
// one, follows after "and". No brackets are added here, so a part with an "or" at its top level
// must bring its own.
QString TframeSrvGroups::GetWhereClause()
{
    const TRecordList &contracts = ContractsRecords();
    // An empty text carries no restriction to contracts; LoadRecords deals with the empty
    // selection by clearing the pane instead of loading.
    if (contracts.isEmpty() || !ContractsContainer())
        return QString();
    TbuField *id = ContractsContainer()->FieldByName(u"contract_id"_qs);
    QList<qint64> ids;
    for (TbuRecord r : contracts)
        ids << id->AsInt64(r);
    QString where = TContractsPaneRoutines::GroupsOfContractsCondition(ids);
    const QString inherited = TframeContractsChild::GetWhereClause();
    if (!inherited.isEmpty())
        where += u" and "_qs + inherited;
    return where;
}

// With no contract selected there is nothing to query: the label asking for a contract is shown
// and the old rows are removed, so groups of a contract selected earlier do not stay on screen.
void TframeSrvGroups::LoadRecords()
{
    if (ContractsRecords().isEmpty()) {
        ShowSelectLabel(true);
        Container()->Clear();
        // The inherited loading is skipped on this path, so the pending refresh is marked as done
        // here.
        SetNeedRefresh(false);
        return;
    }
    ShowSelectLabel(false);
    TframeContractsChild::LoadRecords();
}

// Adds a background colour for groups that are locked now. Without the is_locked_now column the
// rows keep the inherited formats only.
void TframeSrvGroups::AddRowFormats()
{
    TframeContractsChild::AddRowFormats();
    TbuField *locked = Container()->FindField(u"is_locked_now"_qs);
    if (!locked)
        return;
    TFieldConditionalFormatting *f = Wrapper()->Formattings()->AddPrivate();
    f->SetFieldName(FflId->Name());
    // Keeps a pointer to the container's field, so the format must not be used after that
    // container is gone.
    f->OnCompare = [locked](TFieldCondition *, TbuRecord R, bool &Result) { Result = locked->AsBool(R); };
    f->SetBkColor(0x00D5D5FF);
}

// Subgroups hang under the row whose id equals their parent id, which puts both levels in one
// tree.
void TframeSrvGroups::HangRows()
{
    HangBySelfParent(FflId, Container()->FindField(u"inner_par_service_group_id"_qs));
}

// The refresh is requested before the move, because a group just created is not among the rows
// loaded earlier. An id of 0 or below refreshes without moving.
void TframeSrvGroups::RefreshAndGo(qint64 Id)
{
    RequestRefresh();
    if (Id > 0)
        GoToIdX(Id);
}

// The last argument is the parent group; 0 makes a top-level group. The card returns the new id,
// and 0 means nothing was created, so the pane is left as it is.
void TframeSrvGroups::acNewExecute()
{
    if (const qint64 id = NewServiceGroupCard(this, Container(), ContractsContainer(), ActiveContractId(), 0))
        RefreshAndGo(id);
}

void TframeSrvGroups::acNewSubGroupExecute()
{
    if (!Current())
        return;
    // Same card as for a top-level group, with the current row's id as the parent.
    if (const qint64 id = NewServiceGroupCard(this, Container(), ContractsContainer(), ActiveContractId(),
                                              FflId->AsInt64(Current())))
        RefreshAndGo(id);
}

void TframeSrvGroups::acEditExecute()
{
    // The id is read before the card opens, so the row can be found again by it after the refresh
    // has replaced the records.
    const qint64 id = FflId->AsInt64(Current());
    if (EditServiceGroupCard(this, Container(), ContractsContainer(), Current()))
        RefreshAndGo(id);
}

// Refreshes without moving to a row: only success is reported here, not the ids of the groups
// created.
void TframeSrvGroups::acSrvTemplateExecute()
{
    if (NewSrvGroupsByTemplate(this, Container(), ActiveContractId()))
        RequestRefresh();
}

void TframeSrvGroups::acCreateByTariffPackageExecute()
{
    // The client is taken from the first selected contract and stays 0 when none is selected.
    // ActiveContractId is passed separately.
    qint64 client = 0;
    if (ContractsContainer() && !ContractsRecords().isEmpty())
        client = ContractsContainer()->FieldByName(u"client_id"_qs)->AsInt64(ContractsRecords().first());
    if (CreateSrvGroupsByTariffPackage(this, Container(), ActiveContractId(), client))
        RequestRefresh();
}

void TframeSrvGroups::acDeleteExecute()
{
    // The selection is copied first, so the list passed on stays the same even if the selection
    // changes while the deletion runs.
    const TRecordList list = SelectedRecordList();
    if (TServiceGroupRoutines::Delete(Container(), list, FtbServices, FtbWires, this))
        RequestRefresh();
}

void TframeSrvGroups::acCopyServicesExecute()
{
    if (TServiceGroupRoutines::Copy(Container(), Current(), ActiveContractId(), this))
        RequestRefresh();
}

// Describes the tree by field names: the parent group, then the contract, with rows sorted by
// class and then name. The container must be set, since it is asked for begin_dt.
TframeContractsChild::TTreeShape TframeSrvGroups::TreeShape() const
{
    // Newest first when the groups carry their begin date.
    return {u"inner_par_service_group_id"_qs, u"contract_id"_qs, false, u"$service_class;name"_qs,
            Container()->FindField(u"begin_dt"_qs) != nullptr, 0};
}

#include "moc_service_groups_frame.cpp"
