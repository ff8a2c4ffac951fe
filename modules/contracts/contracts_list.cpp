// The contracts list of a client (see the header).
#include "contracts/contracts_list.h"

#include "clientcard/client_card.h"

#include "accounts/contract_move.h"
#include "contracts/contracts_child.h"
#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "session/features.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/colors.h"
#include "ui/field_conditions.h"
#include "ui/progress_form.h"
#include "session/session.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHash>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The enabled checks below that need a plain permission all ask through here, so they share the
// empty third argument and the closing true and differ only in the object and the verb.
bool Can(const QString &Object, TAllowVerb Verb)
{
    return TbvxPermissions::Allow(Object, Verb, QString(), true);
}

} // namespace

// The constructor builds the caption bar and the actions, and leaves the container, the columns
// and the toolbar contents to DoInit. The action pointers in the header have no initial value, so
// nothing may touch them before BuildActions has run.
TframeContracts::TframeContracts(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameContracts1"));
    tbCaption = new QToolBar(this);
    tbCaption->setObjectName(QStringLiteral("tbCaption"));
    tbCaption->setMovable(false);
    tbCaption->setFloatable(false);
    tbiCaption = new QLabel(tbCaption);
    tbiCaption->setObjectName(QStringLiteral("tbiCaption"));
    QFont f = tbiCaption->font();
    f.setBold(true);
    tbiCaption->setFont(f);
    tbCaption->addWidget(new QLabel(QStringLiteral(" "), tbCaption));
    tbCaption->addWidget(tbiCaption);
    // Index 0 puts the caption bar above whatever the base class has already laid out. If the
    // layout is not a QVBoxLayout the bar stays a child of the frame without being placed.
    if (auto *v = qobject_cast<QVBoxLayout *>(layout()))
        v->insertWidget(0, tbCaption);
    BuildActions();
    // Installed before any grid wrapper, which passes the change on to it.
    vstData->OnChange = [this](PVirtualNode) { GuardedCall([this] { SelectionChanged(); }); };
}

TframeContracts::~TframeContracts() = default;

QString TframeContracts::Caption() const { return tbiCaption->text(); }
void TframeContracts::SetCaption(const QString &V) { tbiCaption->setText(V); }
// isHidden reports the frame's own show or hide setting. isVisible would also be false while a
// parent is hidden, for example when the frame sits on a background tab.
bool TframeContracts::CaptionVisible() const { return !tbCaption->isHidden(); }
void TframeContracts::SetCaptionVisible(bool V) { tbCaption->setVisible(V); }

