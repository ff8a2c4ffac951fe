// The routine classes of the client objects (see the header).
#include "clientcard/contracts_list_routines.h"

#include "clientcard/client_card.h"
#include "clientcard/contract_card.h"
#include "clientcard/web_password_reset.h"
#include "clientcard/data/client_state_data.h"
#include "clientcard/data/contract_data.h"
#include "clientcard/data/one_transaction.h"
#include "clientcard/data/service_group_data.h"
#include "clientcard/data/client_lookups.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/in_words.h"
#include "base/phisical_fields.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/auto_edit.h"
#include "ui/class_registry.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"

#include <array>

#include <QHash>
#include <QSet>

namespace {

TbuDBConnection *Conn()
{
    return CurrentDBConnection();
}

// Gives null without a database. Can() treats a null container as a refusal, so the two can be
// chained without a check between them.
TbuDataContainer *Named(const QString &Name)
{
    TbuDatabase *db = CurrentDatabase();
    return db ? db->FindContainer(Name) : nullptr;
}

// The rights of a container are those of its root (a frame's clone asks as the original).
bool Can(TbuDataContainer *C, TAllowVerb Verb)
{
    // A missing or ignored container grants nothing, whatever the user's rights are.
    if (!C || C->IsIgnored())
        return false;
    TbuDataContainer *root = C->RootContainer();
    // The permission object is the root's reference name; an empty one or "*" names no single
    // object, so the root's own name is used instead.
    const QString object = root->RefName().isEmpty() || root->RefName() == u"*"_qs ? root->Name() : root->RefName();
    return TbvxPermissions::Allow(object, Verb, QString(), true);
}

bool Can(const QString &Object, TAllowVerb Verb)
{
    return TbvxPermissions::Allow(Object, Verb, QString(), true);
}

// Reads a null as 0, which the callers take as "none": a contract whose par_contract_id is null
// counts as having no parent.
qint64 Id(TbuDataContainer *C, TbuRecord R, const char *Field)
{
    TbuField *f = C->FieldByName(QString::fromLatin1(Field));
    return f->IsNull(R) ? 0 : f->AsInt64(R);
}

// Removes committed deletions from the container (and its clones that hold the rows).
void ForgetRecords(TbuDataContainer *C, const TRecordList &Deleted)
{
    for (TbuRecord r : Deleted)
        C->DeleteRecord(r);
}

// Picks the Russian noun ending that agrees with a number. With the endings "", "а" and "ов" the
// word ресурс becomes "1 ресурс", "2 ресурса" or "5 ресурсов".
QString Ending(int N, const char *One, const char *Few, const char *Many)
{
    switch (GetNumDeclination(N)) {
    case ndOne: return QString::fromUtf8(One);
    case ndTwo: return QString::fromUtf8(Few);
    default: return QString::fromUtf8(Many);
    }
}

// The contract card over the pending user insert or edit; written and committed on OK.
bool ShowCard(QWidget *Owner, TbuDataContainer *Container)
{
    return ShowContractCard(Owner, Container);
}

} // namespace

bool ClientObjectsUsingPaymentScheme()
{
    return TClientLookups::UsingPaymentScheme();
}

// The dialogs are looked up by class name at run time, so an action whose dialog class is not
// registered is switched off rather than failing when it is run.
bool IsClassAvailable(const char *ClassName)
{
    return TbvxClassRegistry::IsRegistered(QString::fromLatin1(ClassName));
}

// ---- contracts

bool TContractRoutines::AllowNew(qint64 ClientId)
{
    return ClientId != 0 && Can(QStringLiteral("client_contracts"), avNew);
}

TbuRecord TContractRoutines::New(qint64 ClientId, TbuDataContainer *Container, QWidget *Owner)
{
    // The insert stays pending in the container while the card is open, and the client is filled
    // in first so that the card already shows it.
    TbuRecord r = Container->UserInsert();
    try {
        Container->FieldByName(u"client_id"_qs)->SetAsVariant(r, ClientId);
        if (!ShowCard(Owner, Container))
            return nullptr;
    } catch (...) {
        // The card may have ended the edit before it threw, so the mode is tested and just a still
        // pending insert is cancelled.
        if (Container->UserEditMode() != uemNone)
            Container->UserCancel();
        throw;
    }
    // The insert's record is the container's record now; the database's row is reselected.
    const qint64 id = Id(Container, r, "contract_id");
    TbuRecord found = nullptr;
    // Without an id, or when the row cannot be selected again, the inserted record itself is
    // returned, so null from here means that the card was not confirmed.
    return id && Container->SQLFindRecord(QVariant(id), found, true) ? found : r;
}

bool TContractRoutines::AllowNewSubContr(TbuDataContainer *Container, TbuRecord Current)
{
    // Sub-contracts are one level deep: a contract that has a parent itself gets none. The rest is
    // the right to add a contract for the same client.
    return Current && Container && Id(Container, Current, "par_contract_id") == 0
           && AllowNew(Id(Container, Current, "client_id"));
}

TbuRecord TContractRoutines::NewSubContr(TbuDataContainer *Container, TbuRecord Current, QWidget *Owner)
{
    const qint64 client = Id(Container, Current, "client_id");
    const qint64 parent = Id(Container, Current, "contract_id");
    TbuRecord r = Container->UserInsert();
    try {
        Container->FieldByName(u"client_id"_qs)->SetAsVariant(r, client);
        Container->FieldByName(u"par_contract_id"_qs)->SetAsVariant(r, parent);
        if (!ShowCard(Owner, Container))
            return nullptr;
    } catch (...) {
        if (Container->UserEditMode() != uemNone)
            Container->UserCancel();
        throw;
    }
    const qint64 id = Id(Container, r, "contract_id");
    TbuRecord found = nullptr;
    // Unlike in New there is no fallback to the inserted record: null means either a card that was
    // not confirmed or a saved row that the lookup did not find.
    return id && Container->SQLFindRecord(QVariant(id), found, true) ? found : nullptr;
}

bool TContractRoutines::AllowEdit(TbuRecord Current)
{
    return Current && Can(QStringLiteral("client_contracts"), avEdit);
}

