/*
 * Reads documents and their entries from PostgreSQL and runs the operations that make, remake,
 * correct, delete and number them. The document queries share kBillColumns and ReadBills(). Each
 * changing operation starts with StartRun() and runs in one transaction, mostly through InRun(),
 * which commits on success and rolls back on an exception. Ids travel through work tables of the
 * session: a method empties them, the BillMaking() hooks or database routines use them, and
 * results are read back before the transaction ends. FillTmpForReport() differs in that it leaves
 * its transaction open for the caller.
 */
#include "bills/data/bill_documents.h"

#include "bills/data/bill_making.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/work_limits.h"
#include "ground/exceptions.h"

#include <QStringList>

namespace {

// An id list as the text of a bigint array ("{1,2}"), bound as one value.
QString IdArray(const QList<qint64> &AIds)
{
    // No ids give "{}", an empty array that matches no row.
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The reverse for comma-separated text: "7, 9" gives 7 and 9, and empty text gives an empty list
// rather than a single 0.
QList<qint64> IdList(const QString &AText)
{
    QList<qint64> out;
    for (const QString &v : AText.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << v.trimmed().toLongLong();
    return out;
}

// The documents the making routine listed as made in this session's run.
QList<qint64> MadeIds(TbuDBConnection *ADB)
{
    // The ids come in ascending order, not in the order of making. With no rows string_agg yields
    // null, which ends as an empty list.
    return IdList(ADB->Select(QStringLiteral("select string_agg(bill_id::text, ',' order by bill_id) from bills_tmp_r"),
                              QVariantList{})
                      .toString());
}

// An invalid date becomes a null parameter, which Bills() treats as an open end; a valid one is
// bound as midnight of that day.
QVariant DateOrNull(const QDate &ADate)
{
    return ADate.isValid() ? QVariant(QDateTime(ADate, QTime(0, 0))) : QVariant();
}

// ReadBills() reads these columns by position, so a new one belongs at the end, before "from", or
// the indexes there must move too. The states are gathered in subqueries, because joining them
// would repeat a document once per state. Dates are written in ISO form to suit Qt::ISODate.
const char kBillColumns[] =
    "select b.bill_id, dt.name, coalesce(b.bill_number, ''), coalesce(sg.name, ''), coalesce(b.currency, ''), "
    "to_char(b.bill_date, 'YYYY-MM-DD'), to_char(b.begin_date, 'YYYY-MM-DD'), to_char(b.end_date, 'YYYY-MM-DD'), "
    // The paid sum with at least the kopecks, as the other sums show them.
    "b.total_sum::text, b.nds_sum::text, (b.payed_sum + 0.00)::text, "
    "coalesce((select string_agg(t.name, ', ' order by t.bill_state_type_id) from bill_states s "
    "  join bill_state_types t on t.bill_state_type_id = s.bill_state_type_id where s.bill_id = b.bill_id), '') "
    ", b.doc_type_id, coalesce(dt.code, ''), coalesce(b.bill_base, ''), "
    // Cancelled: storned, or itself the storno of another document.
    "(b.storno_bill_id is not null or bvx_bill_has_state(b.bill_id, 'STORNED') "
    " or exists (select 1 from bills s where s.storno_bill_id = b.bill_id))::int, "
    "(b.storno_bill_id is not null)::int, dt.can_returned, "
    "coalesce((select to_char(max(s.create_dt), 'YYYY-MM-DD\"T\"HH24:MI:SS') from bill_states s join bill_state_types t "
    "  on t.bill_state_type_id = s.bill_state_type_id where s.bill_id = b.bill_id and t.code = 'SENT'), ''), "
    "coalesce((select to_char(max(s.create_dt), 'YYYY-MM-DD\"T\"HH24:MI:SS') from bill_states s join bill_state_types t "
    "  on t.bill_state_type_id = s.bill_state_type_id where s.bill_id = b.bill_id and t.code = 'RETURNED'), '') "
    "from bills b join doc_types dt on dt.doc_type_id = b.doc_type_id "
    "left join service_groups sg on sg.service_group_id = b.service_group_id ";

// AWhere is pasted into the query text and may use the aliases b, dt and sg; values belong in
// AParams. The id in the ordering settles documents that begin on the same day.
QList<TBillDocuments::TBill> ReadBills(TbuDBConnection *ADB, const QString &AWhere, const QVariantList &AParams)
{
    QList<TBillDocuments::TBill> out;
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QString::fromLatin1(kBillColumns) + AWhere + QStringLiteral(" order by b.begin_date, b.bill_id"),
                    TbuDBQueryOptions(), AParams);
    for (; !r->Eof(); r->Next()) {
        TBillDocuments::TBill b;
        b.Id = r->GetAsInteger(0);
        b.DocType = r->GetAsWString(1);
        b.Number = r->GetAsWString(2);
        b.ServiceGroup = r->GetAsWString(3);
        b.Currency = r->GetAsString(4);
        b.BillDate = QDate::fromString(r->GetAsString(5), Qt::ISODate);
        b.BeginDate = QDate::fromString(r->GetAsString(6), Qt::ISODate);
        b.EndDate = QDate::fromString(r->GetAsString(7), Qt::ISODate);
        // The sums stay text as the database wrote them, so no kopeck is lost to floating point.
        b.Total = r->GetAsString(8);
        b.Nds = r->GetAsString(9);
        b.Payed = r->GetAsString(10);
        b.States = r->GetAsWString(11);
        b.DocTypeId = r->GetAsInteger(12);
        b.DocTypeCode = r->GetAsString(13);
        b.BillBase = r->GetAsWString(14);
        b.Cancelled = r->GetAsInteger(15) != 0;
        b.IsStorno = r->GetAsInteger(16) != 0;
        b.CanReturn = r->GetAsInteger(17) != 0;
        // The query gives an empty text when the document never had the state, and the date is
        // then invalid.
        b.SentDt = QDateTime::fromString(r->GetAsString(18), Qt::ISODate);
        b.ReturnedDt = QDateTime::fromString(r->GetAsString(19), Qt::ISODate);
        out << b;
    }
    return out;
}

// The writes of the caller stay its own: a run starts only on a clean connection.
void StartRun(TbuDBConnection *ADB)
{
    if (ADB->InWriteTransaction())
        throw EbvxException(QStringLiteral("Операция не начата: есть незавершённая транзакция с изменениями. "
                                           "Сохраните или отмените их."));
    // An open transaction that has only read loses nothing by a rollback, and the run gets one of
    // its own.
    if (ADB->InTransaction())
        ADB->Rollback();
    ADB->StartTransaction();
    // The session's id lists the routines fill and read.
    ADB->Execute(QStringLiteral("call bvx_create_temp_tables()"), QVariantList{}, TbuDBQueryOptions());
}

// Runs AWork in a transaction and passes its result on. AWork has to return a value, as a void
// result could not be stored; callers with nothing to report return 0.
template <typename F> auto InRun(TbuDBConnection *ADB, F &&AWork)
{
    // Stays outside the try: when it refuses because of the caller's unsaved changes, the handler
    // below must not roll those changes back.
    StartRun(ADB);
    try {
        auto result = AWork();
        ADB->Commit();
        return result;
    } catch (...) {
        // The transaction may already be over, for instance after a failed commit, so it is
        // checked before the rollback.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

} // namespace

// Finds the client's documents whose period overlaps the given one, not just those inside it. For
// 10 to 20 March a document of 1 to 31 March is found, and one that ends on 9 March is not. An
// invalid date removes the limit on its side.
QList<TBillDocuments::TBill> TBillDocuments::Bills(TbuDBConnection *ADB, qint64 AClientId, const QDate &AFrom,
                                                   const QDate &ATo)
{
    return ReadBills(ADB,
                     QStringLiteral("where b.client_id = :1 and (cast(:2 as timestamp) is null or b.end_date >= :2) "
                                    "and (cast(:3 as timestamp) is null or b.begin_date <= :3)"),
                     QVariantList{AClientId, DateOrNull(AFrom), DateOrNull(ATo)});
}

QList<TBillDocuments::TBill> TBillDocuments::BillsByIds(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        return {};
    return ReadBills(ADB, QStringLiteral("where b.bill_id = any (cast(:1 as bigint[]))"), QVariantList{IdArray(AIds)});
}

QList<TBillDocuments::TEntry> TBillDocuments::Entries(TbuDBConnection *ADB, const QList<qint64> &ABillIds)
{
    QList<TEntry> out;
    if (ABillIds.isEmpty())
        return out;
    // The sum without tax is worked out by the database and not in floating point: an amount of
    // 120.00 with tax of 20.00 gives "100.00". The ordering keeps the entries of one document
    // together.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select e.doc_entry_id, e.bill_id, coalesce(e.name, ''), coalesce(e.value_name, ''), "
                       "coalesce(e.value_sum::text, ''), (e.amount - e.nds_sum)::text, e.nds_sum::text, e.amount::text "
                       "from doc_entries e where e.bill_id = any (cast(:1 as bigint[])) "
                       "order by e.bill_id, e.sort_order, e.name, e.doc_entry_id"),
        TbuDBQueryOptions(), QVariantList{IdArray(ABillIds)});
    for (; !r->Eof(); r->Next()) {
        TEntry e;
        e.Id = r->GetAsInteger(0);
        e.BillId = r->GetAsInteger(1);
        e.Name = r->GetAsWString(2);
        e.ValueName = r->GetAsWString(3);
        e.ValueSum = r->GetAsString(4);
        e.Sum = r->GetAsString(5);
        e.Nds = r->GetAsString(6);
        e.Total = r->GetAsString(7);
        out << e;
    }
    return out;
}

// Types without any entry group are left out.
QList<TBillDocuments::TChoice> TBillDocuments::DocTypes(TbuDBConnection *ADB)
{
    QList<TChoice> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select dt.doc_type_id, dt.name from doc_types dt where exists (select 1 from doc_entry_groups g "
                       "where g.doc_type_id = dt.doc_type_id) order by dt.doc_type_id"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out << TChoice{r->GetAsInteger(0), r->GetAsWString(1)};
    return out;
}

// The contract's ident goes in front of the name, as in "15: Internet", to tell apart groups of
// the same name under different contracts.
QList<TBillDocuments::TChoice> TBillDocuments::ServiceGroups(TbuDBConnection *ADB, qint64 AClientId)
{
    QList<TChoice> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select sg.service_group_id, cc.ident || ': ' || sg.name from service_groups sg "
                       "join client_contracts cc on cc.contract_id = sg.contract_id where cc.client_id = :1 "
                       "order by cc.ident, sg.name, sg.service_group_id"),
        TbuDBQueryOptions(), QVariantList{AClientId});
    for (; !r->Eof(); r->Next())
        out << TChoice{r->GetAsInteger(0), r->GetAsWString(1)};
    return out;
}

