// The classifier import as a staff member runs it: only the chosen regions' rows are loaded, as
// the files hold them (code pages, apostrophes, the house file's own field order), repeated rows
// are skipped and counted, an unreadable file stops the import before anything is written, a
// region is loaded whole or not at all, nothing outlives a rollback, and the transfer into the
// directories inserts once and finds ever after.
#include "addressdirs/data/kladr_import.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include "kladr_fixture.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const char *kPass = "Kladr-pass7";

// Opens a connection of its own for each query, so it sees only what the import's connection has
// committed. The checks for "nothing written" and "nothing committed" rest on that.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

// Connects as the given role and not as the test database's owner, so the import runs with that
// person's rights. Both roles of the suite share kPass.
std::unique_ptr<TbvxOraConnection> Login(const std::string &Role)
{
    auto db = bvxtest::makeIdleConn();
    db->SetUser(QString::fromStdString(Role));
    db->SetPassword(QString::fromLatin1(kPass));
    db->Connect();
    return db;
}

// Codes here are region (2 digits), district (3), city (3), settlement (3) and actuality (2).
// Three rows belong to region 77 and one to region 50; the third row is a former name, as its code
// ends in 51. The counts expected below depend on these rows.
const QList<QStringList> kObjects{
    {"Москва", "г", "7700000000000", "", "7700", "", "45000000000", "2"},
    {"Зеленоград", "г", "7700000200000", "124460", "7735", "", "45272000000", "0"},
    {"Старый Зеленоград", "г", "7700000200051", "124460", "7735", "", "45272000000", "0"},
    {"Московская", "обл", "5000000000000", "", "5000", "", "46000000000", "0"},
};
// The first 11 digits name the parent: 77000002000003400 belongs to 77000002000, which is
// Zelenograd. Four rows are of region 77 and one of region 50.
const QList<QStringList> kStreets{
    {"Тверская", "ул", "77000000000128800", "125009", "7710", "", "45286585000"},
    {"Д'Артаньяна", "ул", "77000000000999900", "125010", "7710", "", "45286585000"},
    {"Центральный", "пр-кт", "77000002000003400", "124482", "7735", "", "45272000000"},
    {"Садовая", "ул", "50000000000011500", "142100", "5074", "", "46460000000"},
    // Its town is missing from the files: the transfer leaves it out.
    {"Ничейная", "ул", "77000009000000100", "125011", "7710", "", "45286585000"},
};
// A house code is its street's first 15 digits and four of its own. A list such as "1,3,5" is one
// row and stays one object. Two rows are of region 77, so that region has 3 + 4 + 2 = 9 rows in
// the three files, and region 50 has 3.
const QList<QStringList> kHouses{
    {"12", "2", "ДОМ", "7700000000012880002", "125009", "7710", "", "45286585000"},
    {"1,3,5", "", "ДОМ", "7700000000012880001", "125009", "7710", "", "45286585000"},
    {"1,2", "", "ДОМ", "5000000000001150001", "142100", "5074", "", "46460000000"},
};

