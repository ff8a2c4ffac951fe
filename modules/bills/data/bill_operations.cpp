/*
 * Runs operations on documents, singly or in batches, and reads the choices those operations need.
 * The work itself is done by bvx_bill database routines and by the hooks of BillMaking, while this
 * code orders the ids, passes them on, collects the ids made and reports progress. Changes go
 * through InUnit and plain lookups through Read. In Run an exception, including the one thrown
 * when the progress callback returns false, leaves the unit, so a batch is kept whole or not at
 * all.
 */
#include "bills/data/bill_operations.h"

#include "bills/data/bill_making.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "bills/data/bill_units.h"
#include "ground/exceptions.h"

#include <QStringList>

#include <algorithm>
#include <memory>

namespace {

using namespace bvxbillunits;

// Zero and negative ids mean "none" here and are sent to the database as null.
QVariant Id(qint64 AId) { return AId > 0 ? QVariant(AId) : QVariant(); }

// Run calls this as its last step, inside the same unit as the work being logged.
QList<TBillEdit::TLogRow> OperationLog(TbuDBConnection *ADB)
{
    QList<TBillEdit::TLogRow> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select event_log_bill_id, coalesce(job_id, 0), coalesce(bill_id, 0), event_level, "
                       "to_char(event_dt, 'YYYY-MM-DD HH24:MI:SS'), coalesce(description, '') from bvx_bill.operation_log()"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TBillEdit::TLogRow l;
        l.Id = r->GetAsInteger(0);
        l.JobId = r->GetAsInteger(1);
        l.BillId = r->GetAsInteger(2);
        const QString lv = r->GetAsString(3);
        // Only the first character of the level is kept, and an empty one becomes '0', so at(0) is
        // never asked of an empty string.
        l.Level = lv.isEmpty() ? QChar(u'0') : lv.at(0);
        // This pattern mirrors the to_char format in the query. The two must change together, or
        // the dates become invalid.
        l.Dt = QDateTime::fromString(r->GetAsString(4), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        l.Description = r->GetAsWString(5);
        out << l;
    }
    return out;
}

} // namespace

TBillOperations::TTexts TBillOperations::Texts(TKind AKind)
{
    switch (AKind) {
    case okRemake:
        return {QStringLiteral("Перевыставление документов"), QStringLiteral("Создание документов..."),
                QStringLiteral("Ошибка перевыставления документов")};
    case okMakeRef:
        return {QStringLiteral("Дублирование документов"), QStringLiteral("Создание документов..."),
                QStringLiteral("Ошибка при создании вторичных документов")};
    case okNumerateRef:
        return {QStringLiteral("Нумерация вторичных документов"), QStringLiteral("Нумерация вторичных документов..."),
                QStringLiteral("Ошибка при нумерации вторичных документов")};
    // Leaves the switch for the return below it, which also answers for a value outside the enum.
    case okReplaceStorno:
        break;
    }
    return {QStringLiteral("Замена сторнированных документов"), QStringLiteral("Замена сторнированных документов..."),
            QStringLiteral("Ошибка выполнения операции")};
}

// Remaking keeps the caller's order; the other kinds go from the highest id down, so 5, 12, 7
// becomes 12, 7, 5. AIds is taken by value, so the caller's list stays as it was.
QList<qint64> TBillOperations::Ordered(TKind AKind, QList<qint64> AIds)
{
    // Compared, not subtracted: ids are 64-bit.
    if (AKind != okRemake)
        std::stable_sort(AIds.begin(), AIds.end(), [](qint64 a, qint64 b) { return a > b; });
    return AIds;
}