// Makes documents for each chosen type, numbers them if asked, and returns them with their entries
// and log. In CalcMode the same work is done and then rolled back, so the result is a preview. It
// handles its transaction itself because InRun() would commit.
TBillDocuments::TMakeResult TBillDocuments::Make(TbuDBConnection *ADB, const TMakeRequest &ARequest)
{
    if (ARequest.DocTypes.isEmpty() || ARequest.ServiceGroups.isEmpty())
        throw EbvxException(QStringLiteral("Не выбраны типы документов или группы услуг"));
    // The checks come before StartRun(), so a refusal leaves the caller's transaction alone. A
    // period of one day, with To equal to From, is accepted.
    if (!ARequest.From.isValid() || !ARequest.To.isValid() || ARequest.To < ARequest.From)
        throw EbvxException(QStringLiteral("Неверно задан период"));
    // A run over many clients takes longer than a screen's statement may.
    const TWorkLimits limits(ADB, "bill_run");
    StartRun(ADB);
    TMakeResult result;
    try {
        // Empties what an earlier run in this session may have left, which would otherwise be
        // reported as made now.
        ADB->Execute(QStringLiteral("begin\ndelete from bills_tmp_r;\ndelete from bills_log_tmp;\nend;"), QVariantList{},
                     TbuDBQueryOptions());
        QStringList typeTexts;
        // The service types travel as one comma-separated text, which is empty when none are
        // chosen.
        for (qint64 t : ARequest.ServiceTypes)
            typeTexts << QString::number(t);
        const QString types = typeTexts.join(u',');
        // Every chosen group of a document type by one call.
        const TBillMakingHooks &making = BillMaking();
        for (qint64 docType : ARequest.DocTypes)
            making.MakeBills(ADB, ARequest.ServiceGroups, docType, ARequest, types);
        // The making lists each document it made in bills_tmp_r.
        result.Ids = MadeIds(ADB);
        // The list to number and to show is this run's; a calculation numbers nothing.
        ADB->Execute(QStringLiteral("begin\ndelete from bills_tmp;\ninsert into bills_tmp (bill_id) select distinct "
                                    "bill_id from bills_tmp_r;\ndelete from bills_tmp_r;\nend;"),
                     QVariantList{}, TbuDBQueryOptions());
        // Has to follow the filling of bills_tmp, which names the documents to number, and precede
        // the reading below, so that the result shows the new numbers.
        if (ARequest.Numerate && !ARequest.CalcMode)
            ADB->Execute(QStringLiteral("call bvx_numerate.numerate_objects(0, 0, 0)"), QVariantList{}, TbuDBQueryOptions());
        // Everything to be shown is read before the transaction ends, as a rollback in CalcMode
        // removes the documents.
        result.Bills = BillsByIds(ADB, result.Ids);
        result.Entries = Entries(ADB, result.Ids);
        std::unique_ptr<TbuDBRecords> log = ADB->Select(
            QStringLiteral("select description from event_log_bills where job_id in (select job_id from bills_log_tmp) "
                           "order by event_log_bill_id"),
            TbuDBQueryOptions(), QVariantList{});
        for (; !log->Eof(); log->Next())
            result.Log << log->GetAsWString(0);
        // The ids are cleared because they no longer lead to stored documents; Bills, Entries and
        // Log stay filled for display.
        if (ARequest.CalcMode) {
            ADB->Rollback();
            result.Ids.clear();
        } else {
            ADB->Commit();
        }
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
    return result;
}

// Remakes the documents one by one in a single transaction, so a failure at any of them undoes
// all. Returns the ids made, each once: if the first document yields 11 and 12 and the second 12
// and 13, the result is 11, 12, 13.
QList<qint64> TBillDocuments::Remake(TbuDBConnection *ADB, const QList<qint64> &AIds, bool AAllServiceGroups)
{
    if (AIds.isEmpty())
        throw EbvxException(QStringLiteral("Нет документов для выполнения операции"));
    return InRun(ADB, [&] {
        QList<qint64> made;
        for (qint64 id : AIds) {
            // Cleared for each document, so that MadeIds() returns only what this step made and
            // the result follows the order of AIds.
            ADB->Execute(QStringLiteral("delete from bills_tmp_r"), QVariantList{}, TbuDBQueryOptions());
            BillMaking().RemakeBill(ADB, id, AAllServiceGroups);
            for (qint64 n : MadeIds(ADB))
                if (!made.contains(n))
                    made << n;
        }
        return made;
    });
}

// Works like Remake(), but appends each document's ids without looking for repeats.
QList<qint64> TBillDocuments::Correct(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        throw EbvxException(QStringLiteral("Нет документов для выполнения операции"));
    return InRun(ADB, [&] {
        QList<qint64> made;
        for (qint64 id : AIds) {
            ADB->Execute(QStringLiteral("delete from bills_tmp_r"), QVariantList{}, TbuDBQueryOptions());
            BillMaking().CorrectBill(ADB, id);
            made << MadeIds(ADB);
        }
        return made;
    });
}

TBillDocuments::TCorrection TBillDocuments::CorrectChanged(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        throw EbvxException(QStringLiteral("Нет документов для выполнения операции"));
    return InRun(ADB, [&] {
        TCorrection result;
        // Cleared once before the loop, unlike in Remake(): the made ids and the log are read
        // together for the whole run.
        ADB->Execute(QStringLiteral("begin\ndelete from bills_tmp_r;\ndelete from bills_log_tmp;\nend;"), QVariantList{},
                     TbuDBQueryOptions());
        for (qint64 id : AIds)
            BillMaking().CorrectIfChanged(ADB, id);
        result.Made = MadeIds(ADB);
        std::unique_ptr<TbuDBRecords> log = ADB->Select(
            QStringLiteral("select event_level, description from event_log_bills where job_id in (select job_id from "
                           "bills_log_tmp) order by event_log_bill_id"),
            TbuDBQueryOptions(), QVariantList{});
        for (; !log->Eof(); log->Next()) {
            const QString level = log->GetAsString(0);
            // One entry of level "1" is enough to set Refused, and later entries do not reset it.
            // The run is still committed.
            result.Refused = result.Refused || level == QStringLiteral("1");
            // Each log line carries its level before the first "|", as in "1|text".
            result.Log << level + u'|' + log->GetAsWString(1);
        }
        return result;
    });
}

// Maps a document type to its method name. Should a type come twice, the later row replaces the
// earlier one.
QHash<qint64, QString> TBillDocuments::CorrectMethods(TbuDBConnection *ADB)
{
    QHash<qint64, QString> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select doc_type_id, method_name from bvx_bill.correct_methods()"), TbuDBQueryOptions(),
        QVariantList{});
    for (; !r->Eof(); r->Next())
        out.insert(r->GetAsInteger(0), r->GetAsWString(1));
    return out;
}

