// The federal address search over the demo extract: every word of a simple search must occur,
// six digits are an index, the extended fields look in their own parts, the typed text is data
// (quotes and wildcards find nothing odd), former names are not found, and a chosen row replaces
// the address's own directory parts while keeping what FIAS does not give.
#include "addressdirs/data/fias_search.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

// Reduces the rows to their display names in the order Find gave them, so that a case can check
// both the number and the order.
QStringList Found(TbuDBConnection *ADB, const TFiasSearchQuery &AQuery)
{
    QStringList out;
    for (const TFiasSearchRow &r : TFiasSearch::Find(ADB, AQuery))
        out << r.DisplayName;
    return out;
}

// Extended stays false and Limit keeps its default of 500, well above the counts expected below,
// so the limit does not cut them.
TFiasSearchQuery Simple(const QString &AText)
{
    TFiasSearchQuery q;
    q.SearchStr = AText;
    return q;
}

// SearchStr stays empty here; a result can come only from the four separate fields.
TFiasSearchQuery Extended(const QString &AZip, const QString &ACity, const QString &AStreet, const QString &AHouse)
{
    TFiasSearchQuery q;
    q.Extended = true;
    q.PostalCode = AZip;
    q.City = ACity;
    q.Street = AStreet;
    q.House = AHouse;
    return q;
}

TEST(FiasSearch, FindsByWordsIndexAndParts)
{
    auto db = bvxtest::makeConn();
    struct TCase
    {
        const char *What;
        TFiasSearchQuery Query;
        QStringList First; // the first rows, in order
        int Count;
    };
    // The counts are exact for the demo extract, so new addresses there that match a case change
    // its number. First may name fewer rows than Count: the Арбат case expects 25 rows but fixes
    // only the street itself and its first house.
    const QList<TCase> cases{
        {"street and house", Simple("тверская 12"),
         {"г Москва, ул Тверская, д. 12", "г Москва, ул Тверская-Ямская 1-я, д. 12"}, 2},
        {"words in any order, any case", Simple("12 ТВЕРСКАЯ москва"), {"г Москва, ул Тверская, д. 12"}, 2},
        {"index as a word", Simple("142100 садовая 7"), {"г Подольск, ул Садовая, д. 7 стр. 1"}, 1},
        {"street alone and its houses", Simple("Арбат"), {"г Москва, ул Арбат", "г Москва, ул Арбат, д. 1"}, 25},
        {"a former name is not found", Simple("Старый Арбат"), {}, 0},
        {"city only, extended", Extended("", "подольск", "", ""), {"г Подольск", "г Подольск, ул Садовая"}, 26},
        {"index start and a house number, extended", Extended("1190", "", "", "3"),
         {"г Москва, пр-кт Ленинский, д. 3", "г Москва, ул Арбат, д. 3"}, 2},
        {"a number starts a word", Simple("садовая 7"), {"г Подольск, ул Садовая, д. 7 стр. 1"}, 1},
        {"street field is not the city", Extended("", "", "москва", ""), {}, 0},
        {"a quote is a character", Simple("Тверская' or ''='"), {}, 0},
        {"wildcards are characters", Simple("Твер%"), {}, 0},
        {"an underscore too", Simple("Тверск_я"), {}, 0},
    };
    for (const TCase &c : cases) {
        const QStringList found = Found(db.get(), c.Query);
        EXPECT_EQ(found.size(), c.Count) << c.What << ": " << found.join(u'|').toStdString();
        // The size check above does not stop the test, so the loop is also bounded by the rows
        // found; a short result is reported without reading past its end.
        for (int i = 0; i < c.First.size() && i < found.size(); ++i)
            EXPECT_EQ(found[i].toStdString(), c.First[i].toStdString()) << c.What << " row " << i;
    }
    EXPECT_FALSE(db->InTransaction()) << "a search leaves no transaction behind";
}

TEST(FiasSearch, AnEmptySearchIsRefused)
{
    auto db = bvxtest::makeConn();
    // Tabs and non-breaking spaces count as blank too, in the simple text as well as in the
    // separate fields.
    for (const TFiasSearchQuery &q : {Simple(QStringLiteral(" \t\u00A0")), Extended("", " ", "", "\u00A0"),
                                      Simple(QString())}) {
        try {
            TFiasSearch::Find(db.get(), q);
            // Reached only when Find returns normally. The failure is recorded and the loop goes
            // on to the next query.
            ADD_FAILURE() << "no refusal";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Укажите параметры поиска"));
        }
    }
    // The simple text of the other kind does not count.
    TFiasSearchQuery q = Extended("", "", "", "");
    // With Extended set, a filled SearchStr must not rescue four empty fields.
    q.SearchStr = QStringLiteral("Тверская");
    EXPECT_THROW(TFiasSearch::Find(db.get(), q), Exception);
}