// Each call of make creates one action, stores it in its member and appends it to FOwnActions.
// DoInit later adds that list to the context menu, so the order of the calls here is the order of
// the menu. The handlers only call other methods of the frame or the routines, which read the
// selection at the moment they run.
void TframeContracts::BuildActions()
{
    auto make = [this](TbvxAction *&A, const char *Name, const QString &Caption, std::function<void()> Exec,
                       std::function<bool()> Enabled) {
        // A refers to the member itself, so the assignment fills the member in. The handlers do
        // not capture it: they copy Exec and Enabled, which live on after make returns, and
        // OnUpdate gets its action as Self.
        A = new TbvxAction(QString::fromLatin1(Name), Caption, this);
        A->SetCategory(QStringLiteral("Contracts"));
        A->OnExecute = [this, Exec](TbvxAction *) { GuardedCall(Exec); };
        // A hidden action is also disabled, and because of the short circuit its Enabled check is
        // then not called at all. Hiding an action is therefore enough to switch it off, which
        // DoInit and DoLoadData rely on.
        A->OnUpdate = [Enabled](TbvxAction *Self) { Self->setEnabled(Self->isVisible() && Enabled()); };
        FOwnActions.push_back(A);
    };
    make(acNewAdditionalContract, "acNewAdditionalContract", u"Создать доп. соглашение..."_qs,
         [this] { acNewAdditionalContractExecute(); },
         [this] { return TContractRoutines::AllowNewSubContr(Container(), Current()); });
    // The current contract goes to the archive with what depends on it.
    make(acArcContract, "acArcContract", u"Архивировать"_qs, [this] {
        TbuRecord r = Current();
        if (r && TArchiveRoutines::Archive(this, u"client_contracts"_qs, u"contract_id"_qs,
                                           TArchiveRoutines::Ids(Container(), {r}, u"contract_id"_qs), u"договоров"_qs,
                                           TArchiveRoutines::Names(Container(), {r}, u"name"_qs))) {
            // The selection still holds the row just archived. It is emptied before
            // RefreshRequest, which handles pending events first, so that update handlers running
            // in between do not work on that row.
            FSelRecList.clear();
            RefreshRequest();
        }
    }, [this] {
        return TArchiveRoutines::AllowArchive(u"client_contracts"_qs,
                                              TArchiveRoutines::Ids(Container(), {Current()}, u"contract_id"_qs));
    });
    make(acContrPayPlans, "acContrPayPlans", u"Условия оплаты"_qs,
         [this] { TContractRoutines::PayPlans(Container(), Current(), this); },
         [this] { return TContractRoutines::AllowPayPlans(Current()); });
    make(acEntryGroups, "acEntryGroups", u"Статьи документов"_qs,
         [this] { TContractRoutines::EntryGroups(Container(), Current(), this); },
         [this] { return TContractRoutines::AllowEntryGroups(Current()); });
    make(acCloseRes, "acCloseRes", u"Закрыть/Открыть..."_qs, [this] { acCloseResExecute(); },
         [this] { return TContractRoutines::AllowCloseOpen(FSelRecList); });
    make(acMoveContracts, "acMoveContracts", u"Перенести договор..."_qs, [this] { acMoveContractsExecute(); }, [this] {
        return Current() && Can(u"client_contracts"_qs, avEdit) && IsClassAvailable("TfrmMoveObject");
    });
    // This shares its handler with acMoveContracts and differs only in when it is enabled: the
    // current row must have a main contract. With par_contract_id null or 0 it stays off, with 77
    // it is on. The record is tested first because the field checks read from it, and the state of
    // acMoveContracts brings in the permission and class checks.
    make(acMoveChildContract, "acMoveChildContract", u"Перенести доп. соглашение..."_qs,
         [this] { acMoveContractsExecute(); }, [this] {
        TbuRecord r = Current();
        return r && acMoveContracts->isEnabled()
               && !Container()->FieldByName(u"par_contract_id"_qs)->IsNull(r)
               && Container()->FieldByName(u"par_contract_id"_qs)->AsInt64(r) != 0;
    });
    make(acCopyContract, "acCopyContract", u"Копировать договор..."_qs, [this] { acCopyContractExecute(); }, [this] {
        return Current() && Can(u"client_contracts"_qs, avNew) && IsClassAvailable("TfrmCopySrvGroup");
    });
    make(acRenewContract, "acRenewContract", u"Перезаключить..."_qs, [this] { acRenewContractExecute(); },
         [this] { return TContractRoutines::AllowRenew(Container(), FSelRecList); });
    // The archive operations of each kind of row, restored from the list of operations.
    const std::pair<TbvxAction **, std::tuple<const char *, QString, QString>> restores[] = {
        {&acRestoreContract, {"acRestoreContract", u"Восстановление договоров..."_qs, u"client_contracts"_qs}},
        {&acRestoreSG, {"acRestoreSG", u"Восстановление групп услуг..."_qs, u"service_groups"_qs}},
        {&acRestoreService, {"acRestoreService", u"Восстановление услуг..."_qs, u"services"_qs}},
        {&acRestoreWire, {"acRestoreWire", u"Восстановление ресурсов..."_qs, u"client_wires"_qs}}};
    for (const auto &[slot, what] : restores) {
        // The table name is copied into a local string that the handler captures by value, since
        // the restores array is gone once BuildActions returns.
        const QString table = std::get<2>(what);
        // The slot is a pointer to the member pointer, so one loop can fill four different
        // members. After a restore the host is asked to reload, because rows may have come back
        // into the list.
        make(*slot, std::get<0>(what), std::get<1>(what), [this, table] {
            if (TArchiveRoutines::Restore(this, table))
                RefreshRequest();
        }, [] { return TArchiveRoutines::AllowRestore(); });
    }
    // The handler does not look at the check itself. The record filter set in DoInit reads it, and
    // the refresh is what makes a change of the check take effect.
    make(acShowActiveOnly, "acShowActiveOnly", u"Только активные..."_qs, [this] { Refresh(); }, [] { return true; });
    acShowActiveOnly->setCheckable(true);
    acShowActiveOnly->SetAutoCheck(true);
    acShowActiveOnly->setToolTip(u"Показать только активные"_qs);
    // These handlers of the two wizard actions serve the frame on its own. Inside the workspace
    // WireWizardActions replaces both the handlers and the enabled checks after the frame's Init.
    make(acCreateContractsByWizard, "acCreateContractsByWizard", u"Создать договоры через Мастер "_qs,
         [this] { acCreateContractsByWizardExecute(); },
         [this] { return FClientId != 0 && Can(u"client_contracts"_qs, avNew); });
    make(acCreateSrvGroupsByWizard, "acCreateSrvGroupsByWizard", u"Создать группы услуг через Мастер "_qs,
         [this] { acCreateSrvGroupsByWizardExecute(); },
         [this] { return Current() && Can(u"service_groups"_qs, avNew); });
    make(acWWWResetPassword, "acWWWResetPassword", u"Сброс пароля www-пользователей"_qs,
         [this] { acWWWResetPasswordExecute(); },
         [this] { return TContractRoutines::AllowWWWResetPassword(Current()); });
    acWWWResetPassword->setToolTip(u"Сброс пароля www-пользователей договора"_qs);
    // The documents of the contracts are a page of the main window.
    make(acGoToBills, "acGoToBills", u"Перейти к документам"_qs, [this] { acGoToBillsExecute(); },
         [this] { return !FSelRecList.isEmpty() && bool(GoToBillsByContracts()); });
}