// The two roles are made once for the suite, while the folder and the table contents are renewed
// for each test. Some tests also call SetUp themselves, to start each round of a loop from the
// same state.
class KladrImport : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto su = bvxtest::connectTestDb();
        op = bvxtest::roleName("kladr_op");
        bvxtest::createRole(su.get(), op, kPass);
        // The operators' group is what sets this role apart from the outsider, who is added
        // without a group and must be refused.
        bvxtest::addPerson(su.get(), op, "Классификаторов",
                           std::stoi(bvxtest::scalar(su.get(), "select personal_group_id from personal_groups "
                                                               "where name = 'Операторы'")));
        outsider = bvxtest::roleName("kladr_out");
        bvxtest::createRole(su.get(), outsider, kPass);
        bvxtest::addPerson(su.get(), outsider, "Посторонний");
    }
    void SetUp() override
    {
        // Rows that refer to others go first: houses point to streets, streets to cities, and
        // cities to a parent city. The filter on kladr_code spares directory rows that carry no
        // classifier code.
        Sql("delete from kladr_objects; delete from kladr;"
            " delete from houses where kladr_code is not null; delete from streets where kladr_code is not null;"
            " delete from cities where kladr_code is not null and parent_city_id is not null;"
            " delete from cities where kladr_code is not null;");
        ASSERT_TRUE(dir.isValid());
        kladrtest::WriteFiles(dir.path(), kObjects, kStreets, kHouses);
    }

    // Sets only folder, code page and regions. Clearing and the transfer keep their defaults, and
    // tests that need them switch them on.
    TKladrImportOptions Options(const QStringList &ARegions = {"77"}) const
    {
        TKladrImportOptions o;
        o.Folder = dir.path();
        o.CodePage = TCodePage::Cp866;
        o.Regions = ARegions;
        return o;
    }

    // Static because the test framework makes a new fixture object for each test, while
    // SetUpTestSuite fills the names only once.
    static std::string op, outsider;
    QTemporaryDir dir;
};
std::string KladrImport::op, KladrImport::outsider;

TEST_F(KladrImport, LoadsOnlyTheChosenRegionAsTheFilesHoldIt)
{
    auto db = Login(op);
    const TKladrImportResult r = TKladrImport::Run(db.get(), Options());
    db->Commit();
    // Read counts the rows of the chosen region, not the 12 rows of the files.
    EXPECT_EQ(r.Read, 9);
    EXPECT_EQ(r.Skipped, 0);
    EXPECT_EQ(Q("select count(*) from kladr where substr(code, 1, 2) <> '77'"), "0");
    EXPECT_EQ(Q("select count(*) from kladr"), "9");
    // The apostrophe is part of the name, the house file's second field is the building.
    EXPECT_EQ(Q("select name from kladr where code = '77000000000999900'"), "Д'Артаньяна");
    // lvl tells the file a raw row came from: 0 for objects, 1 for streets, 2 for houses. It is
    // not the level of kladr_objects checked further down, where a house is 6.
    EXPECT_EQ(Q("select concat_ws('|', name, korp, socr, ind, gninmb, ocatd, lvl) from kladr "
                "where code = '7700000000012880002'"),
              "12|2|ДОМ|125009|7710|45286585000|2");
    EXPECT_EQ(Q("select concat_ws('|', status, lvl) from kladr where code = '7700000000000'"), "2|0");
    // The buffer: levels from the code's parts; a former name (actuality "51") is no object.
    EXPECT_EQ(Q("select string_agg(code || ':' || level, ',' order by code collate \"C\") from kladr_objects"),
              "7700000000000:1,77000000000128800:5,7700000000012880001:6,7700000000012880002:6,"
              "77000000000999900:5,7700000200000:3,77000002000003400:5,77000009000000100:5");
    // Nine raw rows less the former name.
    EXPECT_EQ(r.Objects, 8);
}

// A wrong code page is no error for the import: it garbles the letters and leaves the digits
// alone. The row can therefore still be looked up by its code, and only the name tells whether the
// reading was right.
TEST_F(KladrImport, CodePagesOfTheFiles)
{
    struct TCase
    {
        TCodePage Written, Read;
        bool Intact;
    };
    for (const TCase &c : {TCase{TCodePage::Cp866, TCodePage::Cp866, true},
                           TCase{TCodePage::Cp1251, TCodePage::Cp1251, true},
                           TCase{TCodePage::Cp1251, TCodePage::Cp866, false}}) {
        // Empties the tables between the cases. Otherwise the second and third run would skip the
        // rows as repeated and the name from the first would stay, making the garbled case look
        // intact. It also writes Cp866 files, so it has to come before WriteFiles.
        SetUp();
        kladrtest::WriteFiles(dir.path(), kObjects, kStreets, kHouses, c.Written);
        auto db = Login(op);
        TKladrImportOptions o = Options();
        o.CodePage = c.Read;
        TKladrImport::Run(db.get(), o);
        db->Commit();
        EXPECT_EQ(Q("select name from kladr where code = '77000000000128800'") == "Тверская", c.Intact)
            << int(c.Written) << " read as " << int(c.Read);
    }
}

