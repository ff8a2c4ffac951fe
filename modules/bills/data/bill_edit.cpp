/*
 * Reads, composes and saves a single billing document with its entries, and serves the pick lists,
 * state marks, registry calls, deletion and event protocol around it. Data goes from Load or
 * NewDocument and Entries into plain structs, and back through EntriesJson and ParamsJson into
 * Save, which hands the texts to BillMaking. Nothing is kept between calls: the connection's
 * transaction is the only shared state. The selects made here run inside Read, which ends a
 * transaction it caused, and the changes made here run inside InUnit, which commits or rolls back
 * as a whole. Numbering goes through TBillDocuments instead, as a step separate from saving.
 */
#include "bills/data/bill_edit.h"

#include "bills/data/bill_making.h"
#include "bills/data/bill_documents.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/html_utils.h"
#include "ground/exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace {

// Builds the text form of a PostgreSQL array, to be bound as one parameter and cast to bigint[]:
// ids 5 and 7 give "{5,7}", and an empty list gives "{}", which casts to an empty array rather
// than NULL.
QString IdArray(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The reverse of IdArray, for arrays the server returns cast to text. "{5,7}" gives 5 and 7; "{}"
// and an empty text both give an empty list, because empty parts are skipped. A part that is not a
// number, such as NULL, would come out as 0.
QList<qint64> IdList(const QString &AText)
{
    QList<qint64> out;
    QString t = AText;
    t.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    for (const QString &v : t.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << v.trimmed().toLongLong();
    return out;
}

// Zero and negative ids mean "not set" here and are bound as SQL NULL, so that a query can test
// the parameter with "is null" or pass the absence on to a routine.
QVariant Id(qint64 AId) { return AId > 0 ? QVariant(AId) : QVariant(); }
// An empty text is bound as NULL, which is what switches off the optional filters in Contracts and
// Accounts.
QVariant Text(const QString &AText) { return AText.isEmpty() ? QVariant() : QVariant(AText); }
// A date is bound as midnight of that day, since the server side takes a timestamp; an invalid
// date becomes NULL.
QVariant Date(const QDate &ADate) { return ADate.isValid() ? QVariant(QDateTime(ADate, QTime(0, 0))) : QVariant(); }
// Only the first ten characters count, so a time part is ignored. An empty text, as a NULL column
// may read, gives an invalid date, the mark for "no date" throughout these structs.
QDate IsoDate(const QString &AText) { return QDate::fromString(AText.left(10), Qt::ISODate); }
// The pattern must match the to_char format 'YYYY-MM-DD HH24:MI:SS' used in the queries below; any
// other text, including an empty one, gives an invalid value.
QDateTime IsoDateTime(const QString &AText) { return QDateTime::fromString(AText, QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// A writing call is one unit of work on a connection that holds nothing of the caller's.
template <typename F> auto InUnit(TbuDBConnection *ADB, F &&AWork)
{
    // Changes still pending belong to somebody else: going on would either commit them or throw
    // them away together with this work, so the call refuses before touching anything.
    if (ADB->InWriteTransaction())
        throw EbvxException(QStringLiteral("Операция не начата: есть незавершённая транзакция с изменениями. "
                                           "Сохраните или отмените их."));
    // What is open at this point has no pending changes, so ending it loses nothing, and the new
    // unit starts with a transaction of its own.
    if (ADB->InTransaction())
        ADB->Rollback();
    ADB->StartTransaction();
    try {
        // The work must return a value and must not call another method that uses InUnit: the
        // inner call would either refuse to start or end this transaction itself, and the outer
        // unit would no longer be whole.
        auto result = AWork();
        // The commit stands inside the try, so a failure at commit time takes the same way out as
        // a failure in the work: roll back if a transaction is still open, then pass the exception
        // on.
        ADB->Commit();
        return result;
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// A read leaves the connection as it found it.
template <typename F> auto Read(TbuDBConnection *ADB, F &&AWork)
{
    // Remembered before the work, because the select itself may open a transaction. Only one that
    // was not there before is ended afterwards; a caller's transaction, with or without changes,
    // stays open.
    const bool had = ADB->InTransaction();
    try {
        auto result = AWork();
        // The extra test for a writing transaction keeps the rollback from discarding changes,
        // should the work have made some.
        if (!had && ADB->InTransaction() && !ADB->InWriteTransaction())
            ADB->Rollback();
        return result;
    } catch (...) {
        if (!had && ADB->InTransaction() && !ADB->InWriteTransaction())
            ADB->Rollback();
        throw;
    }
}

// Shared reader of the pick lists. The query must select exactly in this order: a numeric id, a
// second text (a code, a currency or an owner id, depending on the list) and the text to show. The
// rows keep the order of the query.
QList<TBillEdit::TChoice> Choices(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams = {})
{
    return Read(ADB, [&] {
        QList<TBillEdit::TChoice> out;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(ASql, TbuDBQueryOptions(), AParams);
        for (; !r->Eof(); r->Next())
            out << TBillEdit::TChoice{r->GetAsInteger(0), r->GetAsWString(1), r->GetAsWString(2)};
        return out;
    });
}

} // namespace

// The codes are compared as whole list elements and with case, so "SOMEPAYED" does not count as a
// match for "PAYED" and both have to be asked for.
bool TBillEdit::THeader::IsPaid() const
{
    return StateCodes.contains(QStringLiteral("PAYED")) || StateCodes.contains(QStringLiteral("SOMEPAYED"));
}

bool TBillEdit::THeader::IsStorned() const { return StateCodes.contains(QStringLiteral("STORNED")); }

// Reads the header in one select and throws when the id does not exist, so a returned header
// always stands for a stored document. The client comes from the document or, when that is empty,
// from its contract. The names of the service groups are found by splitting the comma-separated
// ids, falling back to the single group; with neither, the array is empty and so is the text.
TBillEdit::THeader TBillEdit::Load(TbuDBConnection *ADB, qint64 ABillId)
{
    return Read(ADB, [&] {
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral(
                "select b.bill_id, coalesce(b.client_id, cc.client_id), b.contract_id, coalesce(b.service_group_id, 0), "
                "b.doc_type_id, coalesce(b.account_id, 0), coalesce(b.bill_group_id, 0), coalesce(b.storno_bill_id, 0), "
                "coalesce(b.service_group_ids, b.service_group_id::text, ''), "
                "coalesce((select string_agg(sg.name, ', ' order by sg.service_group_id) from service_groups sg "
                "  where sg.service_group_id = any (string_to_array(coalesce(b.service_group_ids, "
                "    b.service_group_id::text, ''), ',')::bigint[])), ''), "
                "coalesce(c.code, c.name, ''), coalesce(cc.ident, ''), coalesce(dt.name, ''), coalesce(dt.code, ''), "
                "coalesce(b.oper_code, ''), coalesce(b.currency, ''), coalesce(b.bill_base, ''), "
                "coalesce(b.bill_number, ''), coalesce(b.remark, ''), to_char(b.bill_date, 'YYYY-MM-DD'), "
                "to_char(b.begin_date, 'YYYY-MM-DD'), to_char(b.end_date, 'YYYY-MM-DD'), b.nds_usage, b.is_manual, "
                "b.total_sum::text, b.nds_sum::text, b.payed_sum::text, "
                "coalesce((select string_agg(t.code, ',' order by s.create_dt, t.bill_state_type_id) from bill_states s "
                "  join bill_state_types t on t.bill_state_type_id = s.bill_state_type_id where s.bill_id = b.bill_id), ''), "
                "coalesce(bvx_bill_payed_code(b.total_sum, b.payed_sum), ''), "
                "coalesce(b.paym_acc_doc_num, ''), to_char(b.paym_acc_doc_date, 'YYYY-MM-DD'), coalesce(b.corr_doc_num, ''), "
                "to_char(b.corr_doc_date, 'YYYY-MM-DD'), to_char(b.received_date, 'YYYY-MM-DD'), "
                "coalesce(b.received_name, ''), to_char(b.change_date_manual, 'YYYY-MM-DD'), "
                "coalesce(bvx_bill.replaced_storno_bill(b.bill_id), 0), coalesce(b.doc_no, 0) "
                "from bills b join doc_types dt on dt.doc_type_id = b.doc_type_id "
                "left join client_contracts cc on cc.contract_id = b.contract_id "
                "left join clients c on c.client_id = coalesce(b.client_id, cc.client_id) where b.bill_id = :1"),
            TbuDBQueryOptions(), QVariantList{ABillId});
        if (r->Eof())
            throw EbvxException(QStringLiteral("Документ %1 не найден").arg(ABillId));
        // The positions below follow the select list one by one, 0 to 37. A column put in the
        // middle of the query shifts all the later ones, so a new one is best added at the end.
        THeader h;
        h.Id = r->GetAsInteger(0);
        h.ClientId = r->GetAsInteger(1);
        h.ContractId = r->GetAsInteger(2);
        h.ServiceGroupId = r->GetAsInteger(3);
        h.DocTypeId = r->GetAsInteger(4);
        h.AccountId = r->GetAsInteger(5);
        h.BillGroupId = r->GetAsInteger(6);
        h.StornoBillId = r->GetAsInteger(7);
        h.ServiceGroupIds = r->GetAsString(8);
        h.ServiceGroupNames = r->GetAsWString(9);
        h.Client = r->GetAsWString(10);
        h.Contract = r->GetAsWString(11);
        h.DocType = r->GetAsWString(12);
        h.DocTypeCode = r->GetAsWString(13);
        h.OperCode = r->GetAsWString(14);
        h.Currency = r->GetAsString(15);
        h.Base = r->GetAsWString(16);
        h.Number = r->GetAsWString(17);
        h.Remark = r->GetAsWString(18);
        h.BillDate = IsoDate(r->GetAsString(19));
        h.BeginDate = IsoDate(r->GetAsString(20));
        h.EndDate = IsoDate(r->GetAsString(21));
        h.NdsIncluded = r->GetAsInteger(22) != 0;
        h.IsManual = r->GetAsInteger(23) != 0;
        h.Total = r->GetAsString(24);
        h.Nds = r->GetAsString(25);
        h.Payed = r->GetAsString(26);
        h.StateCodes = r->GetAsString(27).split(QLatin1Char(','), Qt::SkipEmptyParts);
        // The payment state is computed from the total and the paid sum, not only read from the
        // stored states. It is added unless already present, so IsPaid sees it even when no such
        // state row exists, and the list gets no duplicate from it.
        const QString payed = r->GetAsString(28);
        if (!payed.isEmpty() && !h.StateCodes.contains(payed))
            h.StateCodes << payed;
        h.PaymAccDocNum = r->GetAsWString(29);
        h.PaymAccDocDate = IsoDate(r->GetAsString(30));
        h.CorrDocNum = r->GetAsWString(31);
        h.CorrDocDate = IsoDate(r->GetAsString(32));
        h.ReceivedDate = IsoDate(r->GetAsString(33));
        h.ReceivedName = r->GetAsWString(34);
        h.ChangeDateManual = IsoDate(r->GetAsString(35));
        h.ReplaceStornoBillId = r->GetAsInteger(36);
        h.DocNo = r->GetAsInteger(37);
        // A correction or a storno document is not a primary document.
        h.BaseDocType = h.DocTypeCode != QStringLiteral("BILL_CORR") && h.StornoBillId == 0;
        return h;
    });
}

// Returns the entries in display order; a document without entries, or an unknown id, gives an
// empty list and no error. An entry without a currency takes the document's, and the second pair
// of sums falls back to the first where it is empty.
QList<TBillEdit::TEntry> TBillEdit::Entries(TbuDBConnection *ADB, qint64 ABillId)
{
    return Read(ADB, [&] {
        QList<TEntry> out;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral(
                "select e.doc_entry_id, coalesce(e.entry_type_id, 0), coalesce(e.linked_service_type_id, 0), "
                "coalesce(e.sort_order, 0), coalesce(e.name, ''), coalesce(t.name, ''), "
                "coalesce(e.currency, b.currency, ''), coalesce(e.value_name, ''), coalesce(e.value_sum::text, ''), "
                "e.amount::text, e.nds_sum::text, coalesce(e.total_sum_c, e.amount)::text, "
                "coalesce(e.nds_sum_c, e.nds_sum)::text, e.rate::text, to_char(e.rate_dt, 'YYYY-MM-DD'), "
                "to_char(e.begin_dt, 'YYYY-MM-DD'), to_char(e.end_dt, 'YYYY-MM-DD'), e.is_manual, e.is_modified, "
                "e.is_incorrect, "
                "coalesce(e.name, '') || case when e.begin_dt is null then '' else ' (' || to_char(e.begin_dt, 'DD.MM.YYYY') "
                "  || ' - ' || coalesce(to_char(e.end_dt, 'DD.MM.YYYY'), '') || ')' end "
                "from doc_entries e join bills b on b.bill_id = e.bill_id "
                "left join bill_entry_types t on t.bill_entry_type_id = e.entry_type_id "
                "where e.bill_id = :1 order by e.sort_order nulls last, e.name, e.doc_entry_id"),
            TbuDBQueryOptions(), QVariantList{ABillId});
        for (; !r->Eof(); r->Next()) {
            TEntry e;
            e.Id = r->GetAsInteger(0);
            e.EntryTypeId = r->GetAsInteger(1);
            e.ServiceTypeId = r->GetAsInteger(2);
            // An entry without a sort order reads as 0 here although the query puts it last, so
            // sorting again by this field alone would move it to the front.
            e.SortOrder = r->GetAsInteger(3);
            e.Name = r->GetAsWString(4);
            e.EntryType = r->GetAsWString(5);
            e.Currency = r->GetAsString(6);
            e.ValueName = r->GetAsWString(7);
            e.ValueSum = r->GetAsString(8);
            e.Total = r->GetAsString(9);
            e.Nds = r->GetAsString(10);
            e.TotalC = r->GetAsString(11);
            e.NdsC = r->GetAsString(12);
            e.Rate = r->GetAsString(13);
            e.RateDt = IsoDate(r->GetAsString(14));
            e.BeginDt = IsoDate(r->GetAsString(15));
            e.EndDt = IsoDate(r->GetAsString(16));
            e.IsManual = r->GetAsInteger(17) != 0;
            e.IsModified = r->GetAsInteger(18) != 0;
            e.IsIncorrect = r->GetAsInteger(19) != 0;
            // The name with its dates, ready for display: an entry from 1 to 30 November reads
            // "name (01.11.2026 - 30.11.2026)". Without a begin date it is the bare name; without
            // an end date the part after the dash stays empty.
            e.Period = r->GetAsWString(20);
            out << e;
        }
        return out;
    });
}

// Replaces the month and year of AFrom in the text with those of ATo. With 01.11.2026 and
// 01.12.2026, "Услуги связи за ноябрь 2026 г." becomes "Услуги связи за декабрь 2026 г.". Only the
// first occurrence is changed, and a text that does not name the month comes back as it was.
QString TBillEdit::BaseForPeriod(const QString &ABase, const QDate &AFrom, const QDate &ATo)
{
    // A basis that names the template's month ("Услуги связи за ноябрь 2026 г.") names the new one.
    static const char *const months[] = {"январь", "февраль", "март",    "апрель",  "май",    "июнь",
                                         "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
    // The month is used as an index into the names, and an invalid date has month 0, so this test
    // must stay ahead of the calls below.
    if (!AFrom.isValid() || !ATo.isValid())
        return ABase;
    const auto month = [](const QDate &D) {
        return QString::fromUtf8(months[D.month() - 1]) + u' ' + QString::number(D.year());
    };
    // The search text includes the year, so a basis that names the same month of another year is
    // left alone.
    const QString was = month(AFrom);
    const qsizetype at = ABase.indexOf(was, 0, Qt::CaseInsensitive);
    if (at < 0)
        return ABase;
    // The search ignores case, so the case of the first letter is carried over from the text
    // found: "Ноябрь 2026" becomes "Декабрь 2026".
    QString now = month(ATo);
    if (ABase.at(at).isUpper())
        now[0] = now.at(0).toUpper();
    return QString(ABase).replace(at, was.size(), now);
}

// Prepares a manual document for the calendar month of AToday, in memory only. A template, which
// may be null, lends its client, contract, service groups, operator, currency, type and basis; its
// id, number, account, sums and states are not taken over, so the result is not mistaken for the
// template itself.
TBillEdit::THeader TBillEdit::NewDocument(const THeader *ATemplate, const QDate &AToday)
{
    THeader h;
    h.IsManual = true;
    h.BillDate = AToday;
    h.BeginDate = QDate(AToday.year(), AToday.month(), 1);
    // The last day is found by going one month ahead and one day back, which suits every month
    // length and the turn of the year: 01.12.2026 goes to 01.01.2027 and then to 31.12.2026.
    h.EndDate = h.BeginDate.addMonths(1).addDays(-1);
    if (ATemplate) {
        h.ClientId = ATemplate->ClientId;
        h.Client = ATemplate->Client;
        h.ContractId = ATemplate->ContractId;
        h.Contract = ATemplate->Contract;
        h.ServiceGroupId = ATemplate->ServiceGroupId;
        h.ServiceGroupIds = ATemplate->ServiceGroupIds;
        h.ServiceGroupNames = ATemplate->ServiceGroupNames;
        h.OperCode = ATemplate->OperCode;
        // Needs the new begin date set above: the basis moves from the template's month to that of
        // the new period.
        h.Base = BaseForPeriod(ATemplate->Base, ATemplate->BeginDate, h.BeginDate);
        h.Currency = ATemplate->Currency;
        h.DocTypeId = ATemplate->DocTypeId;
    }
    return h;
}

// Numbers a document only if a default numerator exists for its type or for all types. True means
// that numbering was run; false means that no numerator fits or the document has no id yet.
bool TBillEdit::NumberIfNumerated(TbuDBConnection *ADB, qint64 ABillId, qint64 ADocTypeId)
{
    const bool numerated = Read(ADB, [&] {
        return ADB
                   ->Select(QStringLiteral("select count(*) from numerators where obj_type = 2 and is_default = 1 "
                                           "and (doc_type_id is null or doc_type_id = cast(:1 as bigint))"),
                            QVariantList{Id(ADocTypeId)})
                   .toLongLong()
               > 0;
    });
    if (!numerated || ABillId <= 0)
        return false;
    // Asks for no renumbering and for a number only where it is empty, so one already given is
    // meant to stay. Numbering commits by itself, so the document has to be saved before, and a
    // later failure in the caller does not take the number back.
    TBillDocuments::Numerate(ADB, {ABillId}, false, true);
    return true;
}

// Turns the entries into the JSON array that Save passes on. Ids and sums travel as texts, because
// a JSON number in Qt may go through a double and lose decimal digits. Fields without a value are
// mostly left out, but the four sums are written even when empty. The manual and incorrect marks
// and the display period are not sent.
QString TBillEdit::EntriesJson(const QList<TEntry> &AEntries)
{
    QJsonArray a;
    for (const TEntry &e : AEntries) {
        QJsonObject o;
        // An entry just added has no id, and the missing key is what tells it from a stored one.
        if (e.Id > 0)
            o.insert(QStringLiteral("id"), QString::number(e.Id));
        o.insert(QStringLiteral("name"), e.Name);
        if (e.EntryTypeId > 0)
            o.insert(QStringLiteral("entry_type_id"), QString::number(e.EntryTypeId));
        if (e.ServiceTypeId > 0)
            o.insert(QStringLiteral("service_type_id"), QString::number(e.ServiceTypeId));
        o.insert(QStringLiteral("total"), e.Total);
        o.insert(QStringLiteral("nds"), e.Nds);
        o.insert(QStringLiteral("total_c"), e.TotalC);
        o.insert(QStringLiteral("nds_c"), e.NdsC);
        if (!e.Currency.isEmpty())
            o.insert(QStringLiteral("currency"), e.Currency);
        // An entry without a rate is sent with 1, so its sums are not left without a factor.
        o.insert(QStringLiteral("rate"), e.Rate.isEmpty() ? QStringLiteral("1") : e.Rate);
        if (e.RateDt.isValid())
            o.insert(QStringLiteral("rate_dt"), e.RateDt.toString(Qt::ISODate));
        if (!e.ValueSum.isEmpty())
            o.insert(QStringLiteral("value_sum"), e.ValueSum);
        if (!e.ValueName.isEmpty())
            o.insert(QStringLiteral("value_name"), e.ValueName);
        o.insert(QStringLiteral("sort_order"), QString::number(e.SortOrder));
        o.insert(QStringLiteral("is_modified"), e.IsModified ? QStringLiteral("1") : QStringLiteral("0"));
        if (e.BeginDt.isValid())
            o.insert(QStringLiteral("begin_dt"), e.BeginDt.toString(Qt::ISODate));
        if (e.EndDt.isValid())
            o.insert(QStringLiteral("end_dt"), e.EndDt.toString(Qt::ISODate));
        a.append(o);
    }
    // jsonb reads "12.50" as text; the routine's record types turn the texts into numbers exactly.
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Unlike the entries, these fields are all present in the object, and an invalid date goes out as
// an empty text. A value the user has cleared therefore arrives as empty, not as a missing key.
QString TBillEdit::ParamsJson(const THeader &AHeader)
{
    const auto date = [](const QDate &D) { return D.isValid() ? D.toString(Qt::ISODate) : QString(); };
    QJsonObject o;
    o.insert(QStringLiteral("paym_acc_doc_num"), AHeader.PaymAccDocNum);
    o.insert(QStringLiteral("paym_acc_doc_date"), date(AHeader.PaymAccDocDate));
    o.insert(QStringLiteral("corr_doc_num"), AHeader.CorrDocNum);
    o.insert(QStringLiteral("corr_doc_date"), date(AHeader.CorrDocDate));
    o.insert(QStringLiteral("received_date"), date(AHeader.ReceivedDate));
    o.insert(QStringLiteral("received_name"), AHeader.ReceivedName);
    o.insert(QStringLiteral("change_date_manual"), date(AHeader.ChangeDateManual));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Stores the header, the entries and the additional fields, then sets the grouping index, all in
// one unit. An exception from either step leaves the stored document as it was, and the caller
// must not have unsaved changes of its own on the connection.
qint64 TBillEdit::Save(TbuDBConnection *ADB, const THeader &AHeader, const QList<TEntry> &AEntries)
{
    const QString json = EntriesJson(AEntries);
    // The grouping index is set in the same unit of work, so that a refused index leaves the
    // whole save undone; the plan of a manual document follows it.
    return InUnit(ADB, [&] {
        const qint64 id = BillMaking().SaveBill(ADB, AHeader, json, ParamsJson(AHeader));
        // Takes the id SaveBill has just returned, which for a new document is not in the header.
        // The value given back to the caller is the one this call returns, so a caller should go
        // on with it rather than with the header's id.
        return ADB->Select(QStringLiteral("select bvx_bill.set_doc_no(cast(:1 as bigint), cast(:2 as bigint))"),
                           QVariantList{id, AHeader.DocNo})
            .toLongLong();
    });
}

// Returns the rate multiplied by 10000 and rounded, so that it can be handled as a whole number: a
// rate of 0.2 comes back as 2000. No rate gives 0. An invalid date and an empty currency are
// passed as NULL.
qint64 TBillEdit::NdsRate(TbuDBConnection *ADB, const QDate &ADate, const QString &ACurrency)
{
    return Read(ADB, [&] {
        return ADB
            ->Select(QStringLiteral("select coalesce(round(bvx_bill.get_nds(cast(:1 as timestamp), cast(:2 as varchar)) "
                                    "* 10000), 0)::bigint"),
                     QVariantList{Date(ADate), Text(ACurrency)})
            .toLongLong();
    });
}

// Only the parameter value "1", apart from surrounding spaces, counts as yes; a missing parameter
// and a client that is not chosen both give false.
bool TBillEdit::IsDiplomat(TbuDBConnection *ADB, qint64 AClientId)
{
    if (AClientId <= 0)
        return false;
    return Read(ADB, [&] {
        return ADB->Select(QStringLiteral("select coalesce(get_client_param(:1, 'C_DIPLOMAT', 0), '')"),
                           QVariantList{AClientId})
                   .toString()
                   .trimmed() == QStringLiteral("1");
    });
}

// Collects the service groups of a contract as joined ids and names, in the order the routine
// returns them. AAllowed narrows them: a null pointer means no restriction, while an empty list
// lets nothing through.
TBillEdit::TGroups TBillEdit::ContractGroups(TbuDBConnection *ADB, qint64 AContractId, const QList<qint64> *AAllowed)
{
    TGroups g;
    if (AContractId <= 0)
        return g;
    const QList<TChoice> all = Choices(
        ADB, QStringLiteral("select service_group_id, '', name from bvx_bill.contract_service_groups(:1)"),
        QVariantList{AContractId});
    QStringList ids, names;
    for (const TChoice &c : all) {
        if (AAllowed && !AAllowed->contains(c.Id))
            continue;
        ids << QString::number(c.Id);
        names << c.Name;
    }
    // Single is filled only when exactly one group is left after the filter. With none or several
    // it keeps its default, and Ids is the field to use.
    if (ids.size() == 1)
        g.Single = ids.first().toLongLong();
    g.Ids = ids.join(QLatin1Char(','));
    g.Names = names.join(QStringLiteral(", "));
    return g;
}

// Finds contracts by a part of their number or of the client's code or name, ignoring case. Blank
// text is bound as NULL and lists all, but in each case no more than the first 200 come back, so a
// missing contract calls for a longer search text. The second field carries the client's id as
// text.
QList<TBillEdit::TChoice> TBillEdit::Contracts(TbuDBConnection *ADB, const QString &AText)
{
    return Choices(ADB,
                   QStringLiteral("select cc.contract_id, cc.client_id::text, cc.ident || ' — ' || coalesce(c.code, c.name, '') "
                                  "from client_contracts cc join clients c on c.client_id = cc.client_id "
                                  "where cast(:1 as varchar) is null or upper(cc.ident) like '%' || upper(:1) || '%' "
                                  "or upper(coalesce(c.code, '')) like '%' || upper(:1) || '%' "
                                  "or upper(coalesce(c.name, '')) like '%' || upper(:1) || '%' "
                                  "order by cc.ident, cc.contract_id limit 200"),
                   QVariantList{Text(AText.trimmed())});
}

QList<TBillEdit::TChoice> TBillEdit::DocTypes(TbuDBConnection *ADB)
{
    // The code is coalesced before the comparison because NULL <> 'B_BALANCE' is not true in SQL:
    // without it, types that have no code would vanish from the list.
    return Choices(ADB, QStringLiteral("select doc_type_id, coalesce(code, ''), name from doc_types "
                                       "where coalesce(code, '') <> 'B_BALANCE' order by name, doc_type_id"));
}

QList<TBillEdit::TChoice> TBillEdit::Currencies(TbuDBConnection *ADB)
{
    // The rows have no numeric id, so it is 0 for all of them; the currency code in the second
    // field is what identifies a choice.
    return Choices(ADB, QStringLiteral("select 0, currency, currency || ' ' || name from currencies order by currency"));
}

QList<TBillEdit::TServiceSum> TBillEdit::BillServices(TbuDBConnection *ADB, qint64 ABillId)
{
    return BillMaking().BillServices(ADB, ABillId);
}

QList<TBillEdit::TChoice> TBillEdit::Operators(TbuDBConnection *ADB)
{
    // As with the currencies, the id is 0 throughout and the operator's code in the second field
    // is the key.
    return Choices(ADB, QStringLiteral("select 0, oper_code, name from operators order by name, oper_code"));
}

QList<TBillEdit::TChoice> TBillEdit::BillGroups(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select bill_group_id, '', name from bill_groups order by name, bill_group_id"));
}

QList<TBillEdit::TChoice> TBillEdit::EntryTypes(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select bill_entry_type_id, coalesce(code, ''), name from bill_entry_types "
                                       "order by name, bill_entry_type_id"));
}

QList<TBillEdit::TChoice> TBillEdit::ServiceTypes(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select service_type_id, '', name from service_types order by name, service_type_id"));
}

// Lists the client's accounts that fit the given contract, currency and operator; a condition that
// is not set does not filter. An account with no contract or operator of its own fits any: for
// contract 7, both the accounts of contract 7 and those without a contract are listed.
QList<TBillEdit::TChoice> TBillEdit::Accounts(TbuDBConnection *ADB, qint64 AClientId, qint64 AContractId,
                                              const QString &ACurrency, const QString &AOperCode)
{
    if (AClientId <= 0)
        return {};
    return Choices(ADB,
                   QStringLiteral("select a.account_id, a.currency, coalesce(a.name, a.account_id::text) "
                                  "|| coalesce(' (' || nullif(a.remark, '') || ')', '') from accounts a "
                                  "where a.client_id = :1 and (cast(:2 as bigint) is null or coalesce(a.contract_id, :2) = :2) "
                                  "and (cast(:3 as varchar) is null or a.currency = :3) "
                                  "and (cast(:4 as varchar) is null or coalesce(a.oper_code, :4) = :4) "
                                  "order by a.name, a.account_id"),
                   QVariantList{AClientId, Id(AContractId), Text(ACurrency), Text(AOperCode)});
}

// Sets or removes a state on many documents in one unit and returns the date the server reports
// for each. AOp is handed to the routine and must be 1 or -1; any other value, like an empty list,
// returns an empty result without touching the database.
QHash<qint64, QDateTime> TBillEdit::SetState(TbuDBConnection *ADB, const QList<qint64> &AIds, const QString &ACode,
                                             const QDateTime &ADate, int AOp)
{
    QHash<qint64, QDateTime> out;
    if (AIds.isEmpty() || (AOp != 1 && AOp != -1))
        return out;
    return InUnit(ADB, [&] {
        // One row per stored date: a mark of many documents reads back as a few rows.
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select coalesce(to_char(create_dt, 'YYYY-MM-DD HH24:MI:SS'), ''), array_agg(bill_id)::text "
                           "from bvx_bill.set_state(cast(:1 as bigint[]), cast(:2 as varchar), cast(:3 as timestamp), "
                           "cast(:4 as bigint)) group by create_dt"),
            TbuDBQueryOptions(),
            QVariantList{IdArray(AIds), ACode, ADate.isValid() ? QVariant(ADate) : QVariant(), qint64(AOp)});
        for (; !r->Eof(); r->Next()) {
            // A NULL date arrives as an empty text and becomes an invalid value, yet its documents
            // are still put into the result, so the presence of a key does not mean that there is
            // a date.
            const QDateTime at = IsoDateTime(r->GetAsString(0));
            for (qint64 id : IdList(r->GetAsString(1)))
                out.insert(id, at);
        }
        r.reset();
        return out;
    });
}

// Reads when each document got the state with the given code, compared without case. Documents
// that do not have the state are missing from the result, which ProposedStateDate relies on.
QHash<qint64, QDateTime> TBillEdit::StateDates(TbuDBConnection *ADB, const QList<qint64> &AIds, const QString &ACode)
{
    return Read(ADB, [&] {
        QHash<qint64, QDateTime> out;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select s.bill_id, to_char(s.create_dt, 'YYYY-MM-DD HH24:MI:SS') from bill_states s "
                           "join bill_state_types t on t.bill_state_type_id = s.bill_state_type_id "
                           "where s.bill_id = any (cast(:1 as bigint[])) and upper(t.code) = upper(:2)"),
            TbuDBQueryOptions(), QVariantList{IdArray(AIds), ACode});
        for (; !r->Eof(); r->Next())
            out.insert(r->GetAsInteger(0), IsoDateTime(r->GetAsString(1)));
        return out;
    });
}

