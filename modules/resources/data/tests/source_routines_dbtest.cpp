// The source card's save as one unit of work, its access-list page rule, its lookups, and the
// pools and templates of a source, on the test database.
#include "resources/data/source_routines.h"

#include "ground/exceptions.h"

#include "error_text.h"

#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Seeds a small catalogue of classes, protocols, sources and pools, then takes a source card
// through saving, loading and lookups, and a source through its pools and templates. Changes go
// through db, and a separate session often checks them, so that pending work does not pass for
// saved work. The seeded rows are shared by all the tests: source 1 must keep its name for the
// lookups, so edits to it have to fail or be rolled back, while source 2 takes the pool links and
// the templates.
void SeedOnce()
{
    // The inserts have no conflict clause, so they may run only once in a process. The flag is set
    // before them, and a failed seeding is therefore not repeated.
    static bool done = false;
    if (done)
        return;
    done = true;
    auto c = bvxtest::connectTestDb();
    // The wire_types columns hold one-letter codes run together: protocol N takes E and B,
    // protocol R takes E and C. Only B has can_use_acl_template set, and the access-list page test
    // rests on that difference. The parameter type is inserted from a select, so it appears only
    // if the SYSTEM category already exists.
    exec(c.get(), R"(
insert into service_classes (service_class, name, wire_types) values ('I', 'Интернет', 'EBC'), ('T', 'Телефония', 'P');
insert into wire_types (wire_type, name, can_use_acl_template) values ('E', 'Ethernet', 0), ('B', 'Логин', 1),
  ('C', 'Адрес', 0), ('P', 'Телефон', 0);
insert into protocols (protocol, name, service_class, wire_types) values
  ('N', 'NetFlow', 'I', 'EB'), ('R', 'RADIUS', 'I', 'EC'), ('X', 'АТС', 'T', 'P');
insert into parameter_types (param_code, param_category_id, name, value_type)
  select 'USE_DIRECTION', param_category_id, 'Направление', 'C' from parameter_categories where code = 'SYSTEM';
insert into sources (source_id, name, service_class, source, protocol) values (1, 'Шлюз', 'I', 'gw', 'N');
insert into sources (source_id, name, service_class, source, protocol) values (2, 'Пулы', 'I', 'pools', 'N');
insert into ip_pool_names (ip_pool_name_id, ip_pool_name, router_ip, mask, dns_ip, subnet_ip) values
  (71, 'Дом', '10.0.0.1', '255.255.255.0', '8.8.8.8', '10.0.0.0'), (72, 'Офис', '10.0.1.1', '255.255.255.0', null, null);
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
    // The card is passed to be changed: a new one goes in without a key and comes back with
    // SourceId filled in, which the queries below need.
    TSourceRoutines::Save(db.get(), card);
    ASSERT_GT(card.SourceId, 0);
    EXPECT_FALSE(db->InTransaction());

    auto c = bvxtest::connectTestDb();
    const std::string id = std::to_string(card.SourceId);
    // The card never sets its active flag, so the final 1 shows that a new source is active by
    // default.
    EXPECT_EQ(scalar(c.get(), "select name || '/' || min_period_alert || '/' || is_active from sources where source_id = " + id),
              "Сборщик/15/1");
    EXPECT_EQ(scalar(c.get(), "select get_source_param(" + id + ", 'USE_DIRECTION')"), "in");

    TSourceCard loaded;
    ASSERT_TRUE(TSourceRoutines::Load(db.get(), card.SourceId, loaded));
    EXPECT_EQ(loaded.Name, card.Name);
    // Stops the test when the parameter is missing, since the next line indexes the list.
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
    // This code is not among the parameter types seeded above, so the card's own fields are
    // acceptable and the parameter is what fails.
    card.Params = {{QStringLiteral("NO_SUCH_PARAM"), QStringLiteral("1")}};
    EXPECT_ANY_THROW(TSourceRoutines::Save(db.get(), card));
    // The key must still be zero after the failure. Otherwise a second attempt with the same card
    // would be taken for an edit of a source that was never stored.
    EXPECT_EQ(card.SourceId, 0);
    EXPECT_FALSE(db->InTransaction());
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select count(*) from sources where source = 'bad'"), "0");

    // An edit whose later page fails keeps the old name in the database, and in the caller's
    // transaction only the save's own work goes back.
    TSourceCard edit;
    ASSERT_TRUE(TSourceRoutines::Load(db.get(), 1, edit));
    edit.Name = QStringLiteral("Переименован");
    // The function passed to the save runs as a part of it, before the commit, so an exception
    // from it undoes the new name as well. It must reach the caller as EbvxException, not as some
    // other type.
    EXPECT_THROW(TSourceRoutines::Save(db.get(), edit, [](qint64) { throw EbvxException(QStringLiteral("страница")); }),
                 EbvxException);
    EXPECT_EQ(scalar(c.get(), "select name from sources where source_id = 1"), "Шлюз");

    db->StartTransaction();
    // This change belongs to the caller and has to survive the failed save.
    bvxtest::execute(*db, QStringLiteral("update sources set is_virtual = 1 where source_id = 1"));
    EXPECT_ANY_THROW(TSourceRoutines::Save(db.get(), edit, [](qint64) { throw EbvxException(QStringLiteral("страница")); }));
    ASSERT_TRUE(db->InTransaction());
    // The two columns are joined to check both halves at once: "Шлюз" is the old name, so the
    // save's work was undone, and "1" is the caller's is_virtual, so the caller's was not.
    EXPECT_EQ(db->Select(QStringLiteral("select name || is_virtual from sources where source_id = 1"), QVariantList{})
                  .toString(),
              QStringLiteral("Шлюз1"));
    // Keeps is_virtual from being committed to the source that the other tests share.
    db->Rollback();
}

TEST_F(SourceCard, AclPageFollowsTheProtocolsResourceTypes)
{
    // N takes type B, which can use a template, so the page is shown. R has only E and C, and X
    // only P, none of which can. The third call differs from the first only in its flag, and true
    // hides the page whatever the protocol allows.
    EXPECT_TRUE(SourceACLPageVisible(db.get(), false, QStringLiteral("I"), QStringLiteral("N")));
    EXPECT_FALSE(SourceACLPageVisible(db.get(), false, QStringLiteral("I"), QStringLiteral("R")));
    EXPECT_FALSE(SourceACLPageVisible(db.get(), true, QStringLiteral("I"), QStringLiteral("N")));
    EXPECT_FALSE(SourceACLPageVisible(db.get(), false, QStringLiteral("T"), QStringLiteral("X")));
    // Asks about a write transaction only, so a transaction left open by reading would not fail
    // the check.
    EXPECT_FALSE(db->InWriteTransaction());
}

TEST_F(SourceCard, LookupsOfTheCard)
{
    // An unknown class is shown by its code.
    EXPECT_EQ(TSourceRoutines::ServiceClassName(db.get(), QStringLiteral("I")), QStringLiteral("Интернет"));
    EXPECT_EQ(TSourceRoutines::ServiceClassName(db.get(), QStringLiteral("Z")), QStringLiteral("Z"));
    // Only the class's protocols, by name, with codes as the combo box keeps them.
    using TPairs = QList<QPair<QString, QString>>;
    EXPECT_EQ(TSourceRoutines::Protocols(db.get(), QStringLiteral("I")),
              (TPairs{{QStringLiteral("N"), QStringLiteral("NetFlow")}, {QStringLiteral("R"), QStringLiteral("RADIUS")}}));
    EXPECT_EQ(TSourceRoutines::Protocols(db.get(), QStringLiteral("T")), (TPairs{{QStringLiteral("X"), QStringLiteral("АТС")}}));
    EXPECT_TRUE(TSourceRoutines::Protocols(db.get(), QStringLiteral("Z")).isEmpty());
    EXPECT_EQ(TSourceRoutines::SourceName(db.get(), 1), QStringLiteral("Шлюз"));
    // An unknown source gives an empty name, unlike an unknown class, which falls back to its
    // code.
    EXPECT_EQ(TSourceRoutines::SourceName(db.get(), 999), QString());
    EXPECT_EQ(TSourceRoutines::WireTypeName(db.get(), QStringLiteral("B")), QStringLiteral("Логин"));
    EXPECT_EQ(TSourceRoutines::WireTypeName(db.get(), QStringLiteral("Q")), QString());
    TSourceCard none;
    // A missing source is reported by the result and not by an exception, so callers have to check
    // it before using the card.
    EXPECT_FALSE(TSourceRoutines::Load(db.get(), 999, none));
}

TEST_F(SourceCard, PoolLinksAreCommittedAtOnceAndATwiceLinkedPoolIsRefused)
{
    TSourceRoutines::LinkPool(db.get(), 2, 71);
    TSourceRoutines::LinkPool(db.get(), 2, 72);
    EXPECT_FALSE(db->InTransaction());
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select count(*) from sources_ip_pool_names where source_id = 2"), "2");
    // Pool 71 is already linked to source 2. The second link has to raise an error and not be
    // passed over in silence.
    EXPECT_ANY_THROW(TSourceRoutines::LinkPool(db.get(), 2, 71));
    EXPECT_FALSE(db->InTransaction()) << "the refused link ends its own transaction";

    QList<qint64> ids = TSourceRoutines::PoolIds(db.get(), 2);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<qint64>{71, 72}));
    QList<TSourcePool> pools = TSourceRoutines::Pools(db.get(), 2);
    // Sorted by key because the order is not part of the check; pools[0] is then 71 and pools[1]
    // is 72.
    std::sort(pools.begin(), pools.end(), [](const TSourcePool &A, const TSourcePool &B) { return A.Id < B.Id; });
    ASSERT_EQ(pools.size(), 2);
    EXPECT_EQ(pools[0].Name, QStringLiteral("Дом"));
    EXPECT_EQ(pools[0].RouterIp, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(pools[0].Mask, QStringLiteral("255.255.255.0"));
    EXPECT_EQ(pools[0].DnsIp, QStringLiteral("8.8.8.8"));
    EXPECT_EQ(pools[0].SubnetIp, QStringLiteral("10.0.0.0"));
    EXPECT_EQ(pools[1].SubnetIp, QString()) << "a missing subnet reads as empty";

    TSourceRoutines::UnlinkPool(db.get(), 2, 71);
    // Only the link of pool 71 goes, and the one of pool 72 stays.
    EXPECT_EQ(TSourceRoutines::PoolIds(db.get(), 2), (QList<qint64>{72}));
    EXPECT_TRUE(TSourceRoutines::Pools(db.get(), 1).isEmpty());
}

