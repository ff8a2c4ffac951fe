// The address code over the session's services and the demo database: the schema's address
// mode, addresses stored and read back through get_address_id and the addresses container,
// the texts printed from the directories and by the server, and the exchange store.
#include "client_search_fixture.h"

#include "addresses/address.h"
#include "base/db_connection.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/address_session.h"

#include "qt_printers.h"

#include <QStringList>

#include <tuple>

namespace {

// Fixture of the tests without windows. Errors that the address code reports instead of throwing
// are collected in a list, so a test can demand either an exact message or none at all.
class AddressServices : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        // Changes a copy of the session's services. The handler holds a pointer to this fixture,
        // so the scope that carries it is reset in TearDown, while the fixture is still alive.
        TbvxAddressServices s = services.Services();
        s.ShowException = [this](const std::exception_ptr &e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &ex) {
                shown << QString::fromUtf8(ex.what());
            }
        };
        scope = std::make_unique<TbvxAddressServicesScope>(s);
    }
    void TearDown() override
    {
        scope.reset();
        DemoDatabaseTest::TearDown();
    }
    // In the data module's own transaction, which sees what Encode wrote.
    std::string Q(const std::string &sql)
    {
        return dm->DBConnection()->Select(QString::fromStdString(sql), QVariantList{}).toString().toStdString();
    }

    TbvxSessionAddressServices services;
    std::unique_ptr<TbvxAddressServicesScope> scope;
    // Messages in the order they were reported. A test that expects no trouble checks that it is
    // empty.
    QStringList shown;
};

// Gives a complete address with a fresh object on each call, so that a test can change one value
// and compare with the rest.
TAddress Podolsk()
{
    TAddress a;
    // The blanks are deliberate: they show that storing trims the index.
    a.ZipCode = u" 142100 "_qs;
    a.CityID = 4352;
    a.StreetID = 4353;
    a.PlaceID = 2;
    a.House = u"Дом 7, Корпус 1"_qs;
    // Three pairs of type and number that agree with the text above: type 1 with "7" is Дом 7,
    // type 3 with "1" is Корпус 1, and type 0 with no number is an unused part.
    a.HouseRec = {1, u"7"_qs, 3, u"1"_qs, 0, QString()};
    a.Room = u"12"_qs;
    a.Remark = u"вход со двора"_qs;
    return a;
}

} // namespace

// Fixes the mode that the tests below rely on: rows in the addresses table, which may name either
// a register object or the own directories' city and street.
TEST_F(AddressServices, TheDemoSchemaHasNormalizedAddressesWithFiasBesideTheOwnDirectories)
{
    EXPECT_TRUE(TbvxAddress::AddressesNormalized());
    EXPECT_TRUE(TbvxAddress::AddressesUseFias()) << "the schema stores addresses on register objects";
    EXPECT_FALSE(TbvxAddress::AddressesUseFiasOnly()) << "the own directories stay, by the global parameter";
    EXPECT_FALSE(TbvxAddress::NeedBackwardCompatibility()) << "nested cities and object types exist";
    EXPECT_FALSE(TbvxAddress::HouseIsRequired());
}

TEST_F(AddressServices, ANewAddressGetsARowAndTheSameValuesGetTheSameRow)
{
    // Counted relative to the start, so the test does not depend on how many addresses the demo
    // database holds.
    const std::string before = Q("select count(*) from addresses");
    const QString id = TbvxAddress::Encode(Podolsk());
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(Q("select count(*) from addresses"), std::to_string(std::stoi(before) + 1));
    EXPECT_EQ(Q("select concat_ws('|', zip_code, city_id, street_id, place_id, house, office, remark, ht1, hn1, ht2, hn2) "
                "from addresses where address_id = " + id.toStdString()),
              "142100|4352|4353|2|Дом 7, Корпус 1|12|вход со двора|1|7|3|1")
        << "the index is stored trimmed";
    // Equality is judged on the stored values, blanks trimmed, and the second count proves that no
    // row was added beside the one found.
    EXPECT_EQ(TbvxAddress::Encode(Podolsk()), id) << "an equal address is found, not made again";
    EXPECT_EQ(Q("select count(*) from addresses"), std::to_string(std::stoi(before) + 1));

    // A single different value, the room, is enough for another row.
    TAddress other = Podolsk();
    other.Room = u"13"_qs;
    EXPECT_NE(TbvxAddress::Encode(other), id);

    TAddress back;
    TbvxAddress::Decode(id, back);
    EXPECT_EQ(back.AddressId, id.toInt());
    EXPECT_EQ(back.ZipCode, u"142100"_qs);
    EXPECT_EQ(back.CityID, 4352);
    EXPECT_EQ(back.StreetID, 4353);
    EXPECT_EQ(back.PlaceID, 2);
    EXPECT_EQ(back.House, u"Дом 7, Корпус 1"_qs);
    EXPECT_EQ(back.Room, u"12"_qs);
    EXPECT_EQ(back.Remark, u"вход со двора"_qs);
    // The parts come back as they were given and not by splitting the house text again.
    EXPECT_EQ(back.HouseRec, (THouseRec{1, u"7"_qs, 3, u"1"_qs, 0, QString()}));
    EXPECT_EQ(back.CityStreetDisplayName, u"г. Подольск, Садовый пер."_qs);
    EXPECT_TRUE(shown.isEmpty());
    // The region appears only in this printed text; the display name decoded above begins with the
    // city.
    EXPECT_EQ(TbvxAddress::Format(id),
              u"142100, Московская обл., г. Подольск, Садовый пер., Дом 7, Корпус 1, офис 12 (вход со двора)"_qs)
        << "an id prints the server's text";
}