TBillOperations::TResult TBillOperations::Run(TbuDBConnection *ADB, TKind AKind, const QList<qint64> &AIds,
                                              const TRefParams &ARef, bool AFullRebill,
                                              const std::function<bool(int)> &AProgress)
{
    // Thrown outside the try block, so this message reaches the user without the operation's
    // heading and the note about unsaved changes.
    if (AIds.isEmpty())
        throw EbvxException(QStringLiteral("Нет документов для выполнения операции"));
    const QList<qint64> ids = Ordered(AKind, AIds);
    try {
        return InUnit(ADB, [&] {
            TResult res;
            // Has to run before the first make_ref_bills_of call and in the same unit, so that the
            // exclusions are in place when the documents are made.
            if (AKind == okMakeRef && !ARef.ExcludedEntries.isEmpty())
                ADB->Execute(QStringLiteral("call bvx_bill.exclude_entries(cast(:1 as bigint[]), cast(:2 as bigint))"),
                             QVariantList{IdArray(ARef.ExcludedEntries), ARef.DocTypeId}, TbuDBQueryOptions());
            // Keeps the order in which ids first turn up and drops repeats, as separate calls may
            // return the same document.
            const auto add = [&res](const QList<qint64> &AMade) {
                for (qint64 n : AMade)
                    if (!res.NewIds.contains(n))
                        res.NewIds << n;
            };
            if (AKind == okMakeRef) {
                // Many documents a call: one call a document cost more than the work itself. The
                // progress is told after each piece, so a cancel still takes back all.
                constexpr qsizetype kPiece = 1000;
                // 2500 ids go in pieces of 1000, 1000 and 500; mid returns what is left for the
                // last one.
                for (qsizetype from = 0; from < ids.size(); from += kPiece) {
                    const QList<qint64> piece = ids.mid(from, kPiece);
                    // An invalid creation date and a service group of 0 are passed as null. The
                    // ids made come back as text, which IdList parses.
                    add(IdList(ADB->Select(QStringLiteral("select bvx_bill.make_ref_bills_of(cast(:1 as bigint[]), "
                                                          "cast(:2 as bigint), cast(:3 as timestamp), cast(:4 as bigint))::text"),
                                           QVariantList{IdArray(piece), ARef.DocTypeId,
                                                        ARef.CreateDt.isValid() ? QVariant(ARef.CreateDt) : QVariant(),
                                                        Id(ARef.ServiceGroupId)})
                                   .toString()));
                    // Reports each document of the finished piece by its index in the ordered
                    // list, not in the piece. With 2500 ids the second piece reports 1000 to 1999.
                    for (qsizetype i = from; i < from + piece.size(); ++i)
                        if (AProgress && !AProgress(int(i)))
                            throw EbvxException(QStringLiteral("Прервано пользователем"));
                }
                res.Log = OperationLog(ADB);
                return res;
            }
            for (int i = 0; i < ids.size(); ++i) {
                const qint64 id = ids[i];
                switch (AKind) {
                case okRemake: {
                    // Emptied before each document, because the query below takes whatever stands
                    // in bills_tmp_r as made by this one call.
                    ADB->Execute(QStringLiteral("delete from bills_tmp_r"), QVariantList{}, TbuDBQueryOptions());
                    // BillMaking throws when the billing module hasn't registered its hooks. The
                    // catch below then adds the operation's heading to that message.
                    BillMaking().RemakeBill(ADB, id, AFullRebill);
                    QList<qint64> made;
                    std::unique_ptr<TbuDBRecords> r = ADB->Select(
                        QStringLiteral("select bill_id from bills_tmp_r order by bill_id"), TbuDBQueryOptions(), QVariantList{});
                    for (; !r->Eof(); r->Next())
                        made << r->GetAsInteger(0);
                    add(made);
                    break;
                }
                case okMakeRef:
                    break;
                case okNumerateRef:
                    // The result is ignored: numbering makes no documents, so NewIds stays empty
                    // for this kind.
                    ADB->Select(QStringLiteral("select bvx_bill.numerate_ref_bills(:1)::text"), QVariantList{id});
                    break;
                case okReplaceStorno:
                    add(IdList(ADB->Select(QStringLiteral("select bvx_bill.replace_storno_bill(:1)::text"), QVariantList{id})
                                   .toString()));
                    break;
                }
                // Asked after the document is done, so a false on the last one still cancels the
                // whole batch. An empty callback means no progress and no way to cancel.
                if (AProgress && !AProgress(i))
                    throw EbvxException(QStringLiteral("Прервано пользователем"));
            }
            res.Log = OperationLog(ADB);
            return res;
        });
    } catch (Exception &e) {
        // Caught by reference and rethrown with a bare throw, so the same exception object goes on
        // with its type kept and its message extended.
        e.SetMessage(Texts(AKind).Error + QStringLiteral(":\r\n") + e.Message() +
                     QStringLiteral("\r\nИзменения не сохранены!"));
        throw;
    }
}

