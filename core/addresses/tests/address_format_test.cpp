// Display texts of addresses: masks, the city chain with its directory lookups, the server's
// texts and the address exchange.

#include "addresses/address.h"
#include "addresses/tests/address_fakes.h"

#include <gtest/gtest.h>

namespace {

// Moscow in its region and country, a district town inside a city, one street and places.
class AddressFormat : public ::testing::Test
{
protected:
    // Fills the fake database before a test body runs. GoogleTest builds a new fixture object for
    // each test, so a row edited in one test does not reach the next. Москва must stay the first
    // city added, because several tests change it as Database[0]. The schema is a parameter so
    // that the subclass can run the same rows against the old one.
    explicit AddressFormat(FakeSchema schema = FakeSchema::Current()) : env(std::move(schema))
    {
        FakeData &d = env.Data;
        d.AddDbRow(u"countries"_qs, {{u"country_id"_qs, 1}, {u"name"_qs, u"Россия"_qs}});
        d.AddDbRow(u"regions"_qs, {{u"region_id"_qs, 50}, {u"name"_qs, u"Московская обл."_qs}, {u"country_id"_qs, 1}});
        // Region 51 has country 0, so the country printed for Рощино can only come from the city's
        // own row.
        d.AddDbRow(u"regions"_qs, {{u"region_id"_qs, 51}, {u"name"_qs, u"Ленинградская обл."_qs}, {u"country_id"_qs, 0}});
        // Москва is the reverse case: it has no country of its own and gets Россия through region
        // 50.
        d.AddDbRow(u"cities"_qs, city(1, u"Москва"_qs, 0, 50, 0, 1, {}));
        d.AddDbRow(u"cities"_qs, city(2, u"Зеленоград"_qs, 0, 0, 1, 1, {}));
        // Its own position "R" overrides the "L" of city type 2, so this city prints as "Крюково
        // пос." while Рощино, of the same type, prints as "пос. Рощино".
        d.AddDbRow(u"cities"_qs, city(3, u"Крюково"_qs, 0, 0, 2, 2, u"R"_qs));
        d.AddDbRow(u"cities"_qs, city(4, u"Рощино"_qs, 1, 51, 0, 2, {}));
        d.AddDbRow(u"city_types"_qs, {{u"city_type_id"_qs, 1}, {u"short_name"_qs, u"г."_qs},
                                      {u"def_display_position"_qs, u"L"_qs}});
        d.AddDbRow(u"city_types"_qs, {{u"city_type_id"_qs, 2}, {u"short_name"_qs, u"пос."_qs},
                                      {u"def_display_position"_qs, u"L"_qs}});
        // The street's own "L" stands against the "R" of its type below, so "ул. Тверская" proves
        // that the street's value wins.
        d.AddDbRow(u"streets"_qs, {{u"street_id"_qs, 10}, {u"name"_qs, u"Тверская"_qs}, {u"street_type_id"_qs, 1},
                                   {u"street_type_display_position"_qs, u"L"_qs}});
        // Has neither a type nor a position column, so just the name is printed.
        d.AddDbRow(u"streets"_qs, {{u"street_id"_qs, 11}, {u"name"_qs, u"Садовое кольцо"_qs}});
        d.AddDbRow(u"street_types"_qs, {{u"street_type_id"_qs, 1}, {u"short_name"_qs, u"ул."_qs},
                                        {u"def_display_position"_qs, u"R"_qs}});
        d.AddDbRow(u"place_types"_qs, {{u"place_id"_qs, 1}, {u"name"_qs, u"Квартира"_qs}});
        d.AddDbRow(u"place_types"_qs, {{u"place_id"_qs, 2}, {u"name"_qs, u"Офис"_qs}});
    }

    // Zero in country, region, parent or type means there is none. An empty position leaves the
    // choice of side to the city type.
    static TAddressRow city(int id, const QString &name, int country, int region, int parent, int type,
                            const QString &position)
    {
        return {{u"city_id"_qs, id},         {u"name"_qs, name},
                {u"country_id"_qs, country}, {u"region_id"_qs, region},
                {u"parent_city_id"_qs, parent}, {u"city_type_id"_qs, type},
                {u"city_type_display_position"_qs, position}};
    }

