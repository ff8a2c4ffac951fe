// The payments and payment documents of a client (see the header).
#include "payments/data/payment_links.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace {

// Optional text for a bind: blank or whitespace-only input becomes a typed SQL null, other input
// is trimmed, so " 100.50 " travels as "100.50". The write calls below pass their optional names,
// codes and sums through it; the sums among them end in a cast to numeric, which an empty string
// would fail.
QVariant TextOrNull(const QString &AText)
{
    return AText.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(AText.trimmed());
}

// An invalid date travels as a null of date-time type, leaving the called routine to decide what a
// missing date means. Unlike DayStart it keeps the time of day.
QVariant DateOrNull(const QDateTime &ADate)
{
    return ADate.isValid() ? QVariant(ADate) : QVariant(QMetaType(QMetaType::QDateTime));
}

// A timestamp(0) as text ("YYYY-MM-DD HH24:MI:SS") read by hand: a tab of 20,000 payments reads three of them a row.
QDateTime Stamp(const QString &AText)
{
    // Text shorter than the full 19 characters, the empty string of a coalesced null included,
    // gives an invalid QDateTime, which is how "not cancelled" or "no incoming date" reaches the
    // caller.
    if (AText.size() < 19)
        return {};
    // Reads ALen digits starting at AFrom without checking that they are digits, so the text must
    // have the fixed ISO layout. In "2024-03-05 14:07:09" n(0, 4) is 2024, n(5, 2) is 3 and n(11,
    // 2) is 14.
    const auto n = [&](int AFrom, int ALen) {
        int v = 0;
        for (int i = AFrom; i < AFrom + ALen; ++i)
            v = v * 10 + (AText[i].unicode() - u'0');
        return v;
    };
    return QDateTime(QDate(n(0, 4), n(5, 2), n(8, 2)), QTime(n(11, 2), n(14, 2), n(17, 2)));
}