// Proposes the day the documents share, or the working day when they differ. If two are both
// marked 5 March, whatever the time, the result is 5 March; if one is marked on 6 March, or has no
// valid date, it is AWorkDate. An empty list also gives AWorkDate.
QDate TBillEdit::ProposedStateDate(const QList<qint64> &AIds, const QHash<qint64, QDateTime> &ADates,
                                   const QDate &AWorkDate)
{
    QDate d;
    for (qint64 id : AIds) {
        const auto it = ADates.constFind(id);
        if (it == ADates.constEnd() || !it->isValid())
            return AWorkDate;
        if (!d.isValid())
            d = it->date();
        else if (it->date() != d)
            return AWorkDate;
    }
    return d.isValid() ? d : AWorkDate;
}

// Lists the states of a document from the oldest on, with the person who set each. Joining a NULL
// last name gives NULL in SQL, so a person without one, or not found at all, is shown by id.
QList<TBillEdit::TStateRow> TBillEdit::StateHistory(TbuDBConnection *ADB, qint64 ABillId)
{
    return Read(ADB, [&] {
        QList<TStateRow> out;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select t.name, coalesce(p.last_name || coalesce(' ' || p.first_name, ''), s.personal_id::text, ''), "
                           "to_char(s.create_dt, 'YYYY-MM-DD HH24:MI:SS') from bill_states s "
                           "join bill_state_types t on t.bill_state_type_id = s.bill_state_type_id "
                           "left join personal p on p.personal_id = s.personal_id "
                           "where s.bill_id = :1 order by s.create_dt, t.bill_state_type_id"),
            TbuDBQueryOptions(), QVariantList{ABillId});
        for (; !r->Eof(); r->Next())
            out << TStateRow{r->GetAsWString(0), r->GetAsWString(1), IsoDateTime(r->GetAsString(2))};
        return out;
    });
}