QList<qint64> TBillDocuments::CorrectByMethod(TbuDBConnection *ADB, qint64 ABillId, const QDateTime &ABillDate,
                                              const QDate &ABegin, const QDate &AEnd)
{
    return InRun(ADB, [&] {
        // The routine leaves its resulting ids in params_tmp, so older rows would be taken for
        // results.
        ADB->Execute(QStringLiteral("delete from params_tmp"), QVariantList{}, TbuDBQueryOptions());
        // Invalid dates are passed as null.
        ADB->Execute(QStringLiteral("call bvx_bill.correct_by_method(:1, :2, :3, :4)"),
                     QVariantList{ABillId, ABillDate.isValid() ? QVariant(ABillDate) : QVariant(), DateOrNull(ABegin),
                                  DateOrNull(AEnd)},
                     TbuDBQueryOptions());
        // params_tmp has no order of its own: the routine's rows are read in the order of insertion.
        return IdList(ADB->Select(QStringLiteral("select string_agg(id::text, ',' order by ctid) from params_tmp "
                                                 "where id is not null"),
                                  QVariantList{})
                          .toString());
    });
}

// All the deletions share one transaction: if one document cannot be deleted, none are.
void TBillDocuments::Delete(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    InRun(ADB, [&] {
        for (qint64 id : AIds)
            BillMaking().DeleteBill(ADB, id);
        return 0;
    });
}