// One statement as its own piece of work: committed with it, nothing of it left on failure.
void ExecuteUnit(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    // The commit comes with the statement through qoAutoCommit. Do not call this in the middle of
    // a larger piece of work: its commit or rollback would take in whatever is already pending on
    // the connection. Several statements that must stand or fall together belong in Unit.
    try {
        ADB->Execute(ASql, AParams, TbuDBQueryOptions(qoAutoCommit));
    } catch (...) {
        // The failure may already have ended the transaction, so the rollback depends on one still
        // being open. The exception is then rethrown unchanged for the caller to report.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// One piece of work: committed when it all went through, rolled back otherwise.
template <typename F>
auto Unit(TbuDBConnection *ADB, F AWork)
{
    // The commit sits inside the try block, so a failing commit is rolled back and rethrown like a
    // failing statement. Units must not be nested: the inner commit would end the outer one's
    // transaction halfway.
    try {
        // A void result cannot be held in a variable, so work without a result takes its own
        // branch at compile time. decltype names the type without running AWork, which therefore
        // runs once.
        if constexpr (std::is_void_v<decltype(AWork())>) {
            AWork();
            ADB->Commit();
        } else {
            // The result is taken before the commit and returned after it, so a caller that
            // receives a value, such as a new document's id, knows that the work behind it is
            // committed.
            auto r = AWork();
            ADB->Commit();
            return r;
        }
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// Columns 11 to 20 of a payment row, read by position in ReadPayments; a column added or moved
// here shifts the indexes there. The text ends with a comma because the link sum's expression
// follows as column 21. The file line is the payment's own, else the lowest line pointing at the
// payment, else 0.
const char kPaymentRest[] =
    ", coalesce(p.name, ''), "
    "p.payment_dt::text, coalesce(p.payment_in_dt::text, ''), coalesce(p.cancel_dt::text, ''), coalesce(p.cancel_doc, ''), "
    // Only a cancelled payment names its canceller: no lookup for the others.
    "case when p.cancel_user_id is null then '' else (select coalesce(trim(u.last_name || ' ' || "
    "  coalesce(left(u.first_name, 1) || '.', '')), '') from personal u where u.personal_id = p.cancel_user_id) end, "
    // The file routines mark the line with its payment, not the payment with its line.
    "coalesce(p.payment_file_line_id, (select min(l.payment_file_line_id) from payment_file_lines l "
    "  where l.payment_doc_id = p.payment_doc_id), 0), coalesce(p.parent_payment_doc_id, 0), "
    "bvx_payments.payment_state(p.cancel_dt, p.payment_sum + p.nds_sum, p.rest_payment_sum), "
    "exists (select 1 from fiscal_docs f where f.payment_doc_id = p.payment_doc_id), ";

// The account's and the payment type's names are the columns 3 and 10: kPaymentNames for a read
// with kPaymentFrom, two empty texts for one without its joins (the names then come from
// FillPaymentNames).
const char kPaymentNames[] = "coalesce(a.name, '')|coalesce(pt.name, '')";

// Builds columns 0 to 20. ANames holds two SQL expressions parted by one "|", the account's name
// and then the payment type's, so neither may contain that character, not even in the SQL operator
// "||".
QString PaymentColumns(const QString &ANames)
{
    // Adding 0.00 makes the database write at least two decimals without rounding finer ones: 5
    // comes out as "5.00", 5.125 stays "5.125". The sums remain exact decimal text and are not
    // turned into floating point on the way.
    return QStringLiteral("select p.payment_doc_id, p.client_id, coalesce(p.account_id, 0), ") + ANames.section(u'|', 0, 0)
         + QStringLiteral(", p.currency, "
                          "(p.payment_sum + 0.00)::text, (p.nds_sum + 0.00)::text, (p.payment_sum + p.nds_sum + 0.00)::text, "
                          "(p.rest_payment_sum + 0.00)::text, p.payment_type, ")
         + ANames.section(u'|', 1, 1) + QString::fromLatin1(kPaymentRest);
}

// Left joins keep payments that have no account or whose payment type is not listed. The aliases a
// and pt exist just in reads that use this clause; a condition or a name expression that mentions
// them cannot go with a shorter AFrom.
const char kPaymentFrom[] = " from payment_docs p left join accounts a on a.account_id = p.account_id "
                            "left join payment_types pt on pt.payment_type = p.payment_type ";

// The common reader of payment rows. AWhere is appended straight after the from clause, so it may
// open with further joins before its "where", and it must not carry an ordering, as one by date
// and id follows. ALinkSum is the SQL of the last column: the sum tied to a bill, or '' where no
// link is involved. These pieces become part of the statement text, so values belong in AParams.
QList<TPaymentLinks::TPayment> ReadPayments(TbuDBConnection *ADB, const QString &ALinkSum, const QString &AWhere,
                                           const QVariantList &AParams,
                                           const QString &ANames = QString::fromLatin1(kPaymentNames),
                                           const QString &AFrom = QString::fromLatin1(kPaymentFrom))
{
    QList<TPaymentLinks::TPayment> out;
    // The document's id breaks ties between payments of the same moment, which keeps the order of
    // rows the same from one read to the next.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(PaymentColumns(ANames) + ALinkSum + AFrom + AWhere
                                                      + QStringLiteral(" order by p.payment_dt, p.payment_doc_id"),
                                                  TbuDBQueryOptions(), AParams);
    for (; !r->Eof(); r->Next()) {
        TPaymentLinks::TPayment p;
        // The indexes follow PaymentColumns, then kPaymentRest, then ALinkSum. Columns 3 and 10
        // are empty texts when the caller left the names to FillPaymentNames.
        p.Id = r->GetAsInteger(0);
        p.ClientId = r->GetAsInteger(1);
        p.AccountId = r->GetAsInteger(2);
        p.AccountName = r->GetAsWString(3);
        p.Currency = r->GetAsString(4);
        p.Sum = r->GetAsString(5);
        p.Nds = r->GetAsString(6);
        p.Total = r->GetAsString(7);
        p.Rest = r->GetAsString(8);
        p.PaymentType = r->GetAsString(9);
        p.PaymentTypeName = r->GetAsWString(10);
        p.Name = r->GetAsWString(11);
        p.PaymentDt = Stamp(r->GetAsString(12));
        p.PaymentInDt = Stamp(r->GetAsString(13));
        p.CancelDt = Stamp(r->GetAsString(14));
        p.CancelDoc = r->GetAsWString(15);
        p.CancelUser = r->GetAsWString(16);
        p.PaymentFileLineId = r->GetAsInteger(17);
        p.ParentId = r->GetAsInteger(18);
        p.State = int(r->GetAsInteger(19));
        p.HasFiscalDocs = r->GetAsVariant(20).toBool();
        p.LinkSum = r->GetAsString(21);
        out << p;
    }
    return out;
}

// The names of the rows' accounts and payment types, read once for all rows instead of joined to
// each: the client's accounts and the few payment types, and any other account by itself.
void FillPaymentNames(TbuDBConnection *ADB, qint64 AClientId, QList<TPaymentLinks::TPayment> &APayments)
{
    // Without rows both name queries would be wasted.
    if (APayments.isEmpty())
        return;
    // Lookup tables for this one call, so a renamed account or payment type shows at the next
    // read.
    QHash<qint64, QString> accounts;
    QHash<QString, QString> types;
    {
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select a.account_id, coalesce(a.name, '') from accounts a where a.client_id = :1"),
            TbuDBQueryOptions(), QVariantList{AClientId});
        for (; !r->Eof(); r->Next())
            accounts.insert(r->GetAsInteger(0), r->GetAsWString(1));
    }
    {
        std::unique_ptr<TbuDBRecords> r =
            ADB->Select(QStringLiteral("select pt.payment_type, coalesce(pt.name, '') from payment_types pt"),
                        TbuDBQueryOptions(), QVariantList{});
        for (; !r->Eof(); r->Next())
            types.insert(r->GetAsString(0), r->GetAsWString(1));
    }
    for (TPaymentLinks::TPayment &p : APayments) {
        // A payment may stand on an account that is not among the client's own. Such an account is
        // looked up once and stored, with an empty name if it is not found, so further rows on it
        // cost no query.
        if (p.AccountId && !accounts.contains(p.AccountId)) {
            std::unique_ptr<TbuDBRecords> r =
                ADB->Select(QStringLiteral("select coalesce(a.name, '') from accounts a where a.account_id = :1"),
                            TbuDBQueryOptions(), QVariantList{p.AccountId});
            accounts.insert(p.AccountId, r->Eof() ? QString() : r->GetAsWString(0));
        }
        p.AccountName = p.AccountId ? accounts.value(p.AccountId) : QString();
        // A payment type missing from the table gets an empty name, the same result the left join
        // with coalesce gives in the joined read.
        p.PaymentTypeName = types.value(p.PaymentType);
    }
}

// Columns 0 to 17 of a bill row; ReadBills reads them by position and the link sum follows as
// column 18. The state is decided in order: 4 for a bill marked STORNED whatever was paid, 1 when
// nothing is left to pay, 2 when something was paid, 0 otherwise. A total of 100 with 30 paid
// gives 2, with 100 or 120 paid 1, with nothing paid 0.
const char kBillColumns[] =
    "select b.bill_id, coalesce(b.client_id, 0), coalesce(b.account_id, 0), coalesce(b.storno_bill_id, 0), "
    "coalesce(b.bill_number, ''), coalesce(b.bill_base, ''), coalesce(dt.name, ''), "
    "coalesce(b.currency, a.currency, ''), (b.total_sum + 0.00)::text, (b.payed_sum + 0.00)::text, "
    "(b.total_sum - b.payed_sum + 0.00)::text, coalesce(a.name, a.remark, ''), "
    "to_char(b.bill_date, 'YYYY-MM-DD'), to_char(b.begin_date, 'YYYY-MM-DD'), to_char(b.end_date, 'YYYY-MM-DD'), "
    "coalesce((select string_agg(t.code, ',' order by t.code) from bill_states s "
    "  join bill_state_types t on t.bill_state_type_id = s.bill_state_type_id where s.bill_id = b.bill_id), ''), "
    "case when bvx_bill_has_state(b.bill_id, 'STORNED') then 4 when b.total_sum - b.payed_sum <= 0 then 1 "
    "     when b.payed_sum <> 0 then 2 else 0 end, coalesce(b.doc_type_id, 0), ";

// Left joins keep bills without a document type or an account. The alias a also serves the
// currency, which falls back to the account's when the bill has none, and the conditions callers
// add.
const char kBillFrom[] = " from bills b left join doc_types dt on dt.doc_type_id = b.doc_type_id "
                         "left join accounts a on a.account_id = b.account_id ";

// Works like ReadPayments: AWhere may start with joins and gets its ordering here, and ALinkSum is
// SQL for the last column.
QList<TPaymentLinks::TBill> ReadBills(TbuDBConnection *ADB, const QString &ALinkSum, const QString &AWhere,
                                     const QVariantList &AParams)
{
    QList<TPaymentLinks::TBill> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(QString::fromLatin1(kBillColumns) + ALinkSum
                                                      + QString::fromLatin1(kBillFrom) + AWhere
                                                      + QStringLiteral(" order by b.bill_date, b.bill_id"),
                                                  TbuDBQueryOptions(), AParams);
    for (; !r->Eof(); r->Next()) {
        TPaymentLinks::TBill b;
        b.Id = r->GetAsInteger(0);
        b.ClientId = r->GetAsInteger(1);
        b.AccountId = r->GetAsInteger(2);
        b.StornoBillId = r->GetAsInteger(3);
        b.Number = r->GetAsWString(4);
        b.Base = r->GetAsWString(5);
        b.DocType = r->GetAsWString(6);
        b.Currency = r->GetAsString(7);
        b.Total = r->GetAsString(8);
        b.Payed = r->GetAsString(9);
        b.Rest = r->GetAsString(10);
        b.AccountName = r->GetAsWString(11);
        // The dates come through to_char in a fixed year-month-day layout, which Qt::ISODate
        // parses whatever date style the database session uses.
        b.BillDate = QDate::fromString(r->GetAsString(12), Qt::ISODate);
        b.BeginDate = QDate::fromString(r->GetAsString(13), Qt::ISODate);
        b.EndDate = QDate::fromString(r->GetAsString(14), Qt::ISODate);
        // The codes arrive as one comma-separated text in alphabetical order. Skipping empty parts
        // turns the text of a bill without states into an empty list instead of a list with one
        // empty code.
        b.StateCodes = r->GetAsString(15).split(u',', Qt::SkipEmptyParts);
        b.State = int(r->GetAsInteger(16));
        b.DocTypeId = r->GetAsInteger(17);
        b.LinkSum = r->GetAsString(18);
        out << b;
    }
    return out;
}

// The lower end of a period: midnight at the start of the day. An invalid date becomes null, which
// the period queries replace with '-infinity', so that side stays open.
QVariant DayStart(const QDate &ADate)
{
    return ADate.isValid() ? QVariant(QDateTime(ADate, QTime(0, 0))) : QVariant(QMetaType(QMetaType::QDateTime));
}

// The upper end of a period, to be compared with "<" and not "<=". For 31 March it gives 1 April
// 00:00, so a payment of 31 March at 23:59:59 is still inside. An invalid date leaves the end
// open.
QVariant DayAfter(const QDate &ADate)
{
    return ADate.isValid() ? QVariant(QDateTime(ADate.addDays(1), QTime(0, 0))) : QVariant(QMetaType(QMetaType::QDateTime));
}

} // namespace

// Passes two empty SQL texts as names and a from clause without joins, so the rows come back
// nameless and FillPaymentNames must run before they are handed out. Cancelled payments are
// included.
QList<TPaymentLinks::TPayment> TPaymentLinks::Payments(TbuDBConnection *ADB, qint64 AClientId, const QDate &AFrom,
                                                       const QDate &ATo)
{
    // A client may have tens of thousands: the names are filled afterwards, not joined row by row.
    auto out = ReadPayments(ADB, QStringLiteral("''"),
                            QStringLiteral("where p.client_id = :1 and p.payment_dt >= coalesce(cast(:2 as timestamp), '-infinity') "
                                           "and p.payment_dt < coalesce(cast(:3 as timestamp), 'infinity')"),
                            QVariantList{AClientId, DayStart(AFrom), DayAfter(ATo)}, QStringLiteral("''|''"),
                            QStringLiteral(" from payment_docs p "));
    FillPaymentNames(ADB, AClientId, out);
    return out;
}

// The join yields one row for each link, whose LinkSum is the part of the payment tied to this
// bill and not the payment's total.
QList<TPaymentLinks::TPayment> TPaymentLinks::PaymentsOfBill(TbuDBConnection *ADB, qint64 ABillId)
{
    return ReadPayments(ADB, QStringLiteral("(l.link_sum + 0.00)::text"),
                        QStringLiteral("join payment_bill_links l on l.payment_doc_id = p.payment_doc_id where l.bill_id = :1"),
                        QVariantList{ABillId});
}

// Uncancelled payments of the bill's client that still have a rest. A negative rest qualifies
// unless the parameter deny_link_minus_payments is set: a rest of -50 is then left out, while a
// rest of 0 is out either way. With paym_prohib_bill_w_other_ac set, a bill that has an account
// accepts payments of that account or of none.
QList<TPaymentLinks::TPayment> TPaymentLinks::PaymentsToLink(TbuDBConnection *ADB, qint64 ABillId)
{
    return ReadPayments(
        ADB, QStringLiteral("''"),
        QStringLiteral("join bills b on b.bill_id = :1 "
                       "where p.client_id = b.client_id and p.currency = coalesce(b.currency, a.currency) "
                       "and p.cancel_dt is null "
                       "and (p.rest_payment_sum > 0 or (not bvx_payments.param_flag('deny_link_minus_payments') "
                       "     and p.rest_payment_sum <> 0)) "
                       "and (not bvx_payments.param_flag('paym_prohib_bill_w_other_ac') or b.account_id is null "
                       "     or coalesce(p.account_id, b.account_id) = b.account_id)"),
        QVariantList{ABillId});
}

// Returns false for an unknown id and leaves APayment as it was, so callers must check the result
// before using it. It reads with the joins, as one row needs no separate name lookup.
bool TPaymentLinks::Payment(TbuDBConnection *ADB, qint64 APaymentDocId, TPayment &APayment)
{
    const auto l = ReadPayments(ADB, QStringLiteral("''"), QStringLiteral("where p.payment_doc_id = :1"),
                                QVariantList{APaymentDocId});
    if (l.isEmpty())
        return false;
    APayment = l.first();
    return true;
}

// Two periods meet when the bill ends on or after the first day and begins before the day after
// the last. A bill for 15 March to 14 April is thus listed for March and for April. A bill lacking
// its begin or end date does not appear even with both bounds open, because comparing a null is
// not true.
QList<TPaymentLinks::TBill> TPaymentLinks::Bills(TbuDBConnection *ADB, qint64 AClientId, const QDate &AFrom,
                                                 const QDate &ATo)
{
    // Documents whose period meets the chosen one.
    return ReadBills(ADB, QStringLiteral("''"),
                     QStringLiteral("where b.client_id = :1 and b.end_date >= coalesce(cast(:2 as timestamp), '-infinity') "
                                    "and b.begin_date < coalesce(cast(:3 as timestamp), 'infinity')"),
                     QVariantList{AClientId, DayStart(AFrom), DayAfter(ATo)});
}

// Gives 0 when no type has the code and the lowest id when several do, so the answer is stable.
qint64 TPaymentLinks::DocTypeByCode(TbuDBConnection *ADB, const QString &ACode)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select doc_type_id from doc_types where code = :1 order by doc_type_id limit 1"),
        TbuDBQueryOptions(), QVariantList{ACode});
    return r->Eof() ? 0 : r->GetAsInteger(0);
}

