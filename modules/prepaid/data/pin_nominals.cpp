// The nominals of PIN cards (see the header).
#include "prepaid/data/pin_nominals.h"

#include "base/db_connection.h"
#include "base/decimal_text.h"
#include "base/in_words.h"

#include <QHash>
#include <QVariant>

#include <functional>

namespace {

// Blank or whitespace-only text becomes an empty QVariant, so an optional column gets no value
// rather than an empty string; other text is bound trimmed.
QVariant Text(const QString &S) { return S.trimmed().isEmpty() ? QVariant() : QVariant(S.trimmed()); }

// A write of its own: committed, or rolled back and raised again.
QVariant InOwnWork(TbuDBConnection *ADB, const std::function<QVariant()> &AWork)
{
    // Only the call that opens the transaction ends it. Inside a caller's transaction the work
    // just joins in, and the commit or rollback is left to the caller.
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        const QVariant v = AWork();
        if (own)
            ADB->Commit();
        return v;
    } catch (...) {
        // Checked again because the failure may already have ended the transaction; a second
        // rollback is then not attempted and the first error is the one that travels on.
        if (own && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

} // namespace

QString PinNominalSumText(const QString &AQtyUnits)
{
    // Text that does not parse as an exact decimal is shown as it was given. A whole amount gets
    // its two zeros here ("300" becomes "300.00"), while one with a point goes on with its digits
    // untouched ("0.1234").
    const std::optional<QString> d = ExactDecimalText(AQtyUnits);
    if (!d)
        return AQtyUnits;
    return ShownDecimalText(d->contains(u'.') ? *d : *d + QStringLiteral(".00"));
}

QString PinNominalPeriodText(int AQty, const QString &APeriod, const QString &AName)
{
    // The forms after 0 or 5, after 1 and after 2.
    static const QHash<QString, std::array<QString, 3>> forms{
        {QStringLiteral("DD"), {QStringLiteral("дней"), QStringLiteral("день"), QStringLiteral("дня")}},
        {QStringLiteral("W"), {QStringLiteral("недель"), QStringLiteral("неделя"), QStringLiteral("недели")}},
        {QStringLiteral("MM"), {QStringLiteral("месяцев"), QStringLiteral("месяц"), QStringLiteral("месяца")}},
        {QStringLiteral("Q"), {QStringLiteral("кварталов"), QStringLiteral("квартал"), QStringLiteral("квартала")}},
        {QStringLiteral("HH"), {QStringLiteral("полугодий"), QStringLiteral("полугодие"), QStringLiteral("полугодия")}},
        {QStringLiteral("YYYY"), {QStringLiteral("лет"), QStringLiteral("год"), QStringLiteral("года")}}};
    const auto it = forms.constFind(APeriod);
    // The trim matters when AName is empty: 5 with an unknown code and no name gives "5", with no
    // blank after it.
    if (it == forms.constEnd())
        return QStringLiteral("%1 %2").arg(AQty).arg(AName).trimmed();
    return FormatPlural(QStringLiteral("%d %s"), AQty, *it);
}

QList<TPinNominal> LoadPinNominals(TbuDBConnection *ADB)
{
    QList<TPinNominal> out;
    // The loop below reads the columns by position, so the select list and the indexes must change
    // together. The coalesced columns may be null and arrive as an empty string or 0, which
    // SavePinNominal turns back into nulls.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select wire_nominal_id, name, coalesce(wire_type, ''), expired_period, expired_qty, qty_units::text,"
                       " coalesce(currency, ''), coalesce(pin_length, 0), coalesce(card_number_fmt, '')"
                       "  from wire_nominals order by name"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TPinNominal n;
        n.Id = r->GetAsInteger(0);
        n.Name = r->GetAsString(1);
        // Trimmed so that padding around the stored code does not spoil comparisons with the bare
        // code.
        n.WireType = r->GetAsString(2).trimmed();
        n.ExpiredPeriod = r->GetAsString(3);
        n.ExpiredQty = int(r->GetAsInteger(4));
        n.QtyUnits = r->GetAsString(5);
        n.Currency = r->GetAsString(6);
        n.PinLength = int(r->GetAsInteger(7));
        n.CardNumberFmt = r->GetAsString(8);
        out << n;
    }
    return out;
}

qint64 SavePinNominal(TbuDBConnection *ADB, const TPinNominal &ANominal)
{
    // An Id of 0 is bound as null, which asks for a new nominal, and a PinLength of 0 as null for
    // none. The amount's comma becomes a point before the numeric cast, so "12,5" is stored as
    // 12.5. The routine's result is the id handed back.
    return InOwnWork(ADB, [&] {
               return ADB->Select(
                   QStringLiteral("select bvx_pincards.save_nominal(cast(:1 as bigint), cast(:2 as varchar), cast(:3 as char),"
                                  " cast(:4 as varchar), cast(:5 as bigint), cast(:6 as numeric), cast(:7 as varchar),"
                                  " cast(:8 as bigint), cast(:9 as varchar))"),
                   QVariantList{ANominal.Id > 0 ? QVariant(ANominal.Id) : QVariant(), ANominal.Name, Text(ANominal.WireType),
                                Text(ANominal.ExpiredPeriod), ANominal.ExpiredQty,
                                Text(QString(ANominal.QtyUnits).replace(u',', u'.')), Text(ANominal.Currency),
                                ANominal.PinLength > 0 ? QVariant(ANominal.PinLength) : QVariant(),
                                Text(ANominal.CardNumberFmt)});
           })
        .toLongLong();
}

bool DeletePinNominal(TbuDBConnection *ADB, qint64 AId)
{
    // The routine's number decides the answer: above 0 means a nominal was deleted, 0 that there
    // was none. Both cases commit; only an error rolls back.
    return InOwnWork(ADB, [&] {
               return ADB->Select(QStringLiteral("select bvx_pincards.delete_nominal(cast(:1 as bigint))"),
                                  QVariantList{AId});
           })
               .toLongLong()
           > 0;
}