TEST_F(KladrImport, RepeatedRowsAreSkippedAndClearingLoadsAfresh)
{
    auto db = Login(op);
    TKladrImport::Run(db.get(), Options());
    db->Commit();
    // Changes a loaded row behind the import's back, so that the name shows whether a repeated row
    // is left alone or written over.
    Sql("update kladr set name = 'Старое' where code = '77000000000128800'");
    const TKladrImportResult again = TKladrImport::Run(db.get(), Options());
    db->Commit();
    EXPECT_EQ(again.Skipped, 9);
    EXPECT_EQ(Q("select name from kladr where code = '77000000000128800'"), "Старое");
    // Clearing drops the region's raw rows and buffer first; other regions stay.
    TKladrImport::Run(db.get(), Options({"50"}));
    db->Commit();
    TKladrImportOptions o = Options();
    o.ClearExistent = true;
    const TKladrImportResult cleared = TKladrImport::Run(db.get(), o);
    db->Commit();
    EXPECT_EQ(cleared.Skipped, 0);
    EXPECT_EQ(Q("select name from kladr where code = '77000000000128800'"), "Тверская");
    // One object, one street and one house of region 50, loaded just to show that clearing 77 does
    // not touch them.
    EXPECT_EQ(Q("select count(*) from kladr where code like '50%'"), "3");
}

TEST_F(KladrImport, AFileThatCannotBeReadStopsBeforeAnyWrite)
{
    struct TCase
    {
        const char *What;
        std::function<void(const QString &)> Spoil;
    };
    // Only the second of the three files is spoilt while KLADR.DBF stays readable. An import that
    // wrote each file as it went would have stored rows before meeting the error.
    const QList<TCase> cases{
        {"street file missing", [](const QString &d) { QFile::remove(QDir(d).filePath("STREET.DBF")); }},
        {"street file no dBASE", [](const QString &d) { kladrtest::Write(QDir(d).filePath("STREET.DBF"), "junk"); }},
    };
    for (const TCase &c : cases) {
        // Puts back the street file that the previous case removed or overwrote.
        SetUp();
        c.Spoil(dir.path());
        auto db = Login(op);
        try {
            TKladrImport::Run(db.get(), Options());
            ADD_FAILURE() << c.What << ": no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Ошибка при открытии файла \"")))
                << c.What << ": " << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("STREET.DBF"))) << c.What;
        }
        EXPECT_FALSE(db->InWriteTransaction()) << c.What;
        // Commits where a rollback might be expected: had the import written anything before
        // failing, the commit would make it visible to the count below.
        if (db->InTransaction())
            db->Commit();
        EXPECT_EQ(Q("select count(*) from kladr"), "0") << c.What;
    }
}

TEST_F(KladrImport, LowerCaseFileNamesAreFound)
{
    kladrtest::WriteFiles(dir.path(), kObjects, kStreets, kHouses, TCodePage::Cp866,
                          {"kladr.dbf", "street.dbf", "doma.dbf"});
    // SetUp has already written the upper-case names. On a case-sensitive file system both sets
    // lie side by side, so these have to go, or the import could read them instead.
    for (const char *n : {"KLADR.DBF", "STREET.DBF", "DOMA.DBF"})
        QFile::remove(QDir(dir.path()).filePath(n));
    auto db = Login(op);
    TKladrImport::Run(db.get(), Options());
    db->Commit();
    EXPECT_EQ(Q("select count(*) from kladr"), "9");
}

