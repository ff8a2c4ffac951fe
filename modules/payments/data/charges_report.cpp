// The charges report (see the header).
#include "payments/data/charges_report.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QHash>

#include <memory>

namespace {

// An invalid date becomes a typed null, so the parameter is still bound and the cast to date in
// the query yields null.
QVariant DateOrNull(const QDate &A) { return A.isValid() ? QVariant(A.toString(Qt::ISODate)) : QVariant(QMetaType(QMetaType::QString)); }

// A charge the payment may pay: the same document name unless the payment has none, and its
// document among the payment's (a free payment pays any charge, in mode 0 only).
bool Matches(const TChargeRow &APayment, const TChargeRow &ACharge, TChargesReport::TMode AMode)
{
    if (!APayment.ChargeCountName.isEmpty() && APayment.ChargeCountName != ACharge.ChargeCountName)
        return false;
    // An empty list marks a free payment. In a mode other than smFreeAsPayment it matches nothing.
    if (APayment.BillIds.isEmpty())
        return AMode == TChargesReport::smFreeAsPayment;
    return APayment.BillIds.contains(ACharge.BillId);
}

} // namespace

// Works on the digits and not through a double, so the hundredths are exact. Empty text gives 0,
// so a null sum can't be told from a zero one afterwards.
qint64 TChargesReport::Cents(const QString &ADecimal)
{
    QString t = ADecimal.trimmed();
    if (t.isEmpty())
        return 0;
    // The sign is set aside because the whole part of "-0.50" is zero and would lose it; the
    // result is -50.
    const bool neg = t.startsWith(u'-');
    if (neg || t.startsWith(u'+'))
        t = t.mid(1);
    const qsizetype dot = t.indexOf(u'.');
    const QString whole = dot < 0 ? t : t.left(dot);
    QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    // Half away from zero at the third decimal.
    const bool up = frac.size() > 2 && frac[2] >= u'5';
    frac = (frac + QStringLiteral("00")).left(2);
    // The rounding is added to the complete sum, so it carries over: "2.999" gives 200 + 99 + 1 =
    // 300.
    qint64 v = whole.toLongLong() * 100 + frac.toLongLong() + (up ? 1 : 0);
    return neg ? -v : v;
}

QString TChargesReport::Money(qint64 ACents, bool AHas)
{
    if (!AHas)
        return QString();
    const qint64 a = ACents < 0 ? -ACents : ACents;
    // The minus is written apart since -5 / 100 is 0 and would drop it: -5 gives "-0.05".
    return (ACents < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 100) + u'.'
           + QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

QList<TChargeRow> TChargesReport::Load(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo, const QDate &APayFrom,
                                       const QDate &APayTo, qint64 AGroup)
{
    QList<TChargeRow> out;
    // The columns are read by number below, so their order in the query and the indexes 0 to 16
    // must change together. A group of 0 or less is sent as null.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select kind, client_id, client_name, coalesce(account_id, 0), coalesce(account_name, ''), currency, "
                       "coalesce(bill_id, 0), coalesce(charge_count_name, ''), coalesce(bill_period, ''), "
                       "to_char(charge_date, 'YYYY-MM-DD'), charge_sum::text, nds_charge_sum::text, total_charge_sum::text, "
                       "coalesce(payment_doc_id, 0), to_char(payment_date, 'YYYY-MM-DD'), total_paid_sum::text, "
                       "coalesce(bill_ids, '') "
                       "from bvx_payment_reports.charges(cast(:1 as date), cast(:2 as date), cast(:3 as date), cast(:4 as date), :5)"),
        TbuDBQueryOptions(),
        QVariantList{DateOrNull(AFrom), DateOrNull(ATo), DateOrNull(APayFrom), DateOrNull(APayTo),
                     AGroup > 0 ? QVariant(AGroup) : QVariant(QMetaType(QMetaType::LongLong))});
    for (; !r->Eof(); r->Next()) {
        TChargeRow w;
        w.IsPayment = r->GetAsInteger(0) == 1;
        w.ClientId = r->GetAsInteger(1);
        w.ClientName = r->GetAsWString(2);
        w.AccountId = r->GetAsInteger(3);
        w.AccountName = r->GetAsWString(4);
        w.Currency = r->GetAsWString(5);
        w.BillId = r->GetAsInteger(6);
        w.ChargeCountName = r->GetAsWString(7);
        w.BillPeriod = r->GetAsWString(8);
        if (!r->IsNull(9))
            w.ChargeDate = QDate::fromString(r->GetAsString(9), Qt::ISODate);
        w.ChargeSum = Cents(r->GetAsString(10));
        w.NdsChargeSum = Cents(r->GetAsString(11));
        w.TotalChargeSum = Cents(r->GetAsString(12));
        w.PaymentDocId = r->GetAsInteger(13);
        if (!r->IsNull(14))
            w.PaymentDate = QDate::fromString(r->GetAsString(14), Qt::ISODate);
        w.TotalPaidSum = Cents(r->GetAsString(15));
        // Skipping the empty parts makes '' an empty list, by which Distribute recognises a free
        // payment; otherwise it would hold one id of 0.
        for (const QString &b : r->GetAsString(16).split(u',', Qt::SkipEmptyParts))
            w.BillIds << b.toLongLong();
        // With a single document the row carries its id itself; with several, BillId stays as the
        // query gave it.
        if (w.BillIds.size() == 1)
            w.BillId = w.BillIds.first();
        // A charge starts wholly unpaid. One with a zero or negative total has no rest, so
        // Distribute passes over it.
        if (!w.IsPayment) {
            w.HasRest = w.TotalChargeSum > 0;
            w.RestSum = w.TotalChargeSum;
        }
        out << w;
    }
    return out;
}