// Runs the registration in one unit and returns the ids the routine reports, which need not be
// taken as equal to AIds. A registry id of 0 is passed as NULL.
QList<qint64> TBillEdit::Register(TbuDBConnection *ADB, const QList<qint64> &AIds, qint64 ARegistryId)
{
    if (AIds.isEmpty())
        return {};
    return InUnit(ADB, [&] {
        return IdList(ADB->Select(QStringLiteral("select bvx_bill.register_bills(cast(:1 as bigint[]), cast(:2 as bigint))::text"),
                                  QVariantList{IdArray(AIds), Id(ARegistryId)})
                          .toString());
    });
}

QList<qint64> TBillEdit::Unregister(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        return {};
    return InUnit(ADB, [&] {
        // The array comes back as text because IdList parses that form; a NULL result reads as an
        // empty list.
        return IdList(ADB->Select(QStringLiteral("select bvx_bill.unregister_bills(cast(:1 as bigint[]))::text"),
                                  QVariantList{IdArray(AIds)})
                          .toString());
    });
}

// Describes for display the documents that bills_with_children returns for the given ids, highest
// id first. The joins to client, contract and service group are outer ones, so a document that
// lacks any of these still appears, with empty texts.
QList<TBillEdit::TProblem> TBillEdit::ProblemBills(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        return {};
    return Read(ADB, [&] {
        QList<TProblem> out;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select b.bill_id, coalesce(c.code, c.name, ''), coalesce(cc.ident, ''), coalesce(sg.name, ''), "
                           "coalesce(b.bill_number, ''), coalesce(b.remark, ''), to_char(b.begin_date, 'YYYY-MM-DD'), "
                           "to_char(b.end_date, 'YYYY-MM-DD'), b.is_manual "
                           "from bvx_bill.bills_with_children(cast(:1 as bigint[])) p(id) join bills b on b.bill_id = p.id "
                           "left join service_groups sg on sg.service_group_id = b.service_group_id "
                           "left join client_contracts cc on cc.contract_id = b.contract_id "
                           "left join clients c on c.client_id = coalesce(b.client_id, cc.client_id) "
                           "order by b.bill_id desc"),
            TbuDBQueryOptions(), QVariantList{IdArray(AIds)});
        for (; !r->Eof(); r->Next()) {
            TProblem p;
            p.Id = r->GetAsInteger(0);
            p.Client = r->GetAsWString(1);
            p.Contract = r->GetAsWString(2);
            p.ServiceGroup = r->GetAsWString(3);
            p.Number = r->GetAsWString(4);
            p.Remark = r->GetAsWString(5);
            p.BeginDate = IsoDate(r->GetAsString(6));
            p.EndDate = IsoDate(r->GetAsString(7));
            p.IsManual = r->GetAsInteger(8) != 0;
            out << p;
        }
        return out;
    });
}