// An address on a street and house of the register: the row keeps the register's ids, index and
// house, and only what the user typed over them; the texts come from the register.
TEST_F(AddressServices, AnAddressOnARegisterObjectGetsItsRowAndTheRegistersTexts)
{
    const QString tverskaya = u"f8f3a2b4-1d5e-4c47-9a0e-3c2f2d1a0001"_qs;
    // The house is looked up in the loaded register by its street and number, so the test needs no
    // fixed house id.
    const QString house12 = QString::fromStdString(
        Q("select houseguid from fias_house where aoguid = '" + tverskaya.toStdString() + "' and housenum = '12'"));
    ASSERT_FALSE(house12.isEmpty());
    TAddress a;
    a.FiasAOGuid = tverskaya;
    a.FiasHouseGuid = house12;
    a.FiasPostalCode = u"125009"_qs;
    a.ZipCode = u"125009"_qs; // the register's own: not stored again
    a.FiasHouse = u"д. 12"_qs;
    a.FiasHouseRec = THouseRec{1, u"12"_qs, 0, QString(), 0, QString()};
    // The typed parts equal the register's, so they must not be stored a second time; the "-" in
    // place of ht1 below shows this.
    a.HouseRec = a.FiasHouseRec;
    a.Room = u"5"_qs;
    const QString id = TbvxAddress::Encode(a);
    ASSERT_FALSE(id.isEmpty());
    // Nulls are written as "-" because concat_ws would leave them out: own index, own house and
    // own type are empty, and the register's values follow in columns of their own.
    EXPECT_EQ(Q("select concat_ws('|', coalesce(zip_code, '-'), coalesce(house, '-'), coalesce(ht1::text, '-'),"
                " fias_postalcode, fias_house, fias_ht1, fias_hn1, office, city_street_name, fias_aoids is not null)"
                " from addresses where address_id = " + id.toStdString()),
              "-|-|-|125009|д. 12|1|12|5|г Москва, ул Тверская|t");
    EXPECT_EQ(TbvxAddress::Encode(a), id) << "the same address on the register is found again";
    // The room is printed as a bare "5" because no place type was set, unlike "офис 12" of the
    // other address.
    EXPECT_EQ(TbvxAddress::FormatDB(id), u"125009, г Москва, ул Тверская, д. 12, 5"_qs);

    TAddress back;
    TbvxAddress::Decode(id, back);
    EXPECT_EQ(back.FiasAOGuid, tverskaya);
    EXPECT_EQ(back.FiasHouseGuid, house12);
    EXPECT_EQ(back.FiasHouseRec, a.FiasHouseRec);
    // The index is not lost: it belongs to the register's fields, and ZipCode is kept for one the
    // user typed over it.
    EXPECT_TRUE(back.ZipCode.isEmpty());
    EXPECT_EQ(back.CityStreetDisplayName, u"г Москва, ул Тверская"_qs);

    // What the user typed over the register is kept beside it.
    TAddress own = a;
    own.ZipCode = u"125010"_qs;
    // House 12 is the register's, but the added Корпус 2 makes the parts differ, so all of them
    // are stored: hn1 12, ht2 3, hn2 2.
    own.HouseRec = THouseRec{1, u"12"_qs, 3, u"2"_qs, 0, QString()};
    const QString ownId = TbvxAddress::Encode(own);
    EXPECT_NE(ownId, id);
    EXPECT_EQ(Q("select concat_ws('|', zip_code, hn1, ht2, hn2, fias_postalcode) from addresses where address_id = "
                + ownId.toStdString()),
              "125010|12|3|2|125009");
    EXPECT_TRUE(TbvxAddress::FormatDB(ownId).startsWith(u"125010, "_qs));

    // An object or house the loaded register does not hold is refused.
    dm->DBConnection()->Rollback();
    // The list is evaluated once before the first pass, so the query for a house of another street
    // runs before the first refused insert. The second case pairs a known street with that house,
    // which has to be refused although both exist.
    for (const auto &[what, guid, houseGuid] :
         {std::tuple{"unknown object", u"00000000-0000-0000-0000-000000000000"_qs, QString()},
          std::tuple{"a house of another street", tverskaya,
                     QString::fromStdString(Q("select houseguid from fias_house where aoguid <> '"
                                              + tverskaya.toStdString() + "' limit 1"))}}) {
        SCOPED_TRACE(what);
        TAddress bad = a;
        bad.FiasAOGuid = guid;
        bad.FiasHouseGuid = houseGuid;
        try {
            // Encode has to throw. If it returns, the next line records the failure, and the catch
            // below checks that the refusal is the expected one.
            TbvxAddress::Encode(bad);
            ADD_FAILURE() << "stored";
        } catch (const std::exception &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u"Несуществующий"_qs)) << e.what();
        }
        // After a failed statement PostgreSQL rejects everything else in the transaction, so the
        // next case can start only after a rollback.
        dm->DBConnection()->Rollback();
    }
}

