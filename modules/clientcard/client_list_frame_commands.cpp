// The commands of the client list on the current client and on the selected client group:
// create, edit, view and delete clients, and create, edit and delete groups. Each keeps the
// result tree consistent with what it changed.
#include "clientcard/client_list_frame.h"

#include "clientcard/client_card.h"
#include "clientcard/client_group_editor.h"
#include "clientcard/client_groups_tree.h"
#include "clientcard/contracts_list_routines.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/features.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/auto_edit.h"
#include "ui/data_form.h"
#include "ui/data_module.h"
#include "ui/form_layout.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

// Each pointer stays null until something registers a function. The initializers are constant, so
// they take effect before any dynamic initialization and cannot wipe out a value that another unit
// sets at startup. Since null is a normal state here, every use in this file tests the pointer
// before calling through it.
TNewClientWizardFunc NewClientWizard = nullptr;
TNewClientWizardFunc NewClientWizardOrvtl = nullptr;
TEditClientWizardFunc EditClientWizardOrvtl = nullptr;
bool (*OrvtlWizardEnabled)() = nullptr;
TNewClientWizardFunc NewClientWizardKlmor = nullptr;
TNewClientWizardFunc NewClientWizardKlmor2 = nullptr;
TEditClientWizardFunc EditClientWizardKlmor = nullptr;
bool (*KlmorWizardEnabled)() = nullptr;
bool (*Klmor2WizardEnabled)() = nullptr;

namespace {

// The result is null when there is no data module or no database, so a caller has to test it. The
// edit, view and delete commands do not: they call CurrentClientRecord before using the container,
// and that throws when "clients" is missing.
TbuDataContainer *ListContainer(const char *Name)
{
    TbuDatabase *db = DM ? DM->Database() : nullptr;
    return db ? db->FindContainer(QString::fromLatin1(Name)) : nullptr;
}

// A missing container counts as a missing right, so the command is greyed out instead of failing.
// This form takes the verb as text, while ClientsRight takes a TAllowVerb value.
bool VerbRight(const char *ContainerName, const char *Verb)
{
    TbuDataContainer *c = ListContainer(ContainerName);
    return c && TbvxPermissions::Allow(c, QString::fromLatin1(Verb), QString(), true);
}

bool ClientsRight(TAllowVerb Verb)
{
    TbuDataContainer *c = ListContainer("clients");
    return c && TbvxPermissions::Allow(c, Verb, QString(), true);
}

} // namespace

