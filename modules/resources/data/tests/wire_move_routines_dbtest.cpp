// The reads of moving resources and of their group edit over the demo database: the group
// chooser and path, the target group's resources of the same name, the shared values of the
// selected resources, their service classes and the one update of all of them.
#include "resources/data/wire_move_routines.h"
#include "resources/data/wires_group_edit_routines.h"

#include "test_connection.h"
#include "testdb.h"

#include "base/ora_connection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// pg seeds and checks in a session of its own, and the last test relies on that to tell committed
// changes from pending ones. The group is the first one of class T, which suits the telephone
// resources that Wire creates.
class WireMoveRoutines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pg = bvxtest::connectTestDb();
        db = bvxtest::makeConn();
        group = std::stoll(scalar(pg.get(), "select min(service_group_id) from service_groups where service_class = 'T'"));
    }
    void TearDown() override
    {
        if (db->InTransaction())
            db->Rollback();
    }
    // Begin is quoted here, while End and Group go into the SQL as they are: null, a number, or a
    // date with its own quotes. By default the resource is free and belongs to source 201.
    qint64 Wire(const std::string &Name, const std::string &Begin, const std::string &End, const std::string &Group = "null",
                const std::string &Source = "201")
    {
        return std::stoll(scalar(pg.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt,"
                                           " end_dt, service_group_id) values ('" + Name + "', " + Source + ", 'P', 'A', '"
                                               + Begin + "', " + End + ", " + Group + ") returning wire_id"));
    }
    bvxtest::PGconnPtr pg;
    std::unique_ptr<TbvxOraConnection> db;
    qint64 group = 0;
};

TEST_F(WireMoveRoutines, TheChooserFindsGroupsByAnyOfTheirNamesAndTakesTheTextAsData)
{
    const std::string code = scalar(pg.get(), "select c.code from service_groups sg join client_contracts cc on"
                                              " cc.contract_id = sg.contract_id join clients c on c.client_id = cc.client_id"
                                              " where sg.service_group_id = " + std::to_string(group));
    // The code of the group's own client is the text to look for, so this group must be among the
    // answers. Others may match by their contract or name, which is why the loop accepts any of
    // the three.
    const QList<TWireMoveGroupChoice> byCode = TWireMoveRoutines::FindServiceGroups(db.get(), u"T"_qs, QString::fromStdString(code));
    bool found = false;
    for (const TWireMoveGroupChoice &g : byCode) {
        found = found || g.ServiceGroupId == group;
        EXPECT_TRUE(g.ClientCode.contains(QString::fromStdString(code), Qt::CaseInsensitive)
                    || g.ContractIdent.contains(QString::fromStdString(code), Qt::CaseInsensitive)
                    || g.Name.contains(QString::fromStdString(code), Qt::CaseInsensitive));
    }
    EXPECT_TRUE(found);
    // Another class has none of them; a quote is only a letter to look for.
    for (const TWireMoveGroupChoice &g : TWireMoveRoutines::FindServiceGroups(db.get(), u"I"_qs, QString()))
        EXPECT_NE(g.ServiceGroupId, group);
    EXPECT_TRUE(TWireMoveRoutines::FindServiceGroups(db.get(), QString(), u"no' such"_qs).isEmpty());
    // With neither class nor text nothing narrows the search, and the answer is cut at 500 groups.
    EXPECT_LE(TWireMoveRoutines::FindServiceGroups(db.get(), QString(), QString()).size(), 500);

    const QStringList path = TWireMoveRoutines::GroupPath(db.get(), group);
    // The path has three parts and ends with the group's name. ASSERT guards the access to the
    // third one.
    ASSERT_EQ(path.size(), 3);
    EXPECT_EQ(path[2].toStdString(), scalar(pg.get(), "select name from service_groups where service_group_id = "
                                                          + std::to_string(group)));
    // An unknown group throws and does not give an empty path.
    EXPECT_ANY_THROW(TWireMoveRoutines::GroupPath(db.get(), -1));
}

