// The polling scripts' routines on the test database: the sources to link and the linked ones,
// and the save of a script in a unit of work of its own or inside the caller's.
#include "resources/data/poll_script_routines.h"

#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Seeds the reference rows and then checks the source lookups, the script keys and the saving of
// scripts against them. SetUp calls the seeding before it opens the connection under test, and the
// rows stay for all the tests of the process. The tests write through db, while Committed asks
// through a session of its own, so the two together tell pending work from committed work.
void SeedOnce()
{
    // The sources are inserted without a conflict clause, so a second run in the same process
    // would try to add keys 61 to 63 again.
    static bool done = false;
    if (done)
        return;
    // Set before the insert runs, so a seeding that fails is not tried again by the next test.
    done = true;
    exec(bvxtest::connectTestDb().get(), R"(
insert into service_classes (service_class, name) values ('T', 'Телефония'), ('I', 'Интернет') on conflict do nothing;
insert into wire_types (wire_type, name) values ('P', 'Телефон') on conflict do nothing;
insert into protocols (protocol, name, service_class) values ('S', 'SNMP', 'T') on conflict do nothing;
insert into sources (source_id, name, service_class) values (61, 'АТС-1', 'T'), (62, 'BRAS', 'I'), (63, 'АТС-2', 'T');
insert into app_sec_objects (obj_code) values ('PROTOCOL_SCRIPTS') on conflict do nothing;
insert into app_sec (obj_id, verb, permission) select obj_id, 'E', 1 from app_sec_objects where obj_code = 'PROTOCOL_SCRIPTS';
)");
}

// Builds an unsaved script whose protocol S and type P match the seeded rows. Sources is a
// comma-separated list of keys, such as "61,63"; a null pointer leaves SourceIds as the structure
// was created. The name is read as UTF-8 because the tests pass Cyrillic text.
TProtocolScript Script(const char *Name, const char *Sources)
{
    TProtocolScript s;
    s.Protocol = QStringLiteral("S");
    s.WireType = QStringLiteral("P");
    s.Name = QString::fromUtf8(Name);
    s.RunString = QStringLiteral("/opt/poll/run.sh");
    if (Sources)
        s.SourceIds = QString::fromLatin1(Sources);
    return s;
}

// Takes a connection for each query, apart from the fixture's, so rows still pending in db do not
// show.
std::string Committed(const std::string &ASql) { return scalar(bvxtest::connectTestDb().get(), ASql); }

class PollScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SeedOnce();
        db = bvxtest::makeConn();
    }
    std::unique_ptr<TbvxOraConnection> db;
};

TEST_F(PollScripts, SourcesOfTheClassAndTheLinkedOnes)
{
    using TSources = QList<QPair<qint64, QString>>;
    EXPECT_EQ(TPollScriptRoutines::Sources(db.get(), QStringLiteral("T")),
              (TSources{{61, QStringLiteral("АТС-1")}, {63, QStringLiteral("АТС-2")}}));
    // The count of three is exactly the seeded sources, so a source added to the database by
    // anything else would break it.
    EXPECT_EQ(TPollScriptRoutines::Sources(db.get(), QString()).size(), 3) << "no class: every source";
    EXPECT_TRUE(TPollScriptRoutines::Sources(db.get(), QStringLiteral("Z")).isEmpty());

    const qint64 id = TPollScriptRoutines::Save(db.get(), Script("Связи", "61,63"), false);
    QList<qint64> linked = TPollScriptRoutines::LinkedSources(db.get(), id);
    // The order of the linked sources is not part of what is checked, so they are sorted before
    // the comparison.
    std::sort(linked.begin(), linked.end());
    EXPECT_EQ(linked, (QList<qint64>{61, 63}));
    EXPECT_TRUE(TPollScriptRoutines::LinkedSources(db.get(), id + 1000).isEmpty());

    // A key taken before the first save is the one the script gets.
    const qint64 next = TPollScriptRoutines::NextScriptId(db.get());
    TProtocolScript early = Script("Заранее", nullptr);
    early.Id = next;
    // The script has a key but no row yet, so a filled-in Id must not make the save look for a row
    // to update. The next key drawn has to be greater, or two scripts could be given the same one.
    EXPECT_EQ(TPollScriptRoutines::Save(db.get(), early, false), next);
    EXPECT_GT(TPollScriptRoutines::NextScriptId(db.get()), next);
}

TEST_F(PollScripts, AnOwnSaveIsCommittedAndAFailedOneLeavesNothing)
{
    const qint64 id = TPollScriptRoutines::Save(db.get(), Script("Свой", "61"), false);
    ASSERT_GT(id, 0);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Committed("select count(*) from protocol_scripts_sources where protocol_script_id = " + std::to_string(id)), "1");

    // A source of another class is refused: neither the script nor a link stays.
    EXPECT_ANY_THROW(TPollScriptRoutines::Save(db.get(), Script("Чужой", "61,62"), false));
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Committed("select count(*) from protocol_scripts where name = 'Чужой'"), "0");
}

TEST_F(PollScripts, InTheCallersTransactionAFailureTakesBackOnlyItsOwnWork)
{
    // Both values of the last argument must give the same result inside a caller's transaction.
    // The rollback that ends each pass lets the second one reuse the script names and still count
    // exactly one.
    for (const bool linkedWithResource : {false, true}) {
        SCOPED_TRACE(linkedWithResource ? "a protocol resource's script" : "a nested save");
        db->StartTransaction();
        // A change made by the caller before the saves. If the failed save rolled back too much,
        // source 63 would have its old name again.
        bvxtest::execute(*db, QStringLiteral("update sources set name = 'Переименован' where source_id = 63"));
        const qint64 id = TPollScriptRoutines::Save(db.get(), Script("Вложенный", "61"), linkedWithResource);
        EXPECT_GT(id, 0);
        EXPECT_ANY_THROW(TPollScriptRoutines::Save(db.get(), Script("Отказ", "62"), linkedWithResource));
        ASSERT_TRUE(db->InTransaction()) << "the caller's transaction goes on";
        // Read through db, since the change is visible only inside this transaction. PostgreSQL
        // refuses further statements in a transaction left aborted by an error, so an answer here
        // also shows that the transaction is still usable.
        EXPECT_EQ(db->Select(QStringLiteral("select name from sources where source_id = 63"), QVariantList{}).toString(),
                  QStringLiteral("Переименован"));
        EXPECT_EQ(db->Select(QStringLiteral("select count(*) from protocol_scripts where name = 'Вложенный'"), QVariantList{})
                      .toLongLong(),
                  1);
        EXPECT_EQ(Committed("select count(*) from protocol_scripts where name = 'Вложенный'"), "0")
            << "nothing committed before the caller commits";
        db->Rollback();
    }
}

} // namespace
