// The service type form's dialogue that puts a new service type into the default
// document-entry templates. The database does the work (bvx_doc_entry_type); the form asks and
// calls it inside its own transaction, so the templates are committed with the service type.

#include "bills/bill_entry_type_tmp.h"
#include "bills/service_type_form.h"

#include "bills/data/service_type_routines.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/record_sets.h"
#include "ui/auto_edit.h"
#include "ui/data_form.h"
#include "ui/grid_frames.h"
#include "ui/message_dialog.h"

namespace {

// Leads the user through a chain of questions after a service type is posted and turns the answers
// into database calls that add it to document-entry templates. CreateDocEntryContainers has to
// build the clones first, since RunDocEntryDialogue leaves without a question when one it needs is
// missing. RunDocEntryDialogue then picks document types and entry types, and the two line
// builders either run a call at once or collect calls in a script that runs as a whole. The rows
// the calls made are read back through the temporary templates, so that their details and their
// entry types can be completed. The new service type's id and class, the default group and the
// parameter answer travel between the methods in fields of the form.
const char kSavepoint[] = "savepoint bvx_doc_entries";
const char kRollbackSavepoint[] = "rollback to savepoint bvx_doc_entries";

// Both line builders ask this question, and its answer goes through FEditParams into the database
// call as well as into the decision to open the detail editor.
const QString kAskEditParams =
    QStringLiteral("Редактировать параметры типа услуги для Шаблона статьи счета?\n"
                   "Если нет, будет использовано: Суммировать Длительность/объем.");

// Suspends the wait cursor while the user chooses.
struct TWaitSuspended
{
    // The destructor resumes the wait cursor, so an early return or an exception inside the scope
    // cannot leave it suspended.
    TWaitSuspended() { SuspendWait(); }
    ~TWaitSuspended() { ResumeWait(); }
};

// Any result other than mrYes counts as no, so callers have to word their questions so that no is
// the harmless answer.
bool Ask(QWidget *Owner, const QString &Text)
{
    return ConfirmationDlg(Owner, Text, {bvx_mbYes, bvx_mbNo}) == mrYes;
}

// A call of the dialogue: a line of the script when one is collected, else run at once.
void AddOrRun(TbuDBConnection *Conn, const QString &Call, QStringList *Script)
{
    // A null Script means a single call that takes effect immediately. With a list the call has no
    // effect until the caller passes the whole list to Run.
    if (Script)
        Script->append(Call);
    else
        TServiceTypeRoutines::Run(Conn, Call);
}

// An empty result stands for "no document type chosen". It is handed on to the routine call as it
// is, and the questions promise the user the invoice type in that case.
std::optional<qint64> DocTypeId(TbuRecord DocType, TbuDataContainer *DocTypes)
{
    if (!DocType)
        return std::nullopt;
    return DocTypes->FieldByName(u"doc_type_id"_qs)->AsInt64(DocType);
}

} // namespace

