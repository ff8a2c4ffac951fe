// The zone and code cards' database side over the demo scheme, by an operator's login: a child
// takes what its parent fixes, the tree refuses cycles, the length rules, and the duplicate check
// whose "no" takes the whole save back. Each test removes what it made.
#include "zones/data/zone_routines.h"

#include "base/db_connection.h"

#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

// Runs the loads and saves of TZoneCards on a connection logged in as an operator, while clean-up
// and the checks of stored rows use connectTestDb. The role is made once for the suite; each test
// gets a new connection. The tests build on standing rows, such as zone 4501 with 4502 below it,
// and TearDown finds the added rows by ids from 100000 up. After saves and refusals they also
// check that no transaction is left open.
const char *kPass = "Zones-pass3";

std::string Q(const std::string &Sql)
{
    // Each query has its own connection, so it sees only what the tested connection has committed.
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

class ZoneCards : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto su = bvxtest::connectTestDb();
        role = bvxtest::roleName("zc_op");
        bvxtest::createRole(su.get(), role, kPass);
        // The group id is looked up by name, so the test does not depend on its number.
        bvxtest::addPerson(su.get(), role, "Карточкин",
                           std::stoi(bvxtest::scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
    }
    void SetUp() override
    {
        db = bvxtest::makeIdleConn();
        db->SetUser(QString::fromStdString(role));
        db->SetPassword(QString::fromLatin1(kPass));
        db->Connect();
    }
    void TearDown() override
    {
        auto su = bvxtest::connectTestDb();
        // Rows whose parent is also new go first, so no child is left pointing at a deleted
        // parent.
        bvxtest::exec(su.get(), "delete from phone_codes where phone_code_id >= 100000 and par_phone_code_id >= 100000");
        bvxtest::exec(su.get(), "delete from phone_codes where phone_code_id >= 100000");
        bvxtest::exec(su.get(), "delete from zones where zone_id >= 100000 and par_zone_id >= 100000");
        bvxtest::exec(su.get(), "delete from zones where zone_id >= 100000");
        // Deleting by id cannot undo an edit to a standing row, so the values the tests change are
        // put back for the next test.
        bvxtest::exec(su.get(), "update zones set zone_name = 'Москва' where zone_id = 4502");
        bvxtest::exec(su.get(), "update phone_codes set phone_code = '812' where phone_code_id = 4504");
    }
    static std::string role;
    std::unique_ptr<TbvxOraConnection> db;
};
std::string ZoneCards::role;

TEST_F(ZoneCards, AZoneUnderAParentTakesItsSchemeCallTypeAndSource)
{
    TZoneCard z;
    z.SchemeId = 4299; // whatever the card sent, the parent's scheme wins
    z.ParentId = 4501;
    z.Name = QStringLiteral("  Регионы ");
    z.ServiceClass = QStringLiteral("T");
    z.CallType = QStringLiteral("L");
    // SaveZone writes the stored values back into the card, so the checks below read z without
    // loading it again.
    TZoneCards::SaveZone(db.get(), z);
    ASSERT_GT(z.Id, 0);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(z.Name, QStringLiteral("Регионы"));
    EXPECT_EQ(z.SchemeId, 4201);
    // The card sent L and the parent's M replaced it.
    EXPECT_EQ(z.CallType, QStringLiteral("M"));
    EXPECT_EQ(z.SourceId, 201);

    // An edit under the same parent keeps what the child had (the demo's Москва is local).
    TZoneCard m = TZoneCards::LoadZone(db.get(), 4502);
    m.Name = QStringLiteral("Москва и область");
    m.CallType = QStringLiteral("M");
    TZoneCards::SaveZone(db.get(), m);
    EXPECT_EQ(m.CallType, QStringLiteral("L"));
    EXPECT_EQ(m.Name, QStringLiteral("Москва и область"));

    // The chain of the new zone's parent, root first; the parent choice leaves out the subtree.
    const QList<TParentLine> chain = TZoneCards::ZoneChain(db.get(), z.Id);
    ASSERT_EQ(chain.size(), 2);
    EXPECT_EQ(chain[0].Id, 4501);
    EXPECT_EQ(chain[1].Id, z.Id);
    for (const TZoneChoice &c : TZoneCards::ParentZones(db.get(), 4201, 4501))
        EXPECT_NE(c.Value, QStringLiteral("4501"));
}

TEST_F(ZoneCards, AZoneSaveIsRefusedWithNothingLeft)
{
    struct Case
    {
        const char *What;
        std::function<void(TZoneCard &)> Change;
    } cases[] = {
        {"a cycle", [](TZoneCard &c) { c.ParentId = 4502; }},
        {"another scheme", [](TZoneCard &c) { c.SchemeId = 4299; }},
        {"no name", [](TZoneCard &c) { c.Name = QStringLiteral("  "); }},
        {"end before begin", [](TZoneCard &c) { c.Begin = QDate(2026, 5, 2); c.End = QDate(2026, 5, 1); }},
    };
    for (const Case &k : cases) {
        // The card is loaded anew for each case, so one case's change does not carry over to the
        // next.
        TZoneCard root = TZoneCards::LoadZone(db.get(), 4501);
        // The changed name would show up in the table if a refused save had still written
        // something.
        root.Name = QStringLiteral("Изменено");
        k.Change(root);
        EXPECT_ANY_THROW(TZoneCards::SaveZone(db.get(), root)) << k.What;
        EXPECT_FALSE(db->InTransaction()) << k.What;
        // Name and parent are read as one string: a stored parent 4502 would give Россия4502,
        // while an untouched root has a null parent and gives only Россия.
        EXPECT_EQ(Q("select zone_name || coalesce(par_zone_id::text, '') from zones where zone_id = 4501"), "Россия") << k.What;
    }
}

TEST_F(ZoneCards, ACodeGetsItsFullCodeUnderItsParentAndTheLengthRules)
{
    TCodeCard c;
    c.ParentId = 4502;
    c.Name = QStringLiteral("Москва, север");
    c.Code = QStringLiteral("9");
    c.ServiceClass = QStringLiteral("T");
    c.CallType = QStringLiteral("M");
    c.MinLen = 0;
    c.MaxLen = 0;
    ASSERT_TRUE(TZoneCards::SaveCode(db.get(), c, {}));
    // The parent's full code is 7495, and the child's own 9 is appended to it.
    EXPECT_EQ(c.FullCode, QStringLiteral("74959"));
    EXPECT_EQ(c.CallType, QStringLiteral("L")); // the parent's
    EXPECT_EQ(c.GridId, 4501);

    const struct
    {
        qint64 Min, Max;
        const char *Message;
    } bad[] = {{-1, 0, "Неправильная длина номера"},
               {0, -3, "Неправильная длина номера"},
               {11, 10, "Минимальная длина номера не может быть больше максимальной"}};
    for (const auto &b : bad) {
        // Each case starts from the code saved above, so only the lengths can be the reason for
        // the refusal.
        TCodeCard e = c;
        e.MinLen = b.Min;
        e.MaxLen = b.Max;
        try {
            TZoneCards::SaveCode(db.get(), e, {});
            ADD_FAILURE() << b.Message;
        } catch (const std::exception &x) {
            EXPECT_NE(std::string(x.what()).find(b.Message), std::string::npos) << x.what();
        }
        EXPECT_FALSE(db->InTransaction());
    }
    TCodeCard ok = c;
    // Equal lengths are the limit that still passes: 10 and 10 are accepted, 11 and 10 were
    // refused above.
    ok.MinLen = 10;
    ok.MaxLen = 10;
    EXPECT_TRUE(TZoneCards::SaveCode(db.get(), ok, {}));
    EXPECT_EQ(ok.MaxLen, 10);
}

TEST_F(ZoneCards, ADuplicateIsAskedAndANoTakesTheSaveBack)
{
    TCodeCard c;
    c.ParentId = 4501;
    c.Name = QStringLiteral("Москва ещё раз");
    // Under the parent's 7 this gives 7495, the full code that 4502 already has.
    c.Code = QStringLiteral("495");
    QList<TCodeDuplicate> asked;
    // The handler keeps the list it was given and answers no, so the test can check both the
    // question and its effect.
    const auto no = [&](const TCodeCard &, const QList<TCodeDuplicate> &D) { asked = D; return false; };
    EXPECT_FALSE(TZoneCards::SaveCode(db.get(), c, no));
    EXPECT_FALSE(db->InTransaction());
    // One row means that only the standing code is left and the refused one was taken back.
    EXPECT_EQ(Q("select count(*) from phone_codes where full_phone_code = '7495' and phone_code_group_id = 4501"), "1");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].FullCode, QStringLiteral("7495"));
    EXPECT_TRUE(asked[0].Ids.contains(4502));

    // The same card is saved again, this time with a yes, and the second row with 7495 stays.
    EXPECT_TRUE(TZoneCards::SaveCode(db.get(), c, [](const TCodeCard &, const QList<TCodeDuplicate> &) { return true; }));
    EXPECT_EQ(Q("select count(*) from phone_codes where full_phone_code = '7495' and phone_code_group_id = 4501"), "2");
}