// Matches looks in the target group for resources with the name, type and source of the one being
// moved. The flag chooses between all of them, for deleting, and those that a given period meets,
// for closing.
TEST_F(WireMoveRoutines, TheTargetsResourcesOfTheNameComeLatestEndFirst)
{
    const std::string g = std::to_string(group);
    const qint64 moved = Wire("wmr-1", "2026-01-01", "null");
    const qint64 old = Wire("wmr-1", "2025-01-01", "'2025-06-30'", g);
    const qint64 open = Wire("wmr-1", "2026-03-01", "null", g);
    // Created last but expected in the middle, so neither the id nor the order of creation can
    // pass for the order by end.
    const qint64 spring = Wire("wmr-1", "2025-07-01", "'2026-04-30'", g);
    auto ids = [](const QList<TWireMoveMatch> &L) {
        QList<qint64> r;
        for (const TWireMoveMatch &m : L)
            r << m.WireId;
        return r;
    };
    // Deleting: any of them, the open one first.
    const QList<TWireMoveMatch> all =
        TWireMoveRoutines::Matches(db.get(), group, u"wmr-1"_qs, u"P"_qs, 201, moved, true, QDate(), QDate());
    EXPECT_EQ(ids(all), (QList<qint64>{open, spring, old}));
    EXPECT_TRUE(all[0].EndDt.isNull());
    // The open resource has no end and comes first, then April 30, 2026, then June 30, 2025.
    EXPECT_EQ(all[1].EndDt.toDateTime().date(), QDate(2026, 4, 30));
    // Closing: those valid from the day after the close until the new end.
    EXPECT_EQ(ids(TWireMoveRoutines::Matches(db.get(), group, u"wmr-1"_qs, u"P"_qs, 201, moved, false, QDate(2026, 2, 1),
                                             QDate(2026, 1, 15))),
              QList<qint64>{spring});
    // The last two arguments are the new end and the day of the close. Above, January 16 to
    // February 1 meets only spring, as open starts on March 1. Here the period runs from May 2
    // without an end, and spring is over since April 30, so open alone is left.
    EXPECT_EQ(ids(TWireMoveRoutines::Matches(db.get(), group, u"wmr-1"_qs, u"P"_qs, 201, moved, false, QDate(),
                                             QDate(2026, 5, 1))),
              QList<qint64>{open});
    // Another source's resource of the name is not met.
    EXPECT_TRUE(
        TWireMoveRoutines::Matches(db.get(), group, u"wmr-1"_qs, u"P"_qs, 202, moved, true, QDate(), QDate()).isEmpty());
}

TEST_F(WireMoveRoutines, SharedValuesTellOneValueFromSeveralAndFromNone)
{
    const qint64 a = Wire("wge-a", "2026-01-01", "null"), b = Wire("wge-b", "2026-01-01", "null"),
                 c = Wire("wge-c", "2026-01-01", "null");
    exec(pg.get(), "update client_wires set remark = 'общий' where wire_id in (" + std::to_string(a) + ", "
                       + std::to_string(b) + ")");
    // Both results are needed to read the answer. One distinct value with a filled Min is shared
    // by all; one with a null Min means the field is empty in all. For a and c there are two, the
    // text and the null, while Min still shows the text because it passes over nulls.
    const struct
    {
        QList<qint64> Ids;
        qint64 Distinct;
        QVariant Min;
    } cases[] = {
        {{a, b}, 1, u"общий"_qs},
        // A null is a value of its own.
        {{a, c}, 2, u"общий"_qs},
        {{c}, 1, QVariant()},
    };
    for (const auto &t : cases) {
        const TWireSharedValue v = TWiresGroupEditRoutines::SharedValue(db.get(), u"remark"_qs, t.Ids);
        EXPECT_EQ(v.Distinct, t.Distinct) << t.Ids.size();
        EXPECT_EQ(v.Min.isNull(), t.Min.isNull());
        if (!t.Min.isNull()) {
            EXPECT_EQ(v.Min.toString(), t.Min.toString());
        }
    }
}