void TframeContracts::DoInit()
{
    // A container the host has already set is kept. Otherwise the frame takes a clone of the
    // client_contracts container, so that its captions, widths and hidden columns stay its own;
    // ShapeColumns refuses to work on anything but a clone.
    if (!Container())
        if (TbuDataContainer *cc = CurrentDatabase()->FindContainer(u"client_contracts"_qs))
            SetContainerAsClone(cc, QString(), u"_frame"_qs);
    ShapeColumns();
    // With the check off every row passes. With it on, a row whose is_active is false is dropped.
    // The lambda reads the check on each call, so the filter is set once and never replaced.
    SetRecordsFilter([this](TbuRecord R) {
        return !acShowActiveOnly->isChecked() || Container()->FieldByName(u"is_active"_qs)->AsBool(R);
    });
    TswDataFrameWrapper::DoInit();
    // The actions made in the constructor join the list and the context menu only after the base
    // DoInit. AllowActions follows, for these and for the four standard actions.
    for (TbvxAction *a : FOwnActions) {
        FActions.push_back(a);
        pmData->addAction(a);
    }
    AllowActions(FOwnActions, true, true);
    AllowActions({acNew, acEdit, acDelete, acRefresh}, true, true);
    acNew->setText(u"Создать договор..."_qs);
    // The standard actions keep their place but get handlers and enabled checks for contracts. New
    // depends on the client alone, edit on the single current row, and delete on the whole
    // selection, so with three rows selected delete can be offered while edit has no record to
    // work on.
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(); }); };
    acNew->OnUpdate = [this](TbvxAction *A) { A->setEnabled(A->isVisible() && TContractRoutines::AllowNew(FClientId)); };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acEdit->OnUpdate = [this](TbvxAction *A) { A->setEnabled(A->isVisible() && TContractRoutines::AllowEdit(Current())); };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
    acDelete->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(A->isVisible() && TContractRoutines::AllowDelete(FSelRecList));
    };
    // Toolbar: new, delete, payment conditions, document entries, "more", active only.
    tbData->clear();
    tbData->addAction(acNew);
    tbData->addAction(acDelete);
    tbData->addSeparator();
    tbData->addAction(acContrPayPlans);
    tbData->addAction(acEntryGroups);
    tbData->addSeparator();
    // The menu holds actions that are also in the context menu. Both show the same action objects,
    // so hiding or disabling one takes effect in both places.
    auto *more = new QMenu(u"Дополнительно"_qs, this);
    more->setObjectName(u"tbiAdditional"_qs);
    more->addAction(acGoToBills);
    more->addSeparator();
    for (TbvxAction *a : {acCloseRes, acMoveContracts, acMoveChildContract, acCopyContract, acRenewContract})
        more->addAction(a);
    more->addSeparator();
    for (TbvxAction *a : {acArcContract, acRestoreContract, acRestoreSG, acRestoreService, acRestoreWire})
        more->addAction(a);
    more->addSeparator();
    more->addAction(acWWWResetPassword);
    more->addSeparator();
    more->addAction(acCreateContractsByWizard);
    more->addAction(acCreateSrvGroupsByWizard);
    tbData->addAction(more->menuAction());
    tbData->addSeparator();
    tbData->addAction(acShowActiveOnly);
    // The archive and the restores where the group operations are plugged in; the wizards only
    // with their feature.
    acArcContract->setVisible(TArchiveRoutines::ArchiveOffered());
    for (TbvxAction *a : {acRestoreContract, acRestoreSG, acRestoreService, acRestoreWire})
        a->setVisible(TArchiveRoutines::RestoreOffered());
    // Visibility is settled last, after the actions are in their menus. The workspace sets the two
    // wizard actions again after this Init, so its own rule wins there.
    const bool wizard = TbvxFeatures::IsFeatureEnabled(u"CREATE_CLIENT_WIZARD"_qs);
    acCreateContractsByWizard->setVisible(wizard);
    acCreateSrvGroupsByWizard->setVisible(wizard);
    acRenewContract->setVisible(TContractRoutines::RenewVisible());
    acWWWResetPassword->setVisible(TbvxPermissions::Allow(u"www_users_reset_pass"_qs, avView, QString(), true));
}