bool TContractRoutines::Edit(TbuDataContainer *Container, TbuRecord Current, QWidget *Owner)
{
    TbuField *endF = Container->FieldByName(u"end_dt"_qs);
    // The old end date and the id are read before the card opens, since the edit can change the
    // first and the row is looked up again by the second. A date of 0 stands for "no end date".
    const TDateTime oldEnd = endF->IsNull(Current) ? 0 : endF->AsDatetime(Current);
    const qint64 id = Id(Container, Current, "contract_id");
    Container->UserEdit(Current);
    try {
        if (!ShowCard(Owner, Container))
            return false;
    } catch (...) {
        if (Container->UserEditMode() != uemNone)
            Container->UserCancel();
        throw;
    }
    TbuRecord rec = nullptr;
    // The edit is already saved at this point, so a row that can't be found again just skips the
    // cascade and still counts as a success.
    if (!Container->SQLFindRecord(QVariant(id), rec, true))
        return true;
    const TDateTime newEnd = endF->IsNull(rec) ? 0 : endF->AsDatetime(rec);
    // The cascade close and reopen needs the close and open dialog.
    if (!IsClassAvailable("TfrmCloseResWires"))
        return true;
    const TRecordList one{rec};
    // Only a change between empty and filled leads to a question. Going from 0 to 45000 offers to
    // close, from 45000 to 0 offers to open, and from 45000 to 45010 asks nothing.
    if (oldEnd == 0 && newEnd != 0) {
        const QString text = QStringLiteral("Вы указали дату закрытия договора (%1).\r\n\r\n"
                                            "Закрыть все активные услуги, ресурсы этой датой?")
                                 .arg(DateTimeToQDateTime(newEnd).toString(u"dd.MM.yyyy"_qs));
        // After Yes the result is that of the close and open dialog, so a false from there says
        // nothing about the card, whose changes are already saved. After No the method ends with
        // true.
        if (ConfirmationDlg(Owner, text, {bvx_mbYes, bvx_mbNo}) == mrYes)
            return CloseOpen(Container, one, newEnd, 0, false, caClose, Owner);
    } else if (oldEnd != 0 && newEnd == 0) {
        const QString text = QStringLiteral("Вы указали, что договор, закрытый (%1) вновь открыт.\r\n\r\n"
                                            "Открыть все услуги, ресурсы, которые были закрыты этой датой?")
                                 .arg(DateTimeToQDateTime(oldEnd).toString(u"dd.MM.yyyy"_qs));
        // For opening, the new date is 0 and the old end date goes in as ByDate, which picks out
        // what was closed by that date.
        if (ConfirmationDlg(Owner, text, {bvx_mbYes, bvx_mbNo}) == mrYes)
            return CloseOpen(Container, one, 0, oldEnd, false, caOpen, Owner);
    }
    return true;
}

bool TContractRoutines::AllowDelete(const TRecordList &List)
{
    return !List.isEmpty() && Can(QStringLiteral("client_contracts"), avDelete);
}