// Covers both demo rows: 4351 in parts and 4352 as free text.
TEST_F(AddressServices, AnExistingRowIsReadOnceAndAFreeTextAddressKeepsItsTextOnly)
{
    TAddress a;
    TbvxAddress::Decode(u"4351"_qs, a);
    EXPECT_EQ(a.StreetID, 4351);
    EXPECT_EQ(a.Room, u"5"_qs);
    TbuDataContainer *addresses = dm->Database()->GetContainer(u"addresses"_qs);
    TbuRecord r = nullptr;
    // Locate looks among the rows already loaded, so a hit means that Decode left the row there
    // for the next reader.
    EXPECT_TRUE(addresses->Locate(addresses->FieldByName(u"address_id"), 4351, r)) << "the row stays in the cache";

    TAddress free;
    free.NonStdAddr = u"Московская обл., 45-й км МКАД, павильон 3"_qs;
    // The remark is dropped with a free-text address, so this one still equals the demo row and
    // gets its id. If the remark counted, a new row would appear.
    free.Remark = u"не сохраняется"_qs;
    EXPECT_EQ(TbvxAddress::Encode(free), u"4352"_qs) << "the demo row of that text";
    EXPECT_EQ(TbvxAddress::FormatDB(u"4352"_qs), free.NonStdAddr);
}

TEST_F(AddressServices, AColumnOfIdsIsBroughtInAtOnceAndThenFormatsFromMemory)
{
    TbuDataContainer *addresses = dm->Database()->GetContainer(u"addresses"_qs);
    TbuRecord r = nullptr;
    // Makes sure that the row is not loaded beforehand; otherwise the same check after the
    // prefetch would prove nothing.
    ASSERT_FALSE(addresses->Locate(addresses->FieldByName(u"address_id"), 4352, r));
    // A mixed column as a grid may have it: a repeated id, an id without a row, an empty cell and
    // a text that is no id. None of them may raise an error.
    TbvxAddress::Prefetch({u"4351"_qs, u"4352"_qs, u"4351"_qs, u"999999"_qs, QString(), u"не id"_qs});
    // The texts are kept apart from the rows, which a column that only prints them needs not read.
    QString text;
    // Three different answers: the text is known, the id was asked for and has no row, or it was
    // never asked for. Only the last one calls for a query, so missing ids are not looked up again
    // and again.
    EXPECT_EQ(services.CachedDisplayName(4352, text), IAddressData::TNameState::Found);
    EXPECT_EQ(services.CachedDisplayName(999999, text), IAddressData::TNameState::Missing);
    EXPECT_EQ(services.CachedDisplayName(4353, text), IAddressData::TNameState::Unknown);
    EXPECT_FALSE(addresses->Locate(addresses->FieldByName(u"address_id"), 4352, r));
    // The texts are there even with the database gone: no select per row follows.
    dm->DBConnection()->Execute(u"delete from addresses where address_id = 4352"_qs, QVariantList{}, {});
    EXPECT_EQ(TbvxAddress::Format(u"4352"_qs), u"Московская обл., 45-й км МКАД, павильон 3"_qs);
    // The missing id prints its message from memory too, and nothing is reported through
    // ShowException.
    EXPECT_EQ(TbvxAddress::Format(u"999999"_qs), TbvxAddress::NoSuchAddressIdText() + u"999999"_qs);
    EXPECT_TRUE(shown.isEmpty());
}