// The reverse of PaymentsOfBill: LinkSum is the part of this payment that went to each bill.
QList<TPaymentLinks::TBill> TPaymentLinks::BillsOfPayment(TbuDBConnection *ADB, qint64 APaymentDocId)
{
    return ReadBills(ADB, QStringLiteral("(l.link_sum + 0.00)::text"),
                     QStringLiteral("join payment_bill_links l on l.bill_id = b.bill_id where l.payment_doc_id = :1"),
                     QVariantList{APaymentDocId});
}

// Bills of the payment's client and currency that are not fully paid, leaving out those that refer
// to a bill in storno_bill_id and those already marked STORNED. The account rule mirrors
// PaymentsToLink: with the parameter set, a payment on an account matches bills of that account or
// of none, and a payment without an account matches either way.
QList<TPaymentLinks::TBill> TPaymentLinks::BillsToLink(TbuDBConnection *ADB, qint64 APaymentDocId)
{
    return ReadBills(
        ADB, QStringLiteral("''"),
        QStringLiteral("join payment_docs p on p.payment_doc_id = :1 "
                       "where b.client_id = p.client_id and coalesce(b.currency, a.currency) = p.currency "
                       "and b.total_sum > b.payed_sum and b.storno_bill_id is null "
                       "and not bvx_bill_has_state(b.bill_id, 'STORNED') "
                       "and (not bvx_payments.param_flag('paym_prohib_bill_w_other_ac') or p.account_id is null "
                       "     or coalesce(b.account_id, p.account_id) = p.account_id)"),
        QVariantList{APaymentDocId});
}