// Creates the actions, attaches their handlers, then hangs them into four drop-down menus on the
// toolbar. It has to run before EditActionsUpdate gets past its DataLoaded test, because that
// method uses the action pointers without checking them for null.
void TframeClientList::SetupCommands(QToolBar *Toolbar)
{
    // The action pointer comes in by reference, so the call fills the member itself. Every action
    // gets the same OnUpdate, which recalculates the whole command list: an update of one action
    // refreshes them all.
    const auto Make = [this](TbvxAction *&A, const char *Name, const QString &Caption) {
        A = new TbvxAction(QString::fromLatin1(Name), Caption, this);
        A->SetCategory(QStringLiteral("Edit"));
        A->SetDisableIfNoHandler(false);
        A->OnUpdate = [this](TbvxAction *) { EditActionsUpdate(); };
    };
    // The button has no command of its own: with InstantPopup a click just opens the menu. The
    // menu belongs to the button and takes its name plus "Menu", so "tbxNewClient" gets
    // "tbxNewClientMenu". It is returned for the caller to fill.
    const auto Button = [this, Toolbar](const char *Name, const QString &Caption, const char *Icon) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(Name));
        b->setToolTip(Caption);
        b->setText(Caption);
        b->setIcon(QIcon::fromTheme(QString::fromLatin1(Icon)));
        b->setPopupMode(QToolButton::InstantPopup);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        auto *m = new QMenu(b);
        m->setObjectName(QString::fromLatin1(Name) + QStringLiteral("Menu"));
        b->setMenu(m);
        Toolbar->addWidget(b);
        return m;
    };
    Make(acNewClient, "acNewClient", QStringLiteral("Создать клиента"));
    Make(acNewClientByWizard, "acNewClientByWizard", QStringLiteral("Создать клиента c помощью Мастера"));
    Make(acNewClientByWizardOrvtl, "acNewClientByWizardOrvtl", QStringLiteral("Создать с помощью мастера"));
    Make(acNewClientByWizardKlmor, "acNewClientByWizardKlmor", QStringLiteral("Создать с помощью мастера (физ.)"));
    Make(acNewClientByWizardKlmor2, "acNewClientByWizardKlmor2", QStringLiteral("Создать с помощью мастера (юр.)"));
    Make(acRestoreClient, "acRestoreClient", QStringLiteral("Восстановить клиента"));
    Make(acEditClient, "acEditClient", QStringLiteral("Редактировать клиента"));
    Make(acViewClient, "acViewClient", QStringLiteral("Быстрый просмотр"));
    Make(acEditClientByWizardOrvtl, "acEditClientByWizardOrvtl", QStringLiteral("Продолжить редактирование"));
    Make(acEditClientByWizardKlmor, "acEditClientByWizardKlmor", QStringLiteral("Продолжить редактирование"));
    Make(acDelClient, "acDelClient", QStringLiteral("Удалить клиента"));
    Make(acArcClient, "acArcClient", QStringLiteral("Архивировать клиента"));
    Make(acNewGroup, "acNewGroup", QStringLiteral("Создать группу клиентов "));
    Make(acEditGroup, "acEditGroup", QStringLiteral("Изменить группу"));
    Make(acDelGroup, "acDelGroup", QStringLiteral("Удалить группу"));
    Make(acPaymentPlans, "acPaymentPlans", QStringLiteral("&Условия оплаты для группы"));
    acPaymentPlans->setToolTip(QStringLiteral("Условия оплаты для группы клиентов"));
    Make(acDocEntries, "acDocEntries", QStringLiteral("&Статьи документов для группы"));
    acDocEntries->setToolTip(QStringLiteral("Статьи документов для группы клиентов"));
    // The hook and the group are tested again here, although EditActionsUpdate disables the action
    // without them, because the state shown may date from before the last change of the group. The
    // same holds for acDocEntries.
    acPaymentPlans->OnExecute = [this](TbvxAction *) {
        if (TContractRoutines::ShowPayPlansHook && SelectedGroupID() > 0)
            TContractRoutines::ShowPayPlansHook(this, SelectedGroupID(), 0, 0, 0);
    };
    acDocEntries->OnExecute = [this](TbvxAction *) {
        if (TContractRoutines::ShowEntryGroupsHook && SelectedGroupID() > 0)
            TContractRoutines::ShowEntryGroupsHook(this, SelectedGroupID(), 0, 0, 0);
    };

    acNewClient->OnExecute = [this](TbvxAction *) { acNewClientExecute(); };
    acNewClientByWizard->OnExecute = [this](TbvxAction *) { acNewClientByWizardExecute(); };
    // The wizard's result goes straight to PutNewClient, which ignores 0, so a run that created no
    // client leaves the list as it was. The two Klmor creation wizards work the same way.
    acNewClientByWizardOrvtl->OnExecute = [this](TbvxAction *) {
        if (NewClientWizardOrvtl)
            PutNewClient(NewClientWizardOrvtl(this));
    };
    // The client id is read from the row's client field, so the command also works from an object
    // row and opens the client that owns it. The wizard returns nothing, so the list is reloaded
    // after every run, whether or not something was changed.
    acEditClientByWizardOrvtl->OnExecute = [this](TbvxAction *) {
        TbuRecord row = CurrentRow();
        if (row && EditClientWizardOrvtl) {
            EditClientWizardOrvtl(this, FflClientID->AsInt64(row));
            RefreshList();
        }
    };
    acNewClientByWizardKlmor->OnExecute = [this](TbvxAction *) {
        if (NewClientWizardKlmor)
            PutNewClient(NewClientWizardKlmor(this));
    };
    acNewClientByWizardKlmor2->OnExecute = [this](TbvxAction *) {
        if (NewClientWizardKlmor2)
            PutNewClient(NewClientWizardKlmor2(this));
    };
    acEditClientByWizardKlmor->OnExecute = [this](TbvxAction *) {
        TbuRecord row = CurrentRow();
        if (row && EditClientWizardKlmor) {
            EditClientWizardKlmor(this, FflClientID->AsInt64(row));
            RefreshList();
        }
    };
    acEditClient->OnExecute = [this](TbvxAction *) { acEditClientExecute(); };
    acViewClient->OnExecute = [this](TbvxAction *) { acViewClientExecute(); };
    acDelClient->OnExecute = [this](TbvxAction *) { acDelClientExecute(); };
    acNewGroup->OnExecute = [this](TbvxAction *) { acNewGroupExecute(); };
    acEditGroup->OnExecute = [this](TbvxAction *) { acEditGroupExecute(); };
    acDelGroup->OnExecute = [this](TbvxAction *) { acDelGroupExecute(); };
    // The list is reloaded only when Archive returns true; otherwise the current result and its
    // focus stay untouched.
    acArcClient->OnExecute = [this](TbvxAction *) {
        TbuRecord row = CurrentRow();
        if (row && TArchiveRoutines::Archive(this, u"clients"_qs, u"client_id"_qs, {FflClientID->AsInt64(row)},
                                             u"клиентов"_qs, ClientName()))
            RefreshList();
    };
    acRestoreClient->OnExecute = [this](TbvxAction *) {
        if (TArchiveRoutines::Restore(this, u"clients"_qs))
            RefreshList();
    };

    QMenu *create = Button("tbxNewClient", QStringLiteral("Создать"), "list-add");
    create->addActions({acNewClient, acNewClientByWizard, acNewClientByWizardOrvtl, acNewClientByWizardKlmor,
                        acNewClientByWizardKlmor2});
    QMenu *edit = Button("tbxEditClient", QStringLiteral("Редактировать/Просмотреть"), "document-edit");
    edit->addActions({acEditClient, acViewClient, acEditClientByWizardOrvtl, acEditClientByWizardKlmor});
    QMenu *del = Button("tbxDelClient", QStringLiteral("Удалить"), "edit-delete");
    del->addActions({acDelClient, acRestoreClient, acArcClient});
    QMenu *groups = Button("tbxClientGroups", QStringLiteral("Группы клиентов"), "folder");
    groups->addActions({acNewGroup, acEditGroup, acDelGroup});
    groups->addSeparator();
    groups->addActions({acPaymentPlans, acDocEntries});
    // QMenu hides the tooltips of its actions by default, and the payment plans and document
    // entries actions have longer ones worth showing. The states are recalculated each time a menu
    // is about to open, so they match the row and the group selected at that moment.
    for (QMenu *m : {create, edit, del, groups}) {
        m->setToolTipsVisible(true);
        connect(m, &QMenu::aboutToShow, this, Guarded([this] { EditActionsUpdate(); }));
    }
    // EditActionsUpdate does nothing until the data is loaded, so the archive command starts
    // hidden and disabled until that method can ask whether it is offered.
    acArcClient->setVisible(false);
    acArcClient->setEnabled(false);
}

