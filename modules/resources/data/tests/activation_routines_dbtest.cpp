// Activation in the database: resources take the state (its start moves only on a change),
// services the flag, service groups pass both down; contracts are left alone.
#include "resources/data/activation_routines.h"

#include "resources_data_fixture.h"

namespace {

// Runs the activation against a real database and reads the tables back to see what changed. One
// test follows two resources into a blocked state, the other sends the flag to a service, then a
// group, then a contract. The steps inside a test build on each other, so their order counts.
class ActivationRoutines : public bvxtest::ResourcesData
{
};

TEST_F(ActivationRoutines, ResourcesTakeTheStateAndItsStartMovesOnlyOnAChange)
{
    // The insert gives way to a state B that is there already, so the test also holds on a
    // database that has one.
    Exec(u"insert into wire_type_states (state_id, name, is_enable) values ('B', 'Заблокирован', 0) on conflict do nothing"_qs);
    const qint64 a = Wire(u"act-a"_qs, group), b = Wire(u"act-b"_qs, group);
    // Resource b is in state B before the run and a is not; both start on the same day, so only
    // a's start may move past it.
    Exec(u"update client_wires set state_id = 'B', state_begin_dt = '2026-01-05' where wire_id = %1"_qs.arg(b));
    Exec(u"update client_wires set state_begin_dt = '2026-01-05' where wire_id = %1"_qs.arg(a));
    TActivationRoutines::Run(conn.get(), cokWires, {a, b}, u"B"_qs, false);
    EXPECT_EQ(Text(u"select string_agg(state_id || ':' || (state_begin_dt > '2026-01-05')::text, ',' order by name)"
                   " from client_wires where wire_id in (%1, %2)"_qs.arg(a).arg(b)),
              u"B:true,B:false"_qs);
    EXPECT_TRUE(conn->InTransaction()) << "the dialog commits";

    bool listed = false;
    for (const auto &[id, name] : TActivationRoutines::States(conn.get(), 0))
        listed = listed || (id == u"B"_qs && name == u"Заблокирован"_qs);
    EXPECT_TRUE(listed);
    // B is a disabled state and must be missing from the list of enabled ones.
    for (const auto &s : TActivationRoutines::States(conn.get(), 1))
        EXPECT_NE(s.first, u"B"_qs);
}

TEST_F(ActivationRoutines, ServicesAndGroupsTakeTheFlagAndContractsNothing)
{
    const qint64 service = Value(u"select min(service_id) from services where service_group_id = %1"_qs.arg(group)).toLongLong();
    ASSERT_GT(service, 0);
    // One digit for each service of the group, in a fixed order, so two readings can be compared
    // as text.
    auto flags = [&] {
        return Text(u"select string_agg(is_active::text, '' order by service_id) from services where service_group_id = %1"_qs.arg(group));
    };
    // Switching one service off first gives the group's run below a 0 to turn into 1.
    TActivationRoutines::Run(conn.get(), cokServices, {service}, QVariant(), false);
    EXPECT_EQ(Text(u"select is_active from services where service_id = %1"_qs.arg(service)), u"0"_qs);

    TActivationRoutines::Run(conn.get(), cokSrvGroups, {group}, QVariant(), true);
    EXPECT_FALSE(flags().contains(u'0'));
    const QString before = flags();
    const qint64 contract = Value(u"select contract_id from service_groups where service_group_id = %1"_qs.arg(group)).toLongLong();
    // All flags are 1 by now, so a contract that passed its false down would show as a 0.
    TActivationRoutines::Run(conn.get(), cokContracts, {contract}, u"A"_qs, false);
    EXPECT_EQ(flags(), before);
}

} // namespace