// The three resources each leave one way to find the class: source 201 has one, source 333 has
// none but the group does, and the last has only its type P to go by.
TEST_F(WireMoveRoutines, ServiceClassesComeFromTheSourceTheGroupOrTheType)
{
    exec(pg.get(), "insert into sources (source_id, name) values (333, 'wge без класса') on conflict do nothing");
    const qint64 bySource = Wire("wge-s", "2026-01-01", "null");
    const qint64 byGroup = Wire("wge-g", "2026-01-01", "null", std::to_string(group), "333");
    const qint64 byType = Wire("wge-t", "2026-01-01", "null", "null", "333");
    // One class comes back for each resource and repeats are kept, hence three times T.
    EXPECT_EQ(TWiresGroupEditRoutines::ServiceClasses(db.get(), {byType, byGroup, bySource}),
              (QStringList{u"T"_qs, u"T"_qs, u"T"_qs}));
    const QList<TWireChoice> sources = TWiresGroupEditRoutines::Sources(db.get(), u"IT"_qs);
    QList<qint64> ids;
    for (const TWireChoice &s : sources)
        ids << s.Id.toLongLong();
    EXPECT_TRUE(ids.contains(201) && ids.contains(202));
    EXPECT_FALSE(ids.contains(333));
}

// Update runs in its own transaction and ends it, or joins the caller's and leaves it open. The
// same query through pg after each step shows which changes were really committed.
TEST_F(WireMoveRoutines, TheGroupUpdateChangesAllOrNone)
{
    const qint64 a = Wire("wge-u1", "2026-01-01", "null"), b = Wire("wge-u2", "2026-01-01", "null");
    // The rows are joined in order of name with nulls shown as '-', so one text shows both
    // resources and a change to only one of them stands out.
    const std::string rows = "select string_agg(name || ':' || coalesce(remark, '-') || ':' || coalesce(to_char(end_dt,"
                             " 'YYYY-MM-DD'), '-') || ':' || no_ext, ',' order by name) from client_wires where wire_id in ("
                             + std::to_string(a) + ", " + std::to_string(b) + ")";
    // Nothing changed: nothing written.
    TWiresGroupEditRoutines::Update(db.get(), {}, {a, b});
    // With no changes not even a transaction is started.
    EXPECT_FALSE(db->InTransaction());
    // Each change names its column, the kind of value to bind and the value. No transaction is
    // open here, so Update commits by itself, and pg sees the result without a Commit in the test.
    TWiresGroupEditRoutines::Update(db.get(),
                                    {{u"remark"_qs, wctText, u"o'k"_qs},
                                     {u"end_dt"_qs, wctTimestamp, QDateTime(QDate(2026, 9, 30), QTime(0, 0))},
                                     {u"no_ext"_qs, wctId, 1}},
                                    {a, b});
    EXPECT_EQ(scalar(pg.get(), rows), "wge-u1:o'k:2026-09-30:1,wge-u2:o'k:2026-09-30:1");
    // A state the database does not know: neither resource changes and the own transaction ends.
    EXPECT_ANY_THROW(TWiresGroupEditRoutines::Update(
        db.get(), {{u"remark"_qs, wctText, QVariant()}, {u"state_id"_qs, wctText, u"Z"_qs}}, {a, b}));
    // Ended although Update threw: it had opened this transaction itself. The remark change that
    // came with the bad state must be gone too, as the rows below show.
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(scalar(pg.get(), rows), "wge-u1:o'k:2026-09-30:1,wge-u2:o'k:2026-09-30:1");
    // Inside the caller's transaction it neither commits nor rolls back.
    db->StartTransaction();
    // An empty QVariant writes a null. Only a is listed, so b must keep its remark after the
    // commit.
    TWiresGroupEditRoutines::Update(db.get(), {{u"remark"_qs, wctText, QVariant()}}, {a});
    EXPECT_TRUE(db->InTransaction());
    // pg still reads the old remark because the change waits in the caller's transaction.
    EXPECT_EQ(scalar(pg.get(), rows), "wge-u1:o'k:2026-09-30:1,wge-u2:o'k:2026-09-30:1");
    db->Commit();
    EXPECT_EQ(scalar(pg.get(), rows), "wge-u1:-:2026-09-30:1,wge-u2:o'k:2026-09-30:1");
}

} // namespace