bool TContractRoutines::Delete(TbuDataContainer *Container, const TRecordList &List, TbuDataContainer *ServiceGroups,
                               QWidget *Owner)
{
    if (ConfirmationDlg(Owner, QStringLiteral("Удалить выделенные договоры (%1 шт.)?").arg(List.size()),
                        {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return false;
    QString names;
    int withGroups = 0;
    TbuField *nameF = Container->FieldByName(u"name"_qs);
    for (int i = List.size() - 1; i >= 0; --i) {
        const qint64 id = Id(Container, List[i], "contract_id");
        TbuRecord g = nullptr;
        bool has = false;
        // A loaded container of service groups is searched when the caller has one; otherwise the
        // database is asked for each contract.
        if (ServiceGroups)
            has = ServiceGroups->SQLFindRecord(ServiceGroups->FieldByName(u"contract_id"_qs), QVariant(id), g);
        else
            has = TContractData::HasServiceGroups(Conn(), id);
        if (!has)
            continue;
        // Only the first five names are collected while the count goes on, so seven contracts with
        // groups give five names followed by "... (7 шт.)". The loop runs from the end of the
        // list, and so do the names.
        if (withGroups < 5)
            names += (names.isEmpty() ? QString() : u", "_qs) + nameF->AsString(List[i]);
        ++withGroups;
    }
    if (withGroups >= 5)
        names += QStringLiteral("... (%1 ").arg(withGroups) + u"шт."_qs + u")"_qs;
    if (withGroups == 1) {
        // No and Cancel have the same effect here: the whole deletion is dropped, including the
        // contracts that have no groups.
        if (ConfirmationDlg(Owner, QStringLiteral("С договором \"%1\" связаны группы услуг.\r\nВы хотите его удалить?").arg(names),
                            {bvx_mbYes, bvx_mbNo, bvx_mbCancel}) != mrYes)
            return false;
    } else if (withGroups > 1) {
        if (ConfirmationDlg(Owner, QStringLiteral("С договорами \"%1\" связаны группы услуг.\r\nВы хотите их удалить?").arg(names),
                            {bvx_mbYes, bvx_mbNo, bvx_mbCancel}) != mrYes)
            return false;
    }
    QList<qint64> doomed;
    for (int i = List.size() - 1; i >= 0; --i)
        doomed << Id(Container, List[i], "contract_id");
    // The database goes first. If it refuses, the exception leaves before any row is taken out of
    // the container, and the list still shows what exists.
    TContractData::Delete(Conn(), doomed);
    // Sub-contracts of the deleted ones went with them.
    TRecordList gone = List;
    TbuField *parF = Container->FieldByName(u"par_contract_id"_qs);
    QSet<qint64> ids;
    for (TbuRecord r : List)
        ids.insert(Id(Container, r, "contract_id"));
    // Passes repeat until one adds nothing, because a child may stand before its parent in the
    // container. Take rows 12 (parent 11) and 11 (parent 10) with 10 deleted: the first pass finds
    // 11, the second 12, the third ends the loop. Skipping ids already in the set keeps a row from
    // being added twice and guarantees an end.
    for (bool more = true; more;) {
        more = false;
        for (int i = 0; i < Container->Records()->Count(); ++i) {
            TbuRecord r = Container->Records()->At(i);
            if (!parF->IsNull(r) && ids.contains(parF->AsInt64(r)) && !ids.contains(Id(Container, r, "contract_id"))) {
                ids.insert(Id(Container, r, "contract_id"));
                gone << r;
                more = true;
            }
        }
    }
    ForgetRecords(Container, gone);
    return true;
}

// Both hooks start empty and have to be set from elsewhere; until then the matching Allow methods
// answer false and the actions stay off.
TContractRoutines::TLevelWindowHook TContractRoutines::ShowPayPlansHook, TContractRoutines::ShowEntryGroupsHook;

bool TContractRoutines::AllowPayPlans(TbuRecord Current)
{
    return Current && ShowPayPlansHook && Can(QStringLiteral("payment_plans"), avView);
}

bool TContractRoutines::AllowEntryGroups(TbuRecord Current)
{
    return Current && ShowEntryGroupsHook && Can(QStringLiteral("doc_entry_groups"), avView);
}

void TContractRoutines::PayPlans(TbuDataContainer *Container, TbuRecord Current, QWidget *Owner)
{
    // The permission test is repeated because it also proves that the hook is set; calling an
    // empty one would fail.
    if (AllowPayPlans(Current))
        ShowPayPlansHook(Owner, 0, 0, Id(Container, Current, "contract_id"), 0);
}

void TContractRoutines::EntryGroups(TbuDataContainer *Container, TbuRecord Current, QWidget *Owner)
{
    if (AllowEntryGroups(Current))
        ShowEntryGroupsHook(Owner, 0, Id(Container, Current, "client_id"), Id(Container, Current, "contract_id"), 0);
}

bool TContractRoutines::AllowCloseOpen(const TRecordList &List)
{
    // Editing contracts alone is not enough: the user must also be able to edit services or
    // resources, at least one of the two, since those are what the cascade changes.
    return !List.isEmpty() && Can(QStringLiteral("client_contracts"), avEdit)
           && (Can(QStringLiteral("services"), avEdit) || Can(QStringLiteral("client_wires"), avEdit))
           && IsClassAvailable("TfrmCloseResWires");
}

bool TContractRoutines::CloseOpen(TbuDataContainer *Container, const TRecordList &List, TDateTime Date,
                                  TDateTime ByDate, bool CanChangeRecordList, TCloseResAction Action, QWidget *Owner)
{
    if (!IsClassAvailable("TfrmCloseResWires"))
        return false;
    // The dialog is driven through Qt properties, so its class needs no include here. A misspelt
    // property name would not fail to compile: setProperty would quietly store it as a dynamic
    // property and the dialog would not get the value.
    auto dlg = TbvxClassRegistry::CreateAs<TBaseForm>(QStringLiteral("TfrmCloseResWires"), Owner);
    dlg->setProperty("Container", QVariant::fromValue(static_cast<void *>(Container)));
    // The list is passed as a bare pointer, without a copy and with its const removed. It must
    // outlive the dialog, which holds here because ShowModal returns before the caller's list can
    // go away.
    dlg->setProperty("RecordList", QVariant::fromValue(static_cast<void *>(const_cast<TRecordList *>(&List))));
    dlg->setProperty("CanChangeRecordList", CanChangeRecordList);
    dlg->setProperty("CloseAction", int(Action));
    dlg->setProperty("Date", Date);
    dlg->setProperty("ByDate", ByDate);
    return dlg->ShowModal() == mrOk;
}

bool TContractRoutines::AllowWWWResetPassword(TbuRecord Current)
{
    return Current && TbvxPermissions::Allow(QStringLiteral("www_users_reset_pass"), avNew, QString(), true);
}

void TContractRoutines::WWWResetPassword(TbuDataContainer *Container, TbuRecord Current)
{
    // The id alone does not say what it belongs to; wrkContract does. The service group methods
    // below pass their own kind with a group's id.
    WWWResetPasswords(DM, wrkContract, Id(Container, Current, "contract_id"), Container);
}

bool TContractRoutines::RenewVisible()
{
    return TContractData::RenewalAvailable(Conn());
}

namespace {

// The renewal parameters as the record editor shows them: the session's table
// i031_renew_cntr_params, described here (the program's document does not hold it).
TbuDataContainer *RenewParamsContainer()
{
    TbuDatabase *db = CurrentDatabase();
    const QString name = u"i031_renew_cntr_params"_qs;
    // The container is made once per database object and found again by name afterwards, so Renew
    // has to leave it empty for the next run.
    if (TbuDataContainer *found = db->FindContainer(name))
        return found;
    TbuDataContainer *c = db->CreateContainer(name, name);
    c->SetCaption(u"Перезаключение договора"_qs);
    c->SetFormCaption(u"Перезаключение договора"_qs);
    auto add = [c](const char *Field, TbuDataType Type, const char *Caption, TbuFieldOptions Options) {
        TbuField *f = c->CreateField(QString::fromLatin1(Field), fkData, Type, Options, QString::fromLatin1(Field));
        f->SetCaption(QString::fromUtf8(Caption));
        return f;
    };
    // Fields with these options carry keys for the procedure and are not shown to the user; a zero
    // in them counts as null.
    const TbuFieldOptions hidden = TbuFieldOptions(ffuNotVisible) | ffuZeroAsNull;
    add("contract_id", ftuInt64, "", TbuFieldOptions(hidden) | ffuPrimaryKey);
    add("new_contract_id", ftuInt64, "", hidden);
    add("ident", ftuWideString, "Номер нового договора", TbuFieldOptions(ffuRequired));
    add("begin_dt", ftuDate, "Дата начала нового договора", TbuFieldOptions(ffuRequired));
    add("srv_begin_dt", ftuDate, "Начало периода предоставления услуг", TbuFieldOptions(ffuRequired));
    add("srv_end_dt", ftuDate, "Окончание периода предоставления услуг", {});
    return c;
}

} // namespace

bool TContractRoutines::Renew(TbuDataContainer *Container, const TRecordList &List, qint64 &NewContractId,
                              QWidget *Owner)
{
    // Cleared before the first return so that a refusal cannot leave the caller with an id from an
    // earlier call.
    NewContractId = 0;
    if (!AllowRenew(Container, List))
        return false;
    const qint64 contract = Id(Container, List.first(), "contract_id");
    TbuDBConnection *c = Conn();
    TbuDataContainer *p = RenewParamsContainer();
    // The parameters, the procedure's work and its result are one unit: committed once.
    c->StartTransaction();
    try {
        // Rows left in the parameter table by an earlier renewal are removed inside the
        // transaction, so a rollback brings them back.
        TContractData::ClearRenewParams(c);
        TbuRecord r = p->UserInsert();
        p->FieldByName(u"contract_id"_qs)->SetAsVariant(r, QVariant(contract));
        p->FieldByName(u"ident"_qs)->SetAsVariant(r, TContractData::Ident(c, contract));
        // Today at midnight is offered for both start dates. The end of the service period is not
        // filled in, as it is the one visible field that may stay empty.
        const QVariant today = QVariant(QDateTimeToDateTime(QDate::currentDate().startOfDay()));
        p->FieldByName(u"begin_dt"_qs)->SetAsVariant(r, today);
        p->FieldByName(u"srv_begin_dt"_qs)->SetAsVariant(r, today);
        // A custom editor replaces the standard record editor when the hook is set; either one
        // reports true for OK.
        const bool ok = RenewParamsEditor ? RenewParamsEditor(Owner, p) : ShowRecordEditor(Owner, p, {});
        if (!ok) {
            // On Cancel the pending insert is dropped first, then the transaction, then the
            // container's rows, so neither the database nor the memory keeps the parameters.
            if (p->UserEditMode() != uemNone)
                p->UserCancel();
            c->Rollback();
            p->Clear();
            return false;
        }
        TContractData::RunRenewal(c);
        NewContractId = TContractData::RenewedContractId(c, contract);
        // The procedure may finish without an error and still create nothing. Throwing here sends
        // that case through the same rollback as a real failure.
        if (NewContractId <= 0)
            throw EbvxException(u"Перезаключение договора не создало нового договора"_qs);
        c->Commit();
    } catch (...) {
        // The id may already be set when the commit fails; after the rollback that contract
        // doesn't exist, so the caller must not see it.
        NewContractId = 0;
        if (p->UserEditMode() != uemNone)
            p->UserCancel();
        // Either kind of transaction may be the open one, and an error may have ended both, so the
        // state is asked before rolling back.
        if (c->InTransaction() || c->InWriteTransaction())
            c->Rollback();
        p->Clear();
        throw;
    }
    p->Clear();
    return true;
}

bool TContractRoutines::AllowRenew(TbuDataContainer *, const TRecordList &List)
{
    // Renewal works on exactly one contract; an empty or multiple selection is refused, which also
    // makes List.first() in Renew valid.
    return RenewVisible() && List.size() == 1 && Can(QStringLiteral("client_contracts"), avEdit);
}

// ---- copies

bool AskCopyOptions(QWidget *Owner, bool ClientMode, qint64 Preselected, TData &Data)
{
    if (!IsClassAvailable("TfrmCopySrvGroup"))
        return false;
    auto dlg = TbvxClassRegistry::CreateAs<TBaseForm>(QStringLiteral("TfrmCopySrvGroup"), Owner);
    dlg->setProperty("Mode", ClientMode ? u"smClient"_qs : u"smContract"_qs);
    dlg->setProperty("SelectedID", Preselected);
    // Data is written to only after OK, so a cancelled dialog leaves the caller's values as they
    // were.
    if (dlg->ShowModal() != mrOk)
        return false;
    // One property serves both modes. The chosen id goes either to the client or to the contract
    // field, and the other one keeps what the caller had put there.
    const qint64 chosen = dlg->property("SelectedID").toLongLong();
    (ClientMode ? Data.FSelectedClientId : Data.FSelectedContractID) = chosen;
    Data.FCloseOld = dlg->property("CloseServices").toBool();
    Data.FMoveResources = dlg->property("MoveResources").toBool();
    const QDate close = dlg->property("CloseDate").toDate();
    // An invalid date becomes 0, meaning no closing date. A valid date joined with an empty QTime
    // gives midnight of that day.
    Data.FCloseDate = close.isValid() ? QDateTimeToDateTime(QDateTime(close, QTime())) : 0;
    Data.FMoveCDRS = dlg->property("MoveCDRS").toBool();
    Data.FOnlyActiveSrv = dlg->property("OnlyActiveSrv").toBool();
    Data.FCheckExists = dlg->property("CheckExists").toBool();
    Data.FSrvGroupSuf = dlg->property("SrvGroupSuffix").toString();
    Data.FOptions = dlg->property("Options").toLongLong();
    Data.FloginSuffix = dlg->property("LoginSuffix").toString();
    Data.FloginSuffixW = dlg->property("LoginSuffixW").toString();
    return true;
}

// ---- service groups

bool TServiceGroupRoutines::AllowNew(TbuDataContainer *Container, qint64 ContractId)
{
    return ContractId > 0 && Can(Container, avNew);
}

bool TServiceGroupRoutines::AllowEdit(TbuDataContainer *Container, TbuRecord Current)
{
    return Current && Can(Container, avEdit);
}

bool TServiceGroupRoutines::Edit(TbuDataContainer *Container, TbuRecord Current, QWidget *Owner)
{
    // The card is opened through a hook; while none is set, or without a current record, nothing
    // opens and the result is false.
    return Current && CardEditor && CardEditor(Owner, Container, Current);
}

bool TServiceGroupRoutines::AllowDelete(TbuDataContainer *Container, const TRecordList &List)
{
    return !List.isEmpty() && Can(Container, avDelete);
}

bool TServiceGroupRoutines::Delete(TbuDataContainer *Container, const TRecordList &List, TbuDataContainer *Services,
                                   TbuDataContainer *Wires, QWidget *Owner)
{
    if (ConfirmationDlg(Owner, QStringLiteral("Удалить выделенные группы услуг (%1 шт.)?").arg(List.size()),
                        {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return false;
    TbuDBConnection *c = Conn();
    // Kept in the same order as List, because the loop below pairs ids[i] with List[i].
    QList<qint64> ids;
    for (TbuRecord r : List)
        ids << Id(Container, r, "service_group_id");
    // How much each group owns, counted in the database.
    QHash<qint64, std::pair<qint64, qint64>> owns;
    for (qint64 id : ids)
        owns.insert(id, TServiceGroupData::Owns(c, id));
    // Each flag belongs to the check box of one dialog and is set through the reference passed to
    // it. Once set, later groups of that kind are handled without asking again.
    bool rightsToAll = false, askToAll = false;
    int rememberedAnswer = mrNone;
    TRecordList doomed;
    TbuField *nameF = Container->FieldByName(u"name"_qs);
    for (int i = 0; i < List.size(); ++i) {
        const auto [s, w] = owns.value(ids[i]);
        const QString name = nameF->AsString(List[i]);
        // Only the rights for what the group really holds are needed: with 3 services and 0
        // resources, the right to delete services is enough. A container that can't be found
        // counts as a missing right.
        if ((s > 0 && !Can(Services ? Services : Named(u"services"_qs), avDelete))
            || (w > 0 && !Can(Wires ? Wires : Named(u"client_wires"_qs), avDelete))) {
            if (rightsToAll)
                continue;
            const int a = InformationDlgCheck(
                Owner,
                QStringLiteral("У вас недостаточно прав для удаления услуг или ресурсов, связанных группой услуг \"%1\".").arg(name),
                rightsToAll, {bvx_mbAbort, bvx_mbIgnore});
            // Ignore skips just this group. Any other answer stops the whole action, and nothing
            // is lost by that since the deletion starts after the loop.
            if (a != mrIgnore)
                return false;
            continue;
        }
        if (s > 0 || w > 0) {
            int a = rememberedAnswer;
            // With the box ticked, the remembered answer applies to the remaining groups that own
            // something: Yes deletes them, No skips them. Cancel never gets that far because it
            // leaves the method at once.
            if (!askToAll) {
                a = ConfirmationDlgCheck(
                    Owner, QStringLiteral("C группой услуг \"%1\" связаны услуги или ресурсы.\r\nВы хотите её удалить?").arg(name),
                    askToAll, {bvx_mbYes, bvx_mbNo, bvx_mbCancel});
                rememberedAnswer = a;
            }
            if (a == mrYes)
                doomed << List[i];
            else if (a != mrNo)
                return false;
            continue;
        }
        // A group that owns neither services nor resources needs no second question.
        doomed << List[i];
    }
    if (doomed.isEmpty())
        return false;
    QList<qint64> doomedIds;
    for (TbuRecord r : doomed)
        doomedIds << Id(Container, r, "service_group_id");
    // Only groups that passed the loop are deleted, in the database first and then in the
    // container, so an error in the database leaves the shown rows alone.
    TServiceGroupData::Delete(c, doomedIds);
    ForgetRecords(Container, doomed);
    return true;
}

bool TServiceGroupRoutines::AllowCopy(TbuDataContainer *Container, TbuRecord Current, TbuDataContainer *Services)
{
    return Current && Can(Container, avNew) && Can(Services ? Services : Named(u"services"_qs), avNew)
           && IsClassAvailable("TfrmCopySrvGroup");
}

bool TServiceGroupRoutines::Copy(TbuDataContainer *Container, TbuRecord Current, qint64 CurrentContractId,
                                 QWidget *Owner)
{
    TData d;
    d.FSourceGroupID = Id(Container, Current, "service_group_id");
    // The dialog can be confirmed without a valid target, so the contract's id is tested as well
    // before anything is copied.
    if (!AskCopyOptions(Owner, false, CurrentContractId, d) || d.FSelectedContractID <= 0)
        return false;
    ExecuteWithProgress(Owner, QStringLiteral("Копирование группы услуг"), [&](TfrmProgress *Form, qint32 &) {
        Form->SetStatus(QStringLiteral("Копирование..."));
        CopyServiceGroup(Conn(), d);
    });
    return true;
}

bool TServiceGroupRoutines::ApplyAbonementVisible()
{
    // Shown only when the database has the apply_abon_pkg function, so the menu depends on the
    // server's schema and not on the rights.
    return DM && DM->DBMetainfo()->IsFunctionExists(QStringLiteral("apply_abon_pkg"));
}

bool TServiceGroupRoutines::ApplyAbonementEnabled(TbuDataContainer *Container, TbuRecord Current)
{
    return bool(AbonementDialog) && ApplyAbonementVisible() && AllowEdit(Container, Current);
}

bool TServiceGroupRoutines::ApplyAbonement(QWidget *Owner, TbuDataContainer *Container, TbuRecord Current)
{
    return Current && AbonementDialog && AbonementDialog(Owner, Id(Container, Current, "service_group_id"));
}

bool TServiceGroupRoutines::AllowWWWResetPassword(TbuRecord Current)
{
    return TContractRoutines::AllowWWWResetPassword(Current);
}

void TServiceGroupRoutines::WWWResetPassword(TbuDataContainer *Container, TbuRecord Current)
{
    WWWResetPasswords(DM, wrkSrvGroup, Id(Container, Current, "service_group_id"), Container);
}

bool TServiceGroupRoutines::AllowWWWResetWiresPassword(TbuRecord Current)
{
    return TContractRoutines::AllowWWWResetPassword(Current);
}

void TServiceGroupRoutines::WWWResetWiresPassword(TbuDataContainer *Container, TbuRecord Current)
{
    // Uses the same group id as WWWResetPassword; just the kind differs and moves the reset to the
    // web users of the group's resources.
    WWWResetPasswords(DM, wrkSrvGroupWires, Id(Container, Current, "service_group_id"), Container);
}

// ---- services

bool TServiceRoutines::AllowEdit(TbuDataContainer *Container, TbuRecord Current)
{
    return Current && Can(Container, avEdit);
}

bool TServiceRoutines::Edit(TbuDataContainer *Container, TbuRecord Current, QWidget *Owner)
{
    return Current && CardEditor && CardEditor(Owner, Container, Current);
}

bool TServiceRoutines::AllowDelete(TbuDataContainer *Container, const TRecordList &List)
{
    return !List.isEmpty() && Can(Container, avDelete);
}

bool TServiceRoutines::Delete(TbuDataContainer *Container, const TRecordList &List, QWidget *Owner)
{
    if (ConfirmationDlg(Owner, QStringLiteral("Удалить выделенные услуги (%1 шт.)?").arg(List.size()),
                        {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return false;
    TbuDBConnection *c = Conn();
    bool confirmed = false;
    try {
    QList<qint64> ids;
    for (TbuRecord r : List)
        ids << Id(Container, r, "service_id");
    // The services are deleted first and the check is asked after that, while the transaction is
    // still open, so it judges the state that the commit would leave. EAbort is how a refusal gets
    // out of the lambda and causes the rollback.
    InOneTransaction(c, [&] {
        TServiceGroupData::DeleteServices(c, ids);
        // An unset hook counts as a refusal, so without it no deletion is committed.
        confirmed = CheckClosedServices && CheckClosedServices(Owner);
        if (!confirmed)
            throw EAbort();
    });
    } catch (const EAbort &) {
        return false; // rolled back: the rows are still in the database and stay shown
    }
    ForgetRecords(Container, List);
    return true;
}

// Collects the service classes of the rows whose accounting type is "T", each once and in the
// order of their first appearance. Rows with the classes A, B and A give "AB"; rows of other types
// add nothing. An empty result means that there are no calls to show.
QString TServiceRoutines::CallsClasses(TbuDataContainer *Container, const TRecordList &List)
{
    QString classes;
    TbuField *acc = Container->FieldByName(u"$accounting_type"_qs);
    TbuField *cls = Container->FieldByName(u"$service_class"_qs);
    for (TbuRecord r : List) {
        if (acc->AsString(r) != u"T"_qs)
            continue;
        const QString k = cls->AsString(r);
        // The test looks for k anywhere in the collected text, which fits class codes of a single
        // character.
        if (!k.isEmpty() && !classes.contains(k))
            classes += k;
    }
    return classes;
}

bool TServiceRoutines::AllowCalls(TbuDataContainer *Container, const TRecordList &List)
{
    // The scan over the rows comes after the cheaper tests of the selection and the right, so it
    // is skipped when one of those already fails.
    return !List.isEmpty() && TbvxPermissions::Allow(QStringLiteral("billing_calls"), avView, QString(), true)
           && !CallsClasses(Container, List).isEmpty() && IsClassAvailable("TframeClientCalls");
}

// ---- resources

bool TClientWireRoutines::AllowFree(TbuDataContainer *, const TRecordList &List)
{
    return !List.isEmpty() && TbvxPermissions::Allow(QStringLiteral("free_wires"), avNew, QString(), true);
}

bool TClientWireRoutines::Free(TbuDataContainer *Container, const TRecordList &List, QWidget *Owner)
{
    const int n = List.size();
    if (ConfirmationDlg(Owner,
                        QStringLiteral("Удалить и перенести в список свободных %1 ресурс%2?")
                            .arg(n)
                            .arg(Ending(n, "", "а", "ов")),
                        {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return false;
    TbuDBConnection *c = Conn();
    QList<qint64> wires;
    for (TbuRecord r : List)
        wires << Id(Container, r, "wire_id");
    bool freed = false;
    try {
    // The questions are asked inside the transaction because they depend on what Prepare found.
    // Each Cancel throws EAbort, which undoes the marks along with everything else.
    InOneTransaction(c, [&] {
        const QList<TFreeWireMark> codes = TFreeWireRoutines::Prepare(c, wires);
        // The letters are case-sensitive: t is the resource's own traffic, d means it has
        // dependents, T that those have traffic, p that it is a dependent itself. A resource with
        // t is counted in j alone. The codes "t", "dT" and "p" give j, m, k and l the value 1
        // each.
        int j = 0, m = 0, k = 0, l = 0;
        for (const auto &[id, code] : codes) {
            Q_UNUSED(id);
            if (code.contains(u't')) {
                ++j;
                continue;
            }
            if (code.contains(u'd')) {
                ++m;
                if (code.contains(u'T'))
                    ++k;
            }
            if (code.contains(u'p'))
                ++l;
        }
        // After "У" the noun stands in the genitive, so one is "ресурса" here, where Ending would
        // give "ресурс"; five is "ресурсов" in both.
        auto genitive = [](int x) { return x == 1 ? u"а"_qs : u"ов"_qs; };
        if (j > 0
            && ConfirmationDlg(Owner,
                               QStringLiteral("У %1 ресурс%2 есть трафик.\r\nЭти ресурсы будут пропущены.").arg(j).arg(genitive(j)),
                               {bvx_mbOK, bvx_mbCancel}, {u"Продолжить"_qs, u"Отмена"_qs}) != mrOk)
            throw EAbort();
        // The answers are letters added to the codes: f frees, x detaches. They stay empty when
        // the question did not come up.
        QString depAnswer, parAnswer;
        if (m >= 1) {
            const int a = WarningDlg(Owner,
                                     QStringLiteral("У %1 ресурс%2 есть зависимые.\r\n").arg(m).arg(genitive(m))
                                         + u"Освободить зависимые, отвязать зависимые, или отменить освобождение?"_qs,
                                     {bvx_mbYes, bvx_mbNo, bvx_mbCancel}, {u"Освободить"_qs, u"Отвязать"_qs, u"Отмена"_qs});
            if (a == mrYes) {
                // Traffic of the dependents matters only if they are to be freed as well, so this
                // notice is not shown when they are being detached.
                if (k >= 1
                    && InformationDlg(Owner,
                                      QStringLiteral("У %1 ресурс%2 есть трафик по зависимым ресурсам.\r\n"
                                                     "Эти ресурсы будут пропущены.").arg(k).arg(genitive(k)),
                                      {bvx_mbOK, bvx_mbCancel}) != mrOk)
                    throw EAbort();
                depAnswer = u"f"_qs;
            } else if (a == mrNo) {
                depAnswer = u"x"_qs;
            } else {
                throw EAbort();
            }
        }
        if (l > 0) {
            const int a = ConfirmationDlg(Owner,
                                          QStringLiteral("Вы освобождаете зависимые ресурсы (%1 ресурс%2).").arg(l).arg(Ending(l, "", "а", "ов"))
                                              + u"\r\n"_qs + u"Продолжить освобождение, отвязать или отменить освобождение?"_qs,
                                          {bvx_mbYes, bvx_mbNo, bvx_mbCancel}, {u"Освободить"_qs, u"Отвязать"_qs, u"Отмена"_qs});
            if (a == mrYes)
                parAnswer = u"f"_qs;
            else if (a == mrNo)
                parAnswer = u"x"_qs;
            else
                throw EAbort();
        }
        // The answers are written back per resource, the one about dependents first. With "dp",
        // freeing the dependents and detaching from the parent gives "dpfx". A resource with t
        // gets no answer and keeps its code.
        for (const auto &[id, code] : codes) {
            QString nc = code;
            if (!code.contains(u't')) {
                if (code.contains(u'd'))
                    nc += depAnswer;
                if (code.contains(u'p'))
                    nc += parAnswer;
            }
            // An unchanged code needs no write to the database.
            if (nc == code)
                continue;
            TFreeWireRoutines::Mark(c, id, nc);
        }
        // Must follow the marking, since it takes no list of its own and can rely only on what
        // Prepare and Mark have left in the database.
        TFreeWireRoutines::Free(c);
        freed = true;
    });
    } catch (const EAbort &) {
        return false; // a Cancel: nothing freed
    }
    // The freed rows left their groups: the caller reloads its pane.
    return freed;
}

bool TClientWireRoutines::AllowEdit(TbuDataContainer *Container, TbuRecord Current)
{
    return Current && Can(Container, avEdit);
}

bool TClientWireRoutines::Edit(TbuDataContainer *Container, TbuRecord Current, QWidget *Owner)
{
    return Current && CardEditor && CardEditor(Owner, Container, Current);
}

bool TClientWireRoutines::AllowDelete(TbuDataContainer *Container, const TRecordList &List)
{
    return !List.isEmpty() && Can(Container, avDelete);
}

bool TClientWireRoutines::UseTime()
{
    return TbvxGlobalParams::GetBoolean(u"FIND_BY_WIRE_TIME"_qs, false);
}

namespace {

// The container layer offers no type change of a data field; date and date-time share one cell
// layout, so the field's type and value handler are switched where they stand.
class TDateFieldKind : public TbuField
{
public:
    // Reaches protected members of any TbuField. C++ lets a derived class form a member pointer
    // through its own name, and that pointer then works on every object of the base, so no
    // TDateFieldKind object is needed.
    static void Apply(TbuField *F, TbuDataType AType)
    {
        if (F->DataType() == AType)
            return;
        // The type and the value handler have to change together: a field of one type with the
        // handler of the other would treat its values by the wrong rules.
        F->*(&TDateFieldKind::FDataType) = AType;
        (F->*(&TDateFieldKind::ReplacePhisical))(DefaultPhisicalClass(AType));
    }
};

} // namespace

void TClientWireRoutines::CheckUseTime()
{
    TbuDatabase *db = CurrentDatabase();
    if (!db)
        return;
    // Works in both directions: with the parameter off, fields that had been switched to date-time
    // go back to plain dates.
    const TbuDataType type = UseTime() ? ftuDateTime : ftuDate;
    const std::pair<const char *, std::array<const char *, 2>> fields[] = {
        {"client_wires", {"begin_dt", "end_dt"}},
        {"client_wires1", {"begin_dt", "end_dt"}},
        {"client_wire_params", {"begin_date", "end_date"}},
    };
    // Containers and fields that don't exist are passed over, and a field of some other type is
    // left alone, so the call can be repeated at any time.
    for (const auto &[container, names] : fields) {
        TbuDataContainer *c = db->FindContainer(QString::fromLatin1(container));
        if (!c)
            continue;
        for (const char *name : names)
            if (TbuField *f = c->FindField(QString::fromLatin1(name));
                f && (f->DataType() == ftuDate || f->DataType() == ftuDateTime))
                TDateFieldKind::Apply(f, type);
    }
}

// ---- archive

bool TArchiveRoutines::AllowArchive(const QString &Table, const QList<qint64> &Ids)
{
    // Archiving takes rows out of their table, so it needs the delete right on that table in
    // addition to the one on the archive.
    return ArchiveHook && !Ids.isEmpty() && Can(QStringLiteral("archive"), avDelete) && Can(Table, avDelete);
}

bool TArchiveRoutines::AllowRestore()
{
    return RestoreHook && Can(QStringLiteral("archive"), avNew);
}

bool TArchiveRoutines::Archive(QWidget *Owner, const QString &Table, const QString &KeyField, const QList<qint64> &Ids,
                               const QString &Caption, const QString &Remark)
{
    return AllowArchive(Table, Ids) && ArchiveHook(Owner, Table, KeyField, Ids, Caption, Remark);
}

bool TArchiveRoutines::Restore(QWidget *Owner, const QString &Table)
{
    return AllowRestore() && RestoreHook(Owner, Table.toUpper());
}

QList<qint64> TArchiveRoutines::Ids(TbuDataContainer *Container, const TRecordList &List, const QString &Field)
{
    // Rows without a value are left out, so the result may be shorter than List and must not be
    // matched with it by index. A missing container or field gives an empty list.
    QList<qint64> out;
    TbuField *f = Container ? Container->FindField(Field) : nullptr;
    if (f)
        for (TbuRecord r : List)
            if (r && !f->IsNull(r))
                out << f->AsInt64(r);
    return out;
}

QString TArchiveRoutines::Names(TbuDataContainer *Container, const TRecordList &List, const QString &Field)
{
    QStringList out;
    TbuField *f = Container ? Container->FindField(Field) : nullptr;
    if (f)
        for (TbuRecord r : List)
            if (r && !f->IsNull(r) && !f->AsString(r).trimmed().isEmpty())
                out << f->AsString(r).trimmed();
    return out.join(QStringLiteral(", "));
}

// ---- clients

namespace {
// The flag and the connection object it was read for (a reconnect makes a new object).
struct TArchCache
{
    // Serves only for comparison and is never dereferenced, so it may outlive the connection it
    // points to.
    const void *Raw = nullptr;
    bool Value = false;
};
TArchCache &ArchCache()
{
    static TArchCache cache;
    return cache;
}
} // namespace

bool TClientRoutines::AllowArch()
{
    TArchCache &cache = ArchCache();
    TbuDBConnection *c = Conn();
    // The database is asked once per connection object. The pointer is stored after the value, so
    // if the query throws, the cache keeps its old key and the next call asks again. Without a
    // connection the initial null matches and the answer is false.
    if (cache.Raw != c) {
        cache.Value = TClientStateData::HasArchiveActions(c);
        cache.Raw = c;
    }
    return cache.Value;
}

bool TClientRoutines::AllowEdit(TbuRecord Current)
{
    return Current && Can(QStringLiteral("clients"), avEdit);
}

bool TClientRoutines::Edit(TbuDataContainer *Clients, TbuRecord Current, QWidget *Owner)
{
    return EditClientCard(Owner, Clients, Current);
}

bool TClientRoutines::AllowCloseOpen(const TRecordList &List)
{
    return !List.isEmpty() && Can(QStringLiteral("clients"), avEdit)
           && (Can(QStringLiteral("services"), avEdit) || Can(QStringLiteral("client_wires"), avEdit))
           && IsClassAvailable("TfrmCloseResWires");
}

// Compares the client's saved end date and state with the old ones given by the caller, and offers
// the matching cascade. True means that the close and open dialog was confirmed; no relevant
// change, a No and a cancelled dialog all give false.
bool TClientRoutines::CheckClose(TbuDataContainer *Clients, TbuRecord Record, TDateTime OldEndDt, qint64 OldStateId,
                                 QWidget *Owner)
{
    if (!IsClassAvailable("TfrmCloseResWires"))
        return false;
    TbuField *endF = Clients->FieldByName(u"end_dt"_qs);
    const TDateTime newEnd = endF->IsNull(Record) ? 0 : endF->AsDatetime(Record);
    const qint64 newState = Id(Clients, Record, "state_id");
    // A state that isn't found switches off the comparison of states, and then the dates alone
    // decide.
    const TClientStateRow oldS = TClientStateData::State(Conn(), OldStateId),
                          newS = TClientStateData::State(Conn(), newState);
    auto dmy = [](TDateTime d) { return DateTimeToQDateTime(d).toString(u"dd.MM.yyyy"_qs); };
    const TRecordList one{Record};
    QString text;
    qint64 pass = 0;
    if (OldEndDt == 0 && newEnd != 0)
        text = QStringLiteral("Вы указали дату закрытия клиента (%1).\r\n\r\nЗакрыть все активные договоры, группы услуг, "
                              "услуги, ресурсы этой датой?").arg(dmy(newEnd));
    // The change of state takes precedence over the date. If the end date goes from 0 to 45000 and
    // the state becomes inactive in the same edit, one question is asked, with the text about the
    // state, and the new state is handed to the dialog.
    if (oldS.Found && newS.Found && oldS.Enabled && !newS.Enabled) {
        text = QStringLiteral("Вы указали неактивное состояние клиента (%1).\r\n\r\nЗакрыть все активные договоры, группы "
                              "услуг, услуги, ресурсы датой закрытия клиента?").arg(newS.Name);
        pass = newState;
    }
    // Captures by reference, so the dialog gets the value that pass has at the moment of the call
    // and not the one from here.
    auto closeOpen = [&](TDateTime date, TDateTime byDate, TCloseResAction action) {
        auto dlg = TbvxClassRegistry::CreateAs<TBaseForm>(QStringLiteral("TfrmCloseResWires"), Owner);
        dlg->setProperty("Container", QVariant::fromValue(static_cast<void *>(Clients)));
        dlg->setProperty("RecordList", QVariant::fromValue(static_cast<void *>(const_cast<TRecordList *>(&one))));
        dlg->setProperty("CanChangeRecordList", false);
        dlg->setProperty("CloseAction", int(action));
        dlg->setProperty("Date", date);
        dlg->setProperty("ByDate", byDate);
        dlg->setProperty("CloseState", pass);
        return dlg->ShowModal() == mrOk;
    };
    if (!text.isEmpty() && ConfirmationDlg(Owner, text, {bvx_mbYes, bvx_mbNo}) == mrYes)
        return closeOpen(newEnd, 0, caClose);
    // Both are reset after the closing part, or a declined closing question would be asked again
    // as an opening one with its state.
    text.clear();
    pass = 0;
    if (OldEndDt != 0 && newEnd == 0)
        text = QStringLiteral("Вы указали, что клиент, закрытый (%1) вновь открыт.\r\n\r\nОткрыть все договоры, группы "
                              "услуг, услуги, ресурсы, которые были закрыты этой датой?").arg(dmy(OldEndDt));
    // The mirror of the closing rule: a return to an active state replaces the text about the date
    // and passes the new state on.
    if (oldS.Found && newS.Found && !oldS.Enabled && newS.Enabled) {
        text = QStringLiteral("Вы указали, что клиент, неактивный (%1) вновь имеет активное состояние.\r\n\r\nОткрыть все "
                              "договоры, группы услуг, услуги, ресурсы, которые были закрыты датой закрытия клиента?")
                   .arg(oldS.Name);
        pass = newState;
    }
    if (!text.isEmpty() && ConfirmationDlg(Owner, text, {bvx_mbYes, bvx_mbNo}) == mrYes)
        return closeOpen(0, OldEndDt, caOpen);
    return false;
}