// The whole list is deleted in one unit: an exception on one document undoes the deletion of the
// others. The ids returned are those DeleteBills reports, and AWithRefs is passed to it unchanged.
QList<qint64> TBillEdit::Delete(TbuDBConnection *ADB, const QList<qint64> &AIds, bool AWithRefs)
{
    if (AIds.isEmpty())
        return {};
    return InUnit(ADB, [&] {
        return BillMaking().DeleteBills(ADB, AIds, AWithRefs);
    });
}

// Reads the protocol rows of a document in the order they were written. Missing job and document
// ids become 0, and the level is cut to its first character, with '0' standing in for an empty
// one.
QList<TBillEdit::TLogRow> TBillEdit::EventLog(TbuDBConnection *ADB, qint64 ABillId)
{
    return Read(ADB, [&] {
        QList<TLogRow> out;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select event_log_bill_id, coalesce(job_id, 0), coalesce(bill_id, 0), event_level, "
                           "to_char(event_dt, 'YYYY-MM-DD HH24:MI:SS'), coalesce(description, '') from event_log_bills "
                           "where bill_id = :1 order by event_log_bill_id"),
            TbuDBQueryOptions(), QVariantList{ABillId});
        for (; !r->Eof(); r->Next()) {
            TLogRow l;
            l.Id = r->GetAsInteger(0);
            l.JobId = r->GetAsInteger(1);
            l.BillId = r->GetAsInteger(2);
            { const QString lv = r->GetAsString(3); l.Level = lv.isEmpty() ? QChar(u'0') : lv.at(0); }
            l.Dt = IsoDateTime(r->GetAsString(4));
            l.Description = r->GetAsWString(5);
            out << l;
        }
        return out;
    });
}