// As with Payment, false means not found and ABill is left unchanged.
bool TPaymentLinks::Bill(TbuDBConnection *ADB, qint64 ABillId, TBill &ABill)
{
    const auto l = ReadBills(ADB, QStringLiteral("''"), QStringLiteral("where b.bill_id = :1"), QVariantList{ABillId});
    if (l.isEmpty())
        return false;
    ABill = l.first();
    return true;
}

// Calls the same procedure as Link, but with a literal null in the place where Link puts an
// existing payment's id. With Full set, the sum and currency go as nulls even if the caller filled
// them in, and the flag itself travels as the last argument.
void TPaymentLinks::PayBill(TbuDBConnection *ADB, const TBillPayment &APayment)
{
    ExecuteUnit(ADB, QStringLiteral("call bvx_payments.bind_bill_to_payment(:1, cast(:2 as timestamp), :3, :4, "
                                    "cast(:5 as numeric), :6, null, :7, :8)"),
                     QVariantList{APayment.BillId, DateOrNull(APayment.PaymentDt), TextOrNull(APayment.PaymentType), TextOrNull(APayment.Name),
                                  APayment.Full ? QVariant(QMetaType(QMetaType::QString)) : TextOrNull(APayment.Sum),
                                  APayment.Full ? QVariant(QMetaType(QMetaType::QString)) : TextOrNull(APayment.Currency),
                                  TextOrNull(APayment.PaymentCode), APayment.Full});
}

