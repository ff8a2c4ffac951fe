// The bill-making routines behind the bills module's hooks (see the header).
#include "billing/data/bill_making_routines.h"

#include "bills/data/bill_making.h"

#include "base/db_connection.h"

#include <QDateTime>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace {

// Ids of zero or below stand for "not set" and go to the database as null, so a header without,
// say, a bill group sends null and not 0.
QVariant Id(qint64 AId) { return AId > 0 ? QVariant(AId) : QVariant(); }
// Empty text becomes null as well, so SaveBill makes no difference between a field left empty and
// one that was not given.
QVariant Text(const QString &AText) { return AText.isEmpty() ? QVariant() : QVariant(AText); }
// A valid date is sent as midnight of that day, which fits the timestamp casts in SaveBill; an
// invalid date becomes null.
QVariant Date(const QDate &ADate) { return ADate.isValid() ? QVariant(QDateTime(ADate, QTime(0, 0))) : QVariant(); }

// Writes ids as a PostgreSQL array literal for a single bind: 4 and 9 give "{4,9}". An empty list
// gives "{}", an empty array and not null.
QString IdArray(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

// The reverse of IdArray, for array text that the database returns. The text is taken by value
// because remove() edits it in place. "{4,9}" gives 4 and 9; "{}" or a null result leaves no parts
// after the split and so gives an empty list.
QList<qint64> IdList(QString AText)
{
    QList<qint64> out;
    for (const QString &v : AText.remove(u'{').remove(u'}').split(u',', Qt::SkipEmptyParts))
        out << v.trimmed().toLongLong();
    return out;
}

// The group ids travel as one array literal. The period goes through Date(), so an invalid end of
// it is null, while the bill date is bound as it is when valid. Empty service types are turned
// into null by nullif in the statement, and a bill group of zero or below is null too.
void MakeBills(TbuDBConnection *ADB, const QList<qint64> &AServiceGroupIds, qint64 ADocTypeId,
               const TBillDocuments::TMakeRequest &ARequest, const QString &AServiceTypes)
{
    QStringList groupTexts;
    for (qint64 g : AServiceGroupIds)
        groupTexts << QString::number(g);
    const QString groups = QLatin1Char('{') + groupTexts.join(u',') + QLatin1Char('}');
    // A bound empty text may arrive as null, which means every operator: "no operator" travels
    // as a flag.
    ADB->Execute(QStringLiteral("call bvx_make_bill.make_bills(cast(:1 as bigint[]), :2, :3, :4, :5, null, "
                                "case when cast(:6 as int) = 1 then ''::varchar else cast(:7 as varchar) end, "
                                "0, nullif(cast(:8 as varchar), ''), cast(:9 as bigint))"),
                 QVariantList{groups, ADocTypeId, Date(ARequest.From), Date(ARequest.To),
                              ARequest.BillDate.isValid() ? QVariant(ARequest.BillDate) : QVariant(),
                              ARequest.OperCode.isEmpty() ? 1 : 0,
                              ARequest.OperCode.isEmpty() ? QVariant() : QVariant(ARequest.OperCode), AServiceTypes,
                              ARequest.BillGroupId > 0 ? QVariant(ARequest.BillGroupId) : QVariant()},
                 TbuDBQueryOptions());
}

// The flag is passed as a 64-bit 1 or 0, not as a boolean; DeleteBills passes its flag the same
// way.
void RemakeBill(TbuDBConnection *ADB, qint64 ABillId, bool AAll)
{
    ADB->Execute(QStringLiteral("call bvx_make_bill.remake_bill(:1, :2, null)"), QVariantList{ABillId, qint64(AAll ? 1 : 0)},
                 TbuDBQueryOptions());
}

void CorrectBill(TbuDBConnection *ADB, qint64 ABillId)
{
    ADB->Execute(QStringLiteral("call bvx_make_bill.correct_bill(:1, null)"), QVariantList{ABillId}, TbuDBQueryOptions());
}

void CorrectIfChanged(TbuDBConnection *ADB, qint64 ABillId)
{
    ADB->Execute(QStringLiteral("call do_bill_correction(:1)"), QVariantList{ABillId}, TbuDBQueryOptions());
}

void DeleteBill(TbuDBConnection *ADB, qint64 ABillId)
{
    ADB->Execute(QStringLiteral("call bvx_make_bill.delete_bill(:1)"), QVariantList{ABillId}, TbuDBQueryOptions());
}

// The array returned by the routine is cast to text in the query, so that IdList can parse it as a
// plain string.
QList<qint64> DeleteBills(TbuDBConnection *ADB, const QList<qint64> &AIds, bool AWithRefs)
{
    return IdList(ADB->Select(QStringLiteral("select bvx_bill_edit.delete_bills(cast(:1 as bigint[]), cast(:2 as bigint))::text"),
                              QVariantList{IdArray(AIds), qint64(AWithRefs ? 1 : 0)})
                      .toString());
}

// The binds are positional: the order of the list must follow the numbers in the statement
// exactly, and a new parameter has to be added in both places. The casts give every bind a type
// even when its value is null, which PostgreSQL needs to find the function by its arguments. The
// result is the number the function returns, or 0 if that is null.
qint64 SaveBill(TbuDBConnection *ADB, const TBillEdit::THeader &AHeader, const QString &AEntriesJson, const QString &AParamsJson)
{
    return ADB
        ->Select(QStringLiteral("select bvx_bill_edit.save_bill(cast(:1 as bigint), cast(:2 as bigint), "
                                "cast(:3 as bigint), cast(:4 as bigint), cast(:5 as varchar), cast(:6 as bigint), "
                                "cast(:7 as varchar), cast(:8 as varchar), cast(:9 as bigint), cast(:10 as bigint), "
                                "cast(:11 as varchar), cast(:12 as varchar), cast(:13 as varchar), cast(:14 as timestamp), "
                                "cast(:15 as timestamp), cast(:16 as timestamp), cast(:17 as bigint), "
                                "cast(:18 as jsonb), cast(:19 as jsonb))"),
                 QVariantList{Id(AHeader.Id), Id(AHeader.ClientId), Id(AHeader.ContractId), Id(AHeader.ServiceGroupId),
                              Text(AHeader.ServiceGroupIds), Id(AHeader.DocTypeId), Text(AHeader.OperCode), Text(AHeader.Currency),
                              Id(AHeader.AccountId), Id(AHeader.BillGroupId), Text(AHeader.Base), Text(AHeader.Number),
                              Text(AHeader.Remark), Date(AHeader.BillDate), Date(AHeader.BeginDate), Date(AHeader.EndDate),
                              qint64(AHeader.NdsIncluded ? 1 : 0), AEntriesJson, AParamsJson})
        .toLongLong();
}

// One row for each combination of bill entry, service type and currency: operations of 100.00 and
// 20.50 that share all three come back as "120.50". The sum is read as text, so it keeps its exact
// decimals instead of passing through a floating-point number.
QList<TBillEdit::TServiceSum> BillServices(TbuDBConnection *ADB, qint64 ABillId)
{
    QList<TBillEdit::TServiceSum> out;
    // The left join keeps operations that belong to no entry; they come with entry id 0 and an
    // empty entry name, sorted last because their sort order is null. Grouping by the service
    // type's id as well as its name keeps two types with equal names apart.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select coalesce(e.doc_entry_id, 0), st.name, sum(o.amount)::text, s.currency, coalesce(e.name, '') "
                       "from soper o join services s on s.service_id = o.service_id "
                       "join service_types st on st.service_type_id = s.service_type_id "
                       "left join doc_entries e on e.doc_entry_id = o.bill_entry_id "
                       "where o.bill_id = :1 "
                       "group by e.doc_entry_id, e.sort_order, e.name, st.service_type_id, st.name, s.currency "
                       "order by e.sort_order nulls last, e.name, st.name, s.currency"),
        TbuDBQueryOptions(), QVariantList{ABillId});
    for (; !r->Eof(); r->Next())
        out << TBillEdit::TServiceSum{r->GetAsInteger(0), r->GetAsWString(1), r->GetAsString(2), r->GetAsString(3),
                                      r->GetAsWString(4)};
    return out;
}

} // namespace

void RegisterBillMaking()
{
    // Held by reference on purpose: filling a copy would leave the shared hooks as they were.
    // Running this again only stores the same pointers.
    TBillMakingHooks &h = BillMakingHooks();
    h.MakeBills = &MakeBills;
    h.RemakeBill = &RemakeBill;
    h.CorrectBill = &CorrectBill;
    h.CorrectIfChanged = &CorrectIfChanged;
    h.DeleteBill = &DeleteBill;
    h.DeleteBills = &DeleteBills;
    h.SaveBill = &SaveBill;
    h.BillServices = &BillServices;
}