TEST_F(SourceCard, TemplatesAreSavedRenamedAndRefusedOnceGone)
{
    // The braces give the template's key, its source and its name, with a zero key for a new one.
    // A name of blanks counts as missing, and so does a source of zero in the next check; each has
    // its own message.
    EXPECT_EQ(bvxtest::MessageOf([&] { TSourceRoutines::SaveACLTemplate(db.get(), {0, 2, QStringLiteral("  ")}); }),
              QStringLiteral("Укажите \"Название\""));
    EXPECT_EQ(bvxtest::MessageOf([&] { TSourceRoutines::SaveACLTemplate(db.get(), {0, 0, QStringLiteral("A")}); }),
              QStringLiteral("Укажите \"Источник\""));
    // Saved before "Альфа" on purpose of the order: the list below must come by name, not by key
    // or by time of saving.
    const qint64 b = TSourceRoutines::SaveACLTemplate(db.get(), {0, 2, QStringLiteral(" Бета ")});
    const qint64 a = TSourceRoutines::SaveACLTemplate(db.get(), {0, 2, QStringLiteral("Альфа")});
    ASSERT_GT(a, 0);
    // A key other than zero renames the existing row, and the same key is returned.
    EXPECT_EQ(TSourceRoutines::SaveACLTemplate(db.get(), {b, 2, QStringLiteral("Вега")}), b);
    const QList<TACLTemplate> list = TSourceRoutines::ACLTemplates(db.get(), 2);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].Name, QStringLiteral("Альфа"));
    EXPECT_EQ(list[1].Name, QStringLiteral("Вега")) << "renamed, and trimmed";
    // A template that exists but has no text reads as empty, whereas one that has been deleted
    // raises an error, as checked below.
    EXPECT_EQ(TSourceRoutines::ReadACLTemplateText(db.get(), a), QString()) << "a template without text";
    TSourceRoutines::WriteACLTemplateText(db.get(), a, QStringLiteral("permit ip any any\ndeny"));
    EXPECT_EQ(TSourceRoutines::ReadACLTemplateText(db.get(), a), QStringLiteral("permit ip any any\ndeny"));
    EXPECT_FALSE(db->InTransaction());

    TSourceRoutines::DeleteACLTemplate(db.get(), a);
    // The key in a is now stale, as when a template is deleted while another window still shows
    // it. Reading, writing the text and renaming must all give the same message; an update that
    // matched no row would otherwise look like a success.
    for (const auto &gone : std::initializer_list<std::function<void()>>{
             [&] { TSourceRoutines::ReadACLTemplateText(db.get(), a); },
             [&] { TSourceRoutines::WriteACLTemplateText(db.get(), a, QStringLiteral("x")); },
             [&] { TSourceRoutines::SaveACLTemplate(db.get(), {a, 2, QStringLiteral("Снова")}); }})
        EXPECT_EQ(bvxtest::MessageOf(gone), QStringLiteral("Запись больше не существует"));
    // Only "Вега" is left, so the refused save under the old key did not insert "Снова" as a new
    // template.
    EXPECT_EQ(TSourceRoutines::ACLTemplates(db.get(), 2).size(), 1);
}

} // namespace
