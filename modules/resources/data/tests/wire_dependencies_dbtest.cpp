// Dependent resources in the database: the links of a list of resources, and the statements
// that take a resource from the free list into a group, run against the real schema.
#include "resources/data/wire_dependencies.h"

#include "resources_data_fixture.h"

namespace {

using TLinks = TWireDependencies::TLinks;

// The connection conn, the groups group and other, and the helpers used below come from the base
// fixture. Resources are created, changed and read over the same connection, so the checks see
// work that was never committed.
class WireDependencies : public bvxtest::ResourcesData
{
};

// Load answers pairs of dependent and parent for the links in which a listed id stands on either
// side. It passes the ids through client_wires_temp and has to remove its own rows again.
TEST_F(WireDependencies, LinksOfListedResourcesEitherWayEachOnceAndTheWorkTableLeftEmpty)
{
    // far and farParent are linked to each other but never listed, so a search that ignored the
    // ids would return one pair too many. lone has no link at all.
    const qint64 parent = Wire(u"dep-parent"_qs), a = Wire(u"dep-a"_qs), b = Wire(u"dep-b"_qs),
                 lone = Wire(u"dep-lone"_qs), far = Wire(u"dep-far"_qs), farParent = Wire(u"dep-far-p"_qs);
    Link(a, parent);
    Link(b, parent);
    Link(far, farParent);
    // The parent brings its dependents; a listed dependent brings its parent link.
    TLinks links = TWireDependencies::Load(conn.get(), {parent, a, lone});
    // The list comparison depends on order, so the links are sorted first; a was created before b
    // and is expected to have the smaller id. The link of a matches twice, as both its ends are
    // listed, yet may come only once.
    std::sort(links.begin(), links.end());
    EXPECT_EQ(links, (TLinks{{a, parent}, {b, parent}}));
    EXPECT_EQ(TWireDependencies::Load(conn.get(), {b}), (TLinks{{b, parent}}));
    EXPECT_TRUE(TWireDependencies::Load(conn.get(), {lone}).isEmpty());
    EXPECT_TRUE(TWireDependencies::Load(conn.get(), {}).isEmpty());
    // The session's work rows are gone, other causes stay; nothing was committed.
    EXPECT_EQ(Text(u"select count(*) from client_wires_temp where cause = 4"_qs), u"0"_qs);
    EXPECT_TRUE(conn->InTransaction());
}

TEST_F(WireDependencies, TheOwnerOfAGroupAndOfNoGroup)
{
    // The expected client is read with a statement of the test's own, so no fixed id of the demo
    // data is needed.
    const QVariantList expected =
        conn->Select(u"select sg.service_class, cc.client_id from service_groups sg"
                     " join client_contracts cc on cc.contract_id = sg.contract_id where sg.service_group_id = :1"_qs,
                     QVariantList{group})
            .toList();
    const TWireDependencies::TGroupOwner owner = TWireDependencies::GroupOwner(conn.get(), group);
    EXPECT_EQ(owner.ServiceClass, u"T"_qs);
    EXPECT_EQ(owner.ClientId, expected.value(1).toLongLong());
    EXPECT_EQ(TWireDependencies::GroupClientId(conn.get(), group), owner.ClientId);
    // An unknown group is answered with an empty class and client 0, not with an exception.
    const TWireDependencies::TGroupOwner none = TWireDependencies::GroupOwner(conn.get(), -1);
    EXPECT_TRUE(none.ServiceClass.isEmpty());
    EXPECT_EQ(none.ClientId, 0);
    EXPECT_EQ(TWireDependencies::GroupClientId(conn.get(), -1), 0);

    EXPECT_TRUE(TWireDependencies::FunctionExists(conn.get(), u"TRANS_CLIENT_WIRE_FROM_FREE"_qs));
    EXPECT_FALSE(TWireDependencies::FunctionExists(conn.get(), u"no_such_function_here"_qs));
}

// How a run takes a resource: with the database's routine (dependents along or not) or, on a
// database without it, by statements of its own.
struct TakeCase
{
    // Also the suffix of the generated test and part of the resource's name, so it must be unique
    // and consist of letters and digits.
    const char *Name;
    // EndedInOtherGroup starts with a resource that belonged to another group until 2025-06-30,
    // not with a free one; taking it must make a copy instead of moving the row.
    bool HasRoutine, WithDependents, EndedInOtherGroup;
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second Test base class.
class WireTakeFromFree : public WireDependencies, public ::testing::WithParamInterface<TakeCase>
{
};

// TakeFromFreeStatements builds the script for one resource and RunScript executes it. Whichever
// way it is done, the group must end up with exactly one resource of the name, open and begun at
// midnight of the take day.
TEST_P(WireTakeFromFree, TheResourceIsInTheGroupFromTheTakeDay)
{
    const TakeCase &c = GetParam();
    const QString name = u"take-%1"_qs.arg(QString::fromLatin1(c.Name));
    const qint64 wire = c.EndedInOtherGroup ? Wire(name, other, u"2025-01-01"_qs, u"2025-06-30"_qs) : Wire(name);
    const qint64 dep = Wire(name + u"-dep"_qs);
    // The dependent is itself free, so its group at the end tells whether it went along with its
    // parent.
    Link(dep, wire);
    Exec(u"insert into client_wire_params (wire_id, param_code, value) values (%1, 'FREE_WIRE_REMARK', 'в шкафу')"_qs.arg(wire));

    TWireDependencies::TTake take;
    take.ServiceGroupId = group;
    take.GroupClientId = TWireDependencies::GroupClientId(conn.get(), group);
    take.TakeDate = QDateTime(QDate(2026, 3, 5), QTime(17, 45)); // the day counts, not the time
    // Set by the case and not asked of the database: the test database does have the routine, and
    // only this flag makes the script do without it.
    take.HasTransFromFree = c.HasRoutine;
    // The argument after the resource is the group it belongs to at present, 0 for a free one.
    const QStringList script = TWireDependencies::TakeFromFreeStatements(
        conn.get(), take, wire, c.EndedInOtherGroup ? other : 0, 0, 0, c.WithDependents);
    TWireDependencies::RunScript(conn.get(), script);

    // The group's record of the name, begun on the take day and open.
    EXPECT_EQ(Text(u"select count(*) || ':' || min(to_char(begin_dt, 'YYYY-MM-DD HH24:MI')) || ':' || count(end_dt)"
                   " from client_wires where name = '%1' and service_group_id = %2"_qs.arg(name).arg(group)),
              u"1:2026-03-05 00:00:0"_qs);
    // An ended record stays where it was; a copy is made.
    EXPECT_EQ(Text(u"select service_group_id from client_wires where wire_id = %1"_qs.arg(wire)).toLongLong(),
              c.EndedInOtherGroup ? other : group);
    // A resource that was moved is no longer free and must lose its free remark. Where a copy was
    // made the old row stays, and nothing is asked about its remark.
    if (!c.EndedInOtherGroup) {
        EXPECT_EQ(Text(u"select count(*) from client_wire_params where wire_id = %1 and param_code = 'FREE_WIRE_REMARK'"_qs
                           .arg(wire)),
                  u"0"_qs);
    }
    // Dependents go along only through the routine, when asked.
    EXPECT_EQ(Text(u"select coalesce(service_group_id, 0) from client_wires where wire_id = %1"_qs.arg(dep)).toLongLong(),
              c.HasRoutine && c.WithDependents ? group : 0);
}

// Each way is run with a free resource and with an ended one; the dependents are asked for in one
// case, where the routine can take them. The lambda names the tests after the cases.
INSTANTIATE_TEST_SUITE_P(Kinds, WireTakeFromFree,
                         ::testing::Values(TakeCase{"RoutineWithDependents", true, true, false},
                                           TakeCase{"RoutineAlone", true, false, false},
                                           TakeCase{"RoutineCopiesAnEndedOne", true, false, true},
                                           TakeCase{"OwnStatementsMoveAFreeOne", false, false, false},
                                           TakeCase{"OwnStatementsCopyAnEndedOne", false, false, true}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(WireDependencies, TakingLeavesAnAccountOfAnotherClientAlone)
{
    // The account's client is only filled in where it has none.
    const QVariantList acc = conn->Select(u"select account_id, client_id from accounts order by account_id limit 1"_qs,
                                          QVariantList{})
                                 .toList();
    // Without an account in the demo data the script would have nothing to leave alone, so the
    // test stops here.
    ASSERT_FALSE(acc.value(0).isNull());
    const qint64 wire = Wire(u"take-account"_qs);
    TWireDependencies::TTake take;
    take.ServiceGroupId = group;
    // One more than the account's own client is certain to differ from it, which is all the test
    // needs.
    take.GroupClientId = acc.value(1).toLongLong() + 1;
    take.TakeDate = QDateTime(QDate(2026, 3, 5), QTime());
    const QStringList script =
        TWireDependencies::TakeFromFreeStatements(conn.get(), take, wire, 0, acc.value(0).toLongLong(), 0, false);
    // HasTransFromFree is not set, so these are the script's own statements; their number is
    // pinned so that one added or lost is noticed.
    ASSERT_EQ(script.size(), 3);
    TWireDependencies::RunScript(conn.get(), script);
    EXPECT_EQ(Value(u"select client_id from accounts where account_id = %1"_qs.arg(acc.value(0).toLongLong())).toLongLong(),
              acc.value(1).toLongLong());
}

TEST_F(WireDependencies, WithoutATakeDateTheRoutineTakesFromToday)
{
    const qint64 wire = Wire(u"take-today"_qs);
    TWireDependencies::TTake take;
    take.ServiceGroupId = group;
    take.HasTransFromFree = true;
    TWireDependencies::RunScript(conn.get(), TWireDependencies::TakeFromFreeStatements(conn.get(), take, wire, 0, 0, 0, false));
    // Day and group are checked in one condition. Its answer is compared with that of select true,
    // so the test does not depend on how the driver writes a boolean.
    EXPECT_EQ(Text(u"select begin_dt = localtimestamp(0)::date and service_group_id = %1 from client_wires"
                   " where wire_id = %2"_qs.arg(group).arg(wire)),
              Text(u"select true"_qs));
}

// parent stands in the middle of a chain: a and b depend on it, and it depends on up. Each
// unlinking may cut only its own side, so the order of the two calls shows which links each one
// removes.
TEST_F(WireDependencies, UnlinkingCutsOnlyTheNamedSide)
{
    const qint64 parent = Wire(u"cut-parent"_qs), a = Wire(u"cut-a"_qs), b = Wire(u"cut-b"_qs), up = Wire(u"cut-up"_qs);
    Link(a, parent);
    Link(b, parent);
    Link(parent, up);
    // UnlinkDependents only returns the text of a statement; nothing changes until RunScript
    // executes it. The one link left must be the one from parent to up.
    TWireDependencies::RunScript(conn.get(), {TWireDependencies::UnlinkDependents(parent)});
    EXPECT_EQ(Text(u"select string_agg(wire_id || '>' || par_wire_id, ',') from client_wires_deps"
                   " where %1 in (wire_id, par_wire_id)"_qs.arg(parent)),
              u"%1>%2"_qs.arg(parent).arg(up));
    TWireDependencies::RunScript(conn.get(), {TWireDependencies::UnlinkFromParent(parent)});
    EXPECT_EQ(Text(u"select count(*) from client_wires_deps where %1 in (wire_id, par_wire_id)"_qs.arg(parent)), u"0"_qs);
}

} // namespace
