// Making bills: a long operation in the progress window, in one transaction of its own.
#include "data_module.h"

#include "data/bill_routines.h"

#include "cont_def.h"

#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/procedures.h"
#include "ground/exceptions.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session_db_helpers.h"
#include "ui/progress_form.h"

// The progress window's report of an error, through the program's message boxes.
TExceptionEvent TDM::ProgressErrorBox()
{
    // The handler tells exceptions apart by dynamic_cast, so it must receive the original object
    // by reference; a copy cut down to std::exception would match neither test below.
    return [](QObject *Sender, const std::exception &E) {
        // An EAbort ends the operation without a message box.
        if (dynamic_cast<const EAbort *>(&E))
            return;
        // The program's own exceptions carry a QString message. Any other std::exception only has
        // the bytes of what(), read here as UTF-8.
        const auto *own = dynamic_cast<const Exception *>(&E);
        MsgError(Sender, own ? own->Message() : QString::fromUtf8(E.what()));
    };
}

// The progress callback only receives the form and the result, so the arguments travel to
// MakeBillsCallback in the F fields, and the new ids come back in FNewBillIds. On failure it
// returns false and leaves ANewBillIds as the caller passed it.
bool TDM::MakeBills(TPKIntArray &ANewBillIds, TDateTime ADate1, TDateTime ADate2, TDateTime ACreateDate,
                    const TIdList &ADocTypes, const TIdList &ASrvGroups, bool ACalcMode,
                    const QString &AOperatorCode, TbuDataContainer *ANewBills, TbuDataContainer *ANewEntries,
                    TbuDataContainer *ANewStates, bool ANumerate, const QString &ASrvTypes, qint32 ABillGroupId)
{
    FDate1 = ADate1;
    FDate2 = ADate2;
    FCreateDate = ACreateDate;
    FDocTypes = ADocTypes;
    FSrvGroups = ASrvGroups;
    FCalcMode = ACalcMode;
    FOperatorCode = AOperatorCode;
    // The three containers stay the caller's. The fields keep the bare pointers after the run, so
    // nothing outside a run may follow them.
    FtbNewBills = ANewBills;
    FtbNewEntries = ANewEntries;
    FtbNewStates = ANewStates;
    FNumerate = ANumerate;
    FSrvTypes = ASrvTypes;
    FBillGroupId = ABillGroupId;
    const qint32 result = ExecuteWithProgress(nullptr, QStringLiteral("Выставление документов"),
                                              [this](TfrmProgress *f, qint32 &r) { MakeBillsCallback(f, r); }, ProgressErrorBox());
    // The callback sets -1 first and 0 last, so a negative result means that it did not reach its
    // end.
    if (result < 0)
        return false;
    ANewBillIds.clear();
    // For "12,15" this appends 12 and 15. An empty string splits into one empty part, which the
    // trim test drops, so a run without documents gives an empty list and still returns true.
    for (const QString &v : FNewBillIds.split(u','))
        if (!v.trimmed().isEmpty())
            ANewBillIds.append(v.trimmed().toLongLong());
    return true;
}