// Hands the procedure an existing payment, so date, type, name and currency go as nulls. An empty
// ASum also goes as null, leaving the amount to the procedure.
void TPaymentLinks::Link(TbuDBConnection *ADB, qint64 ABillId, qint64 APaymentDocId, const QString &ASum)
{
    ExecuteUnit(ADB, QStringLiteral("call bvx_payments.bind_bill_to_payment(:1, null, null, null, cast(:2 as numeric), null, :3)"),
                QVariantList{ABillId, TextOrNull(ASum), APaymentDocId});
}

void TPaymentLinks::Unlink(TbuDBConnection *ADB, qint64 ABillId, qint64 APaymentDocId)
{
    ExecuteUnit(ADB, QStringLiteral("call unreg_bill_payment(:1, :2)"), QVariantList{ABillId, APaymentDocId});
}

// The date is sent as midnight of that day, or as null when it is invalid.
void TPaymentLinks::Storno(TbuDBConnection *ADB, qint64 ABillId, const QDate &ADate)
{
    ExecuteUnit(ADB, QStringLiteral("call bvx_storno.storno_bill(:1, cast(:2 as timestamp))"), QVariantList{ABillId, DayStart(ADate)});
}

void TPaymentLinks::UnStorno(TbuDBConnection *ADB, qint64 ABillId)
{
    ExecuteUnit(ADB, QStringLiteral("call bvx_storno.un_storno_bill(:1)"), QVariantList{ABillId});
}