    // Only the house text varies between callers. Zip, city, street, place type and room stay
    // fixed, so a difference in the expected texts comes from the house, from a field changed
    // afterwards or from the mask.
    static TAddress tverskaya(const QString &house)
    {
        TAddress a;
        a.ZipCode = u"123456"_qs;
        a.CityID = 1;
        a.StreetID = 10;
        a.House = house;
        a.PlaceID = 1;
        a.Room = u"5"_qs;
        return a;
    }

    FakeServices env;
};

// Each address is formatted twice, without a mask and with DefaultFormat() passed explicitly, and
// both calls must give the same text.
TEST_F(AddressFormat, DefaultMask)
{
    TAddress noRegionNoPlace = tverskaya(u"12 2 А"_qs);
    // The room stays set, so the text ends in a bare ", 5" with no place name before it.
    noRegionNoPlace.PlaceID = 0;
    // Changed before anything has been formatted, so the first select already reads the row
    // without a region. This holds for the whole table, including the unknown place case.
    env.Data.C(u"cities"_qs).Database[0].Set(u"region_id"_qs, 0);
    TAddress nonStd = tverskaya(u"12"_qs);
    // The record still carries zip, city, street and house, but with free text present the default
    // mask prints that text alone and drops even the remark. A remark without an address does
    // print, with its leading space.
    nonStd.NonStdAddr = u"Деревня Ивановка, у колодца"_qs;
    nonStd.Remark = u"тест"_qs;
    TAddress remarkOnly;
    remarkOnly.Remark = u"тест"_qs;
    TAddress unknownPlace = tverskaya(u"1"_qs);
    // Place type 9 has no row, so "?" takes the place of the name and the room number still
    // follows it.
    unknownPlace.PlaceID = 9;
    unknownPlace.Remark = u"вход со двора"_qs;

    const struct
    {
        const char *name;
        TAddress addr;
        QString expected;
    } cases[] = {
        {"no region", noRegionNoPlace, u"123456, г. Москва, ул. Тверская, д.12 корп.2 лит.А, 5"_qs},
        {"free text alone", nonStd, u"Деревня Ивановка, у колодца"_qs},
        {"remark only", remarkOnly, u" (тест)"_qs},
        {"unknown place, remark", unknownPlace, u"123456, г. Москва, ул. Тверская, д.1, ? 5 (вход со двора)"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TbvxAddress::Format(c.addr), c.expected);
        EXPECT_EQ(TbvxAddress::Format(c.addr, TbvxAddress::DefaultFormat()), c.expected);
    }
}

// The region row is untouched here, so both texts include it. "12 2 А" splits into house, corpus
// and letter, and each gets its own prefix. "д.5 стр.2" cannot be split and is printed as typed,
// without a second "д." in front.
TEST_F(AddressFormat, WorkedExamples)
{
    EXPECT_EQ(TbvxAddress::Format(tverskaya(u"12 2 А"_qs)),
              u"123456, Московская обл., г. Москва, ул. Тверская, д.12 корп.2 лит.А, Квартира 5"_qs);
    EXPECT_EQ(TbvxAddress::Format(tverskaya(u"д.5 стр.2"_qs)),
              u"123456, Московская обл., г. Москва, ул. Тверская, д.5 стр.2, Квартира 5"_qs);
}

// Braces make a part optional. An empty code inside a group removes that group, while an empty
// code outside any group empties the whole text. An outer group survives as long as one inner
// group does: with only a room, "{,{ P}{ O}}" loses " P" and gives ", 5"; with neither place nor
// room, the comma goes too.
TEST_F(AddressFormat, Masks)
{
    TAddress roomOnly;
    roomOnly.Room = u"5"_qs;
    TAddress zipOnly;
    zipOnly.ZipCode = u"123456"_qs;
    TAddress nonStd;
    nonStd.NonStdAddr = u"Деревня Ивановка"_qs;
    nonStd.Remark = u"тест"_qs;
    // The zip is set on purpose: "{Z, }n" must still print the free text alone, which shows that Z
    // is empty because of the free text and not because the field is.
    nonStd.ZipCode = u"123456"_qs;
    TAddress nonStdNoRemark = nonStd;
    nonStdNoRemark.Remark.clear();
    // "12 2 А" fills h, k and l and leaves H empty. So "H|h|k|l" gives nothing at all, while
    // "{H}|h|k|l|O" loses only the group and gives "|12|2|А|5".
    const TAddress full = tverskaya(u"12 2 А"_qs);

    const struct
    {
        const char *name;
        TAddress addr;
        QString mask, expected;
    } cases[] = {
        {"empty code outside braces", tverskaya(u"1"_qs), u"Z C"_qs, u"123456 г. Москва"_qs},
        {"empty code outside braces empties all", roomOnly, u"Z C"_qs, {}},
        {"place group without place", roomOnly, u"{,{ P}{ O}}"_qs, u", 5"_qs},
        {"place group with nothing", zipOnly, u"{,{ P}{ O}}"_qs, {}},
        {"free text with remark", nonStd, u"n{ (r)}"_qs, u"Деревня Ивановка (тест)"_qs},
        {"free text without remark", nonStdNoRemark, u"n{ (r)}"_qs, u"Деревня Ивановка"_qs},
        {"directory codes are empty for free text", nonStd, u"{Z, }n"_qs, u"Деревня Ивановка"_qs},
        {"line break", full, u"Z^M{C}"_qs, u"123456\r\nг. Москва"_qs},
        {"escaped code", full, u"/Z: Z"_qs, u"Z: 123456"_qs},
        {"country and region", full, u"L; G; C"_qs, u"Россия; Московская обл.; г. Москва"_qs},
        {"house parts", full, u"H|h|k|l"_qs, {}},
        {"house parts in groups", full, u"{H}|h|k|l|O"_qs, u"|12|2|А|5"_qs},
        {"whole house", tverskaya(u"д.5 стр.2"_qs), u"H{ h}"_qs, u"д.5 стр.2"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TbvxAddress::Format(c.addr, c.mask), c.expected);
    }
}

// Emptiness is decided before the mask is applied: even a mask of plain text such as "literal"
// prints nothing. The empty record, the null string and a legacy string of bare separators must
// all behave alike.
TEST_F(AddressFormat, EmptyAddressIsEmptyWithAnyMask)
{
    for (const QString &mask : {QString(), u"Z"_qs, u"literal"_qs, u"{x}n"_qs}) {
        EXPECT_EQ(TbvxAddress::Format(TAddress(), mask), QString());
        EXPECT_EQ(TbvxAddress::Format(QString(), mask), QString());
        EXPECT_EQ(TbvxAddress::Format(bel(u"|||||||"_qs), mask), QString());
    }
    EXPECT_EQ(TbvxAddress::Format(QString()), QString());
    // An empty address must not cost a single directory select.
    EXPECT_EQ(env.Data.TotalSelects(), 0);
}

// The walk goes up from city 3 to 2 and then 1, but the text lists them the other way round,
// joined by commas. Only city 1 has a region, and the country is then taken from that region.
TEST_F(AddressFormat, CityChainOutermostFirst)
{
    TAddress a;
    a.CityID = 3;
    a.ZipCode = u"124498"_qs;
    // The region and the country come from the first city up the chain that has them.
    EXPECT_EQ(TbvxAddress::Format(a, u"{L, }{G, }C"_qs), u"Россия, Московская обл., г. Москва, г. Зеленоград, Крюково пос."_qs);
    a.CityID = 4; // country of its own, region without a country
    EXPECT_EQ(TbvxAddress::Format(a, u"L|G|C"_qs), u"Россия|Ленинградская обл.|пос. Рощино"_qs);
}

TEST_F(AddressFormat, CountryFromTheRegionWhenTheCityHasNone)
{
    TAddress a;
    a.CityID = 1;
    EXPECT_EQ(TbvxAddress::Format(a, u"L"_qs), u"Россия"_qs);
    // A region's country that does not exist prints "?".
    env.Data.C(u"regions"_qs).Database[0].Set(u"country_id"_qs, 7);
    // The first call has already read region 50. Without dropping the remembered rows, the edit
    // above would go unseen and the text would still be "Россия".
    env.Data.C(u"regions"_qs).Memory.clear();
    EXPECT_EQ(TbvxAddress::Format(a, u"L"_qs), u"?"_qs);
}

// An empty own position falls back to the type's default, but any other value overrides it. So "x"
// hides the type although the default is "L", and the unknown "?" hides it as well instead of
// falling back.
TEST_F(AddressFormat, DisplayPositions)
{
    const struct
    {
        const char *name;
        QString own, typeDefault, expected;
        // Type 0 means no type and 99 has no row. Both print the bare name; unlike a missing city,
        // a missing type does not show as "?".
        int type;
    } cases[] = {
        {"type default left", {}, u"L"_qs, u"г. Москва"_qs, 1},
        {"type default right", {}, u"R"_qs, u"Москва г."_qs, 1},
        {"type default hidden", {}, u"x"_qs, u"Москва"_qs, 1},
        {"own position hidden", u"x"_qs, u"L"_qs, u"Москва"_qs, 1},
        {"own position over the default", u"R"_qs, u"L"_qs, u"Москва г."_qs, 1},
        {"unknown position", u"?"_qs, u"L"_qs, u"Москва"_qs, 1},
        {"no type", u"L"_qs, u"L"_qs, u"Москва"_qs, 0},
        {"type not found", u"L"_qs, u"L"_qs, u"Москва"_qs, 99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs its own city 1 and type 1, so a separate set of services is in force
        // for one pass. The checks after the loop rely on the fixture's services being back.
        FakeServices local;
        local.Data.AddDbRow(u"cities"_qs, city(1, u"Москва"_qs, 0, 0, 0, c.type, c.own));
        local.Data.AddDbRow(u"city_types"_qs, {{u"city_type_id"_qs, 1}, {u"short_name"_qs, u"г."_qs},
                                               {u"def_display_position"_qs, c.typeDefault}});
        TAddress a;
        a.CityID = 1;
        EXPECT_EQ(TbvxAddress::Format(a, u"C"_qs), c.expected);
    }

    // Streets follow the same rules with their own types.
    TAddress a;
    a.StreetID = 10;
    EXPECT_EQ(TbvxAddress::Format(a, u"S"_qs), u"ул. Тверская"_qs);
    a.StreetID = 11;
    EXPECT_EQ(TbvxAddress::Format(a, u"S"_qs), u"Садовое кольцо"_qs);
    EXPECT_EQ(env.Data.C(u"street_types"_qs).WholeLoads, 1);
}

// Follows one missing row in each directory through repeated formatting, a change of its directory
// and an explicit reset. The select counters show whether an answer was remembered or asked again,
// since the printed "?" is the same either way.
TEST_F(AddressFormat, MissingRowsPrintAsQuestionMarkAndAreRememberedUntilTheirDirectoryChanges)
{
    TAddress a;
    a.CityID = 77;
    a.StreetID = 88;
    a.PlaceID = 99;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(TbvxAddress::Format(a, u"C|S|P"_qs), u"?|?|?"_qs);
        // Still 1 in the second pass: the miss itself is remembered, so formatting a list with a
        // broken id does not query the database for every line.
        EXPECT_EQ(env.Data.C(u"cities"_qs).RowSelects, 1);
        EXPECT_EQ(env.Data.C(u"streets"_qs).RowSelects, 1);
        EXPECT_EQ(env.Data.C(u"place_types"_qs).WholeLoads, 1);
    }
    // The shared directories hold no placeholder that their own lists would show.
    EXPECT_FALSE(env.Data.Locate(u"cities"_qs, u"city_id"_qs, 77));
    EXPECT_FALSE(env.Data.Locate(u"streets"_qs, u"street_id"_qs, 88));

    // A city made later prints once its directory has changed.
    env.Data.AddDbRow(u"cities"_qs, {{u"city_id"_qs, 77}, {u"name"_qs, u"Тверь"_qs}});
    // The row exists now, but the change counter has not moved, so the remembered miss still
    // answers and no select is made.
    EXPECT_EQ(TbvxAddress::Format(a, u"C"_qs), u"?"_qs);
    ++env.Data.C(u"cities"_qs).Changes;
    EXPECT_EQ(TbvxAddress::Format(a, u"C"_qs), u"Тверь"_qs);
    EXPECT_EQ(env.Data.C(u"cities"_qs).RowSelects, 2);
    // The street is still remembered as missing.
    EXPECT_EQ(TbvxAddress::Format(a, u"S"_qs), u"?"_qs);
    EXPECT_EQ(env.Data.C(u"streets"_qs).RowSelects, 1);
    // Drops the remembered misses without any change in a directory, so street 88 is selected a
    // second time although it is still missing.
    TbvxAddress::ForgetMissingDirectoryRows();
    EXPECT_EQ(TbvxAddress::Format(a, u"S"_qs), u"?"_qs);
    EXPECT_EQ(env.Data.C(u"streets"_qs).RowSelects, 2);

    // A missing parent ends the chain with "?".
    env.Data.C(u"cities"_qs).Database[0].Set(u"parent_city_id"_qs, 66);
    // Москва has not been read in this test so far, so its edited parent is seen without clearing
    // the remembered rows.
    a.CityID = 1;
    EXPECT_EQ(TbvxAddress::Format(a, u"C"_qs), u"?, г. Москва"_qs);
}

// Lookups are made per code that the mask uses. Zip, house parts, room and remark come from the
// record itself, so the first mask needs no select at all.
TEST_F(AddressFormat, UnusedCodesCauseNoLookups)
{
    const TAddress a = tverskaya(u"12 2 А"_qs);
    EXPECT_EQ(TbvxAddress::Format(a, u"Z{ h}{ k}{ l}{ O}{ R}"_qs), u"123456 12 2 А 5"_qs);
    EXPECT_EQ(env.Data.TotalSelects(), 0);

    EXPECT_EQ(TbvxAddress::Format(a, u"S"_qs), u"ул. Тверская"_qs);
    EXPECT_EQ(env.Data.C(u"cities"_qs).RowSelects, 0);
    EXPECT_EQ(env.Data.C(u"place_types"_qs).WholeLoads, 0);

    // Only the city itself for "C": no region or country is asked.
    EXPECT_EQ(TbvxAddress::Format(a, u"C"_qs), u"г. Москва"_qs);
    EXPECT_EQ(env.Data.C(u"regions"_qs).RowSelects, 0);
    EXPECT_EQ(env.Data.C(u"countries"_qs).RowSelects, 0);

    // Directory rows once found need no second select.
    const int before = env.Data.TotalSelects();
    EXPECT_EQ(TbvxAddress::Format(a, u"C S P"_qs), u"г. Москва ул. Тверская Квартира"_qs);
    EXPECT_EQ(TbvxAddress::Format(a, u"C S P"_qs), u"г. Москва ул. Тверская Квартира"_qs);
    EXPECT_EQ(env.Data.TotalSelects(), before + 1); // the place types, loaded whole once
}

// The parents now run 3, 2, 1 and back to 3. The walk has to end there and print each city once;
// following the parents blindly would never return.
TEST_F(AddressFormat, CityCycleEnds)
{
    env.Data.C(u"cities"_qs).Database[0].Set(u"parent_city_id"_qs, 3); // Москва inside Крюково
    TAddress a;
    a.CityID = 3;
    EXPECT_EQ(TbvxAddress::Format(a, u"C"_qs), u"г. Москва, г. Зеленоград, Крюково пос."_qs);
}

class AddressFormatOldSchema : public AddressFormat
{
protected:
    // The schema has to be handed to the base constructor, because the services are built there
    // before the rows are added.
    AddressFormatOldSchema() : AddressFormat(FakeSchema::Old()) {}
};

// In the old schema a directory is read as a whole instead of row by row. Two cities are asked
// for, one of them missing, and the count stays at one load with no row select.
TEST_F(AddressFormatOldSchema, DirectoriesAreLoadedWholeAndMissingRowsAreNotAdded)
{
    TAddress a;
    a.CityID = 1;
    a.StreetID = 88;
    EXPECT_EQ(TbvxAddress::Format(a, u"G, C{, S}"_qs), u"Московская обл., г. Москва, ?"_qs);
    a.CityID = 77;
    EXPECT_EQ(TbvxAddress::Format(a, u"C"_qs), u"?"_qs);
    EXPECT_EQ(env.Data.C(u"cities"_qs).WholeLoads, 1);
    EXPECT_EQ(env.Data.C(u"cities"_qs).RowSelects, 0);
    EXPECT_EQ(env.Data.C(u"streets"_qs).WholeLoads, 1);
    EXPECT_FALSE(env.Data.Locate(u"cities"_qs, u"city_id"_qs, 77));
    EXPECT_FALSE(env.Data.Locate(u"streets"_qs, u"street_id"_qs, 88));
}

// The fields are stored as zip, city, street, place, house, room, free text and remark. The
// decoded string must give the same text as the equal record in WorkedExamples.
TEST_F(AddressFormatOldSchema, StoredStringsAreDecoded)
{
    EXPECT_EQ(TbvxAddress::Format(bel(u"123456|1|10|1|12 2 А|5||"_qs)),
              u"123456, Московская обл., г. Москва, ул. Тверская, д.12 корп.2 лит.А, Квартира 5"_qs);
    EXPECT_EQ(TbvxAddress::Format(bel(u"123456|1|10|1|12 2 А|5||"_qs), u"Z"_qs), u"123456"_qs);
    EXPECT_EQ(TbvxAddress::Format(bel(u"||||||Деревня Ивановка|тест"_qs), u"n{ (r)}"_qs),
              u"Деревня Ивановка (тест)"_qs);
    EXPECT_EQ(TbvxAddress::Format(u"12345"_qs), QString()); // not an id in this schema
}

// For an id the stored display_name is printed as it is and a mask has no effect: "Z" still gives
// the full text, not the zip. The three calls share one row select.
TEST_F(AddressFormat, AddressIdsPrintTheServerText)
{
    env.Data.AddDbRow(u"addresses"_qs, {{u"address_id"_qs, 12345}, {u"display_name"_qs, u"г. Москва, ул. Тверская, д.12"_qs},
                                        {u"zip_code"_qs, u"123456"_qs}});
    EXPECT_EQ(TbvxAddress::Format(12345), u"г. Москва, ул. Тверская, д.12"_qs);
    EXPECT_EQ(TbvxAddress::Format(u"12345"_qs), u"г. Москва, ул. Тверская, д.12"_qs);
    EXPECT_EQ(TbvxAddress::Format(u"12345"_qs, u"Z"_qs), u"г. Москва, ул. Тверская, д.12"_qs);
    EXPECT_EQ(env.Data.C(u"addresses"_qs).RowSelects, 1);

    EXPECT_EQ(TbvxAddress::Format(404), u"Несуществующий идентификатор адреса: 404"_qs);
    EXPECT_EQ(TbvxAddress::Format(u"404"_qs, u"Z"_qs), u"Несуществующий идентификатор адреса: 404"_qs);
    // Formatting puts the message for a missing id into its result only. Decoding the same id
    // would show it to the user instead.
    EXPECT_TRUE(env.Shown.isEmpty());

    // Legacy strings still format field by field in a normalized schema.
    EXPECT_EQ(TbvxAddress::Format(bel(u"123456|1||||| "_qs), u"Z C"_qs), u"123456 г. Москва"_qs);
}

// The stored string goes to the server as a bind value and not as part of the block text. A null
// result reads as an empty string.
TEST_F(AddressFormat, FormatDBCallsTheServerFormatter)
{
    env.Data.BlockResult = u"г. Москва, ул. Тверская"_qs;
    EXPECT_EQ(TbvxAddress::FormatDB(bel(u"|1||||||"_qs)), u"г. Москва, ул. Тверская"_qs);
    ASSERT_EQ(env.Data.BlockCalls.size(), 1);
    EXPECT_EQ(env.Data.BlockCalls[0].Block, u"begin :result := bvx_fmt.address(:str, null, 0, 1, 1); end;"_qs);
    EXPECT_EQ(env.Data.BlockCalls[0].Binds, (QVariantMap{{u"str"_qs, bel(u"|1||||||"_qs)}}));

    env.Data.BlockResult = QVariant();
    EXPECT_EQ(TbvxAddress::FormatDB(bel(u"|1||||||"_qs)), QString());

    // Nothing to format: no call; an id without a row is reported by the decoding and gives "".
    for (const QString &s : {QString(), u"a"_qs, bel(u"|||||||"_qs), u"404"_qs})
        EXPECT_EQ(TbvxAddress::FormatDB(s), QString());
    // Both calls come from the lines above the loop, so none of its four strings reached the
    // server.
    EXPECT_EQ(env.Data.BlockCalls.size(), 2);
    EXPECT_EQ(env.Shown, QStringList{u"Несуществующий идентификатор адреса: 404"_qs});

    env.Data.FailWith = u"ORA-06550: bvx_fmt.address"_qs;
    EXPECT_THROW(TbvxAddress::FormatDB(bel(u"|1||||||"_qs)), EbvxException);
}

// The old schema's function takes the string alone, so passing the longer argument list would not
// match it.
TEST_F(AddressFormatOldSchema, FormatDBWithTheOldSignature)
{
    env.Data.BlockResult = u"x"_qs;
    EXPECT_EQ(TbvxAddress::FormatDB(bel(u"|1||||||"_qs)), u"x"_qs);
    ASSERT_EQ(env.Data.BlockCalls.size(), 1);
    EXPECT_EQ(env.Data.BlockCalls[0].Block, u"begin :result := bvx_fmt.address(:str); end;"_qs);
}

TEST(AddressExchange, TravelsThroughTheSettingsStore)
{
    FakeServices env;
    EXPECT_EQ(TbvxAddress::LoadFromClipboardStr(), QString());
    EXPECT_EQ(TbvxAddress::LoadFromClipboardFmt(), QString());

    // One save writes three places: the address string and its text under two keys of the store,
    // and the text to the clipboard. Loading reads the store, so text copied from elsewhere in
    // between cannot be pasted as an address.
    TbvxAddress::SaveToClipboard(u"12345"_qs, u"г. Москва, ул. Тверская, д.12"_qs);
    EXPECT_EQ(env.Exchange.Values.value(u"Brovix_Address\\"_qs), u"12345"_qs);
    EXPECT_EQ(env.Exchange.Values.value(u"Brovix_Address\\fmt"_qs), u"г. Москва, ул. Тверская, д.12"_qs);
    EXPECT_EQ(env.Exchange.Clipboard, u"г. Москва, ул. Тверская, д.12"_qs);

    // What the clipboard holds later does not change the address that is pasted.
    env.Exchange.Clipboard = u"чужой текст"_qs;
    EXPECT_EQ(TbvxAddress::LoadFromClipboardStr(), u"12345"_qs);
    EXPECT_EQ(TbvxAddress::LoadFromClipboardFmt(), u"г. Москва, ул. Тверская, д.12"_qs);
}

} // namespace