void TBillDocuments::Numerate(TbuDBConnection *ADB, const QList<qint64> &AIds, bool ARenumerate, bool ANumIfEmpty)
{
    InRun(ADB, [&] {
        // The numbering procedure is given no ids; it takes its documents from bills_tmp, so only
        // AIds may be in there.
        ADB->Execute(QStringLiteral("delete from bills_tmp"), QVariantList{}, TbuDBQueryOptions());
        ADB->Execute(QStringLiteral("insert into bills_tmp (bill_id) select unnest(cast(:1 as bigint[]))"),
                     QVariantList{IdArray(AIds)}, TbuDBQueryOptions());
        // An older schema numbers through its former procedure; which one is asked of the catalog.
        const bool current = ADB->Select(QStringLiteral("select count(*) from pg_proc p join pg_namespace n on n.oid = "
                                                        "p.pronamespace where n.nspname = 'bvx_numerate' and p.proname = "
                                                        "'numerate_objects'"),
                                         QVariantList{})
                                 .toLongLong()
                             > 0;
        // The two procedures differ in their arguments: the current one takes a leading 0 before
        // the two flags. The flags are passed as 1 or 0.
        ADB->Execute(current ? QStringLiteral("call bvx_numerate.numerate_objects(0, :1, :2)")
                             : QStringLiteral("call bvx_bill.numerate_bills(:1, :2)"),
                     QVariantList{ARenumerate ? 1 : 0, ANumIfEmpty ? 1 : 0}, TbuDBQueryOptions());
        return 0;
    });
}

// Puts AIds into bills_tmp for a report to read. Returns true when it opened the transaction
// itself; the transaction is then still open, and the caller has to end it after the report. False
// means that the caller's own transaction was used.
bool TBillDocuments::FillTmpForReport(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        ADB->Execute(QStringLiteral("call bvx_create_temp_tables()"), QVariantList{}, TbuDBQueryOptions());
        ADB->Execute(QStringLiteral("delete from bills_tmp"), QVariantList{}, TbuDBQueryOptions());
        ADB->Execute(QStringLiteral("insert into bills_tmp (bill_id) select unnest(cast(:1 as bigint[]))"),
                     QVariantList{IdArray(AIds)}, TbuDBQueryOptions());
    } catch (...) {
        // Only a transaction opened here is rolled back, since another one may hold the caller's
        // work. The connection is tested first because its loss may be the very reason for the
        // exception.
        if (own && ADB->Connected() && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
    return own;
}
