/*
 * Reads the entries of chosen documents with one query and turns the stored values into what a
 * grid shows. List fills the rows; Image, PeriodText and Amount keep no state and need no
 * connection, so they work on a row's values in any order. Amounts stay the server's decimal text
 * until TBillInfo converts them for a sign test or for display.
 */
#include "bills/data/bill_entries.h"

#include "bills/data/bill_info.h"
#include "bills/data/bill_units.h"

#include "base/db_connection.h"
#include "base/db_records.h"

using bvxbillunits::IdArray;

QList<TBillEntries::TRow> TBillEntries::List(TbuDBConnection *ADB, const QList<qint64> &ABillIds)
{
    QList<TRow> out;
    if (ABillIds.isEmpty())
        return out;
    // Entries of the billing run carry no amounts of their own in the document's currency: they
    // are in it already, at rate 1.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral(
            "select e.doc_entry_id, e.bill_id, coalesce(bvx_bill_fmt.bill_name(e.bill_id), ''), coalesce(e.name, ''), "
            "coalesce(t.name, ''), coalesce(e.value_sum::text, ''), coalesce(e.value_name, ''), e.nds_sum::text, "
            "e.amount::text, coalesce(e.currency, b.currency, ''), "
            "(coalesce(e.total_sum_c, e.amount) - coalesce(e.nds_sum_c, e.nds_sum))::text, "
            "coalesce(e.nds_sum_c, e.nds_sum)::text, coalesce(e.total_sum_c, e.amount)::text, coalesce(b.currency, ''), "
            "e.rate::text, e.rate_dt::text, e.begin_dt::text, "
            "e.end_dt::text, e.is_manual, e.is_incorrect "
            "from doc_entries e join bills b on b.bill_id = e.bill_id "
            "left join bill_entry_types t on t.bill_entry_type_id = e.entry_type_id "
            "where e.bill_id = any (cast(:1 as bigint[])) "
            "order by e.bill_id, e.sort_order, e.name, e.doc_entry_id"),
        TbuDBQueryOptions(), QVariantList{IdArray(ABillIds)});
    // Columns are read by position, so a change to the select list must shift these indexes too.
    for (; !r->Eof(); r->Next()) {
        TRow e;
        e.Id = r->GetAsInteger(0);
        e.BillId = r->GetAsInteger(1);
        e.BillName = r->GetAsWString(2);
        e.Name = r->GetAsWString(3);
        e.EntryType = r->GetAsWString(4);
        e.ValueSum = r->GetAsString(5);
        e.ValueName = r->GetAsWString(6);
        e.Nds = r->GetAsString(7);
        e.Total = r->GetAsString(8);
        e.Currency = r->GetAsString(9);
        // The sum without VAT, subtracted by the server: a total of 120.00 with VAT of 20.00 gives
        // 100.00.
        e.QtySumC = r->GetAsString(10);
        e.NdsC = r->GetAsString(11);
        e.TotalC = r->GetAsString(12);
        e.CurrencyC = r->GetAsString(13);
        e.Rate = r->GetAsString(14);
        // The text must match this pattern exactly; an empty one gives an invalid date, which
        // PeriodText leaves out.
        e.RateDt = QDateTime::fromString(r->GetAsString(15), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        e.BeginDt = QDateTime::fromString(r->GetAsString(16), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        e.EndDt = QDateTime::fromString(r->GetAsString(17), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        e.IsManual = r->GetAsInteger(18) != 0;
        e.IsIncorrect = r->GetAsInteger(19) != 0;
        out << e;
    }
    return out;
}

// The first match wins, so an entry has one picture even when several marks apply: a manual entry
// of -5.00 shows imNegative, and imIncorrect if it is also incorrect.
TBillEntries::TImage TBillEntries::Image(const TRow &ARow)
{
    if (ARow.IsIncorrect)
        return imIncorrect;
    // A negative sum is marked before a hand-made one, as in the document's editor.
    if (TBillInfo::Units(ARow.TotalC) < 0)
        return imNegative;
    if (ARow.IsManual)
        return imManual;
    return imNone;
}

// Each valid end adds its own part, so a missing end leaves no stray space and two missing ends
// give an empty text.
QString TBillEntries::PeriodText(const QDateTime &ABegin, const QDateTime &AEnd)
{
    QStringList parts;
    if (ABegin.isValid())
        parts << QStringLiteral("с ") + ABegin.toString(QStringLiteral("dd.MM.yyyy"));
    if (AEnd.isValid())
        parts << QStringLiteral("по ") + AEnd.toString(QStringLiteral("dd.MM.yyyy"));
    return parts.join(QLatin1Char(' '));
}

QString TBillEntries::Amount(const QString &ADecimal)
{
    // Empty text is caught before the conversion, so a missing value stays blank in the grid and
    // is not shown as an amount.
    return ADecimal.isEmpty() ? QString() : TBillInfo::Money(TBillInfo::Units(ADecimal));
}