// A grid's cells of an address column: the first cell whose text is not known brings in the texts
// of the whole column, so the others print from memory.
TEST_F(AddressServices, TheFirstCellOfAnAddressColumnBringsInTheTextsOfTheColumn)
{
    TbuDataContainer *c = dm->Database()->CreateContainer(u"address_cells"_qs, QString());
    TbuField *addr = c->CreateField(u"addr"_qs, fkData, ftuString, ffuNullable, QString());
    // The subtype is what makes a plain string field print addresses instead of its raw ids.
    addr->SetSubType(u"address"_qs);
    const QStringList ids{u"4351"_qs, u"999999"_qs, u"4352"_qs};
    for (const QString &id : ids) {
        TbuRecord r = c->CreateRecord();
        addr->SetAsString(r, id);
        c->AddRecord(r);
    }
    // Only the first cell is asked for, yet the delete below must not affect the third one, whose
    // text has to be in memory by then.
    const QString first = addr->GetDisplayText(c->Records()->At(0), QString());
    EXPECT_FALSE(first.isEmpty());
    dm->DBConnection()->Execute(u"delete from addresses where address_id = 4352"_qs, QVariantList{}, {});
    EXPECT_EQ(addr->GetDisplayText(c->Records()->At(2), QString()), u"Московская обл., 45-й км МКАД, павильон 3"_qs)
        << "it came with the first cell";
    EXPECT_EQ(addr->GetDisplayText(c->Records()->At(1), QString()), TbvxAddress::NoSuchAddressIdText() + u"999999"_qs);
    EXPECT_TRUE(shown.isEmpty());
    // Takes back the delete of the demo address.
    dm->DBConnection()->Rollback();
}

// A grid whose query joins the server's text in beside the id ("X_fmt" beside "X_id") prints it
// as it came, looking nothing up; a row without the text falls back to the lookup of the column.
TEST_F(AddressServices, AnAddressColumnPrintsTheTextItsQueryJoinedIn)
{
    TbuDataContainer *c = dm->Database()->CreateContainer(u"joined_address_cells"_qs, QString());
    TbuField *addr = c->CreateField(u"addr_id"_qs, fkData, ftuString, ffuNullable, QString());
    addr->SetSubType(u"address"_qs);
    // The two fields are paired by name: the same stem with _id and _fmt.
    TbuField *fmt = c->CreateField(u"addr_fmt"_qs, fkData, ftuString, ffuNullable, QString());
    // A row with hasText false leaves the field unset, as a join without a match would, and does
    // not store an empty text.
    struct Row {
        QString id, text;
        bool hasText;
    };
    const Row rows[] = {
        {u"4351"_qs, u"текст из запроса"_qs, true},
        {u"4352"_qs, {}, false},
        {u"999999"_qs, {}, false},
    };
    for (const Row &row : rows) {
        TbuRecord r = c->CreateRecord();
        addr->SetAsString(r, row.id);
        if (row.hasText)
            fmt->SetAsString(r, row.text);
        c->AddRecord(r);
    }
    QString text;
    // The text is one the server would never print for this id, so it can only come from the
    // neighbour field.
    EXPECT_EQ(addr->GetDisplayText(c->Records()->At(0), QString()), u"текст из запроса"_qs);
    EXPECT_EQ(services.CachedDisplayName(4351, text), IAddressData::TNameState::Unknown) << "nothing was looked up";
    EXPECT_EQ(addr->GetDisplayText(c->Records()->At(1), QString()), u"Московская обл., 45-й км МКАД, павильон 3"_qs)
        << "a row without the text is looked up";
    EXPECT_EQ(addr->GetDisplayText(c->Records()->At(2), QString()), TbvxAddress::NoSuchAddressIdText() + u"999999"_qs);

    // A stored string that is no id keeps the default mask, whatever its neighbour field holds.
    TbuRecord legacy = c->CreateRecord();
    const QChar b = TbvxAddress::LegacySeparator;
    // The old form is a row of values between separators: index 125009, city 260, street 4351, no
    // place, house 12 and three empty ones. It is no id, so it is printed from these values and
    // the directories.
    addr->SetAsString(legacy, u"125009"_qs + b + u"260"_qs + b + u"4351"_qs + b + b + u"12"_qs + b + b + b);
    fmt->SetAsString(legacy, u"не этот"_qs);
    c->AddRecord(legacy);
    EXPECT_TRUE(addr->GetDisplayText(legacy, QString()).startsWith(u"125009, г. Москва"_qs))
        << addr->GetDisplayText(legacy, QString()).toStdString();
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(AddressServices, AnIdWithoutARowIsShownNotRaisedAndPrintsItsText)
{
    TAddress a;
    // Decode reports the missing row and returns normally with an empty address, so its callers
    // have to check for emptiness and not for an exception.
    TbvxAddress::Decode(u"999999"_qs, a);
    EXPECT_TRUE(TbvxAddress::IsEmpty(a));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], u"Несуществующий идентификатор адреса: 999999"_qs);
    // The two printers differ here: Format gives the message as the text of the address, FormatDB
    // gives nothing.
    EXPECT_EQ(TbvxAddress::Format(u"999999"_qs), u"Несуществующий идентификатор адреса: 999999"_qs);
    EXPECT_EQ(TbvxAddress::FormatDB(u"999999"_qs), QString());
}