TEST_F(KladrImport, RollbackLeavesNothingAndAFailedRegionLeavesNoPart)
{
    auto db = Login(op);
    TKladrImport::Run(db.get(), Options({"77", "50"}));
    db->Rollback();
    EXPECT_EQ(Q("select count(*) from kladr"), "0");
    EXPECT_EQ(Q("select count(*) from kladr_objects"), "0");

    // The second region fails half way: the first stays in the transaction, of the second nothing.
    Sql("create or replace function kladr_fail_probe_trg() returns trigger language plpgsql as $$"
        " begin if new.code like '50%' and new.lvl = 2 then raise exception 'probe'; end if; return new; end $$;"
        "drop trigger if exists kladr_fail_probe on kladr;"
        "create trigger kladr_fail_probe before insert on kladr for each row execute function kladr_fail_probe_trg()");
    // The trigger raises only at a house row (lvl 2) of region 50. After an error PostgreSQL
    // accepts no more work in a transaction until it returns to a savepoint, so the nine rows of
    // 77 can survive the commit below only if the failed region alone was undone.
    EXPECT_THROW(TKladrImport::Run(db.get(), Options({"77", "50"})), Exception);
    db->Commit();
    // Comes after the commit, because dropping a trigger waits for an exclusive lock on kladr that
    // the import's open transaction would hold back. The trigger goes before the function it
    // depends on; left in place, it would fail later loads of region 50.
    Sql("drop trigger kladr_fail_probe on kladr; drop function kladr_fail_probe_trg()");
    EXPECT_EQ(Q("select count(*) from kladr where code like '77%'"), "9");
    EXPECT_EQ(Q("select count(*) from kladr where code like '50%'"), "0");
}

TEST_F(KladrImport, TransferInsertsOnceAndFindsEverAfter)
{
    auto db = Login(op);
    TKladrImportOptions o = Options({"77", "50"});
    o.ImportToBrovix = true;
    const TKladrImportResult r = TKladrImport::Run(db.get(), o);
    db->Commit();
    QStringList counts;
    // Each level reads as level:found/inserted/failed. Level 5 is 2/2/1: Tverskaya and Tsentralny
    // found, the other two streets with a parent inserted, the stray one failed.
    for (const TKladrTransferCount &c : r.Transfer)
        counts << QStringLiteral("%1:%2/%3/%4").arg(c.Level).arg(c.Found).arg(c.Inserted).arg(c.Failed);
    // Moscow, Zelenograd, Tverskaya and Tsentralny are in the demo directory already (same parent,
    // name and type); the stray street fails.
    EXPECT_EQ(counts.join(u' ').toStdString(), "1:1/1/0 3:1/0/0 5:2/2/1 6:0/3/0");
    // A res of 2 marks an object found in the directory, with brovix_id as the id of that row. The
    // ids are those of the demo data, so the test depends on it.
    EXPECT_EQ(Q("select string_agg(code || ':' || res || ':' || brovix_id, ',' order by code collate \"C\") from kladr_objects"
                " where code in ('7700000000000', '7700000200000', '77000002000003400')"),
              "7700000000000:2:260,7700000200000:2:4351,77000002000003400:2:4354");
    // New ones hang on their parents, typed by their abbreviation.
    EXPECT_EQ(Q("select concat_ws('|', s.name, c.name, t.short_name, s.zip_code) from streets s"
                " join cities c on c.city_id = s.city_id left join street_types t on t.street_type_id = s.street_type_id"
                " where s.kladr_code = '77000000000999900'"),
              "Д'Артаньяна|Москва|ул.|125010");
    // This street's code has only zeros between region and street number, so it hangs directly on
    // the region, which the transfer stores in cities like any town.
    EXPECT_EQ(Q("select concat_ws('|', s.name, c.name, c.kladr_code) from streets s join cities c on c.city_id = s.city_id"
                " where s.kladr_code = '50000000000011500'"),
              "Садовая|Московская|5000000000000");
    // 4351 is Tverskaya's street_id here; the same number above is Zelenograd's id in cities.
    EXPECT_EQ(Q("select concat_ws('|', h.name, s.street_id, h.zip_code) from houses h join streets s on s.street_id = h.street_id"
                " where h.kladr_code = '7700000000012880002'"),
              "12|4351|125009");
    // A failed object keeps res 0 and the reason as text, and the rest of the transfer goes on.
    EXPECT_EQ(Q("select res || ':' || error from kladr_objects where code = '77000009000000100'"),
              "0:Не перенесён населённый пункт улицы");

    const qint64 cities = std::stoll(Q("select count(*) from cities"));
    // Transfer is called alone and works from the buffer that the first run committed; the files
    // are not read again.
    const QList<TKladrTransferCount> again = TKladrImport::Transfer(db.get(), {"77", "50"});
    db->Commit();
    qint64 inserted = 0, found = 0;
    for (const TKladrTransferCount &c : again) {
        inserted += c.Inserted;
        found += c.Found;
    }
    EXPECT_EQ(inserted, 0);
    // The 4 found and 6 inserted by the first run are all found now. The stray street fails again
    // and is in neither sum.
    EXPECT_EQ(found, 10);
    EXPECT_EQ(std::stoll(Q("select count(*) from cities")), cities);
}