TEST_F(ZoneCards, AParentsNewCodeReportsTheChildrenItMakesCollide)
{
    // 78121 under 7812 and 74951 under 7495: 812 becoming 495 makes both pairs collide.
    for (qint64 parent : {4504, 4502}) {
        TCodeCard k;
        k.ParentId = parent;
        k.Name = QStringLiteral("Ребёнок");
        k.Code = QStringLiteral("1");
        ASSERT_TRUE(TZoneCards::SaveCode(db.get(), k, {}));
    }
    TCodeCard spb = TZoneCards::LoadCode(db.get(), 4504);
    // The full code goes from 7812 to 7495, and with it the child's from 78121 to 74951.
    spb.Code = QStringLiteral("495");
    QList<TCodeDuplicate> asked;
    EXPECT_FALSE(TZoneCards::SaveCode(db.get(), spb, [&](const TCodeCard &, const QList<TCodeDuplicate> &D) { asked = D; return false; }));
    // The handler overwrites the list on each call, so two entries show that both collisions came
    // in one question.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].Id, 4504); // the code first, then its subtree
    EXPECT_EQ(asked[1].FullCode, QStringLiteral("74951"));
    // The child's full code has to return to its old value too, not just that of the edited
    // parent.
    EXPECT_EQ(Q("select count(*) from phone_codes where full_phone_code = '78121'"), "1");
    EXPECT_EQ(Q("select full_phone_code from phone_codes where phone_code_id = 4504"), "7812");
}

} // namespace
