// Closing and opening in the database: the state choices, the check for objects closed
// already over lists longer than one chunk, and the run of the database's routine per kind
// with its report.
#include "resources/data/close_open_routines.h"

#include "resources_data_fixture.h"

namespace {

class CloseOpenRoutines : public bvxtest::ResourcesData
{
};

TEST_F(CloseOpenRoutines, StatesSplitByTheirEnabledFlag)
{
    for (const bool clients : {false, true}) {
        SCOPED_TRACE(clients ? "client states" : "resource states");
        auto read = [&](int Enabled) {
            return clients ? TCloseOpenRoutines::ClientStates(conn.get(), Enabled)
                           : TCloseOpenRoutines::States(conn.get(), Enabled);
        };
        const QList<TCloseOpenRoutines::TState> on = read(1), off = read(0);
        const QString table = clients ? u"client_state_types"_qs : u"wire_type_states"_qs;
        EXPECT_EQ(on.size() + off.size(), Value(u"select count(*) from "_qs + table + u" where is_enable in (0, 1)"_qs).toInt());
        EXPECT_FALSE(on.isEmpty());
        for (const auto &s : on)
            for (const auto &t : off)
                EXPECT_NE(s.Id, t.Id);
        for (int i = 1; i < on.size(); ++i)
            EXPECT_LE(on[i - 1].Name.localeAwareCompare(on[i].Name), 0) << "by name";
        // The boxes keep the key as the database types it: text for resources, a number for clients.
        EXPECT_EQ(on.first().Id.typeId(), clients ? QMetaType::LongLong : QMetaType::QString);
    }
}

TEST_F(CloseOpenRoutines, AClosedObjectIsFoundInAnyChunkOfTheList)
{
    // A group with nothing closed yet, at a place of the list past the first thousand.
    const qint64 clean = Value(u"select min(sg.service_group_id) from service_groups sg"
                               " where not exists (select 1 from client_wires w where w.service_group_id = sg.service_group_id"
                               "  and w.end_dt is not null)"
                               " and not exists (select 1 from services s where s.service_group_id = sg.service_group_id"
                               "  and s.end_dt is not null)"_qs)
                              .toLongLong();
    ASSERT_GT(clean, 0);
    const qint64 contract = Value(u"select contract_id from service_groups where service_group_id = %1"_qs.arg(clean)).toLongLong();
    QList<qint64> groups, contracts;
    for (qint64 i = 1; i <= 1500; ++i) {
        groups << -i;
        contracts << -i;
    }
    groups[1200] = clean;
    contracts[1200] = contract;
    auto closed = [&](bool Services) {
        return QString::number(TCloseOpenRoutines::AnyClosed(conn.get(), cokSrvGroups, Services, groups))
               + QString::number(TCloseOpenRoutines::AnyClosed(conn.get(), cokContracts, Services, contracts));
    };
    const bool otherGroupsOfTheContractClosed =
        Value(u"select count(*) from client_wires w join service_groups sg on sg.service_group_id = w.service_group_id"
              " where sg.contract_id = %1 and w.end_dt is not null"_qs.arg(contract))
            .toLongLong()
        > 0;
    ASSERT_FALSE(otherGroupsOfTheContractClosed);
    EXPECT_EQ(closed(false), u"00"_qs);
    Wire(u"co-closed"_qs, clean, u"2026-01-01"_qs, u"2026-02-01"_qs);
    EXPECT_EQ(closed(false), u"11"_qs);
    // Resources and services are asked about apart.
    EXPECT_EQ(QString::number(TCloseOpenRoutines::AnyClosed(conn.get(), cokSrvGroups, true, groups)), u"0"_qs);
    // Other kinds are judged by their own records, not here.
    for (TCloseOpenKind k : {cokNone, cokWires, cokServices, cokClients})
        EXPECT_FALSE(TCloseOpenRoutines::AnyClosed(conn.get(), k, false, {clean}));
}

TEST_F(CloseOpenRoutines, ResourcesCloseOneByOneAndTheRefusedAreReportedFirst)
{
    const qint64 early = Wire(u"co-early"_qs, group), late = Wire(u"co-late"_qs, group, u"2026-05-01"_qs);
    TCloseOpenRoutines::ClearTable(conn.get(), cokWires);
    TCloseOpenRoutines::TRunValues v;
    v.Date = QDateTime(QDate(2026, 3, 1), QTime());
    v.Type = u"all"_qs;
    EXPECT_EQ(TCloseOpenRoutines::Run(conn.get(), cokWires, true, {early, late, early}, v), 1);
    const QList<QPair<QString, QString>> report = TCloseOpenRoutines::Results(conn.get(), cokWires);
    ASSERT_EQ(report.size(), 2) << "each object once";
    EXPECT_EQ(report[0].first, u"co-late"_qs);
    EXPECT_FALSE(report[0].second.isEmpty());
    EXPECT_EQ(report[1], qMakePair(u"co-early"_qs, QString()));
    EXPECT_EQ(Text(u"select to_char(end_dt, 'YYYY-MM-DD') from client_wires where wire_id = %1"_qs.arg(early)), u"2026-03-01"_qs);
    EXPECT_TRUE(Value(u"select end_dt from client_wires where wire_id = %1"_qs.arg(late)).isNull());
    EXPECT_TRUE(conn->InTransaction()) << "the dialog commits";

    // Opening again without a date, the close date erased.
    TCloseOpenRoutines::ClearTable(conn.get(), cokWires);
    TCloseOpenRoutines::TRunValues open;
    open.Type = u"all"_qs;
    open.EraseCloseDt = 1;
    EXPECT_EQ(TCloseOpenRoutines::Run(conn.get(), cokWires, false, {early}, open), 0);
    EXPECT_TRUE(Value(u"select end_dt from client_wires where wire_id = %1"_qs.arg(early)).isNull());
    EXPECT_EQ(Text(u"select to_char(begin_dt, 'YYYY-MM-DD') from client_wires where wire_id = %1"_qs.arg(early)), u"2026-01-01"_qs);
}

// Every kind's call names the routine's parameters as the database declares them, for both actions.
class CloseOpenCalls : public CloseOpenRoutines, public ::testing::WithParamInterface<TCloseOpenKind>
{
};

TEST_P(CloseOpenCalls, EachActionRunsOnAnEmptyListAndReportsNothing)
{
    for (const bool closing : {true, false}) {
        SCOPED_TRACE(closing ? "close" : "open");
        TCloseOpenRoutines::ClearTable(conn.get(), GetParam());
        TCloseOpenRoutines::TRunValues v;
        v.Date = QDateTime(QDate(2026, 3, 1), QTime());
        v.Type = u"all"_qs;
        EXPECT_EQ(TCloseOpenRoutines::Run(conn.get(), GetParam(), closing, {}, v), 0);
        EXPECT_TRUE(TCloseOpenRoutines::Results(conn.get(), GetParam()).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CloseOpenCalls,
                         ::testing::Values(cokWires, cokServices, cokSrvGroups, cokContracts, cokClients),
                         [](const auto &Info) { return CloseOpenKindInfo(Info.param).Open; });

} // namespace