// Works out every state afresh from the current row, the chosen group, the rights, the features
// and the plugged-in hooks. It changes nothing but the actions, so it can be called at any time
// and as often as needed. Before the data is loaded it returns at once and the actions keep the
// state they have.
void TframeClientList::EditActionsUpdate()
{
    if (!DataLoaded())
        return;
    const bool current = CurrentRow() != nullptr;
    const bool group = SelectedGroupID() > 0;
    const bool canNew = VerbRight("clients", "create");
    const bool canEdit = ClientsRight(avEdit);
    const bool canView = ClientsRight(avView);
    acNewClient->setEnabled(canNew);
    const bool wizard = TbvxFeatures::IsFeatureEnabled(u"CREATE_CLIENT_WIZARD"_qs);
    acNewClientByWizard->setVisible(wizard);
    acNewClientByWizard->setEnabled(wizard && canNew);
    // The installations' own wizards are offered where the installation has them.
    const bool orvtl = OrvtlWizardEnabled && OrvtlWizardEnabled();
    acNewClientByWizardOrvtl->setVisible(orvtl);
    acNewClientByWizardOrvtl->setEnabled(orvtl);
    acEditClientByWizardOrvtl->setVisible(orvtl);
    acEditClientByWizardOrvtl->setEnabled(orvtl && current && canEdit);
    const bool klmor = KlmorWizardEnabled && KlmorWizardEnabled();
    const bool klmor2 = Klmor2WizardEnabled && Klmor2WizardEnabled();
    acNewClientByWizardKlmor->setVisible(klmor);
    acNewClientByWizardKlmor->setEnabled(klmor);
    acNewClientByWizardKlmor2->setVisible(klmor2);
    acNewClientByWizardKlmor2->setEnabled(klmor2);
    // One edit action serves both Klmor wizards, so either of them is enough to show it. With
    // klmor false and klmor2 true, only the second creation action is shown, but the edit action
    // appears too.
    acEditClientByWizardKlmor->setVisible(klmor || klmor2);
    acEditClientByWizardKlmor->setEnabled((klmor || klmor2) && current && canEdit);
    // The archive and its restore follow the right "archive" (delete, create) as the server does.
    acRestoreClient->setVisible(TArchiveRoutines::RestoreOffered());
    acRestoreClient->setEnabled(TArchiveRoutines::AllowRestore());
    // A user who may view but not edit gets the same action under a viewing caption, enabled for
    // any current row. With neither right the else branch applies: the editing caption returns and
    // the action is disabled. The caption is set in both branches because the action keeps the
    // text of the previous update.
    if (!canEdit && canView) {
        acEditClient->setText(QStringLiteral("Просмотреть клиента"));
        acEditClient->setEnabled(current);
    } else {
        acEditClient->setText(QStringLiteral("Редактировать клиента"));
        acEditClient->setEnabled(current && canEdit);
    }
    acViewClient->setEnabled(current && canView);
    acDelClient->setEnabled(current && VerbRight("clients", "delete"));
    acArcClient->setVisible(TArchiveRoutines::ArchiveOffered());
    // The test of current must stay first. When there is no row, the short circuit keeps
    // CurrentRow's null from being passed to AsInt64.
    acArcClient->setEnabled(current && TArchiveRoutines::AllowArchive(u"clients"_qs, {FflClientID->AsInt64(CurrentRow())}));
    acNewGroup->setEnabled(VerbRight("client_groups", "create"));
    acEditGroup->setEnabled(group && VerbRight("client_groups", "edit"));
    acDelGroup->setEnabled(group && VerbRight("client_groups", "delete"));
    // The payment plans and document entries of the chosen group: windows of the documents
    // module, shown when it is plugged in.
    const qint64 chosenGroup = SelectedGroupID();
    // Visibility has to be set before the next line, which reads it back through isVisible as part
    // of the enabled condition. The pair for acDocEntries depends on the same order.
    acPaymentPlans->setVisible(bool(TContractRoutines::ShowPayPlansHook));
    acPaymentPlans->setEnabled(acPaymentPlans->isVisible() && chosenGroup > 0 && VerbRight("payment_plans", "view"));
    acDocEntries->setVisible(bool(TContractRoutines::ShowEntryGroupsHook));
    acDocEntries->setEnabled(acDocEntries->isVisible() && chosenGroup > 0 && VerbRight("doc_entry_groups", "view"));
}

