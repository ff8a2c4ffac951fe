/*
 * Searches the FIAS address directory through a database function and carries a chosen result into
 * an address. Prefill() turns the current address into a query, Find() runs it, and Apply() writes
 * the selected row back. A query is one free line or separate fields, as Extended says; Prefill()
 * fills both forms. Find() copies the rows out before returning, so its result does not depend on
 * an open cursor.
 */
#include "addressdirs/data/fias_search.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

namespace {

// Blanks, control characters and no-break spaces around a typed text do not count.
QString Clean(const QString &AText)
{
    // No-break spaces become plain ones inside the text as well, but only the ends are trimmed.
    // For a text of blanks alone the first loop runs up to e and the result is empty.
    QString t = AText;
    t.replace(QChar(0x00A0), u' ');
    qsizetype b = 0, e = t.size();
    while (b < e && (t.at(b).isSpace() || t.at(b).category() == QChar::Other_Control))
        ++b;
    while (e > b && (t.at(e - 1).isSpace() || t.at(e - 1).category() == QChar::Other_Control))
        --e;
    return t.mid(b, e - b);
}

} // namespace

QString TFiasSearchQuery::CheckText() const
{
    if (!Extended)
        return Clean(SearchStr);
    // The fields are joined only to see whether anything was typed; a house alone is enough to
    // pass the check in Find().
    return Clean(PostalCode) + Clean(City) + Clean(Street) + Clean(House);
}

QList<TFiasSearchRow> TFiasSearch::Find(TbuDBConnection *ADB, const TFiasSearchQuery &AQuery)
{
    if (AQuery.CheckText().isEmpty())
        throw EbvxException(QStringLiteral("Укажите параметры поиска"));
    const bool ext = AQuery.Extended;
    // Noted before the query, which may open a transaction itself: one that was already open
    // belongs to the caller and must not be rolled back below.
    const bool had = ADB->InTransaction();
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select aoguid, aoids, houseguid, houseid, regioncode, postalcode, okato, oktmo, okato_name,"
                       " region_name, city_name, street_name, house_name, display_name, ht1, hn1, ht2, hn2, ht3, hn3"
                       " from bvx_fias.addr_fias_search(cast(:1 as varchar), cast(:2 as varchar),"
                       " cast(:3 as varchar), cast(:4 as varchar), cast(:5 as varchar), cast(:6 as bigint))"),
        TbuDBQueryOptions(),
        QVariantList{ext ? QString() : Clean(AQuery.SearchStr), ext ? Clean(AQuery.PostalCode) : QString(),
                     ext ? Clean(AQuery.City) : QString(), ext ? Clean(AQuery.Street) : QString(),
                     ext ? Clean(AQuery.House) : QString(), qint64(AQuery.Limit)});
    QList<TFiasSearchRow> out;
    for (; !r->Eof(); r->Next()) {
        TFiasSearchRow row;
        // Columns are read by their position in the select list, so the list and these numbers
        // must change together. A null becomes an empty text or 0.
        const auto S = [&](int i) { return r->IsNull(i) ? QString() : r->GetAsString(i); };
        const auto I = [&](int i) { return r->IsNull(i) ? qint64(0) : r->GetAsInteger(i); };
        row.AOGuid = S(0);
        row.AOIds = S(1);
        row.HouseGuid = S(2);
        row.HouseId = S(3);
        row.RegionCode = S(4);
        row.PostalCode = S(5);
        row.Okato = S(6);
        row.Oktmo = S(7);
        row.OkatoName = S(8);
        row.RegionName = S(9);
        row.CityName = S(10);
        row.StreetName = S(11);
        row.HouseName = S(12);
        row.DisplayName = S(13);
        row.HouseRec.HT1 = I(14);
        row.HouseRec.HN1 = S(15);
        row.HouseRec.HT2 = I(16);
        row.HouseRec.HN2 = S(17);
        row.HouseRec.HT3 = I(18);
        row.HouseRec.HN3 = S(19);
        out << row;
    }
    // The cursor is released before the transaction it read from may be ended.
    r.reset();
    // A search is a read: it leaves no transaction of its own behind.
    if (!had && ADB->InTransaction() && !ADB->InWriteTransaction())
        ADB->Rollback();
    return out;
}

TFiasSearchQuery TFiasSearch::Prefill(const TAddress &AAddr)
{
    TFiasSearchQuery q;
    q.PostalCode = AAddr.ZipCode;
    const QString cs = AAddr.CityStreetDisplayName;
    if (!cs.isEmpty()) {
        // Only the first comma splits: "A, B, C" gives city "A" and street "B, C". Without a
        // comma, or with one at the very start, the whole text goes to the city.
        const qsizetype comma = cs.indexOf(u',');
        if (comma > 0) {
            q.City = cs.left(comma).trimmed();
            q.Street = cs.mid(comma + 1).trimmed();
        } else {
            q.City = cs.trimmed();
        }
    }
    // The address's own house wins; the FIAS one serves when that is empty, as it is after Apply()
    // took a row with a house.
    q.House = AAddr.House.isEmpty() ? AAddr.FiasHouse : AAddr.House;
    QStringList parts;
    for (const QString &p : {q.PostalCode, q.City, q.Street, q.House})
        if (!p.isEmpty())
            parts << p;
    q.SearchStr = parts.join(QStringLiteral(", "));
    return q;
}

void TFiasSearch::Apply(const TFiasSearchRow &ARow, TAddress &AAddr)
{
    AAddr.FiasAOGuid = ARow.AOGuid;
    AAddr.FiasAOIds = ARow.AOIds;
    AAddr.FiasHouseGuid = ARow.HouseGuid;
    AAddr.FiasHouseId = ARow.HouseId;
    QStringList parts;
    // A city that is a region of its own (Moscow) is named once.
    for (const QString &p : {ARow.RegionName, ARow.CityName, ARow.StreetName})
        if (!p.isEmpty() && (parts.isEmpty() || parts.last() != p))
            parts << p;
    AAddr.CityStreetDisplayName = parts.join(QStringLiteral(", "));
    AAddr.FiasPostalCode = ARow.PostalCode;
    AAddr.FiasHouse = ARow.HouseName;
    AAddr.FiasHouseRec = ARow.HouseRec;
    // The directory ids and the free-form address are dropped, so the record does not describe two
    // places at once.
    AAddr.CountryID = 0;
    AAddr.CityID = 0;
    AAddr.StreetID = 0;
    AAddr.NonStdAddr.clear();
    // The address's own postcode and house give way only when the row brings its own: a result
    // that stops at the street keeps the house already entered.
    if (!AAddr.FiasPostalCode.isEmpty())
        AAddr.ZipCode.clear();
    if (!AAddr.FiasHouseGuid.isEmpty()) {
        AAddr.House.clear();
        AAddr.HouseRec.Clear();
    }
}