// The dialogue reloads these containers with narrow conditions and rewrites a caption, so it works
// on clones with the suffix _st and not on the containers that are found by name.
void TfrmServiceType::CreateDocEntryContainers()
{
    TbuDatabase *db = FContainer->Database();
    if (!db)
        return;
    // Gives nullptr when the database holds no container of that name. The result is not reported
    // here; the pointers are tested before the dialogue starts.
    auto clone = [db](const char *Name) -> std::unique_ptr<TbuDataContainer> {
        TbuDataContainer *source = db->FindContainer(QString::fromLatin1(Name));
        return source ? source->CreateClone(QString(), QStringLiteral("_st"), ccoIndexes, QString()) : nullptr;
    };
    FtbEntryTypes = clone("bill_entry_types");
    FtbDocEntryGroups = clone("doc_entry_groups");
    FtbDocEntryTypes = clone("doc_entry_types");
    FtbDocEntryTypesTemp = clone("doc_entry_types_temp");
    FtbDocEntryTypeDetails = clone("doc_entry_type_details");
    FtbDocEntryTypeDetailsTemp = clone("doc_entry_type_details_temp");
    FtbDocTypes = clone("doc_types_for_doc_entry");
    if (!FtbEntryTypes)
        return;
    FtbEntryTypes->SQLCheckUp(true, true);
    FrsEntryTypes = std::make_unique<TbuCustomRecordsFilter>(FtbEntryTypes.get(), true);
    // In the two narrower modes a record passes when its usage matches the mode. With etvmFree a
    // used type gives true == false and is hidden, an unused one gives false == false and is
    // shown. The mode is read when the filter runs, so a change of FEntryTypeViewMode shows only
    // after the next FullReindex.
    FrsEntryTypes->SetOnAccept([this](TbuRecord R, bool &Accept) {
        Accept = FEntryTypeViewMode == etvmAll || (IsEntryTypeUsed(R) == (FEntryTypeViewMode == etvmUsed));
    });
    FrsEntryTypes->FullReindex();
}

// Usage is judged by the rows FtbDocEntryTypes holds at the moment. ChooseEntryType loads them for
// the default group first, so a different load changes which entry types count as used.
bool TfrmServiceType::IsEntryTypeUsed(TbuRecord EntryType) const
{
    if (!FtbDocEntryTypes)
        return false;
    TbuRecord found = nullptr;
    return FtbDocEntryTypes->Locate(FtbDocEntryTypes->FieldByName(u"entry_type_id"_qs),
                                    FtbEntryTypes->FieldByName(u"bill_entry_type_id"_qs)->GetAsVariant(EntryType),
                                    found);
}