// Asks the tree for its focused node directly, so the commands do not wait for the change delay
// that holds back the notice to the host. Null before the tree exists. The result may be an object
// row, so take the client from FflClientID and not from the row's own "id".
TbuRecord TframeClientList::CurrentRow() const
{
    return FprSearch && vstSearch ? FprSearch->NodeRecord(vstSearch->FocusedNode()) : nullptr;
}

// Reads cbGroups, not cbGroupFilter. Before the combo box is created the answer is 0, the same as
// for no group.
qint64 TframeClientList::SelectedGroupID() const
{
    return cbGroups ? ComboId(cbGroups) : 0;
}

// Never returns null: it either finds a record or throws, so callers use the result unchecked.
// With no current row the id stays 0, the lookup is skipped and the message reads "ID=0". A
// missing clients container ends in the same exception.
TbuRecord TframeClientList::CurrentClientRecord()
{
    TbuRecord row = CurrentRow();
    const qint64 id = row ? FflClientID->AsInt64(row) : 0;
    TbuDataContainer *clients = ListContainer("clients");
    TbuRecord found = nullptr;
    if (clients && id > 0) {
        // In memory, else read from the database.
        if (!clients->SQLFindRecord(QVariant::fromValue<qlonglong>(id), found, false) || !found)
            clients->SQLFindRecord(QVariant::fromValue<qlonglong>(id), found, true);
    }
    if (!found)
        throw EbvxException(QStringLiteral("Клиент не найден в БД (ID=%1)").arg(id));
    return found;
}