// The frame's own copy of the container shows the contract's name first (the tree hangs on it)
// with the list's captions; the keys and the technical columns stay out of sight.
void TframeContracts::ShapeColumns()
{
    // Without a container there is nothing to shape, and a container that is not a clone is left
    // alone, because changed captions and hidden fields would show wherever else it is used.
    TbuDataContainer *c = Container();
    if (!c || !c->IsClone())
        return;
    const std::pair<const char *, const char *> shown[] = {
        {"name", "Договор"}, {"$period", "Период"}, {"done_dt", "Дата расторжения"}, {"$state_name", "Состояние"},
        {"sg_cnt", "ГУ"}, {"s_cnt", "У"}, {"w_cnt", "Р"}, {"$manager_name", "Менеджер"},
        {"$contract_type_name", "Тип договора"}, {"contract_no", "Номер договора (для экспорта)"}, {"remark", "Примечание"}};
    QHash<QString, QString> captions;
    for (const auto &[f, cap] : shown)
        captions.insert(QString::fromLatin1(f), QString::fromUtf8(cap));
    for (int i = 0; i < c->Fields()->Count(); ++i) {
        TbuField *f = c->Fields()->At(i);
        const auto it = captions.constFind(f->Name());
        f->SetVisible(it != captions.constEnd());
        // A caption is filled in only when the field has none or merely repeats its name. A remark
        // field captioned "remark" gets the caption from the table, while one that already has
        // another caption keeps it.
        if (it != captions.constEnd() && (f->Caption().isEmpty() || f->Caption() == f->Name()))
            f->SetCaption(*it);
    }
    for (const auto &[f, w] : {std::pair{"name", 18}, {"$period", 24}, {"done_dt", 12}, {"sg_cnt", 4}, {"s_cnt", 4},
                               {"w_cnt", 4}, {"$state_name", 14}})
        c->FieldByName(QString::fromLatin1(f))->SetWidth(w);
}