// Renders the protocol as a complete HTML page. The rows are taken by value, so sorting them
// leaves the caller's list alone. ALevelImage gives the image number for a level; without it every
// image is number 0. An empty protocol either throws or gives an empty table, as ARaiseIfEmpty
// says.
QString TBillEdit::CreationProtocolHTML(QList<TLogRow> ARows, bool ARaiseIfEmpty,
                                        const std::function<int(QChar)> &ALevelImage)
{
    if (ARaiseIfEmpty && ARows.isEmpty())
        throw EbvxException(QStringLiteral("Протокол создания документов пуст"));
    std::stable_sort(ARows.begin(), ARows.end(), [](const TLogRow &A, const TLogRow &B) { return A.Id < B.Id; });
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Протокол создания документов</title>"
                                  "</head><body>\n<table border=0 width=100% cellspacing=1 cellpadding=2>\n");
    // Start values that no row from EventLog has, since missing ids are read as 0; the first row
    // therefore opens a group.
    qint64 lastBill = -1, lastJob = -1;
    QChar lastLevel;
    bool colour = true;
    for (const TLogRow &r : ARows) {
        // A change of document or job starts a new group: the background switches and the level is
        // forgotten, so the group's first row shows its image again. As the colour starts as true,
        // the first group gets #F0FFF0, the second #FFFFF0, and so on in turn.
        if (r.BillId != lastBill || r.JobId != lastJob) {
            colour = !colour;
            lastBill = r.BillId;
            lastJob = r.JobId;
            lastLevel = QChar();
        }
        const QString bg = colour ? QStringLiteral("bgcolor=#FFFFF0") : QStringLiteral("bgcolor=#F0FFF0");
        html += QStringLiteral("<tr><td width=24 %1>").arg(bg);
        // Within a group the image appears only where the level changes: levels 1, 1, 2 give an
        // image, a blank and an image.
        if (!lastLevel.isNull() && r.Level == lastLevel)
            html += QStringLiteral("&nbsp;");
        else {
            html += QStringLiteral("<img border=0 transp src=\"%1\">").arg(ALevelImage ? ALevelImage(r.Level) : 0);
            lastLevel = r.Level;
        }
        // Escaping has to come before the line breaks are replaced, or the inserted br tags would
        // be escaped too and show as text. An empty description becomes a hard space so that the
        // cell is not empty.
        QString text = r.Description.isEmpty() ? QStringLiteral("&nbsp;") : HTMLEscape(r.Description);
        // A line break of any kind shows as one.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        // The pair was replaced first; had the single characters gone first, each Windows line end
        // would give two breaks.
        text.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
        text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        // Both values go into one arg call, which fills the places in a single pass. With chained
        // calls, a "%1" or "%2" inside a description could be taken for a place to fill.
        html += QStringLiteral("</td><td %1><li>%2</td></tr>\n").arg(bg, text);
    }
    html += QStringLiteral("</table>\n</body></html>");
    return html;
}
