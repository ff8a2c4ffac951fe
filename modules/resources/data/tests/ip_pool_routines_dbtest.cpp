// The IP pools in the database: a save in a unit of work of its own or in the caller's, blank
// values stored as null, a nameless pool refused before anything starts, and deletion.
#include "resources/data/ip_pool_routines.h"

#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::scalar;

// Saves, reloads and deletes IP pools through db while a second session, pg, shows what has really
// been committed. SetUp takes both sessions anew for every test, so a row that Committed can see
// has left the writer's transaction. The fixture cleans nothing up: a test that writes has to
// delete its pool, roll it back or have the save refused.
class IPPoolRoutines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pg = bvxtest::connectTestDb();
        db = bvxtest::makeConn();
    }
    // What another session sees of the pool.
    std::string Committed(qint64 Id)
    {
        // max() without a group by gives one row even when no pool matches, so a deleted or
        // uncommitted pool reads as "none". The nullable columns need their own coalesce because
        // || with a null makes the whole string null, which would also read as "none".
        return scalar(pg.get(), "select coalesce(max(ip_pool_name || '|' || coalesce(router_ip, '-') || '|' || coalesce(mask, '-')"
                                " || '|' || coalesce(dns_ip, '-') || '|' || coalesce(subnet_ip, '-') || '|'"
                                " || coalesce(wire_type, '-') || '|' || coalesce(quarantine_period::text, '-') || '|' || is_active),"
                                " 'none') from ip_pool_names where ip_pool_name_id = " + std::to_string(Id));
    }
    bvxtest::PGconnPtr pg;
    std::unique_ptr<TbvxOraConnection> db;
};

TEST_F(IPPoolRoutines, ANewPoolIsCommittedWithBlanksAsNullAndThenUpdated)
{
    TIPPool p;
    p.Name = u"  Дом 12  "_qs;
    p.RouterIp = u"10.1.0.1"_qs;
    p.Mask = u" "_qs;
    p.SubnetIp = u"10.1.0.0"_qs;
    p.WireType = u"N"_qs;
    p.QuarantinePeriod = 14;
    // The id is left unset, so this save inserts and returns the new key. The name loses its outer
    // blanks, and the mask of one space and the DNS address never filled in both become null,
    // hence the "-|-" in the middle of the expected string.
    const qint64 id = SaveIPPool(db.get(), p);
    EXPECT_GT(id, 0);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Committed(id), "Дом 12|10.1.0.1|-|-|10.1.0.0|N|14|1");

    // The copy still carries the untrimmed name, so the update has to trim it again. The id alone
    // turns this save into an update, and the cleared type must overwrite the stored N with null.
    TIPPool q = p;
    q.Id = id;
    q.Mask = u"255.255.255.0"_qs;
    q.WireType.clear();
    q.QuarantinePeriod = 30;
    q.IsActive = false;
    EXPECT_EQ(SaveIPPool(db.get(), q), id);
    EXPECT_EQ(Committed(id), "Дом 12|10.1.0.1|255.255.255.0|-|10.1.0.0|-|30|0");

    // As read back, the type without the padding of its column.
    bool found = false;
    // The list may hold other pools, so the row is picked by its key. Without the flag a missing
    // pool would skip every check and pass.
    for (const TIPPool &r : LoadIPPools(db.get()))
        if (r.Id == id) {
            found = true;
            EXPECT_EQ(r.Name, u"Дом 12"_qs);
            EXPECT_EQ(r.QuarantinePeriod, 30);
            EXPECT_FALSE(r.IsActive);
        }
    EXPECT_TRUE(found);

    DeleteIPPool(db.get(), id);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Committed(id), "none");
}

TEST_F(IPPoolRoutines, InTheCallersTransactionNothingIsCommittedAndANamelessPoolIsRefused)
{
    TIPPool nameless;
    nameless.Name = u"   "_qs;
    EXPECT_ANY_THROW(SaveIPPool(db.get(), nameless));
    EXPECT_FALSE(db->InTransaction());

    // With the transaction already open, neither the save nor the delete may end it. The other
    // session sees "none" while the row is pending, and still does after the rollback.
    db->StartTransaction();
    TIPPool p;
    p.Name = u"Черновик"_qs;
    const qint64 id = SaveIPPool(db.get(), p);
    EXPECT_TRUE(db->InTransaction());
    EXPECT_EQ(Committed(id), "none");
    DeleteIPPool(db.get(), id);
    EXPECT_TRUE(db->InTransaction());
    db->Rollback();
    EXPECT_EQ(Committed(id), "none");
}

TEST_F(IPPoolRoutines, APoolOfAnUnknownTypeRollsItsOwnWorkBack)
{
    TIPPool p;
    p.Name = u"Неизвестный тип"_qs;
    p.WireType = u"?"_qs;
    EXPECT_ANY_THROW(SaveIPPool(db.get(), p));
    EXPECT_FALSE(db->InTransaction());
    // The failed save returns no key, so the row is looked for by its name, which no other test
    // here uses.
    EXPECT_EQ(scalar(pg.get(), "select count(*) from ip_pool_names where ip_pool_name = 'Неизвестный тип'"), "0");
}

TEST_F(IPPoolRoutines, TheResourceTypesComeTrimmedByName)
{
    const QList<QPair<QString, QString>> types = IPPoolWireTypes(db.get());
    ASSERT_FALSE(types.isEmpty());
    // A code padded by its column, such as "N  ", would differ from its trimmed self here.
    for (const auto &[type, name] : types)
        EXPECT_EQ(type, type.trimmed());
    EXPECT_TRUE(types.contains(qMakePair(u"N"_qs, u"IP-адрес"_qs)));
    db->Rollback();
}

} // namespace