// Additional agreements and main contracts on their own backgrounds; terminated and inactive
// contracts in grey.
void TframeContracts::AddRowFormats()
{
    // Four conditions are added for the rows. Exactly one of the two on par_contract_id holds for
    // a given row: null or 0 means a main contract, any other value an additional agreement.
    TFormattingsList *list = Wrapper()->Formattings();
    TbuDataContainer *c = Container();
    TbuField *par = c->FieldByName(u"par_contract_id"_qs);
    TbuField *done = c->FieldByName(u"done_dt"_qs);
    TbuField *active = c->FieldByName(u"is_active"_qs);
    auto add = [&](TbuField *field, std::function<bool(TbuRecord)> holds, TColor bk, TColor font) {
        TFieldConditionalFormatting *f = list->AddPrivate();
        f->SetFieldName(field->Name());
        // The test is copied into the formatting, since it is called long after this method has
        // returned. It reads through field pointers of the container, so the formattings must not
        // be used once that container is gone.
        f->OnCompare = [holds](TFieldCondition *, TbuRecord R, bool &Result) { Result = holds(R); };
        // clNone leaves a colour unset, so a background rule and a font rule can meet on one row:
        // a terminated additional agreement gets the agreements' background and grey text.
        if (bk != clNone)
            f->SetBkColor(bk);
        if (font != clNone)
            f->SetFontColor(font);
    };
    auto isSub = [par](TbuRecord R) { return !par->IsNull(R) && par->AsInt64(R) != 0; };
    add(par, isSub, 0x00FFEEFF, clNone);
    add(par, [isSub](TbuRecord R) { return !isSub(R); }, 0x00E0FCE0, clNone);
    add(done, [done](TbuRecord R) { return !done->IsNull(R); }, clNone, clGray);
    add(active, [active](TbuRecord R) { return !active->AsBool(R); }, clNone, clGray);
}

// The base call comes first because the tree fields and the row formats need the wrapper.
// Read-only mode is applied here rather than in DoInit, and hides the changing actions one by one
// as well as the toolbar, because the context menu offers them too.
void TframeContracts::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    if (Wrapper()) {
        Wrapper()->SetSelfTreeFields(u"contract_id"_qs, u"par_contract_id"_qs, false);
        AddRowFormats();
    }
    const bool ro = ReadOnly();
    for (TbvxAction *a : {acNew, acNewAdditionalContract, acEdit, acDelete, acEntryGroups, acContrPayPlans})
        a->setVisible(!ro);
    // The archive action has two conditions, so the offer is asked for again. Setting it from the
    // read-only flag alone would bring it back where DoInit had hidden it.
    acArcContract->setVisible(!ro && TArchiveRoutines::ArchiveOffered());
    tbData->setVisible(!ro);
}

void TframeContracts::DoRefresh()
{
    // The reload frees the rows the selection held: it is read again from the rebuilt list.
    FSelRecList.clear();
    // The order matters: the container is reloaded, the nodes are made from the new records, the
    // agreements are hung under their main contracts, and only then is the selection read and
    // announced.
    RefreshContainer();
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
    TswDataFrameWrapper::DoRefresh();
    HangAgreements();
    ReadSelection();
    // Nothing is announced without a client or while UpdateCounter is not zero. The flag tells the
    // workspace to reload the lower panes even when the selected ids are the same as before, since
    // the data behind them may have changed. AnnounceChange clears it again.
    if (FClientId > 0 && UpdateCounter() == 0) {
        FForceRefreshContractChilds = true;
        AnnounceChange();
    }
}

