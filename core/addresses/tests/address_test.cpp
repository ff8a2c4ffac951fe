// The address record and the stored address string: both stored forms, the emptiness rules,
// house splitting and the address modes of the schema.

#include "addresses/address.h"
#include "addresses/tests/address_fakes.h"

#include <gtest/gtest.h>

namespace {

// Takes the eight fields in the order of the legacy string, so a call can be read against the
// expected text. All other fields keep their defaults.
TAddress legacyAddress(const QString &zip, int city, int street, int place, const QString &house,
                       const QString &room, const QString &nonStd, const QString &remark)
{
    TAddress a;
    a.ZipCode = zip;
    a.CityID = city;
    a.StreetID = street;
    a.PlaceID = place;
    a.House = house;
    a.Room = room;
    a.NonStdAddr = nonStd;
    a.Remark = remark;
    return a;
}

// Compares only the eight legacy fields. House records, FIAS data, ids and the city and street
// name are not looked at, so a test that depends on them has to check them itself.
void expectLegacyFields(const TAddress &a, const TAddress &e)
{
    EXPECT_EQ(a.ZipCode, e.ZipCode);
    EXPECT_EQ(a.CityID, e.CityID);
    EXPECT_EQ(a.StreetID, e.StreetID);
    EXPECT_EQ(a.PlaceID, e.PlaceID);
    EXPECT_EQ(a.House, e.House);
    EXPECT_EQ(a.Room, e.Room);
    EXPECT_EQ(a.NonStdAddr, e.NonStdAddr);
    EXPECT_EQ(a.Remark, e.Remark);
}

// ---- legacy form --------------------------------------------------------------------------

TEST(AddressLegacy, EncodeWritesEightFields)
{
    // The old schema makes Encode build the string itself; in a normalized schema the same call
    // would run a procedure and return an id.
    FakeServices env(FakeSchema::Old());
    // Carries values in fields that have no place in the legacy form. They must be dropped without
    // shifting the eight that are written.
    TAddress withExtras = legacyAddress(u"190000"_qs, 5, 7, 2, u"12 2 А"_qs, u"кв. 5"_qs, {}, u"код 12"_qs);
    withExtras.HouseRec.HT1 = 1;
    withExtras.HouseRec.HN1 = u"12"_qs;
    withExtras.FiasAOGuid = u"guid"_qs;
    withExtras.AddressId = 44;
    withExtras.CountryID = 3;
    withExtras.CityStreetDisplayName = u"г. Москва"_qs;
    // A country makes the record non-empty, yet none of the eight fields can hold it. The result
    // is therefore seven bare separators, while the wholly empty record below gives an empty
    // string.
    TAddress onlyCountry;
    onlyCountry.CountryID = 3;

    // Only the zip is trimmed, of spaces and control characters alike; the room " кв. 5 " keeps
    // its spaces. Ids of zero or less are written as empty fields. A separator inside a field is
    // removed, so "1\a2" becomes "12"; left in, it would push every later field one place on.
    const struct
    {
        const char *name;
        TAddress addr;
        QString expected;
    } cases[] = {
        {"zip trimmed, zero ids empty", legacyAddress(u" 123456 "_qs, 12, 0, 0, u"5"_qs, {}, {}, u"r"_qs),
         bel(u"123456|12|||5|||r"_qs)},
        {"Russian text kept as typed",
         legacyAddress(u"190000"_qs, 5, 7, 2, u"д.5 стр.2"_qs, u" кв. 5 "_qs, u"Деревня Ивановка"_qs,
                       u"вход со двора\r\nкод 12"_qs),
         bel(u"190000|5|7|2|д.5 стр.2| кв. 5 |Деревня Ивановка|вход со двора\r\nкод 12"_qs)},
        {"control characters trimmed from zip", legacyAddress(u"\t190000\x01 "_qs, 0, 0, 0, {}, {}, {}, {}),
         bel(u"190000|||||||"_qs)},
        {"negative ids written empty", legacyAddress({}, -1, -2, -3, u"1"_qs, {}, {}, {}),
         bel(u"||||1|||"_qs)},
        {"house record, FIAS and ids are no part of it", withExtras, bel(u"190000|5|7|2|12 2 А|кв. 5||код 12"_qs)},
        {"an address with only a country still gets the form", onlyCountry, bel(u"|||||||"_qs)},
        {"separator inside a field dropped",
         legacyAddress(u"1\a2"_qs, 0, 0, 0, u"1\a2"_qs, u"3\a"_qs, u"\a"_qs, u"r\a"_qs), bel(u"12||||12|3||r"_qs)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TbvxAddress::Encode(c.addr), c.expected);
    }
    EXPECT_EQ(TbvxAddress::Encode(TAddress()), QString());
    // In the old schema encoding is pure text work and must not reach the database.
    EXPECT_TRUE(env.Data.ProcedureCalls.isEmpty());
}

// A field counts only when a separator ends it. "a|7" therefore gives the zip "a" and no city, and
// in "1|2|3|4|5|6" the room 6 is lost. The remark ends at the eighth separator if there is one,
// and an id that is not a whole number, such as "12x" or "3.5", reads as 0.
TEST(AddressLegacy, DecodeReadsFieldByField)
{
    FakeServices env(FakeSchema::Old());
    const struct
    {
        const char *name;
        QString str;
        TAddress expected;
    } cases[] = {
        {"all fields", bel(u"190000|5|7|2|12 2 А|кв. 5|Деревня Ивановка|код\r\n12"_qs),
         legacyAddress(u"190000"_qs, 5, 7, 2, u"12 2 А"_qs, u"кв. 5"_qs, u"Деревня Ивановка"_qs, u"код\r\n12"_qs)},
        {"no separator at all", u"a"_qs, TAddress()},
        {"one separator keeps the field before it", bel(u"a|7"_qs), legacyAddress(u"a"_qs, 0, 0, 0, {}, {}, {}, {})},
        {"text behind the last separator dropped", bel(u"1|2|3|4|5|6"_qs),
         legacyAddress(u"1"_qs, 2, 3, 4, u"5"_qs, {}, {}, {})},
        {"eighth separator ends the remark", bel(u"1|2|3|4|5|6|7|8|9|10"_qs),
         legacyAddress(u"1"_qs, 2, 3, 4, u"5"_qs, u"6"_qs, u"7"_qs, u"8"_qs)},
        {"ids that are no numbers read as 0", bel(u"z|12x|3.5|-|h|||"_qs),
         legacyAddress(u"z"_qs, 0, 0, 0, u"h"_qs, {}, {}, {})},
        {"only separators", bel(u"|||||||"_qs), TAddress()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TAddress a;
        // Neither field is part of the legacy form, so the old values would survive if Decode only
        // assigned the fields it reads.
        a.CountryID = 9; // decoding starts from the empty address
        a.FiasAOGuid = u"stale"_qs;
        TbvxAddress::Decode(c.str, a);
        expectLegacyFields(a, c.expected);
        EXPECT_EQ(a.CountryID, 0);
        EXPECT_TRUE(a.FiasAOGuid.isEmpty());
    }
}

// Uses only values that Encode leaves as they are: no zip with outer spaces, no negative id and no
// separator inside a field. Such values would come back changed and could not equal the input.
TEST(AddressLegacy, RoundTripKeepsTheLegacyFields)
{
    FakeServices env(FakeSchema::Old());
    const TAddress cases[] = {
        legacyAddress(u"190000"_qs, 5, 7, 2, u"12 2 А"_qs, u"кв. 5"_qs, {}, u"домофон не работает\r\nзвонить"_qs),
        legacyAddress({}, 0, 0, 0, {}, {}, u"Ленинградская обл., пос. Рощино, у станции"_qs, {}),
        legacyAddress({}, 12, 0, 0, {}, {}, {}, {}),
        legacyAddress({}, 0, 0, 0, {}, {}, {}, u"только примечание"_qs),
        legacyAddress(u"Ё"_qs, 2147483647, 0, 1, u"-"_qs, u"офис 3"_qs, {}, {}),
    };
    for (const TAddress &a : cases) {
        const QString s = TbvxAddress::Encode(a);
        SCOPED_TRACE(s.toStdString());
        // The count is fixed at seven however many fields are empty, because a field is known only
        // by its position.
        EXPECT_EQ(s.count(TbvxAddress::LegacySeparator), 7);
        TAddress back;
        TbvxAddress::Decode(s, back);
        expectLegacyFields(back, a);
        EXPECT_FALSE(TbvxAddress::IsEmpty(s));
    }
}

// ---- normalized form ----------------------------------------------------------------------

TAddressRow fullAddressRow()
{
    // Similar columns hold different values on purpose, such as zip 101000 against FIAS postal
    // code 101001, and house "12 2 А" against "12 к2", so that reading the wrong one fails a
    // check. The null columns cover the reading of database nulls as empty text or 0.
    return TAddressRow{
        {u"address_id"_qs, 12345},
        {u"zip_code"_qs, u"101000"_qs},
        {u"city_id"_qs, 1},
        {u"street_id"_qs, 10},
        {u"place_id"_qs, 2},
        {u"house"_qs, u"12 2 А"_qs},
        {u"office"_qs, u"5"_qs},
        {u"custom_address"_qs, QVariant()},
        {u"remark"_qs, u"код 12"_qs},
        {u"ht1"_qs, 1}, {u"hn1"_qs, u"12"_qs}, {u"ht2"_qs, 2}, {u"hn2"_qs, u"2"_qs},
        {u"ht3"_qs, 3}, {u"hn3"_qs, u"А"_qs},
        {u"fias_aoguid"_qs, u"ao-guid"_qs},
        {u"fias_aoids"_qs, u"ao-ids"_qs},
        {u"fias_houseguid"_qs, u"house-guid"_qs},
        {u"fias_houseid"_qs, u"house-id"_qs},
        {u"fias_postalcode"_qs, u"101001"_qs},
        {u"fias_house"_qs, u"12 к2"_qs},
        {u"fias_ht1"_qs, 1}, {u"fias_hn1"_qs, u"12"_qs}, {u"fias_ht2"_qs, 2}, {u"fias_hn2"_qs, u"2"_qs},
        {u"fias_ht3"_qs, QVariant()}, {u"fias_hn3"_qs, QVariant()},
        {u"city_street_name"_qs, u"г. Москва, ул. Тверская"_qs},
        {u"display_name"_qs, u"101000, г. Москва, ул. Тверская, д.12"_qs},
    };
}

// Both passes decode into a new record and must give the same fields. The select count of 1 after
// the loop shows that the second pass was served from the remembered row.
TEST(AddressNormalized, DecodeReadsTheRowOnceAndKeepsIt)
{
    FakeServices env;
    env.Data.AddDbRow(u"addresses"_qs, fullAddressRow());
    for (int pass = 0; pass < 2; ++pass) {
        TAddress a;
        TbvxAddress::Decode(u"12345"_qs, a);
        EXPECT_EQ(a.AddressId, 12345);
        EXPECT_EQ(a.ZipCode, u"101000"_qs);
        EXPECT_EQ(a.CityID, 1);
        EXPECT_EQ(a.StreetID, 10);
        EXPECT_EQ(a.PlaceID, 2);
        EXPECT_EQ(a.House, u"12 2 А"_qs);
        EXPECT_EQ(a.Room, u"5"_qs);
        EXPECT_TRUE(a.NonStdAddr.isEmpty());
        EXPECT_EQ(a.Remark, u"код 12"_qs);
        EXPECT_EQ(a.HouseRec.HT1, 1);
        EXPECT_EQ(a.HouseRec.HN1, u"12"_qs);
        EXPECT_EQ(a.HouseRec.HT2, 2);
        EXPECT_EQ(a.HouseRec.HN2, u"2"_qs);
        EXPECT_EQ(a.HouseRec.HT3, 3);
        EXPECT_EQ(a.HouseRec.HN3, u"А"_qs);
        EXPECT_EQ(a.FiasAOGuid, u"ao-guid"_qs);
        EXPECT_EQ(a.FiasAOIds, u"ao-ids"_qs);
        EXPECT_EQ(a.FiasHouseGuid, u"house-guid"_qs);
        EXPECT_EQ(a.FiasHouseId, u"house-id"_qs);
        EXPECT_EQ(a.FiasPostalCode, u"101001"_qs);
        EXPECT_EQ(a.FiasHouse, u"12 к2"_qs);
        EXPECT_EQ(a.FiasHouseRec.HT1, 1);
        EXPECT_EQ(a.FiasHouseRec.HN2, u"2"_qs);
        EXPECT_EQ(a.FiasHouseRec.HT3, 0);
        EXPECT_TRUE(a.FiasHouseRec.HN3.isEmpty());
        EXPECT_EQ(a.CityStreetDisplayName, u"г. Москва, ул. Тверская"_qs);
        // The row has no country column, so decoding leaves the country at 0.
        EXPECT_EQ(a.CountryID, 0);
    }
    EXPECT_EQ(env.Data.C(u"addresses"_qs).RowSelects, 1);
    EXPECT_TRUE(env.Shown.isEmpty());
}

// A string with separators is legacy even in a normalized schema, and a string of digits is an id
// only if it fits 64 bits. The rest, such as "12345.0" or the twenty-digit number, has no
// separator either and so decodes as an empty address, with no select and no message.
TEST(AddressNormalized, DecodeTellsIdsFromLegacyStrings)
{
    FakeServices env;
    env.Data.AddDbRow(u"addresses"_qs, fullAddressRow());

    TAddress a;
    // The same record is reused for the strings below. It holds a zip and a city from here on, so
    // finding it empty later proves that Decode resets it.
    TbvxAddress::Decode(bel(u"190000|5|||1|||"_qs), a);
    expectLegacyFields(a, legacyAddress(u"190000"_qs, 5, 0, 0, u"1"_qs, {}, {}, {}));

    for (const QString &s : {u"12x"_qs, u"12345.0"_qs, u"99999999999999999999"_qs}) {
        SCOPED_TRACE(s.toStdString());
        TbvxAddress::Decode(s, a);
        EXPECT_TRUE(TbvxAddress::IsEmpty(a));
    }
    EXPECT_EQ(env.Data.TotalSelects(), 0);
    EXPECT_TRUE(env.Shown.isEmpty());

    // Without get_address_id an id-looking string is a legacy string without separators.
    FakeServices old(FakeSchema::Old());
    // The row is there, so the empty result and the zero selects show that the old schema does not
    // even try the string as an id.
    old.Data.AddDbRow(u"addresses"_qs, fullAddressRow());
    TbvxAddress::Decode(u"12345"_qs, a);
    EXPECT_TRUE(TbvxAddress::IsEmpty(a));
    EXPECT_EQ(old.Data.TotalSelects(), 0);
}

// Ids are 64-bit: an id above 2^31 is an id, not a legacy text that decodes as empty.
TEST(AddressNormalized, IdsAbove32BitsDecodeAndFormat)
{
    FakeServices env;
    TAddressRow row = fullAddressRow();
    // Two to the power of 40 has only zeros in its lower 32 bits, so a cut to 32 bits would turn
    // the id into 0. In the same way the city below, two to the power of 33 plus 5, would turn
    // into city 5.
    row.Set(u"address_id"_qs, qint64(1) << 40);
    row.Set(u"city_id"_qs, (qint64(1) << 33) + 5);
    env.Data.AddDbRow(u"addresses"_qs, row);
    const QString stored = QString::number(qint64(1) << 40);
    qint64 id = 0;
    // An assertion, because the checks below make no sense if the string is not accepted as an id.
    ASSERT_TRUE(TbvxAddress::TryStrToAddressId(stored, id));
    EXPECT_EQ(id, qint64(1) << 40);
    TAddress a;
    TbvxAddress::Decode(stored, a);
    EXPECT_EQ(a.AddressId, qint64(1) << 40);
    EXPECT_EQ(a.CityID, (qint64(1) << 33) + 5);
    EXPECT_EQ(a.ZipCode, u"101000"_qs);
    // For an id, IsEmpty has to read the row, so this also covers the large id on that path.
    EXPECT_FALSE(TbvxAddress::IsEmpty(stored));
    EXPECT_TRUE(env.Shown.isEmpty());
}

// A stored id without a row is reported and reads as no address; a database error is an
// error: were it an empty address, a dialog opened after a lost connection would show
// nothing and its OK would overwrite the stored address.
TEST(AddressNormalized, MissingRowIsShownDatabaseErrorRaises)
{
    FakeServices env;
    // Filled in advance so that the empty result after the failed lookup shows that the old fields
    // were cleared and not merely left alone.
    TAddress a = legacyAddress(u"1"_qs, 1, 1, 1, u"1"_qs, {}, {}, {});
    EXPECT_NO_THROW(TbvxAddress::Decode(u"999"_qs, a));
    EXPECT_TRUE(TbvxAddress::IsEmpty(a));
    ASSERT_EQ(env.Shown.size(), 1);
    EXPECT_EQ(env.Shown[0], u"Несуществующий идентификатор адреса: 999"_qs);

    // Asking whether a stored id is empty decodes it, so a missing row is reported here as well. A
    // different id keeps this message apart from the one above.
    EXPECT_TRUE(TbvxAddress::IsEmpty(u"998"_qs));
    ASSERT_EQ(env.Shown.size(), 2);
    EXPECT_EQ(env.Shown[1], u"Несуществующий идентификатор адреса: 998"_qs);

    env.Data.FailWith = u"ORA-03113: end-of-file on communication channel"_qs;
    EXPECT_ANY_THROW(TbvxAddress::Decode(u"12345"_qs, a));
    EXPECT_ANY_THROW(TbvxAddress::IsEmpty(u"12345"_qs));
    // The count has not grown: a database error reaches the caller as an exception and is not also
    // shown as a message.
    EXPECT_EQ(env.Shown.size(), 2);
}

// Three kinds of address lead to different calls: directory addresses, free text, and addresses
// linked to FIAS. The parameter maps are compared whole, so a parameter too many fails just as a
// missing one does.
TEST(AddressNormalized, EncodeSendsOnlyWhatTheFormNeeds)
{
    TAddress plain = legacyAddress(u" 101000 "_qs, 1, 10, 0, u"12 2 А"_qs, u"5"_qs, {}, u"код"_qs);
    // The second part has a number but no type and the third a type but no number. The type 0 is
    // left out of the call, while the third part is sent with its type 3 and an empty number.
    plain.HouseRec = {1, u"12"_qs, 0, u"2"_qs, 3, QString()};
    plain.AddressId = 777; // never sent: the procedure decides the row

    // Also has a FIAS link, and the free text still wins: the plain procedure is called with the
    // text as its only parameter.
    TAddress nonStd = plain;
    nonStd.NonStdAddr = u"Деревня Ивановка, у колодца"_qs;
    nonStd.FiasAOGuid = u"ao"_qs;

    // Zip and house equal their FIAS counterparts, so neither the zip nor the parts of the house
    // record are sent. House, office and remark are sent even when empty.
    TAddress fiasSame;
    fiasSame.FiasAOGuid = u"ao"_qs;
    fiasSame.FiasAOIds = u"ids"_qs;
    fiasSame.FiasHouseGuid = u"hg"_qs;
    fiasSame.FiasHouseId = u"hid"_qs;
    fiasSame.ZipCode = u"101000"_qs;
    fiasSame.FiasPostalCode = u"101000"_qs;
    fiasSame.HouseRec = {1, u"12"_qs, 0, QString(), 0, QString()};
    // The type 5 has no number beside it, so the two house records still count as equal although
    // their types differ.
    fiasSame.FiasHouseRec = {1, u"12"_qs, 5, QString(), 0, QString()}; // types of empty parts do not count
    fiasSame.House = u"12"_qs;
    fiasSame.PlaceID = 2;

    TAddress fiasOwn = fiasSame;
    fiasOwn.ZipCode = u" 101001"_qs;
    // One differing part is enough: the corpus "2" is not in the FIAS record, so the house record
    // is sent, including the part "12" that both share.
    fiasOwn.HouseRec = {1, u"12"_qs, 0, u"2"_qs, 3, QString()};
    // Without a place type the parameter a_place_id is left out instead of being sent as 0.
    fiasOwn.PlaceID = 0;
    fiasOwn.Room = u"кв. 7"_qs;
    fiasOwn.Remark = u"р"_qs;
    fiasOwn.CityID = 4; // not part of a FIAS address

    // Turns the short lists of the table into the map type that the fake records, so the expected
    // parameters can be written inline.
    const auto m = [](std::initializer_list<std::pair<const char *, QVariant>> l) {
        QVariantMap r;
        for (const auto &[k, v] : l)
            r.insert(QString::fromLatin1(k), v);
        return r;
    };
    const struct
    {
        const char *name;
        TAddress addr;
        QString procedure;
        QVariantMap params;
    } cases[] = {
        {"directory address", plain, u"get_address_id"_qs,
         m({{"a_zip_code", u"101000"_qs}, {"a_city_id", 1}, {"a_street_id", 10}, {"a_house", u"12 2 А"_qs},
            {"a_office", u"5"_qs}, {"a_remark", u"код"_qs}, {"a_ht1", 1}, {"a_hn1", u"12"_qs},
            {"a_hn2", u"2"_qs}, {"a_ht3", 3}, {"a_hn3", QString()}})},
        {"non-standard address keeps its text only", nonStd, u"get_address_id"_qs,
         m({{"a_custom_address", u"Деревня Ивановка, у колодца"_qs}})},
        {"FIAS address with FIAS zip and house", fiasSame, u"get_address_id_fias"_qs,
         m({{"a_fias_aoguid", u"ao"_qs}, {"a_fias_aoids", u"ids"_qs}, {"a_fias_houseguid", u"hg"_qs},
            {"a_fias_houseid", u"hid"_qs}, {"a_house", u"12"_qs}, {"a_office", QString()},
            {"a_remark", QString()}, {"a_place_id", 2}})},
        {"FIAS address with own zip and house", fiasOwn, u"get_address_id_fias"_qs,
         m({{"a_fias_aoguid", u"ao"_qs}, {"a_fias_aoids", u"ids"_qs}, {"a_fias_houseguid", u"hg"_qs},
            {"a_fias_houseid", u"hid"_qs}, {"a_zip_code", u" 101001"_qs}, {"a_ht1", 1}, {"a_hn1", u"12"_qs},
            {"a_hn2", u"2"_qs}, {"a_ht3", 3}, {"a_hn3", QString()}, {"a_house", u"12"_qs},
            {"a_office", u"кв. 7"_qs}, {"a_remark", u"р"_qs}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // New services for each case keep the recorded calls apart, so the list must hold exactly
        // one entry. The argument true turns on the FIAS procedure that two of the cases need.
        FakeServices env(FakeSchema::Current(true));
        env.Data.ProcedureResult = 4711;
        // The stored form of a normalized address is the returned id as decimal text.
        EXPECT_EQ(TbvxAddress::Encode(c.addr), u"4711"_qs);
        // An assertion, since the lines below index the first call and would read past the end of
        // an empty list.
        ASSERT_EQ(env.Data.ProcedureCalls.size(), 1);
        EXPECT_EQ(env.Data.ProcedureCalls[0].Procedure, c.procedure);
        EXPECT_EQ(env.Data.ProcedureCalls[0].Params, c.params);
    }
}

// An address that could not be stored must never come back as an empty string, because a caller
// would save that as "no address". Only the truly empty record gives an empty string, and it makes
// no call.
TEST(AddressNormalized, EncodeFailuresReachTheCaller)
{
    FakeServices env;
    const TAddress a = legacyAddress({}, 1, 0, 0, u"5"_qs, {}, {}, {});
    EXPECT_EQ(TbvxAddress::Encode(TAddress()), QString());
    EXPECT_TRUE(env.Data.ProcedureCalls.isEmpty());

    env.Data.FailWith = u"ORA-20001: нет такой улицы"_qs;
    EXPECT_THROW(TbvxAddress::Encode(a), EbvxException);
    // Has to be cleared before the loop. Otherwise the calls below would throw because of the
    // database error, and the unusable ids would go untested.
    env.Data.FailWith.clear();

    // No id back must not turn into "no address".
    for (const QVariant &bad : {QVariant(), QVariant(0), QVariant(u"x"_qs)}) {
        env.Data.ProcedureResult = bad;
        EXPECT_THROW(TbvxAddress::Encode(a), EbvxException);
    }
    EXPECT_TRUE(env.Shown.isEmpty());
}

// ---- record operations --------------------------------------------------------------------

TEST(AddressRecord, EmptinessLooksAtEveryField)
{
    EXPECT_TRUE(TbvxAddress::IsEmpty(TAddress()));
    EXPECT_TRUE(TbvxAddress::IsEmpty(QString()));

    // Each entry sets one field of a new record, which must then count as filled. Nothing is
    // trimmed for this: a zip of one space or a remark of a bare line break is content.
    const std::function<void(TAddress &)> setters[] = {
        [](TAddress &a) { a.AddressId = 1; },
        [](TAddress &a) { a.CountryID = 1; },
        [](TAddress &a) { a.ZipCode = u" "_qs; },
        [](TAddress &a) { a.HouseRec.HT2 = 2; }, // a type without a number still counts here
        [](TAddress &a) { a.FiasHouseRec.HT3 = 3; },
        [](TAddress &a) { a.FiasHouseId = u"x"_qs; },
        [](TAddress &a) { a.CityStreetDisplayName = u"г. Москва"_qs; },
        [](TAddress &a) { a.Remark = u"\r\n"_qs; },
    };
    for (size_t i = 0; i < std::size(setters); ++i) {
        SCOPED_TRACE(i);
        TAddress a;
        setters[i](a);
        EXPECT_FALSE(TbvxAddress::IsEmpty(a));
    }
    // IsValid accepts even text that ends in a separator, so a true result says nothing about
    // whether the string can be decoded.
    EXPECT_TRUE(TbvxAddress::IsValid(u"anything\a"_qs));
}

// A partial clear removes what describes the single house: zip, place, house, room, free text,
// remark and house record. City, street, country, address id, the FIAS data and the city and
// street name stay. A full clear leaves a record that counts as empty.
TEST(AddressRecord, ClearKeepsTheDirectoryAndFiasLinkUnlessFull)
{
    TAddress a = legacyAddress(u"1"_qs, 2, 3, 4, u"5"_qs, u"6"_qs, u"7"_qs, u"8"_qs);
    a.AddressId = 9;
    a.CountryID = 10;
    a.HouseRec = {1, u"5"_qs, 2, u"6"_qs, 3, u"7"_qs};
    a.FiasAOGuid = u"ao"_qs;
    a.FiasHouseRec = {1, u"5"_qs, 0, QString(), 0, QString()};
    a.CityStreetDisplayName = u"г. Москва"_qs;

    TAddress kept = a;
    TbvxAddress::Clear(kept, false);
    // Built from the filled record by removing the cleared fields one by one, so the fields not
    // listed here are expected to be unchanged.
    TAddress expected = a;
    expected.ZipCode.clear();
    expected.PlaceID = 0;
    expected.House.clear();
    expected.Room.clear();
    expected.NonStdAddr.clear();
    expected.Remark.clear();
    expected.HouseRec = THouseRec();
    expectLegacyFields(kept, expected);
    EXPECT_EQ(kept.AddressId, 9);
    EXPECT_EQ(kept.CountryID, 10);
    // The house record is checked by itself because expectLegacyFields does not compare it.
    EXPECT_EQ(kept.HouseRec.HT1, 0);
    EXPECT_TRUE(kept.HouseRec.IsClear());
    EXPECT_EQ(kept.FiasAOGuid, u"ao"_qs);
    EXPECT_EQ(kept.FiasHouseRec.HN1, u"5"_qs);
    EXPECT_EQ(kept.CityStreetDisplayName, u"г. Москва"_qs);

    TbvxAddress::Clear(kept, true);
    EXPECT_TRUE(TbvxAddress::IsEmpty(kept));

    TAddress copy;
    TbvxAddress::Copy(copy, a);
    // Source and target are the same record here; an implementation that cleared the target first
    // would lose every field.
    TbvxAddress::Copy(copy, copy);
    expectLegacyFields(copy, a);
    EXPECT_EQ(copy.FiasHouseRec.HN1, u"5"_qs);
    EXPECT_EQ(copy.CityStreetDisplayName, a.CityStreetDisplayName);
}

// Text that starts with a number is cut at the spaces: a numeric part becomes the corpus and a
// part in Russian letters the litera, in either order, so "12 А 2" equals "12 2 А". If a later
// part fits neither, as in "12 x" or "12 2/1", or there are too many, the whole text goes into
// home. Text whose first part is no house number, such as "д.5 стр.2" or "12аб 2", goes into
// house.
TEST(AddressHouse, SplitHouse)
{
    const struct
    {
        QString src, house, home, corpus, litera;
    } cases[] = {
        {u"12 2 А"_qs, {}, u"12"_qs, u"2"_qs, u"А"_qs},
        {u"12 А 2"_qs, {}, u"12"_qs, u"2"_qs, u"А"_qs},
        {u"12 а"_qs, {}, u"12"_qs, {}, u"а"_qs},
        {u"12 корп 2"_qs, {}, u"12"_qs, u"2"_qs, u"корп"_qs},
        {u"12 2 А Б"_qs, {}, u"12 2 А Б"_qs, {}, {}},
        {u"12 x"_qs, {}, u"12 x"_qs, {}, {}},
        {u"д.5 стр.2"_qs, u"д.5 стр.2"_qs, {}, {}, {}},
        {u""_qs, {}, {}, {}, {}},
        {u"-"_qs, {}, {}, {}, {}},
        {u"12/3"_qs, {}, u"12/3"_qs, {}, {}},
        {u"1-2 5"_qs, {}, u"1-2"_qs, u"5"_qs, {}},
        {u"12а 3"_qs, {}, u"12а"_qs, u"3"_qs, {}},
        {u"5"_qs, {}, u"5"_qs, {}, {}},
        {u"а"_qs, u"а"_qs, {}, {}, {}},
        {u"12аб"_qs, u"12аб"_qs, {}, {}, {}},
        {u"12аб 2"_qs, u"12аб 2"_qs, {}, {}, {}},
        {u"12 2 А/Б"_qs, {}, u"12"_qs, u"2"_qs, u"А/Б"_qs},
        {u"12 2/1"_qs, {}, u"12 2/1"_qs, {}, {}},
        {u"12 2 ё"_qs, {}, u"12 2 ё"_qs, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.src.toStdString());
        // Preset with a marker because the four are output parameters: a case that expects an
        // empty part would otherwise pass even if SplitHouse never wrote to it.
        QString house = u"old"_qs, home = u"old"_qs, corpus = u"old"_qs, litera = u"old"_qs;
        TbvxAddress::SplitHouse(c.src, house, home, corpus, litera);
        EXPECT_EQ(house, c.house);
        EXPECT_EQ(home, c.home);
        EXPECT_EQ(corpus, c.corpus);
        EXPECT_EQ(litera, c.litera);
    }
}

// Empty parts are skipped together with their space. This loses which part was absent: corpus 2
// with letter А gives "2 А", which SplitHouse would read as home 2 with letter А.
TEST(AddressHouse, ConcatHouse)
{
    const struct
    {
        QString home, corpus, litera, expected;
    } cases[] = {
        {u"12"_qs, u"2"_qs, u"А"_qs, u"12 2 А"_qs},
        {u"12"_qs, {}, u"А"_qs, u"12 А"_qs},
        {{}, u"2"_qs, u"А"_qs, u"2 А"_qs},
        {{}, {}, u"А"_qs, u"А"_qs},
        {{}, {}, {}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TbvxAddress::ConcatHouse(c.home, c.corpus, c.litera), c.expected);
}

// ---- address modes ------------------------------------------------------------------------

TEST(AddressModes, FollowTheConnectedSchema)
{
    // The modes are worked out separately from one another. Backward compatibility is needed as
    // soon as city types, street types or the parent city column is missing, even when addresses
    // are normalized. FIAS-only needs both its parameter and the FIAS procedure, and a house is
    // required only for the value "1", so "0" and "x" both mean no.
    const QString cities = u"cities"_qs, cityTypes = u"city_types"_qs, streetTypes = u"street_types"_qs;
    const QString parent = u"cities.parent_city_id"_qs;
    const struct
    {
        const char *name;
        QSet<QString> procedures, containers, fields;
        QHash<QString, QString> params;
        bool normalized, fias, fiasOnly, backward, houseRequired;
    } cases[] = {
        {"old schema", {}, {cities}, {}, {}, false, false, false, true, false},
        {"normalized", {u"get_address_id"_qs}, {cities, cityTypes, streetTypes}, {parent}, {}, true, false, false,
         false, false},
        {"FIAS without the parameter", {u"get_address_id"_qs, u"get_address_id_fias"_qs},
         {cities, cityTypes, streetTypes}, {parent}, {{u"req.address.house"_qs, u"1"_qs}}, true, true, false, false,
         true},
        {"FIAS only", {u"get_address_id"_qs, u"get_address_id_fias"_qs}, {cities, cityTypes, streetTypes}, {parent},
         {{u"addresses_use_fias_only"_qs, u"1"_qs}}, true, true, true, false, false},
        {"FIAS-only parameter without FIAS", {u"get_address_id"_qs}, {cities, cityTypes, streetTypes}, {parent},
         {{u"addresses_use_fias_only"_qs, u"1"_qs}, {u"req.address.house"_qs, u"0"_qs}}, true, false, false, false,
         false},
        {"no nested cities", {u"get_address_id"_qs}, {cities, cityTypes, streetTypes}, {}, {}, true, false, false,
         true, false},
        {"no city types", {}, {cities, streetTypes}, {parent}, {}, false, false, false, true, false},
        {"no street types", {}, {cities, cityTypes}, {parent}, {{u"req.address.house"_qs, u"x"_qs}}, false, false,
         false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a bare schema and not from one of the ready ones, so a mode cannot come out
        // true because of something the case does not list.
        FakeSchema s;
        s.Procedures = c.procedures;
        s.Containers = c.containers;
        s.Fields = c.fields;
        s.GlobalParams = c.params;
        FakeServices env(s);
        EXPECT_EQ(TbvxAddress::AddressesNormalized(), c.normalized);
        EXPECT_EQ(TbvxAddress::AddressesUseFias(), c.fias);
        EXPECT_EQ(TbvxAddress::AddressesUseFiasOnly(), c.fiasOnly);
        EXPECT_EQ(TbvxAddress::NeedBackwardCompatibility(), c.backward);
        EXPECT_EQ(TbvxAddress::HouseIsRequired(), c.houseRequired);
    }
}

TEST(AddressModes, ModeIsAskedEachTime)
{
    FakeServices env(FakeSchema::Old());
    EXPECT_FALSE(TbvxAddress::AddressesNormalized());
    // The schema changes while the same services stay in force, and the next answer must follow
    // it. A remembered mode would go on writing the old stored form after a change of connection.
    env.Schema.Procedures.insert(u"get_address_id"_qs);
    EXPECT_TRUE(TbvxAddress::AddressesNormalized());
}

TEST(AddressModes, MissingServicesRaiseInsteadOfGuessingAMode)
{
    // Puts empty services in force until the end of the test, so a question about the schema has
    // nobody to answer it. Guessing a mode here could store an address in the wrong form, hence
    // the exception.
    TbvxAddressServicesScope none{TbvxAddressServices()};
    EXPECT_THROW(TbvxAddress::AddressesNormalized(), EbvxException);
    EXPECT_THROW(TbvxAddress::Encode(legacyAddress({}, 1, 0, 0, {}, {}, {}, {})), EbvxException);
    // What needs no mode still works.
    TAddress a;
    // The separators alone mark this string as legacy, so no schema has to be asked. The empty
    // record below likewise gives an empty string in both forms.
    TbvxAddress::Decode(bel(u"1|2|||||"_qs), a);
    EXPECT_EQ(a.CityID, 2);
    EXPECT_EQ(TbvxAddress::Encode(TAddress()), QString());
}

} // namespace