QList<TBillEdit::TChoice> TBillOperations::CommonChildTypes(TbuDBConnection *ADB, const QList<qint64> &ADocTypeIds)
{
    // Repeats must go, because the query compares a distinct count with the array's length. With
    // 3, 3 the length would be 2 and the count 1, and no child type would ever match. For parents
    // 3 and 5, a child type stays only if it is linked to both.
    QList<qint64> types;
    for (qint64 t : ADocTypeIds)
        if (!types.contains(t))
            types << t;
    const QList<TBillEdit::TChoice> out = Read(ADB, [&] {
        QList<TBillEdit::TChoice> rows;
        // A child type stays when every parent type allows it.
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select r.doc_type_id, dt.name, max(r.use_bill_number)::text from doc_type_refs r "
                           "join doc_types dt on dt.doc_type_id = r.doc_type_id "
                           "where r.ref_doc_type_id = any (cast(:1 as bigint[])) group by r.doc_type_id, dt.name "
                           "having count(distinct r.ref_doc_type_id) = cardinality(cast(:1 as bigint[])) "
                           "order by r.doc_type_id"),
            TbuDBQueryOptions(), QVariantList{IdArray(types)});
        // The columns are not in the order of TChoice: use_bill_number, column 2, goes into the
        // second member and the name, column 1, into the third.
        for (; !r->Eof(); r->Next())
            rows << TBillEdit::TChoice{r->GetAsInteger(0), r->GetAsWString(2), r->GetAsWString(1)};
        return rows;
    });
    // An empty list of types also ends here, as nothing matches an empty array.
    if (out.isEmpty())
        throw EbvxException(QStringLiteral("Выбранные документы не имеют общих дочерних типов документов"));
    return out;
}

QList<TBillEdit::TChoice> TBillOperations::ServiceGroupsOfBill(TbuDBConnection *ADB, qint64 ABillId)
{
    return Read(ADB, [&] {
        QList<TBillEdit::TChoice> rows;
        // The first non-null source decides: the comma-separated service_group_ids with whitespace
        // removed, so "4, 7" becomes 4 and 7; else the single service_group_id; else each group's
        // own id, which lets all groups of the contract through. Groups of other contracts never
        // appear, even when listed.
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select sg.service_group_id, sg.name from bills b join service_groups sg on sg.contract_id = "
                           "b.contract_id where b.bill_id = :1 and sg.service_group_id = any (coalesce("
                           "string_to_array(regexp_replace(b.service_group_ids, '\\s', '', 'g'), ',')::bigint[], "
                           "case when b.service_group_id is not null then array[b.service_group_id] end, "
                           "array[sg.service_group_id])) order by sg.name, sg.service_group_id"),
            TbuDBQueryOptions(), QVariantList{ABillId});
        for (; !r->Eof(); r->Next())
            rows << TBillEdit::TChoice{r->GetAsInteger(0), QString(), r->GetAsWString(1)};
        return rows;
    });
}

QList<TBillOperations::TEntryChoice> TBillOperations::EntriesOfBill(TbuDBConnection *ADB, qint64 ABillId)
{
    return Read(ADB, [&] {
        QList<TEntryChoice> rows;
        // Entries without a sort order come last, and the id settles ties so that the order is the
        // same on each call.
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select doc_entry_id, coalesce(name, '') from doc_entries where bill_id = :1 "
                           "order by sort_order nulls last, doc_entry_id"),
            TbuDBQueryOptions(), QVariantList{ABillId});
        for (; !r->Eof(); r->Next())
            rows << TEntryChoice{r->GetAsInteger(0), r->GetAsWString(1)};
        return rows;
    });
}

QList<qint64> TBillOperations::Copy(TbuDBConnection *ADB, const QList<qint64> &AIds, int AMode)
{
    // Nothing to copy is not an error here, unlike in Run; no unit is opened.
    if (AIds.isEmpty())
        return {};
    return InUnit(ADB, [&] {
        // A mode other than 2 is sent as 1, so the database routine sees just these two values.
        return IdList(ADB->Select(QStringLiteral("select bvx_bill.copy_bills(cast(:1 as bigint[]), :2)::text"),
                                  QVariantList{IdArray(AIds), qint64(AMode == 2 ? 2 : 1)})
                          .toString());
    });
}

// IsNew tells whether this call made the correction or found one already there. The caller needs
// it to decide whether DropNewCorr may be used on the Id.
TBillOperations::TCorr TBillOperations::MakeCorr(TbuDBConnection *ADB, qint64 ABillId)
{
    return InUnit(ADB, [&] {
        TCorr c;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select a_corr_id, case when a_is_new then 1 else 0 end, coalesce(a_warning, '') "
                           "from bvx_bill.make_corr_bill(:1)"),
            TbuDBQueryOptions(), QVariantList{ABillId});
        if (!r->Eof()) {
            c.Id = r->GetAsInteger(0);
            c.IsNew = r->GetAsInteger(1) == 1;
            c.Warning = r->GetAsWString(2);
        }
        return c;
    });
}

// Deletes without asking whether the document is new, so pass only an id that MakeCorr returned
// with IsNew set. The false leaves out documents made from it.
void TBillOperations::DropNewCorr(TbuDBConnection *ADB, qint64 ACorrId)
{
    InUnit(ADB, [&] {
        BillMaking().DeleteBills(ADB, {ACorrId}, false);
        // The value has no meaning; it only gives the lambda a result, like the others passed to
        // InUnit.
        return 0;
    });
}