void TframeContracts::DoLoadState()
{
    // The agreements are hung after the base class has restored the state, so they are placed on
    // the node order that it leaves behind.
    TswDataFrameWrapper::DoLoadState();
    HangAgreements();
}

// The grid lays the records out flat (or by its groups); without user grouping each additional
// agreement is moved under its main contract. A parent chain that loops stays flat.
void TframeContracts::HangAgreements()
{
    TbuDataContainer *c = Container();
    if (!c || !Wrapper() || !Wrapper()->Records())
        return;
    HangRecordsBySelfParent(Wrapper(), vstData, c->FieldByName(u"contract_id"_qs), c->FieldByName(u"par_contract_id"_qs));
}

void TframeContracts::DoDone()
{
    // The selection holds records of the container, so it is dropped before the base class takes
    // the frame down.
    FSelRecList.clear();
    TswDataFrameWrapper::DoDone();
}

TbuRecord TframeContracts::DoGetCurrentRecord()
{
    // Only a single selected row counts as current. With two or more selected there is none, so
    // actions that need one contract get a null record and cannot pick one of several by accident.
    return Wrapper() && vstData->SelectedCount() == 1 ? Wrapper()->CurrentRecord() : nullptr;
}

TbuRecord TframeContracts::Current()
{
    // The loaded check lets update handlers ask for the current row at any time, including before
    // the data is there or after it has gone.
    return DataLoaded() ? CurrentRecord() : nullptr;
}

void TframeContracts::RefreshContainer()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    if (FClientId <= 0) {
        c->Clear();
        return;
    }
    // The variables are cleared first because every refresh adds client_id anew. The name added
    // here must match the :client_id in the condition below.
    c->BindVariables()->Clear();
    c->BindVariables()->Add(ftuInt64, u"client_id"_qs, btIn)->SetAsVariant(FClientId);
    c->SQLCheckUp(true, true, c->FieldByName(u"client_id"_qs)->SQLName() + u" = :client_id"_qs);
}

void TframeContracts::RereadRows()
{
    TbuDataContainer *c = Container();
    if (!c || FClientId <= 0)
        return;
    TbuField *id = c->FieldByName(u"contract_id"_qs);
    // The keys are copied out before the first row is read again, so the second loop does not
    // depend on the record set staying as it was. The selection is not touched and nothing is
    // announced, so the panes below do not reload.
    QList<qint64> ids;
    for (int i = 0; i < c->Records()->RecordCount(); ++i)
        ids << id->AsInt64(c->Records()->At(i));
    for (qint64 k : ids) {
        TbuRecord r = nullptr;
        c->SQLFindRecord(QVariant(k), r, true);
    }
    // A scroll area paints on its viewport, so that is the widget to update. The repaint is only
    // queued, and Qt merges repeated requests.
    for (QAbstractScrollArea *v : findChildren<QAbstractScrollArea *>())
        v->viewport()->update();
}

void TframeContracts::UpdateClient(qint64 ClientID)
{
    // The same client on a loaded frame needs no work. Before loading, the id is only stored and
    // no refresh is tried. SetClientId differs in that it never refreshes; the workspace uses it
    // and calls Refresh itself.
    if (ClientID == FClientId && DataLoaded())
        return;
    FClientId = ClientID;
    if (DataLoaded())
        Refresh();
}

void TframeContracts::GoToContractId(qint64 ContractId)
{
    // The selection is read and announced explicitly after the move, so FSelRecList and the
    // listeners match the new position when this method returns.
    GoToID(ContractId);
    SelectionChanged();
}