TEST(FiasSearch, ARowTakenIntoAnAddress)
{
    auto db = bvxtest::makeConn();
    const QList<TFiasSearchRow> house = TFiasSearch::Find(db.get(), Simple("тверская 10 125009"));
    // A fatal check, since the first row is read below; the index in the query narrows the result
    // to a single house.
    ASSERT_EQ(house.size(), 1);
    const QList<TFiasSearchRow> street = TFiasSearch::Find(db.get(), Simple("Ленинский"));
    ASSERT_FALSE(street.isEmpty());
    // The second half needs a row that stands for a street alone, so the order of the results
    // matters here: the street has to come before its houses.
    ASSERT_TRUE(street[0].HouseGuid.isEmpty());

    // Every field that Apply is expected to clear gets a value first, otherwise the checks for
    // emptiness would pass without proving anything. Room and PlaceID are set to show that they
    // survive.
    TAddress typed;
    typed.ZipCode = QStringLiteral("101000");
    typed.CityID = 260;
    typed.StreetID = 4351;
    typed.CountryID = 643;
    typed.House = QStringLiteral("5");
    typed.HouseRec.HT1 = 1;
    typed.HouseRec.HN1 = QStringLiteral("5");
    typed.Room = QStringLiteral("7");
    typed.PlaceID = 1;
    typed.NonStdAddr = QStringLiteral("где-то");

    // Apply changes the address in place, so each half works on its own copy of the same typed
    // one.
    TAddress a = typed;
    TFiasSearch::Apply(house[0], a);
    EXPECT_EQ(a.CityStreetDisplayName, QStringLiteral("г Москва, ул Тверская"));
    EXPECT_EQ(a.FiasHouse, QStringLiteral("д. 10 корп. 2"));
    EXPECT_EQ(a.FiasHouseRec.HN1, QStringLiteral("10"));
    EXPECT_EQ(a.FiasHouseRec.HT2, 3);
    EXPECT_EQ(a.FiasHouseRec.HN2, QStringLiteral("2"));
    EXPECT_EQ(a.FiasPostalCode, QStringLiteral("125009"));
    EXPECT_FALSE(a.FiasAOGuid.isEmpty());
    EXPECT_FALSE(a.FiasHouseGuid.isEmpty());
    // A comma shows that the field holds a list of several ids, not just one.
    EXPECT_TRUE(a.FiasAOIds.contains(u','));
    // FIAS gives index and house: the typed ones go; the flat stays; no own directory is bound.
    EXPECT_TRUE(a.ZipCode.isEmpty());
    EXPECT_TRUE(a.House.isEmpty());
    EXPECT_TRUE(a.HouseRec.IsClear());
    // One sum covers the three directory ids, which were 260, 4351 and 643 before.
    EXPECT_EQ(a.CityID + a.StreetID + a.CountryID, 0);
    EXPECT_TRUE(a.NonStdAddr.isEmpty());
    EXPECT_EQ(a.Room, QStringLiteral("7"));
    EXPECT_EQ(a.PlaceID, 1);

    // A street without house keeps the typed house.
    TAddress s = typed;
    TFiasSearch::Apply(street[0], s);
    EXPECT_EQ(s.House, QStringLiteral("5"));
    EXPECT_EQ(s.HouseRec.HN1, QStringLiteral("5"));
    EXPECT_TRUE(s.FiasHouseGuid.isEmpty());
}

// Prefill works on the address alone, so no connection is opened.
TEST(FiasSearch, PrefillFromTheAddress)
{
    TAddress a;
    a.ZipCode = QStringLiteral("125009");
    a.CityStreetDisplayName = QStringLiteral("Москва, Тверская");
    a.FiasHouse = QStringLiteral("д. 12");
    TFiasSearchQuery q = TFiasSearch::Prefill(a);
    // The display text is parted at its comma and the pieces are trimmed: "Москва, Тверская" gives
    // the city and the street.
    EXPECT_EQ(q.City, QStringLiteral("Москва"));
    EXPECT_EQ(q.Street, QStringLiteral("Тверская"));
    EXPECT_EQ(q.House, QStringLiteral("д. 12"));
    // The simple text is prepared along with the separate fields, so either kind of search can
    // start from the same query.
    EXPECT_EQ(q.SearchStr, QStringLiteral("125009, Москва, Тверская, д. 12"));
    // A comma at the very start parts nothing.
    a = TAddress();
    // The blank at the end is trimmed while the leading comma stays, so the whole text lands in
    // the city. With no index and no FIAS house, the simple text is made of this and the typed
    // house 3.
    a.CityStreetDisplayName = QStringLiteral(", Москва ");
    a.House = QStringLiteral("3");
    q = TFiasSearch::Prefill(a);
    EXPECT_EQ(q.City, QStringLiteral(", Москва"));
    EXPECT_TRUE(q.Street.isEmpty());
    EXPECT_EQ(q.SearchStr, QStringLiteral(", Москва, 3"));
}

} // namespace
