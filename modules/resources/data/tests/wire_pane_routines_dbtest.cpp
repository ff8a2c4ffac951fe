// The resources pane of service groups in the database: the links and PIN cards read with the
// rows, static IP, and the steps of deleting resources with their dependents and locks.
#include "resources/data/wire_pane_routines.h"

#include "billing/data/wire_traffic.h"

#include "resources_data_fixture.h"

#include <algorithm>

namespace {

// Runs the routines of the pane against a real database and checks either what they return or the
// rows they leave behind. Each test seeds its own resources with Wire(), which puts them in no
// group unless one is given, and joins them with Link(), dependent first and parent second. The
// calls and the queries that check them follow each other inside one test, so the order of steps
// matters, above all where a resource is unlinked and then deleted.
class WirePane : public bvxtest::ResourcesData
{
};

TEST_F(WirePane, LinksReachTheGroupsFromEitherSide)
{
    const qint64 parent = Wire(u"pane-parent"_qs, group), inner = Wire(u"pane-inner"_qs, group),
                 freeDep = Wire(u"pane-free-dep"_qs), outsideParent = Wire(u"pane-out-p"_qs, other),
                 outsideDep = Wire(u"pane-out-d"_qs, other), away = Wire(u"pane-away"_qs), awayParent = Wire(u"pane-away-p"_qs);
    Link(inner, parent);
    Link(freeDep, parent);        // the dependent is not in the group, its parent is
    Link(parent, outsideParent);  // the parent in the group depends on one of another group
    Link(outsideDep, outsideParent);
    Link(away, awayParent);
    // Five links are stored, and three have at least one end in the group. Those of outsideDep and
    // away have neither end there, so they must stay out.
    const QHash<qint64, qint64> links = TWirePaneRoutines::Dependencies(conn.get(), {group});
    // Keys are dependents and values their parents. The whole hash is compared, so an extra link
    // fails the test as surely as a missing one.
    EXPECT_EQ(links, (QHash<qint64, qint64>{{inner, parent}, {freeDep, parent}, {parent, outsideParent}}));
    // Asking for both groups brings in the link whose two ends lie in the other group.
    EXPECT_EQ(TWirePaneRoutines::Dependencies(conn.get(), {group, other}).value(outsideDep), outsideParent);
}

TEST_F(WirePane, PinCardsWithTheirStaticIpTurnedOnAndOff)
{
    const qint64 card = Wire(u"pane-card"_qs, group, u"2026-01-01"_qs, QString(), u"K"_qs);
    const qint64 phone = Wire(u"pane-phone"_qs, group);
    Wire(u"pane-card-other"_qs, other, u"2026-01-01"_qs, QString(), u"K"_qs);
    // Renders each card as "id:flag", so card 15 with static IP on reads "15:1". The list is
    // sorted so that the order of the rows does not matter.
    auto cards = [this] {
        QStringList out;
        for (const TWirePaneRoutines::TPinCard &c : TWirePaneRoutines::PinCards(conn.get(), {group}))
            if (c.WireId > 0)
                out << u"%1:%2"_qs.arg(c.WireId).arg(c.StaticIp);
        out.sort();
        return out;
    };
    const QStringList before = cards();
    EXPECT_TRUE(before.contains(u"%1:0"_qs.arg(card)));
    EXPECT_FALSE(before.join(u',').contains(u"%1:"_qs.arg(phone)));

    TWirePaneRoutines::SetStaticIp(conn.get(), true, group, card);
    EXPECT_TRUE(cards().contains(u"%1:1"_qs.arg(card)));
    TWirePaneRoutines::SetStaticIp(conn.get(), false, group, card);
    EXPECT_TRUE(cards().contains(u"%1:0"_qs.arg(card)));
    // SetStaticIp leaves its work in the open transaction; ending it is up to the caller.
    EXPECT_TRUE(conn->InTransaction()) << "the pane commits";

    // Not a PIN card of that group: the database refuses, a null group included.
    EXPECT_ANY_THROW(TWirePaneRoutines::SetStaticIp(conn.get(), true, group, phone));
    // A refused statement leaves a PostgreSQL transaction aborted, and nothing more runs in it
    // until the rollback. The next check therefore seeds a card of its own.
    conn->Rollback();
    const qint64 again = Wire(u"pane-card-again"_qs, group, u"2026-01-01"_qs, QString(), u"K"_qs);
    EXPECT_ANY_THROW(TWirePaneRoutines::SetStaticIp(conn.get(), true, QVariant(), again));
}

// The installation's routine is a plain procedure: it is called with the group bound, and its
// refusal reaches the pane.
TEST_F(WirePane, TheInstallationsStaticIpRoutineGetsTheGroup)
{
    Exec(u"create schema orvtl_wires"_qs);
    // The procedure notes the group it was given in a setting. The last argument of set_config
    // makes the setting local to the transaction, so it has to be read back before the transaction
    // ends.
    Exec(u"create procedure orvtl_wires.turn_on_static_ip(a_service_group_id bigint) language plpgsql as $$ "
         "begin if a_service_group_id is null then raise exception 'no group'; end if; "
         "perform set_config('bvx.test_static_ip', a_service_group_id::text, true); end $$"_qs);
    TWirePaneRoutines::FixStaticIp(conn.get(), group);
    EXPECT_EQ(Text(u"select current_setting('bvx.test_static_ip')"_qs), QString::number(group));
    EXPECT_ANY_THROW(TWirePaneRoutines::FixStaticIp(conn.get(), QVariant()));
}

TEST_F(WirePane, DeletingAParentFreesOrUnlinksItsDependents)
{
    // Builds the chain dep -> parent -> up. The middle resource has a dependent and is one itself,
    // while each end answers yes to only one of the two questions.
    const qint64 parent = Wire(u"del-parent"_qs, group), dep = Wire(u"del-dep"_qs, group), up = Wire(u"del-up"_qs, group);
    Link(dep, parent);
    Link(parent, up);
    EXPECT_TRUE(TWirePaneRoutines::HasDependents(conn.get(), parent));
    EXPECT_TRUE(TWirePaneRoutines::IsDependent(conn.get(), parent));
    EXPECT_FALSE(TWirePaneRoutines::HasDependents(conn.get(), dep));
    EXPECT_FALSE(TWirePaneRoutines::IsDependent(conn.get(), up));
    // Without billing's answer the question is refused, never answered "no traffic".
    TWirePaneRoutines::TrafficCheck() = {};
    EXPECT_ANY_THROW(TWirePaneRoutines::HasRecentTraffic(conn.get(), parent, group, QDateTime(QDate(2026, 1, 1), QTime())));
    // With the check plugged in again the same question gets an answer: no traffic was seeded for
    // this resource, hence false.
    PlugWireTrafficCheck();
    EXPECT_FALSE(TWirePaneRoutines::HasRecentTraffic(conn.get(), parent, group, QDateTime(QDate(2026, 1, 1), QTime())));

    // Freed: the dependent leaves the group, the parent's own group is untouched.
    TWirePaneRoutines::FreeDependents(conn.get(), parent);
    EXPECT_TRUE(Value(u"select service_group_id from client_wires where wire_id = %1"_qs.arg(dep)).isNull());
    EXPECT_EQ(Value(u"select service_group_id from client_wires where wire_id = %1"_qs.arg(parent)).toLongLong(), group);
    EXPECT_EQ(Value(u"select service_group_id from client_wires where wire_id = %1"_qs.arg(up)).toLongLong(), group);
    // Removes only the links that lead to the parent. Its own link to "up" survives, as the next
    // two checks show, until UnlinkFromParent drops it.
    TWirePaneRoutines::UnlinkDependents(conn.get(), parent);
    EXPECT_FALSE(TWirePaneRoutines::HasDependents(conn.get(), parent));
    EXPECT_TRUE(TWirePaneRoutines::IsDependent(conn.get(), parent));
    TWirePaneRoutines::UnlinkFromParent(conn.get(), parent);
    EXPECT_FALSE(TWirePaneRoutines::IsDependent(conn.get(), parent));
    // By now the resource has no links in either direction, so the delete meets no dependency
    // rows.
    TWirePaneRoutines::DeleteWire(conn.get(), parent);
    // Of the three ids only the parent is gone: the dependent and the upper resource remain, which
    // makes two.
    EXPECT_EQ(Text(u"select count(*) from client_wires where wire_id in (%1, %2, %3)"_qs.arg(parent).arg(dep).arg(up)),
              u"2"_qs);
}

TEST_F(WirePane, ALockedResourceIsMarkedBeforeItGoes)
{
    const qint64 wire = Wire(u"del-locked"_qs, group);
    Exec(u"insert into locked_client_wires (wire_id, begin_dt) values (%1, '2026-02-01')"_qs.arg(wire));
    EXPECT_TRUE(TWirePaneRoutines::IsLocked(conn.get(), wire));
    EXPECT_FALSE(TWirePaneRoutines::IsLocked(conn.get(), Wire(u"del-unlocked"_qs, group)));
    // The date passed here is earlier than the start of the lock, 2026-02-01, so the check below
    // can tell which of the two was recorded.
    TWirePaneRoutines::DropLocksWith(conn.get(), wire, true, false, QDateTime(QDate(2026, 1, 1), QTime()), group);
    // The mark carries the arguments of the call: flags 1 and 0, the date 2026-01-01 rather than
    // that of the lock, and the group.
    EXPECT_EQ(Text(u"select is_active || ':' || no_ext || ':' || to_char(begin_dt, 'YYYY-MM-DD') || ':' || move_srv_gr_id"
                   " from client_wires_temp where cause = 7 and wire_id = %1"_qs.arg(wire)),
              u"1:0:2026-01-01:%1"_qs.arg(group));
    TWirePaneRoutines::DeleteWire(conn.get(), wire);
    EXPECT_FALSE(TWirePaneRoutines::IsLocked(conn.get(), wire));
}

} // namespace
