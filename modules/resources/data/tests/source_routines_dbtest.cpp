// The source card's save as one unit of work and its access-list page rule, on the test database.
#include "resources/data/source_routines.h"

#include "ground/exceptions.h"

#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto c = bvxtest::connectTestDb();
    exec(c.get(), R"(
insert into service_classes (service_class, name, wire_types) values ('I', 'Интернет', 'EBC'), ('T', 'Телефония', 'P');
insert into wire_types (wire_type, name, can_use_acl_template) values ('E', 'Ethernet', 0), ('B', 'Логин', 1),
  ('C', 'Адрес', 0), ('P', 'Телефон', 0);
insert into protocols (protocol, name, service_class, wire_types) values
  ('N', 'NetFlow', 'I', 'EB'), ('R', 'RADIUS', 'I', 'EC'), ('X', 'АТС', 'T', 'P');
insert into parameter_types (param_code, param_category_id, name, value_type)
  select 'USE_DIRECTION', param_category_id, 'Направление', 'C' from parameter_categories where code = 'SYSTEM';
insert into sources (source_id, name, service_class, source, protocol) values (1, 'Шлюз', 'I', 'gw', 'N');
)");
}

class SourceCard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SeedOnce();
        db = bvxtest::makeConn();
    }
    std::unique_ptr<TbvxOraConnection> db;
};

TEST_F(SourceCard, SaveWritesTheSourceAndItsParametersOnce)
{
    TSourceCard card;
    card.ServiceClass = QStringLiteral("I");
    card.Source = QStringLiteral("nf1");
    card.Name = QStringLiteral("Сборщик");
    card.Protocol = QStringLiteral("N");
    card.MinPeriodAlert = 15;
    card.Params = {{QStringLiteral("USE_DIRECTION"), QStringLiteral("in")}};
    TSourceRoutines::Save(db.get(), card);
    ASSERT_GT(card.SourceId, 0);
    EXPECT_FALSE(db->InTransaction());

    auto c = bvxtest::connectTestDb();
    const std::string id = std::to_string(card.SourceId);
    EXPECT_EQ(scalar(c.get(), "select name || '/' || min_period_alert || '/' || is_active from sources where source_id = " + id),
              "Сборщик/15/1");
    EXPECT_EQ(scalar(c.get(), "select get_source_param(" + id + ", 'USE_DIRECTION')"), "in");

    TSourceCard loaded;
    ASSERT_TRUE(TSourceRoutines::Load(db.get(), card.SourceId, loaded));
    EXPECT_EQ(loaded.Name, card.Name);
    ASSERT_EQ(loaded.Params.size(), 1u);
    EXPECT_EQ(loaded.Params[0].second, QStringLiteral("in"));
}

TEST_F(SourceCard, AFailingStepLeavesNothingWritten)
{
    // A new card whose parameter step fails: no source is left behind and the card has no id.
    TSourceCard card;
    card.ServiceClass = QStringLiteral("I");
    card.Source = QStringLiteral("bad");
    card.Name = QStringLiteral("Не сохранится");
    card.Protocol = QStringLiteral("N");
    card.Params = {{QStringLiteral("NO_SUCH_PARAM"), QStringLiteral("1")}};
    EXPECT_ANY_THROW(TSourceRoutines::Save(db.get(), card));
    EXPECT_EQ(card.SourceId, 0);
    EXPECT_FALSE(db->InTransaction());
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select count(*) from sources where source = 'bad'"), "0");

    // An edit whose later page fails keeps the old name in the database, and in the caller's
    // transaction only the save's own work goes back.
    TSourceCard edit;
    ASSERT_TRUE(TSourceRoutines::Load(db.get(), 1, edit));
    edit.Name = QStringLiteral("Переименован");
    EXPECT_THROW(TSourceRoutines::Save(db.get(), edit, [](qint64) { throw EbvxException(QStringLiteral("страница")); }),
                 EbvxException);
    EXPECT_EQ(scalar(c.get(), "select name from sources where source_id = 1"), "Шлюз");

    db->StartTransaction();
    bvxtest::execute(*db, QStringLiteral("update sources set is_virtual = 1 where source_id = 1"));
    EXPECT_ANY_THROW(TSourceRoutines::Save(db.get(), edit, [](qint64) { throw EbvxException(QStringLiteral("страница")); }));
    ASSERT_TRUE(db->InTransaction());
    EXPECT_EQ(db->Select(QStringLiteral("select name || is_virtual from sources where source_id = 1"), QVariantList{})
                  .toString(),
              QStringLiteral("Шлюз1"));
    db->Rollback();
}

TEST_F(SourceCard, AclPageFollowsTheProtocolsResourceTypes)
{
    EXPECT_TRUE(SourceACLPageVisible(db.get(), false, QStringLiteral("I"), QStringLiteral("N")));
    EXPECT_FALSE(SourceACLPageVisible(db.get(), false, QStringLiteral("I"), QStringLiteral("R")));
    EXPECT_FALSE(SourceACLPageVisible(db.get(), true, QStringLiteral("I"), QStringLiteral("N")));
    EXPECT_FALSE(SourceACLPageVisible(db.get(), false, QStringLiteral("T"), QStringLiteral("X")));
    EXPECT_FALSE(db->InWriteTransaction());
}

} // namespace