void TDM::MakeBillsCallback(TfrmProgress *Form, qint32 &Result)
{
    // Failure is the starting value; an exception at any later step leaves it in place.
    Result = -1;
    FNewBillIds.clear();
    Form->SetStatus(QStringLiteral("Создание документов..."));
    const int numIfEmpty = TbvxGlobalParams::GetInteger(QStringLiteral("num_if_empty"), 0);
    TbuDBConnection *db = DBConnection();
    // The caller's own writes are never committed on its behalf.
    if (db->InWriteTransaction())
        throw EbvxException(QStringLiteral("Выставление документов не начато: есть незавершённая транзакция с "
                                           "изменениями. Сохраните или отмените их."));
    // A transaction that is open without writes is closed here, so that the run starts its own and
    // the final rollback or commit covers this run alone.
    if (db->InTransaction())
        db->Rollback();
    db->StartTransaction();
    try {
        // One step per pair of document type and service group: 2 types and 3 groups make 6 calls.
        // An empty list on either side means that no call is made.
        Form->SetMaxPos(int(FSrvGroups.size() * FDocTypes.size()));
        TbuProcedure *proc = Bindings()->make_bill()->__Procedure();
        proc->SQLCheckIgnored();
        // Both the global parameter and the feature must be on before a_numerate is passed at all.
        const bool numerate = UsingNewNumBill() && TbvxFeatures::IsFeatureEnabled(QStringLiteral("numerate_bills_with_making"));
        const bool types = TbvxFeatures::IsFeatureEnabled(QStringLiteral("use_serv_types_in_make_bill"));
        int calls = 0;
        auto set = [proc](const char *name, const QVariant &v) {
            proc->ParamByName(QString::fromLatin1(name))->SetAsVariant(v);
        };
        for (qint64 docType : FDocTypes)
            for (qint64 group : FSrvGroups) {
                // The same procedure object serves every pair, so its state is reset and the
                // parameters are set again before each call.
                proc->Reset();
                set("a_client_id", QVariant());
                set("a_contract_id", QVariant());
                set("a_service_group_id", group);
                set("a_doc_type_id", docType);
                set("a_begin_date", DateTimeToQDateTime(FDate1));
                set("a_end_date", DateTimeToQDateTime(FDate2));
                set("a_bill_date", DateTimeToQDateTime(FCreateDate));
                set("a_oper_code", FOperatorCode);
                // A calculation sends 0 even when the caller asked for numbers.
                if (numerate)
                    set("a_numerate", FNumerate && !FCalcMode ? 1 : 0);
                // The count depends on the options: 10 at first, 11 with service types, and 15
                // with a bill group whether or not types are used. A new optional parameter has to
                // be reflected here.
                int used = 10;
                if (types) {
                    set("a_service_type_ids", FSrvTypes);
                    used = 11;
                }
                if (FBillGroupId > 0) {
                    set("a_bill_group_id", FBillGroupId);
                    used = 15;
                }
                proc->SetUsedParamCount(used);
                proc->Execute();
                // Calls that answer "12,15", then nothing, then "18" leave "12,15,18": empty
                // answers add no comma, which keeps the later split simple.
                const QString ids = proc->ParamByName(QStringLiteral("a_new_bill_ids"))->AsString();
                if (!ids.isEmpty())
                    FNewBillIds += (FNewBillIds.isEmpty() ? QString() : QStringLiteral(",")) + ids;
                ++calls;
                Form->SetPosition(calls);
                // The check comes after the call has been counted. If it throws on a cancel, the
                // catch block below undoes the documents of all earlier calls too.
                Form->CheckCanceled(calls);
            }
        Form->SetStatus(QStringLiteral("Загрузка протокола..."));
        if (TbuDataContainer *log = Database()->FindContainer(QStringLiteral("event_log_bills_rebill")))
            log->SQLCheckUp(true, true);
        // The list to number and to show is this run's documents in both paths; a calculation
        // numbers nothing, so that it takes no number from the counters.
        TBillRoutines::KeepNewBills(db);
        if (FNumerate && !FCalcMode)
            TBillRoutines::NumerateNewObjects(db, qint64(numIfEmpty));
        // The rows must be loaded before the transaction ends: in a calculation the documents
        // exist only until the rollback. Entries are loaded only together with bills.
        if (FtbNewBills) {
            FtbNewBills->SQLAutoSelectRecords(QStringLiteral("b.bill_id in (select bill_id from bills_tmp)"), sqoAppend);
            if (FtbNewEntries)
                FtbNewEntries->SQLAutoSelectRecords(QString(), sqoAppend);
        }
        // A calculation keeps nothing in the database. Its ids still reach the caller through
        // FNewBillIds, but they name rows that this rollback removed.
        if (FCalcMode)
            db->Rollback();
        else
            db->Commit();
    } catch (...) {
        // The transaction may already be closed when the error arrives, hence the test. The
        // rethrow hands the error on to the progress window with Result still at -1.
        if (db->InTransaction())
            db->Rollback();
        throw;
    }
    Result = 0;
}