// Works on a copy and lets the payments, in the order of the rows, pay charges of the same account
// and currency, also in row order. A payment of 150.00 against charges of 100.00 and 80.00 pays
// the first in full and leaves 30.00 on the second. The order of ARows therefore decides which
// charge is paid first.
QList<TChargeRow> TChargesReport::Distribute(const QList<TChargeRow> &ARows, TMode AMode)
{
    QList<TChargeRow> rows = ARows;
    // Nothing is matched here: a payment row shows its full sum and the charges stay as loaded.
    if (AMode == smNoDistribution) {
        for (TChargeRow &r : rows)
            if (r.IsPayment) {
                r.PaidSum = r.TotalPaidSum;
                r.HasPaid = true;
            }
        return rows;
    }
    // The charges of each account and currency in the rows' order, found once.
    QHash<QPair<qint64, QString>, QList<int>> charges;
    // The lists hold indexes of charge rows only, so p and c below are different rows. No row is
    // added or removed afterwards, which keeps the indexes and references valid.
    for (int i = 0; i < rows.size(); ++i)
        if (!rows[i].IsPayment)
            charges[qMakePair(rows[i].AccountId, rows[i].Currency)] << i;
    for (int i = 0; i < rows.size(); ++i) {
        TChargeRow &p = rows[i];
        if (!p.IsPayment)
            continue;
        if (p.BillIds.isEmpty() && AMode == smFreeNotPayment) {
            // Not a payment of the charges: not shown, not distributed.
            p.Visible = false;
            continue;
        }
        qint64 left = p.TotalPaidSum;
        for (int ci : charges.value(qMakePair(p.AccountId, p.Currency))) {
            if (left <= 0)
                break;
            TChargeRow &c = rows[ci];
            if (!c.HasRest || !Matches(p, c, AMode))
                continue;
            // Never more than the charge still lacks, so the remainder can go on to the next
            // matching charge.
            const qint64 take = std::min(left, c.RestSum);
            left -= take;
            c.PaidSum += take;
            c.HasPaid = true;
            c.RestSum -= take;
            // A hundredth short counts as paid.
            if (c.RestSum <= 1) {
                // With 99.99 paid on 100.00 the rest is 1, and the charge is shown as paid with
                // 100.00; the missing hundredth is not taken from the payment.
                c.PaidSum = c.TotalChargeSum;
                c.RestSum = 0;
                c.HasRest = false;
            }
            // Of several payments on one charge the earliest date is kept, whatever the order of
            // the rows.
            if (!c.PaymentDate.isValid() || c.PaymentDate < p.PaymentDate)
                c.PaymentDate = p.PaymentDate;
        }
        // What no charge took stays in the report on the payment's row.
        p.Visible = left > 0;
        // Here PaidSum is the part left over: a payment of 200.00 on charges of 180.00 shows
        // 20.00, and one used up in full is hidden.
        p.PaidSum = left;
        p.HasPaid = left > 0;
    }
    for (TChargeRow &r : rows)
        if (r.HasPaid && r.PaidSum < 0) {
            r.PaidSum = 0;
            r.HasPaid = false;
        }
    return rows;
}
