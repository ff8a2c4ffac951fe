// Currency rates routines (see the header).
#include "prepaid/data/curr_rates_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QStringList>

#include <memory>

namespace {

// A select that writes would commit by itself when it opened the transaction: a savepoint opens
// a writing one first, so that the work ends only with the commit or rollback below.
void BeginWork(TbuDBConnection *ADB)
{
    ADB->Execute(u"savepoint bvx_prepaid"_qs, QVariantList{}, TbuDBQueryOptions());
}

// An invalid date is bound as a typed null; Rates reads it as an open bound.
QVariant DateOrNull(const QDate &ADate)
{
    return ADate.isValid() ? QVariant(ADate) : QVariant(QMetaType(QMetaType::QDate));
}

QVariant TextOrNull(const QString &AText)
{
    return AText.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(AText.trimmed());
}

// Runs one writing statement and commits it. Its result is dropped, so a refusal reaches the
// caller only as the exception, rethrown after the rollback.
void Unit(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    BeginWork(ADB);
    try {
        ADB->Select(ASql, AParams);
        ADB->Commit();
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

} // namespace

// The upper bound is "before the next day": with ATo 31 March a rate stamped 31 March 15:00 is
// still listed. The user is shown as last name and initials; a missing first or second name drops
// its dot too, because joining null gives null and coalesce empties it.
QList<TCurrRatesRoutines::TRate> TCurrRatesRoutines::Rates(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo)
{
    std::unique_ptr<TbuDBRecords> c = ADB->Select(
        u"select r.currency_from, r.currency_to, to_char(r.rate_date, 'YYYY-MM-DD'), r.rate::text, trim(p.last_name || ' ' || coalesce(left(p.first_name, 1) || '.', '') || coalesce(left(p.sec_name, 1) || '.', ''))"
        " from currency_rates r left join personal p on p.personal_id = r.user_id"
        " where (cast(:1 as date) is null or r.rate_date >= :1) and (cast(:2 as date) is null or r.rate_date < cast(:2 as date) + 1)"
        " order by r.rate_date desc, r.currency_from, r.currency_to"_qs,
        TbuDBQueryOptions(), QVariantList{DateOrNull(AFrom), DateOrNull(ATo)});
    QList<TRate> r;
    for (; !c->Eof(); c->Next())
        r << TRate{c->GetAsString(0), c->GetAsString(1), QDate::fromString(c->GetAsString(2), Qt::ISODate),
                   c->GetAsString(3), c->GetAsString(4)};
    return r;
}

// The first three values are the key of the replaced rate, the other four the new key and rate. An
// empty AOld.From goes as null. The rate is bound as text and cast to numeric, which keeps its
// exact digits.
void TCurrRatesRoutines::Save(TbuDBConnection *ADB, const TRate &AOld, const TRate &ANew)
{
    Unit(ADB,
         u"select bvx_curr_rates.save_rate(:1, :2, cast(:3 as date), :4, :5, cast(:6 as date), cast(:7 as numeric))"_qs,
         QVariantList{TextOrNull(AOld.From), TextOrNull(AOld.To), DateOrNull(AOld.Date), TextOrNull(ANew.From),
                      TextOrNull(ANew.To), DateOrNull(ANew.Date), TextOrNull(ANew.Rate)});
}

// Pair and date alone identify the rate; Rate and UserName of ARate are not used.
void TCurrRatesRoutines::Delete(TbuDBConnection *ADB, const TRate &ARate)
{
    Unit(ADB, u"select bvx_curr_rates.delete_rate(:1, :2, cast(:3 as date))"_qs,
         QVariantList{ARate.From, ARate.To, DateOrNull(ARate.Date)});
}

QStringList TCurrRatesRoutines::Currencies(TbuDBConnection *ADB)
{
    QStringList r;
    std::unique_ptr<TbuDBRecords> c = ADB->Select(
        u"select currency from currencies where allowed = 1 order by currency"_qs, TbuDBQueryOptions(), QVariantList{});
    for (; !c->Eof(); c->Next())
        r << c->GetAsString(0);
    return r;
}

// Rounding to 10 places fixes the length of the text: a third comes as "0.3333333333" and 2 as
// "2.0000000000". A null rate becomes an empty string.
QString TCurrRatesRoutines::PairRate(TbuDBConnection *ADB, const QString &AFrom, const QString &ATo, const QDate &ADay)
{
    return ADB->Select(u"select coalesce(round(bvx_agent_fees.pair_rate(:1, :2, cast(:3 as date)), 10)::text, '')"_qs,
                       QVariantList{AFrom, ATo, ADay})
        .toString();
}