bool TframeContracts::SetContractId(qint64 ContractId)
{
    // An id of 0 or less clears the current row and reports false. An id that is not found also
    // reports false, but leaves the current row as it was.
    if (ContractId <= 0) {
        SetCurrentRecord(nullptr);
        return false;
    }
    TbuRecord r = nullptr;
    // For client 42 the condition is "client_id = 42", so a contract of another client is not
    // found. Without a client the condition is empty and the id alone decides.
    const QString where = FClientId > 0 ? u"client_id = "_qs + QString::number(FClientId) : QString();
    if (!Container()->SQLFindRecord(Container()->FieldByName(u"contract_id"_qs), QVariant(ContractId), r, where))
        return false;
    SetCurrentRecord(r);
    return true;
}

void TframeContracts::AnnounceChange()
{
    if (OnChange)
        OnChange(this);
    // The flag holds only for the duration of the callback. It is cleared even when nobody
    // listens, as during the workspace's LoadForClient, which detaches the handler.
    FForceRefreshContractChilds = false;
}

void TframeContracts::RefreshRequest()
{
    // Pending events, such as repaints after a closed dialog, are handled before the reload
    // begins. Other handlers can run here and the host then rebuilds the rows, so callers keep ids
    // across this call and not records.
    QApplication::processEvents();
    if (OnRefreshRequest)
        OnRefreshRequest(this);
}

void TframeContracts::SelectionChanged()
{
    if (!DataLoaded())
        return;
    ReadSelection();
    AnnounceChange();
}

void TframeContracts::ReadSelection()
{
    FSelRecList.clear();
    if (Wrapper()) {
        std::vector<TbuRecord> sel;
        DoGetSelectedRecords(sel);
        for (TbuRecord r : sel)
            FSelRecList << r;
    }
}

void TframeContracts::acNewExecute()
{
    if (TbuRecord r = TContractRoutines::New(FClientId, Container(), this)) {
        // The id is taken at once because the record does not outlive the reload. The first move
        // selects the new contract before the host reloads, and the second finds it again among
        // the rebuilt rows. A null result from New changes nothing.
        const qint64 id = Container()->FieldByName(u"contract_id"_qs)->AsInt64(r);
        GoToContractId(id);
        RefreshRequest();
        GoToContractId(id);
    }
}

void TframeContracts::acNewAdditionalContractExecute()
{
    if (TbuRecord r = TContractRoutines::NewSubContr(Container(), Current(), this)) {
        const qint64 id = Container()->FieldByName(u"contract_id"_qs)->AsInt64(r);
        GoToContractId(id);
        RefreshRequest();
        GoToContractId(id);
    }
}

void TframeContracts::acEditExecute()
{
    TbuRecord r = Current();
    const qint64 id = Container()->FieldByName(u"contract_id"_qs)->AsInt64(r);
    if (TContractRoutines::Edit(Container(), r, this)) {
        RefreshRequest();
        GoToContractId(id);
    }
}

void TframeContracts::acDeleteExecute()
{
    // Delete works on a copy, because a selection change while it runs would rewrite FSelRecList.
    // FtbServiceGroups comes from the workspace and stays null when the frame stands alone.
    const TRecordList list = FSelRecList;
    if (TContractRoutines::Delete(Container(), list, FtbServiceGroups, this)) {
        FSelRecList.clear();
        RefreshRequest();
    }
}

void TframeContracts::acCloseResExecute()
{
    if (TContractRoutines::CloseOpen(Container(), FSelRecList, 0, 0, true, caClose, this))
        RefreshRequest();
}

std::function<void(const QList<qint64> &ContractIds)> &TframeContracts::GoToBillsByContracts()
{
    // One hook is shared by all instances of the frame. As a local static it is created on the
    // first call, so it can be set whatever the order in which modules start.
    static std::function<void(const QList<qint64> &)> hook;
    return hook;
}

void TframeContracts::acCreateContractsByWizardExecute()
{
    TbuDataContainer *clients = CurrentDatabase()->FindContainer(u"clients"_qs);
    TbuRecord client = nullptr;
    // The wizard needs the client's own record, not just the id. Without the container or the
    // record the method ends quietly, and the list is not reloaded.
    if (!clients || !clients->SQLFindRecord(QVariant::fromValue<qlonglong>(FClientId), client, true) || !client)
        return;
    if (ClientWizardOnParent && ClientWizardOnParent(this, clients, client))
        RefreshRequest();
}