// The selected group is passed to the card, 0 when none is chosen. A null record means that no
// client was created, and the list is left alone.
void TframeClientList::acNewClientExecute()
{
    TbuDataContainer *clients = ListContainer("clients");
    if (!clients)
        return;
    const qint64 group = SelectedGroupID();
    TbuRecord rec = NewClientCardShow ? NewClientCardShow(this, clients, group) : NewClientCard(this, clients, group);
    if (!rec)
        return;
    AddClientToList(clients, rec);
}

// The frame's own ClientWizardShow takes precedence over the global NewClientWizard. When neither
// is set the id remains 0 and PutNewClient does nothing.
void TframeClientList::acNewClientByWizardExecute()
{
    TbuDataContainer *clients = ListContainer("clients");
    if (!clients)
        return;
    qint64 id = 0;
    if (ClientWizardShow)
        id = ClientWizardShow(this);
    else if (NewClientWizard)
        id = NewClientWizard(this);
    PutNewClient(id);
}

// A wizard hands back only an id, so the record is looked up with the flag that allows reading
// from the database. A positive id that cannot be found raises an exception, as the list row is
// built from that record.
void TframeClientList::PutNewClient(qint64 id)
{
    TbuDataContainer *clients = ListContainer("clients");
    if (id <= 0 || !clients)
        return;
    TbuRecord rec = nullptr;
    if (!clients->SQLFindRecord(QVariant::fromValue<qlonglong>(id), rec, true) || !rec)
        throw EbvxException(QStringLiteral("Клиент не найден в БД (ID=%1)").arg(id));
    AddClientToList(clients, rec);
}

// Builds a client row by hand in the layout of the search result, without running a search. A
// client with id 57, code "A12" and name "Test" gets tbl "C", id "57" as text, name "A12" and
// client_name "Test": the row's "name" holds the code.
void TframeClientList::AddClientToList(TbuDataContainer *clients, TbuRecord rec)
{
    TbuRecord row = FtbSearch->CreateRecord();
    // Until AddRecord succeeds the row belongs to this method, so a failure in any field or in the
    // add destroys it before the exception goes on. Keep the tree rebuild outside the try block:
    // by then the container holds the row, and destroying it here would leave a dangling record.
    try {
        const auto Set = [&](const char *Field, const QVariant &Value) {
            FtbSearch->FieldByName(QString::fromLatin1(Field))->SetAsVariant(row, Value);
        };
        const auto Get = [&](const char *Field) { return clients->FieldByName(QString::fromLatin1(Field))->GetAsVariant(rec); };
        Set("tbl", QStringLiteral("C"));
        Set("id", Get("client_id").toString());
        Set("name", Get("code"));
        Set("client_name", Get("name"));
        Set("client_code", Get("code"));
        Set("client_id", Get("client_id"));
        Set("cgroup_id", Get("client_group_id"));
        FtbSearch->AddRecord(row);
    } catch (...) {
        FtbSearch->DestroyRecord(row);
        throw;
    }
    RebuildTree(row, true);
    if (OnAfterSearch)
        OnAfterSearch();
}