// Handles the whole list as one piece of work: an error at the last payment also undoes the ones
// before it. Returns how many were handled, so five ids of which one is unknown and one already
// cancelled give 3.
int TPaymentLinks::CancelPayments(TbuDBConnection *ADB, const QList<qint64> &AIds, const QString &AReason, bool ADelete)
{
    return Unit(ADB, [&] {
        int n = 0;
        for (qint64 id : AIds) {
            TPayment p;
            // Skipped payments are not counted, and with ADelete they are not deleted either.
            if (!Payment(ADB, id, p) || p.Cancelled())
                continue;
            // Runs without qoAutoCommit, since the commit belongs to Unit; committing here would
            // make the earlier payments permanent before the later ones succeed. With ADelete the
            // cancellation comes first and the deletion follows in the same transaction.
            ADB->Execute(QStringLiteral("call bvx_cashdesk.cancel_payment(:1, :2)"), QVariantList{id, AReason.trimmed()},
                         TbuDBQueryOptions());
            if (ADelete)
                ADB->Execute(QStringLiteral("call bvx_cashdesk.delete_payment(:1)"), QVariantList{id}, TbuDBQueryOptions());
            ++n;
        }
        return n;
    });
}

// AId is a contract's id when AKind is okContract, and the operations of all its accounts count;
// for other kinds it is taken as an account's id. APayedBilled narrows the question to operations
// tied to a payment document or a bill.
bool TPaymentLinks::AccountHasOperations(TbuDBConnection *ADB, qint64 AId, bool APayedBilled, TObjectKind AKind)
{
    // EXISTS stops at the first operation found.
    const QString Accounts = AKind == okContract
                                 ? QStringLiteral("j.account_id in (select a.account_id from accounts a where a.contract_id = :1)")
                                 : QStringLiteral("j.account_id = :1");
    const QString Paid = APayedBilled ? QStringLiteral(" and (j.payment_doc_id is not null or j.bill_id is not null)")
                                      : QString();
    return ADB->Select(QStringLiteral("select exists (select 1 from joper j where ") + Accounts + Paid + u')',
                       QVariantList{AId})
        .toBool();
}

// Deletes without the state check and the cancelling step of CancelPayments. One refusal by the
// database rolls back the whole list.
void TPaymentLinks::DeletePayments(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    Unit(ADB, [&] {
        for (qint64 id : AIds)
            ADB->Execute(QStringLiteral("call bvx_cashdesk.delete_payment(:1)"), QVariantList{id}, TbuDBQueryOptions());
    });
}

// The registration is a function called through a select, and its result is the value returned.
// Unit supplies the commit that this select does not ask for itself.
qint64 TPaymentLinks::FreePayment(TbuDBConnection *ADB, const TFreePayment &APayment)
{
    return Unit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_payments.reg_free_payment(:1, cast(:2 as timestamp), :3, :4, "
                                          "cast(:5 as numeric), :6, :7, cast(:8 as timestamp), :9)"),
                           QVariantList{APayment.ClientId, DateOrNull(APayment.PaymentDt), TextOrNull(APayment.PaymentType), TextOrNull(APayment.Name),
                                        TextOrNull(APayment.Sum), TextOrNull(APayment.Currency), APayment.WithNds, DateOrNull(APayment.PaymentInDt),
                                        APayment.AutoLink})
            .toLongLong();
    });
}