TEST_F(AddressServices, RecordsPrintFromTheDirectoriesAndTheServerPrintsStoredStrings)
{
    TAddress a = Podolsk();
    a.ZipCode = u"142100"_qs;
    // With the parts cleared the house text has to be split for printing: "7 1 А" is read by
    // position as house 7, corpus 1 and letter А.
    a.HouseRec.Clear();
    a.House = u"7 1 А"_qs;
    EXPECT_EQ(TbvxAddress::Format(a),
              u"142100, Московская обл., г. Подольск, Садовый пер., д.7 корп.1 лит.А, офис 12 (вход со двора)"_qs)
        << "region, city and street types from the directories";
    TAddress nested;
    nested.CityID = 4351;
    nested.StreetID = 4354;
    // The mask asks for one city, but a nested one prints with the city above it: 4351 gives "г.
    // Москва, г. Зеленоград".
    EXPECT_EQ(TbvxAddress::Format(nested, u"C, S"_qs), u"г. Москва, г. Зеленоград, пр-т Центральный"_qs);

    TAddress missing;
    missing.CityID = 987654;
    EXPECT_EQ(TbvxAddress::Format(missing, u"C"_qs), u"?"_qs);
    TbuDataContainer *cities = dm->Database()->GetContainer(u"cities"_qs);
    TbuRecord r = nullptr;
    EXPECT_FALSE(cities->Locate(cities->FieldByName(u"city_id"), 987654, r))
        << "the shared directory that lists cities holds no placeholder";
    // A city made later prints once the missing ids are forgotten (its directory changed).
    dm->DBConnection()->Execute(u"insert into cities (city_id, name) values (987654, 'Новый')"_qs, QVariantList{}, {});
    // The miss is remembered, so the inserted row is not seen until the list of missing ids is
    // cleared on the next line.
    EXPECT_EQ(TbvxAddress::Format(missing, u"C"_qs), u"?"_qs) << "not asked for again";
    TbvxAddress::ForgetMissingDirectoryRows();
    EXPECT_EQ(TbvxAddress::Format(missing, u"C"_qs), u"Новый"_qs);

    const QChar b = TbvxAddress::LegacySeparator;
    const QString legacy = u"101000"_qs + b + u"260"_qs + b + u"4352"_qs + b + b + u"3"_qs + b + b + b;
    // The empty place between street 4352 and house 3 leaves no gap in the text, and the house
    // prints without a type because the old form gives none.
    EXPECT_EQ(TbvxAddress::FormatDB(legacy), u"101000, г. Москва, пр-т Ленинский, 3"_qs);
    EXPECT_EQ(TbvxAddress::FormatDB(QString()), QString());
}

// The copied address is kept as an id and a text, read back separately; the id can be pasted as it
// is and the text shown without a lookup.
TEST_F(AddressServices, ACopiedAddressWaitsInTheSettingsStore)
{
    TbvxAddress::SaveToClipboard(u"4351"_qs, u"г. Москва, ул. Тверская"_qs);
    EXPECT_EQ(TbvxAddress::LoadFromClipboardStr(), u"4351"_qs);
    EXPECT_EQ(TbvxAddress::LoadFromClipboardFmt(), u"г. Москва, ул. Тверская"_qs);
    EXPECT_EQ(GlobalConfig()->ReadString(TbvxAddress::ExchangeSection(), QString(), QString()), u"4351"_qs);
}