// Runs the card on the database record, then copies the changed values into the result row,
// because the row holds its own copies of the name, code, group and state. Nothing is copied when
// the card was not saved.
void TframeClientList::acEditClientExecute()
{
    TbuRecord row = CurrentRow();
    if (!row)
        return;
    TbuDataContainer *clients = ListContainer("clients");
    TbuRecord rec = CurrentClientRecord();
    TbuField *endDt = clients->FindField(u"end_dt");
    TbuField *stateId = clients->FindField(u"state_id");
    // The end date and state are taken before the card opens, because the same record is passed to
    // the card for editing and CheckClose needs the earlier values. A missing field or a null
    // value counts as 0.
    const TDateTime oldEnd = endDt && !endDt->IsNull(rec) ? endDt->AsDatetime(rec) : TDateTime(0);
    const qint64 oldState = stateId && !stateId->IsNull(rec) ? stateId->AsInt64(rec) : 0;
    const bool saved = EditClientCardShow ? EditClientCardShow(this, clients, rec) : EditClientCard(this, clients, rec);
    if (!saved)
        return;
    // The lambda captures rec by reference on purpose. It is called a second time after rec may
    // have been pointed at the reselected record, and must then copy the state from that one.
    const auto CopyState = [&] {
        if (stateId)
            FtbSearch->FieldByName(u"cstate_id")->SetAsVariant(row, stateId->GetAsVariant(rec));
    };
    FtbSearch->FieldByName(u"client_name")->SetAsVariant(row, clients->FieldByName(u"name")->GetAsVariant(rec));
    FtbSearch->FieldByName(u"client_code")->SetAsVariant(row, clients->FieldByName(u"code")->GetAsVariant(rec));
    FtbSearch->FieldByName(u"cgroup_id")->SetAsVariant(row, clients->FieldByName(u"client_group_id")->GetAsVariant(rec));
    CopyState();
    // Only a client row shows the client's code as its name. An object row has a name of its own,
    // which must not be overwritten.
    if (FflType->AsChar(row) == u'C')
        FtbSearch->FieldByName(u"name")->SetAsVariant(row, clients->FieldByName(u"code")->GetAsVariant(rec));
    // The close and open dialog is there when its module is (CheckClose asks for it).
    if (TClientRoutines::CheckClose(clients, rec, oldEnd, oldState, this)) {
        // The record is read again after CheckClose reports true, so that the row gets the state
        // now stored. If the read finds nothing, the earlier record stays in use.
        TbuRecord again = nullptr;
        clients->SQLFindRecord(clients->FieldByName(u"client_id")->GetAsVariant(rec), again, true);
        if (again)
            rec = again;
        CopyState();
    }
    if (OnClickOrDblClick)
        OnClickOrDblClick(0, false);
    // The row must have all its new values before this update and the rebuild, which makes the
    // tree anew and returns to the same row.
    FtbSearch->UpdateRecord(row);
    RebuildTree(row, true);
}

// No test for a current row is needed, since CurrentClientRecord throws without one. It also
// guarantees that the container passed on the next line exists.
void TframeClientList::acViewClientExecute()
{
    TbuRecord rec = CurrentClientRecord();
    ShowRecordReadOnly(this, ListContainer("clients"), rec);
}

// Deletes in the database first and only then clears the rows in memory, so a failed delete leaves
// the list and the tree as they were. The id is read at the start because the current row is
// itself among the rows removed later.
void TframeClientList::acDelClientExecute()
{
    TbuRecord row = CurrentRow();
    if (!row)
        return;
    const qint64 id = FflClientID->AsInt64(row);
    TbuDataContainer *clients = ListContainer("clients");
    TbuRecord rec = CurrentClientRecord();
    const QString code = clients->FieldByName(u"code")->GetAsString(rec);
    if (!ConfirmDeleteFmt(QStringLiteral("Удалить %1 %2?"), {QStringLiteral("клиента"), QStringLiteral("'%1'").arg(code)}))
        return;
    // Both questions come before any change, so declining either one leaves everything as it is.
    if (!ConfirmDeleteFmt(QStringLiteral("Вы АБСОЛЮТНО уверены?"), {}))
        return;
    // Every BeginWait needs its EndWait, so the failure path ends the wait as well before passing
    // the exception on.
    BeginWait();
    try {
        clients->SQLDeleteRecord(rec, sqoCommit);
    } catch (...) {
        EndWait();
        throw;
    }
    EndWait();
    // Every row of the client goes: its client row and all its object rows.
    FprSearch->Clear();
    {
        // The tree is emptied before this block because its nodes lead to records that are about
        // to be deleted. The guard's scope closes before RebuildTree, so the rebuild runs after
        // the batch of changes has ended.
        TbuUpdateGuard guard(FtbSearch);
        // The rows are collected first and deleted afterwards, since deleting inside the loop
        // would change the record list being walked. A client with one client row and two object
        // rows puts three records here.
        std::vector<TbuRecord> gone;
        for (TbuRecord r : *FtbSearch->Records())
            if (FflClientID->AsInt64(r) == id)
                gone.push_back(r);
        for (TbuRecord r : gone)
            FtbSearch->DeleteRecord(r);
    }
    // There is no row left to return to, hence the null record. The host is then told 0, so it
    // does not go on showing the deleted client.
    RebuildTree(nullptr, true);
    if (OnClickOrDblClick)
        OnClickOrDblClick(0, false);
    if (OnAfterSearch)
        OnAfterSearch();
}