void TframeContracts::acCreateSrvGroupsByWizardExecute()
{
    if (TbuRecord r = Current(); r && ClientWizardOnParent && ClientWizardOnParent(this, Container(), r))
        RefreshRequest();
}

void TframeContracts::acGoToBillsExecute()
{
    QList<qint64> ids;
    for (TbuRecord r : FSelRecList)
        ids << Container()->FieldByName(u"contract_id"_qs)->AsInt64(r);
    GoToBillsByContracts()(ids);
}

void TframeContracts::acCopyContractExecute()
{
    TData d;
    // The dialog starts from the current contract and client, and can change the target client in
    // d. Cancelling, or leaving no target client, ends the method before anything is copied.
    d.FSelectedContractID = Container()->FieldByName(u"contract_id"_qs)->AsInt64(Current());
    d.FSelectedClientId = FClientId;
    if (!AskCopyOptions(this, true, FClientId, d) || d.FSelectedClientId <= 0)
        return;
    ExecuteWithProgress(this, u"Копирование договора"_qs, [&](TfrmProgress *Form, qint32 &) {
        Form->SetStatus(u"Копирование..."_qs);
        CopyClientContract(CurrentDBConnection(), d);
        // The list is reloaded only when it can have changed. Copying from client 5 to client 9
        // leaves the list of client 5 alone, unless the old contract was closed or its resources
        // were moved.
        if (d.FSelectedClientId == FClientId || d.FCloseOld || d.FMoveResources) {
            Form->SetStatus(u"Обновление..."_qs);
            RefreshRequest();
        }
    });
}

void TframeContracts::acRenewContractExecute()
{
    qint64 renewed = 0;
    if (!TContractRoutines::Renew(Container(), FSelRecList, renewed, this))
        return;
    RefreshRequest();
    // Renew fills in the id of the renewed contract, and the row can be looked up only after the
    // reload has brought it into the list.
    GoToID(renewed);
}

// The move dialog works on a user edit of the contract; the list reloads when it moved.
void TframeContracts::acMoveContractsExecute()
{
    TbuRecord r = Current();
    if (!r)
        return;
    // The edit opened here must not stay pending. It is cancelled both after the dialog and when
    // an exception passes through; the mode is tested first because the dialog may already have
    // ended it. The reload comes last, when no edit is open.
    Container()->UserEdit(r);
    bool moved = false;
    try {
        TfrmMoveObject dlg(this, Container());
        dlg.SetObjectType(otContract);
        moved = dlg.ShowModal() == mrOk;
    } catch (...) {
        if (Container()->UserEditMode() != uemNone)
            Container()->UserCancel();
        throw;
    }
    if (Container()->UserEditMode() != uemNone)
        Container()->UserCancel();
    if (moved)
        RefreshRequest();
}

void TframeContracts::acWWWResetPasswordExecute()
{
    TContractRoutines::WWWResetPassword(Container(), Current());
}

void RegisterClientObjectsClasses()
{
    TbvxClassRegistry::Register<TframeContracts>();
    // Made by name (as record forms are) the card edits the pending user insert or edit of the
    // data module's clients container; without one there is nothing to edit.
    TbvxClassRegistry::RegisterClass(QStringLiteral("TfrmClient"), &TfrmClient::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         // The database and the container are looked up when a
                                         // form is made, not at registration, so the factory works
                                         // with whatever is current then. Without a pending edit
                                         // it throws, so it never returns an empty pointer.
                                         TbuDatabase *db = CurrentDatabase();
                                         TbuDataContainer *c = db ? db->FindContainer(u"clients"_qs) : nullptr;
                                         if (!c || c->UserEditMode() == uemNone)
                                             throw Exception(u"Клиент не редактируется"_qs);
                                         return std::make_unique<TfrmClient>(Parent, c);
                                     });
}