// Posted is the service type record just saved. Once the savepoint stands, a failure ends in an
// error dialog and is not thrown on, so the caller goes on with its own transaction.
void TfrmServiceType::RunDocEntryDialogue(TbuRecord Posted)
{
    TbuDBConnection *conn = FContainer->Database() ? FContainer->Database()->DBConnection() : nullptr;
    if (!conn || !FtbEntryTypes || !FtbDocEntryGroups || !FtbDocEntryTypes || !FtbDocEntryTypesTemp
        || !FtbDocEntryTypeDetails || !FtbDocTypes)
        return;
    {
        // The inner block ends the suspension after the first question, so the savepoint and the
        // clearing of old templates run under the wait cursor again.
        TWaitSuspended suspended;
        if (!Ask(this, QStringLiteral("Добавить эту услугу в Статьи документов по умолчанию?")))
            return;
    }
    // Stays true when the dialogue ends without an exception, even if the user chose nothing on
    // the way; the handler below clears it.
    IsGoToDocs = true;
    FNewServiceTypeId = FContainer->FieldByName(u"service_type_id"_qs)->AsInt64(Posted);
    FNewServiceClass = FContainer->FieldByName(u"service_class"_qs)->GetAsString(Posted);
    // The answers of an earlier run must not leak into this one: if no line is added, FEditParams
    // stays false and the detail editor is not opened.
    FEditParams = false;
    FEntryTypeChosen = false;

    // A failure here takes back only the templates: the service type the user entered is kept.
    conn->Execute(QString::fromLatin1(kSavepoint), {}, static_cast<TbuBindVariables *>(nullptr));
    // The savepoint is set ahead of the try block. If setting it fails, the exception reaches the
    // caller, and no rollback to a savepoint that does not exist is attempted.
    try {
        // The templates of this run only: rows an earlier run left in the session's table go.
        TServiceTypeRoutines::ClearNewTemplates(conn);
        TWaitSuspended suspended;
        // Loads the document types right before they are offered. OnChooseDocTypes, when set,
        // replaces the dialog and must fill Ticked and return its verdict in the same way.
        auto chooseDocTypes = [this](std::vector<TbuRecord> &Ticked) {
            FtbDocTypes->SQLCheckUp(true, true);
            if (OnChooseDocTypes)
                return OnChooseDocTypes(FtbDocTypes->Records(), Ticked);
            return ChooseCheckedRecords(this, FtbDocTypes->Records(), Ticked);
        };
        std::vector<TbuRecord> docTypes;
        if (Ask(this, QStringLiteral("Создать новый тип статьи счета?"))) {
            // Answering no, cancelling the list and ticking nothing all lead to the same branch:
            // one call without a document type.
            if (Ask(this, QStringLiteral("Выбрать Типы документов, в которые войдет новый Тип статьи счета?\n"
                                         "Если нет, будет использован Тип документа: Счет."))
                && chooseDocTypes(docTypes) && !docTypes.empty()) {
                // The calls are collected first and run together. For three document types the
                // script gets three lines, but the parameter question appears once, while the
                // script is still empty.
                QStringList script;
                for (TbuRecord d : docTypes)
                    AddNewEntryLine(d, &script);
                TServiceTypeRoutines::Run(conn, script);
            } else {
                AddNewEntryLine(nullptr, nullptr);
            }
        } else {
            // The three standard buttons carry other captions: Yes shows the unused types, No the
            // used ones, and any other result shows all of them.
            switch (ConfirmationDlg(this, QStringLiteral("Выбрать тип статьи счета: не использованный, использованный, все?"),
                                    {bvx_mbYes, bvx_mbNo, bvx_mbCancel},
                                    {QStringLiteral("Не использ."), QStringLiteral("Использ."), QStringLiteral("Все")})) {
            case mrYes:
                FEntryTypeViewMode = etvmFree;
                break;
            case mrNo:
                FEntryTypeViewMode = etvmUsed;
                break;
            default:
                FEntryTypeViewMode = etvmAll;
            }
            if (Ask(this, QStringLiteral("Выбрать Типы документов, в которые войдет выбранный Тип статьи счета?\n"
                                         "Если нет, будет использован Тип документа: Счет."))
                && chooseDocTypes(docTypes) && !docTypes.empty()) {
                // Runs parallel to docTypes, with 0 where the user chose nothing. Choices 17, 0
                // and 23 give two script lines, for the first and the third document type.
                std::vector<qint64> chosen;
                for (TbuRecord d : docTypes)
                    chosen.push_back(ChooseEntryType(d));
                QStringList script;
                for (size_t i = 0; i < docTypes.size(); ++i)
                    if (chosen[i] > 0)
                        AddExistingEntryLine(docTypes[i], &script, chosen[i]);
                if (!script.isEmpty())
                    TServiceTypeRoutines::Run(conn, script);
            } else if (const qint64 id = ChooseEntryType(nullptr); id > 0) {
                AddExistingEntryLine(nullptr, nullptr, id);
            }
        }
        if (FEditParams)
            EditNewTemplateDetails();
        // Comes last because it reads the templates the calls above have created.
        CheckEntryTypeParams(Posted);
    } catch (const std::exception &E) {
        const QString message = QString::fromUtf8(E.what());
        try {
            conn->Execute(QString::fromLatin1(kRollbackSavepoint), {}, static_cast<TbuBindVariables *>(nullptr));
        } catch (...) {
            // The transaction itself is gone; the caller's commit reports it.
        }
        IsGoToDocs = false;
        ErrorDlg(this, QStringLiteral("Ошибка при создании шаблона статьи документа: %1").arg(message), {bvx_mbOK});
    }
}

void TfrmServiceType::AddNewEntryLine(TbuRecord DocType, QStringList *Script)
{
    const std::optional<qint64> docType = DocTypeId(DocType, FtbDocTypes.get());
    // A call that runs at once asks for itself; in a script only the first line asks, and the
    // later lines reuse FEditParams.
    if (!Script || Script->isEmpty())
        FEditParams = Ask(this, kAskEditParams);
    const QString call = TServiceTypeRoutines::NewEntryCall(FNewServiceTypeId, docType, FEditParams);
    AddOrRun(FContainer->Database()->DBConnection(), call, Script);
}