// The combo box is refilled to include the new group, which is then selected by its id. If the id
// is not among the items, findData gives -1 and the first item is chosen instead.
void TframeClientList::acNewGroupExecute()
{
    TbuRecord rec = NewClientGroup(this, 0);
    if (!rec)
        return;
    TbuDataContainer *groups = ListContainer("client_groups");
    const qint64 id = groups ? groups->FieldByName(u"client_group_id")->AsInt64(rec) : 0;
    FillCombo(cbGroups, QStringLiteral(" ( Все группы )"), TClientListRoutines::fkGroups);
    const int at = cbGroups->findData(QVariant::fromValue<qlonglong>(id));
    cbGroups->setCurrentIndex(at < 0 ? 0 : at);
}

// A beep answers both cases with nothing to edit: no group chosen, or a chosen group whose record
// cannot be found. The lookup's return value is not used; the record pointer decides.
void TframeClientList::acEditGroupExecute()
{
    const qint64 id = SelectedGroupID();
    TbuDataContainer *groups = ListContainer("client_groups");
    if (id <= 0 || !groups) {
        QApplication::beep();
        return;
    }
    TbuRecord rec = nullptr;
    groups->SQLFindRecord(QVariant::fromValue<qlonglong>(id), rec, true);
    if (!rec) {
        QApplication::beep();
        return;
    }
    if (!EditClientGroup(this, rec))
        return;
    FillCombo(cbGroups, QStringLiteral(" ( Все группы )"), TClientListRoutines::fkGroups);
    // The group is found again by id and not by position, because the refill may place it
    // elsewhere after an edit.
    const int at = cbGroups->findData(QVariant::fromValue<qlonglong>(id));
    cbGroups->setCurrentIndex(at < 0 ? 0 : at);
    FilterChanged(false);
}

void TframeClientList::acDelGroupExecute()
{
    const qint64 id = SelectedGroupID();
    TbuDataContainer *groups = ListContainer("client_groups");
    if (id <= 0 || !groups) {
        QApplication::beep();
        return;
    }
    TbuRecord rec = nullptr;
    groups->SQLFindRecord(QVariant::fromValue<qlonglong>(id), rec, true);
    if (!rec) {
        QApplication::beep();
        return;
    }
    // The position is remembered before the deletion and the refill, as the deleted group's id can
    // no longer be found in the new items. When DeleteClientGroup returns false, neither the combo
    // box nor the filter is touched.
    const int index = cbGroups->currentIndex();
    if (!DeleteClientGroup(this, groups, rec))
        return;
    FillCombo(cbGroups, QStringLiteral(" ( Все группы )"), TClientListRoutines::fkGroups);
    SelectGroupAt(index);
    FilterChanged(false);
}

void TframeClientList::SelectGroupAt(int Index)
{
    // The item at the same place; the one before when the deleted group was the last item.
    if (Index < 0)
        Index = 0;
    // With five items, deleting the one at index 4 leaves four, so 4 is past the end and becomes
    // 3. Deleting the one at index 2 keeps 2, which is now the next group. In an empty combo box
    // the result is -1, which Qt takes as no selection.
    if (Index >= cbGroups->count())
        Index = cbGroups->count() - 1;
    cbGroups->setCurrentIndex(Index);
}