// Statistics taken while the buffer was empty (an analyze between a rolled-back load and the next)
// made every level look like one row, and the transfer then looped over the whole level for each
// of its objects; it now takes the buffer's statistics afresh before it plans the levels.
TEST_F(KladrImport, TransferPlansWithStatisticsThatCoverTheBuffer)
{
    Sql("analyze kladr");
    // An ASSERT, since the test proves nothing unless the planner's row count really starts at
    // zero.
    ASSERT_EQ(Q("select reltuples::bigint from pg_class where oid = 'kladr'::regclass"), "0");
    auto db = Login(op);
    TKladrImportOptions o = Options({"77", "50"});
    o.ImportToBrovix = true;
    TKladrImport::Run(db.get(), o);
    db->Commit();
    // reltuples is an estimate in general, but a table this small is read completely by analyze,
    // so it equals the 12 rows exactly.
    EXPECT_EQ(Q("select reltuples::bigint from pg_class where oid = 'kladr'::regclass"), Q("select count(*) from kladr"));
}

// A full code finds its buffer object with or without the actuality digits; other text finds nothing.
TEST_F(KladrImport, AFullCodeFindsItsObjectAndLevel)
{
    // The load is never committed. FindObject sees the rows because it uses the same connection,
    // while Q at the end still counts none.
    auto db = Login(op);
    TKladrImport::Run(db.get(), Options());
    struct TCase
    {
        const char *Given, *Code;
        int Type;
    };
    // Without the last two digits, "00" is assumed: 11 digits become 13 and 15 become 17. Blanks
    // around the code are dropped. Type is the buffer level less one, so a street of level 5 gives
    // 4; no match gives an empty code and -1. A percent sign is plain text and no wildcard.
    const TCase cases[] = {
        {"7700000000000", "7700000000000", 0},
        {"77000000000", "7700000000000", 0},
        {"7700000200000", "7700000200000", 2},
        {"77000000000128800", "77000000000128800", 4},
        {"770000000001288", "77000000000128800", 4},
        {" 7700000000012880002 ", "7700000000012880002", 5},
        {"5000000000000", "", -1}, // a region that was not imported
        {"77000000000128801", "", -1},
        {"77%", "", -1},
        {"'; drop table kladr; --", "", -1},
        {"", "", -1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Given);
        const TKladrFound f = TKladrImport::FindObject(db.get(), QString::fromUtf8(c.Given));
        EXPECT_EQ(f.Code.toStdString(), c.Code);
        EXPECT_EQ(f.Type, c.Type);
    }
    EXPECT_EQ(Q("select count(*) from kladr"), "0") << "nothing committed";
    db->Rollback();
}

TEST_F(KladrImport, NeedsTheImportRight)
{
    auto db = Login(outsider);
    EXPECT_THROW(TKladrImport::Run(db.get(), Options()), Exception);
    // The refusal may come with or without a transaction open, so the rollback is conditional.
    if (db->InTransaction())
        db->Rollback();
    EXPECT_EQ(Q("select count(*) from kladr"), "0");
}

} // namespace