// The default group depends on the service class and the document type, and a null record is
// passed as a null value. The result stays in FDefDocEntryGroupId until the next call, so it has
// to be fetched again whenever the document type changes.
void TfrmServiceType::GetDefaultGroup(TbuRecord DocType)
{
    const QVariant docType =
        DocType ? FtbDocTypes->FieldByName(u"doc_type_id"_qs)->GetAsVariant(DocType) : QVariant();
    FDefDocEntryGroupId =
        TServiceTypeRoutines::DefaultDocEntryGroup(FContainer->Database()->DBConnection(), FNewServiceClass, docType);
}

// Returns 0 when the user cancels or picks nothing. The order matters: the group decides which
// templates are loaded, and the filter tests usage against those templates, so it is reindexed
// last.
qint64 TfrmServiceType::ChooseEntryType(TbuRecord DocType)
{
    GetDefaultGroup(DocType);
    FtbDocEntryTypes->SQLCheckUp(true, true, TServiceTypeRoutines::GroupCondition(FDefDocEntryGroupId));
    FrsEntryTypes->FullReindex();
    // The caption is built from the shared container's, because the clone may still carry the
    // document type added by the previous call and the suffixes would pile up.
    TbuDataContainer *shared = FContainer->Database()->FindContainer(QStringLiteral("bill_entry_types"));
    const QString caption = shared ? shared->Caption() : FtbEntryTypes->Caption();
    FtbEntryTypes->SetCaption(DocType ? caption + QStringLiteral(" для Типа документа: ")
                                            + FtbDocTypes->FieldByName(u"name"_qs)->GetAsString(DocType)
                                      : caption);
    TbuRecord chosen = nullptr;
    FEntryTypeChosen = OnChooseEntryType ? OnChooseEntryType(FrsEntryTypes.get(), chosen)
                                         : ChooseRecord(this, FrsEntryTypes.get(), chosen);
    if (!FEntryTypeChosen || !chosen)
        return 0;
    return FtbEntryTypes->FieldByName(u"bill_entry_type_id"_qs)->AsInt64(chosen);
}

void TfrmServiceType::AddExistingEntryLine(TbuRecord DocType, QStringList *Script, qint64 EntryTypeId)
{
    // When several document types were chosen, all entry types are picked before the first line is
    // built, so the field still holds the group of the last document type. Without this call the
    // earlier lines would get that group.
    GetDefaultGroup(DocType);
    const std::optional<qint64> docType = DocTypeId(DocType, FtbDocTypes.get());
    if (!Script || Script->isEmpty())
        FEditParams = Ask(this, kAskEditParams);
    if (EntryTypeId <= 0)
        return;
    const QString call =
        TServiceTypeRoutines::ExistingEntryCall(FNewServiceTypeId, FDefDocEntryGroupId, EntryTypeId, docType, FEditParams);
    AddOrRun(FContainer->Database()->DBConnection(), call, Script);
}