// The optional sum, reasons and numbers go as nulls when blank. The target account is passed as it
// stands, without a check here that it is one MoveTargets would offer.
void TPaymentLinks::MovePayment(TbuDBConnection *ADB, const TMove &AMove)
{
    ExecuteUnit(ADB,
                QStringLiteral("call bvx_cashdesk.move_payment(:1, cast(:2 as timestamp), :3, cast(:4 as numeric), :5, :6, :7, :8)"),
                QVariantList{AMove.PaymentDocId, DateOrNull(AMove.MoveDt), AMove.AccountTo, TextOrNull(AMove.Sum), TextOrNull(AMove.ReasonDebit),
                             TextOrNull(AMove.ReasonCredit), TextOrNull(AMove.TrNoDebit), TextOrNull(AMove.TrNoCredit)});
}

namespace {

// Common reader for the account pickers. AWhere may start with joins and can use the aliases a, c
// and ac; the last one is there for the callers' is_hidden test. An account without name and
// remark is shown by its number, such as "#57". At most 200 rows come back with no sign that more
// exist, so a long list needs a narrower search.
QList<TPaymentLinks::TAccount> ReadAccounts(TbuDBConnection *ADB, const QString &AWhere, const QVariantList &AParams)
{
    QList<TPaymentLinks::TAccount> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select a.account_id, a.client_id, coalesce(a.name, a.remark, '#' || a.account_id), "
                       "coalesce(c.name, c.code, ''), a.currency, coalesce(a.account_cat, '') "
                       "from accounts a join clients c on c.client_id = a.client_id "
                       "left join account_cats ac on ac.account_cat = a.account_cat ")
            + AWhere + QStringLiteral(" order by c.name, a.name, a.account_id limit 200"),
        TbuDBQueryOptions(), AParams);
    for (; !r->Eof(); r->Next()) {
        TPaymentLinks::TAccount a;
        a.Id = r->GetAsInteger(0);
        a.ClientId = r->GetAsInteger(1);
        a.Name = r->GetAsWString(2);
        a.ClientName = r->GetAsWString(3);
        a.Currency = r->GetAsString(4);
        a.Category = r->GetAsString(5);
        out << a;
    }
    return out;
}

} // namespace

// Visible accounts in the payment's currency, other than its present one. With ASameClient the
// search text is ignored; otherwise it is looked for, regardless of case, in the client's code and
// name and the account's name, and an empty text matches all. The coalesce to 0 matters for a
// payment without an account: comparing with null would drop every row.
QList<TPaymentLinks::TAccount> TPaymentLinks::MoveTargets(TbuDBConnection *ADB, qint64 APaymentDocId, bool ASameClient,
                                                          const QString &AFind)
{
    return ReadAccounts(ADB,
                        QStringLiteral("join payment_docs p on p.payment_doc_id = :1 "
                                       "where a.currency = p.currency and a.account_id <> coalesce(p.account_id, 0) "
                                       "and coalesce(ac.is_hidden, 0) = 0 "
                                       "and (case when :2 then a.client_id = p.client_id "
                                       "     else :3 = '' or c.code ilike '%' || :3 || '%' or c.name ilike '%' || :3 || '%' "
                                       "          or a.name ilike '%' || :3 || '%' end)"),
                        QVariantList{APaymentDocId, ASameClient, AFind.trimmed()});
}

QList<TPaymentLinks::TAccount> TPaymentLinks::ClientAccounts(TbuDBConnection *ADB, qint64 AClientId)
{
    return ReadAccounts(ADB, QStringLiteral("where a.client_id = :1 and coalesce(ac.is_hidden, 0) = 0"),
                        QVariantList{AClientId});
}

// Offers accounts of the payment's own client and currency, and just while the payment has no
// account and is not cancelled. For other payments the list is empty, which a caller may also get
// when no account fits.
QList<TPaymentLinks::TAccount> TPaymentLinks::AccountsToLink(TbuDBConnection *ADB, qint64 APaymentDocId)
{
    return ReadAccounts(ADB,
                        QStringLiteral("join payment_docs p on p.payment_doc_id = :1 "
                                       "where a.client_id = p.client_id and a.currency = p.currency "
                                       "and a.account_cat in ('S', 'W', 'D') and coalesce(ac.is_hidden, 0) = 0 "
                                       "and p.account_id is null and p.cancel_dt is null"),
                        QVariantList{APaymentDocId});
}

void TPaymentLinks::LinkToAccount(TbuDBConnection *ADB, qint64 APaymentDocId, qint64 AAccountId)
{
    ExecuteUnit(ADB, QStringLiteral("call link_payment_to_account(:1, :2)"), QVariantList{APaymentDocId, AAccountId});
}

int TPaymentLinks::SetPaymentDates(TbuDBConnection *ADB, const QList<qint64> &AIds, int AKind, const QDateTime &ADate)
{
    // The ids travel as one bind in the database's array notation: 12 and 15 become "{12,15}", and
    // an empty list becomes "{}", a valid empty array.
    QStringList ids;
    for (qint64 id : AIds)
        ids << QString::number(id);
    // The function's number comes back as a 64-bit value and is narrowed to int after the commit.
    return int(Unit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_payments.set_payment_dates(cast(:1 as bigint[]), :2, cast(:3 as timestamp))"),
                           QVariantList{QStringLiteral("{%1}").arg(ids.join(u',')), qint64(AKind), DateOrNull(ADate)})
            .toLongLong();
    }));
}

void TPaymentLinks::BatchPayment(TbuDBConnection *ADB, const QList<TBatchLine> &ALines, const QDateTime &APaymentDt,
                                 const QString &APaymentType, const QString &AName, const QString &APaymentCode,
                                 bool AAutoLink, bool AAdvance)
{
    // Two lists paired by position: accounts 12 and 15 with sums 100.50 and 20 are sent as "12,15"
    // and "100.50,20". Sums must therefore use a decimal point, as a comma would split one sum
    // into two and shift the pairing.
    QStringList ids, sums;
    for (const TBatchLine &l : ALines) {
        ids << QString::number(l.AccountId);
        sums << l.Sum.trimmed();
    }
    // A single call registers the whole batch, so it is committed or undone as a whole.
    ExecuteUnit(ADB, QStringLiteral("call bvx_payments.reg_account_payments(string_to_array(:1, ',')::bigint[], "
                                    "string_to_array(:2, ',')::numeric[], cast(:3 as timestamp), :4, :5, :6, :7, :8)"),
                     QVariantList{ids.join(u','), sums.join(u','), DateOrNull(APaymentDt), TextOrNull(APaymentType),
                                  TextOrNull(AName), TextOrNull(APaymentCode), AAutoLink, qint64(AAdvance ? 1 : 0)});
}

QString TPaymentLinks::AccountsCountText(int ACount)
{
    // Russian takes the singular form after numbers ending in 1, except those ending in 11: 1, 21
    // and 101 give "счёта", while 2, 11 and 111 give "счетов".
    const bool one = ACount % 10 == 1 && ACount % 100 != 11;
    return QStringLiteral("%1 %2").arg(ACount).arg(one ? QStringLiteral("счёта") : QStringLiteral("счетов"));
}

// The time part of ADate is dropped by the cast to date. Returns the function's number once the
// work is committed.
qint64 TPaymentLinks::RegDebit(TbuDBConnection *ADB, qint64 AAccountId, const QDateTime &ADate, const QString &ARemark,
                               const QString &ASum)
{
    return Unit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_payments.reg_debit_bill(:1, cast(:2 as date), :3, cast(:4 as numeric))"),
                           QVariantList{AAccountId, DateOrNull(ADate), TextOrNull(ARemark), TextOrNull(ASum)})
            .toLongLong();
    });
}

bool TPaymentLinks::Flag(TbuDBConnection *ADB, const QString &ACode)
{
    return ADB->Select(QStringLiteral("select bvx_payments.param_flag(:1)"), QVariantList{ACode}).toBool();
}

// The database adds the texts as exact decimals, which avoids floating-point error: "1.5" and
// "2.25" give "3.75". An empty list gives an empty array, whose null sum becomes "0.00".
QString TPaymentLinks::Total(TbuDBConnection *ADB, const QStringList &ASums)
{
    return ADB->Select(QStringLiteral("select (coalesce(sum(x), 0) + 0.00)::text from unnest(string_to_array(:1, ',')::numeric[]) x"),
                       QVariantList{ASums.join(u',')})
        .toString();
}

// Fills AHome with the home currency, RUB if the parameter is not set, and returns the allowed
// codes in alphabetical order. AHome comes from a separate query, so it need not be in the list.
QStringList TPaymentLinks::Currencies(TbuDBConnection *ADB, QString &AHome)
{
    AHome = ADB->Select(QStringLiteral("select coalesce(get_global_param('home_currency'), 'RUB')"), QVariantList{}).toString();
    return ADB->Select(QStringLiteral("select coalesce(string_agg(currency, ',' order by currency), '') from currencies where allowed = 1"),
                       QVariantList{})
        .toString()
        .split(u',', Qt::SkipEmptyParts);
}