// Opens the detail record of each template made in this run, one after another. A false result
// from the editor ends the loop, and the remaining templates keep the details they have.
bool TfrmServiceType::EditNewTemplateDetails()
{
    FtbDocEntryTypesTemp->SQLCheckUp(true, true, TServiceTypeRoutines::NewTemplatesCondition());
    TbuField *group = FtbDocEntryTypesTemp->FieldByName(u"doc_entry_group_id"_qs);
    TbuField *entry = FtbDocEntryTypesTemp->FieldByName(u"entry_type_id"_qs);
    TbuDataContainer *details = FtbDocEntryTypeDetails.get();
    bool ok = true;
    // The loop walks a copy of the row pointers, so it does not hold iterators into the
    // container's own record set while editors are open.
    const std::vector<TbuRecord> rows(FtbDocEntryTypesTemp->Records()->begin(), FtbDocEntryTypesTemp->Records()->end());
    for (TbuRecord row : rows) {
        if (!ok)
            break;
        const QVariant groupId = group->GetAsVariant(row), entryId = entry->GetAsVariant(row);
        FtbDocEntryTypes->SQLCheckUp(true, true, TServiceTypeRoutines::GroupCondition(group->AsInt64(row)));
        FtbDocEntryGroups->SQLCheckUp(true, true, TServiceTypeRoutines::GroupCondition(group->AsInt64(row)));
        TbuRecord tmpl = nullptr, grp = nullptr;
        // The values must stand in the same order as the field names given to Locate below.
        const QVariant keys[] = {groupId, entryId};
        // The two lookups serve only the caption. If either fails, the general caption is used and
        // the detail can still be edited.
        const bool haveTemplate = FtbDocEntryTypes->Locate(QStringLiteral("doc_entry_group_id;entry_type_id"), keys, tmpl);
        const bool haveGroup =
            FtbDocEntryGroups->Locate(FtbDocEntryGroups->FieldByName(u"doc_entry_group_id"_qs), groupId, grp);
        // The database wrote the summing it uses by default; the user's answer replaces it.
        details->SQLCheckUp(true, true,
                            TServiceTypeRoutines::TemplateDetailCondition(group->AsInt64(row), entry->AsInt64(row),
                                                                          FNewServiceTypeId));
        TbuRecord detail = nullptr;
        // An existing detail is edited in place. If there is none, a new one gets its three keys
        // here, since the editor is opened on a record that must already belong to this template
        // and service type.
        if (details->Records()->RecordCount() > 0) {
            detail = details->UserEdit(details->Records()->At(0));
        } else {
            detail = details->UserInsert();
            details->FieldByName(u"doc_entry_group_id"_qs)->SetAsVariant(detail, groupId);
            details->FieldByName(u"entry_type_id"_qs)->SetAsVariant(detail, entryId);
            details->FieldByName(u"service_type_id"_qs)->SetAsVariant(detail, FNewServiceTypeId);
        }
        QString caption = QStringLiteral("Параметры типа услуги для шаблона статьи документа");
        if (haveTemplate && haveGroup)
            caption = details->Caption() + QStringLiteral(": ")
                      + FtbDocEntryGroups->FieldByName(u"$doc_type_name"_qs)->GetAsString(grp) + QStringLiteral("\\")
                      + FtbDocEntryTypes->FieldByName(u"entry_type_name"_qs)->GetAsString(tmpl);
        if (OnEditTemplateDetail) {
            ok = OnEditTemplateDetail(details, detail, caption);
        } else {
            const QString was = details->Caption();
            details->SetCaption(caption);
            ok = ShowRecordEditor(this, details);
            details->SetCaption(was);
        }
        // An edit the editor left open is dropped, so the next row starts with the container out
        // of edit mode.
        if (details->UserEditMode() != uemNone)
            details->UserCancel();
    }
    return ok;
}

bool TfrmServiceType::CheckEntryTypeParams(TbuRecord ServiceType)
{
    FtbDocEntryTypesTemp->SQLCheckUp(true, true, TServiceTypeRoutines::NewTemplatesCondition());
    TbuField *entry = FtbDocEntryTypesTemp->FieldByName(u"entry_type_id"_qs);
    TbuField *key = FtbEntryTypes->FieldByName(u"bill_entry_type_id"_qs);
    TbuField *unit = FtbEntryTypes->FieldByName(u"value_name"_qs);
    TbuField *exportCode = FtbEntryTypes->FieldByName(u"export_code"_qs);
    TbuField *name = FtbEntryTypes->FieldByName(u"name"_qs);
    // The entry types the database has just made are not loaded yet.
    FtbEntryTypes->SQLCheckUp(true, true);
    bool result = true;
    const std::vector<TbuRecord> rows(FtbDocEntryTypesTemp->Records()->begin(), FtbDocEntryTypesTemp->Records()->end());
    for (TbuRecord row : rows) {
        TbuRecord et = nullptr;
        if (!FtbEntryTypes->Locate(key, entry->GetAsVariant(row), et))
            continue;
        // Both values must be filled for the row to be passed over; a type with a unit but an
        // empty export code still raises the question.
        if (!unit->IsNull(et) && !unit->GetAsString(et).isEmpty() && !exportCode->IsNull(et)
            && !exportCode->GetAsString(et).isEmpty())
            continue;
        if (Ask(this, QStringLiteral("Для указанного Типа статьи счета: %1 не заполнены важные параметры: Ед. измерения, "
                                     "Код экспорта.\nЗаполнить параметры справочника Типа статьи счета: Ед. измерения, "
                                     "Код экспорта?")
                          .arg(name->GetAsString(et)))
            && result)
            result = EditEntryTypeParams(entry->AsInt64(row), ServiceType);
    }
    return result;
}

// Lets the user edit a scratch record and copies it to the entry type after acceptance. Gives
// false when the entry type or the scratch container is not found or the user cancels, and the
// entry type is then unchanged.
bool TfrmServiceType::EditEntryTypeParams(qint64 EntryTypeId, TbuRecord ServiceType)
{
    TbuRecord et = nullptr;
    if (!FtbEntryTypes->Locate(FtbEntryTypes->FieldByName(u"bill_entry_type_id"_qs), EntryTypeId, et))
        return false;
    TbuDataContainer *params = FContainer->Database()->FindContainer(QStringLiteral("_bill_entry_types_tmp"));
    if (!params)
        return false;
    TbuRecord values = params->UserInsert();
    TbuField *valueType = FtbEntryTypes->FieldByName(u"value_type"_qs);
    TbuField *exportCode = FtbEntryTypes->FieldByName(u"export_code"_qs);
    // Values the entry type already has win, and gaps are proposed from the service type. An entry
    // type without an export code therefore opens with the service type's code.
    params->FieldByName(u"value_type"_qs)
        ->SetAsVariant(values, valueType->IsNull(et) ? FContainer->FieldByName(u"value_type"_qs)->GetAsVariant(ServiceType)
                                                     : valueType->GetAsVariant(et));
    params->FieldByName(u"export_code"_qs)
        ->SetAsVariant(values, exportCode->IsNull(et) ? FContainer->FieldByName(u"code"_qs)->GetAsVariant(ServiceType)
                                                      : exportCode->GetAsVariant(et));
    bool ok = false;
    TbuRecord posted = nullptr;
    if (OnEditEntryTypeParams) {
        ok = OnEditEntryTypeParams(params, values);
        // A hook only fills in the values, so the record is posted here; the real dialog hands
        // over its record through Record().
        if (ok)
            posted = params->UserPost(sqoNoSQLQuery);
        else if (params->UserEditMode() != uemNone)
            params->UserCancel();
    } else {
        TfrmBillEntryTypeTmp dialog(this, params);
        ok = dialog.ShowModal() == mrOk;
        posted = ok ? dialog.Record() : nullptr;
    }
    if (!ok || !posted)
        return false;
    TbuRecord edit = FtbEntryTypes->UserEdit(et);
    valueType->SetAsVariant(edit, params->FieldByName(u"value_type"_qs)->GetAsVariant(posted));
    exportCode->SetAsVariant(edit, params->FieldByName(u"export_code"_qs)->GetAsVariant(posted));
    TbuRecord saved = FtbEntryTypes->UserPost();
    FtbEntryTypes->SQLReselectRecord(saved, {});
    // The scratch record has served its purpose once the values are copied, and would otherwise
    // stay in a container that is looked up by name.
    params->DeleteRecord(posted);
    return true;
}
