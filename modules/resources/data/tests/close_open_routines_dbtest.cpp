// Closing and opening in the database: the state choices, the check for objects closed
// already over lists longer than one chunk, and the run of the database's routine per kind
// with its report.
#include "resources/data/close_open_routines.h"

#include "resources_data_fixture.h"

namespace {

// Drives the closing and opening routines against a real database and checks the records and the
// report they leave. The simple tests use resources made on the spot; the test of refusals builds
// a whole client tree and compares it, written as one line of text, before and after its runs.
// Each run is preceded by clearing the working table of its kind, and the report is read after it.
// The runs do not commit, which lets the table of cases share one transaction and go back to a
// savepoint.
class CloseOpenRoutines : public bvxtest::ResourcesData
{
};

TEST_F(CloseOpenRoutines, StatesSplitByTheirEnabledFlag)
{
    // Client and resource states come from different methods and tables but keep the same rules,
    // so one body checks both.
    for (const bool clients : {false, true}) {
        SCOPED_TRACE(clients ? "client states" : "resource states");
        auto read = [&](int Enabled) {
            return clients ? TCloseOpenRoutines::ClientStates(conn.get(), Enabled)
                           : TCloseOpenRoutines::States(conn.get(), Enabled);
        };
        const QList<TCloseOpenRoutines::TState> on = read(1), off = read(0);
        const QString table = clients ? u"client_state_types"_qs : u"wire_type_states"_qs;
        // The sizes must add up to the table's rows with a flag of 0 or 1; with the loops below,
        // which find no shared key, this shows that no state is lost or listed twice.
        EXPECT_EQ(on.size() + off.size(), Value(u"select count(*) from "_qs + table + u" where is_enable in (0, 1)"_qs).toInt());
        EXPECT_FALSE(on.isEmpty());
        for (const auto &s : on)
            for (const auto &t : off)
                EXPECT_NE(s.Id, t.Id);
        // Starts at 1 because each name is compared with the one before it; equal names are
        // allowed.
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
    // With no matching group min gives null, which reads as 0; the test then stops instead of
    // searching for an id that does not exist.
    ASSERT_GT(clean, 0);
    const qint64 contract = Value(u"select contract_id from service_groups where service_group_id = %1"_qs.arg(clean)).toLongLong();
    QList<qint64> groups, contracts;
    // Negative ids fill the lists without meeting a real record, so only the place set below can
    // give a hit.
    for (qint64 i = 1; i <= 1500; ++i) {
        groups << -i;
        contracts << -i;
    }
    // Index 1200 lies in the second thousand of 1500, so a check that looked only at the first
    // chunk would miss it.
    groups[1200] = clean;
    contracts[1200] = contract;
    // Two digits in one text: the first answers for the list of groups, the second for the
    // contracts. "01" would mean that only the contract's side found something closed.
    auto closed = [&](bool Services) {
        return QString::number(TCloseOpenRoutines::AnyClosed(conn.get(), cokSrvGroups, Services, groups))
               + QString::number(TCloseOpenRoutines::AnyClosed(conn.get(), cokContracts, Services, contracts));
    };
    // The contract may have other groups besides the clean one, and a closed resource in any of
    // them would turn the second digit to 1 before the test has closed anything.
    const bool otherGroupsOfTheContractClosed =
        Value(u"select count(*) from client_wires w join service_groups sg on sg.service_group_id = w.service_group_id"
              " where sg.contract_id = %1 and w.end_dt is not null"_qs.arg(contract))
            .toLongLong()
        > 0;
    ASSERT_FALSE(otherGroupsOfTheContractClosed);
    EXPECT_EQ(closed(false), u"00"_qs);
    // The last date closes the resource at once; this single row must turn both answers, as the
    // contract is reached through its group.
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
    // The second resource begins on 1 May, after the closing date of 1 March, so its closing has
    // to be refused while the first one's succeeds.
    const qint64 early = Wire(u"co-early"_qs, group), late = Wire(u"co-late"_qs, group, u"2026-05-01"_qs);
    TCloseOpenRoutines::ClearTable(conn.get(), cokWires);
    TCloseOpenRoutines::TRunValues v;
    v.Date = QDateTime(QDate(2026, 3, 1), QTime());
    v.Type = u"all"_qs;
    // The first id is passed twice to show that a repeated object is handled once. The result
    // counts the refused ones: 1 for three ids.
    EXPECT_EQ(TCloseOpenRoutines::Run(conn.get(), cokWires, true, {early, late, early}, v), 1);
    const QList<QPair<QString, QString>> report = TCloseOpenRoutines::Results(conn.get(), cokWires);
    ASSERT_EQ(report.size(), 2) << "each object once";
    // By name co-early would come first, so this order shows that refusals lead the report. A
    // refused row carries a message, a successful one an empty text.
    EXPECT_EQ(report[0].first, u"co-late"_qs);
    EXPECT_FALSE(report[0].second.isEmpty());
    EXPECT_EQ(report[1], qMakePair(u"co-early"_qs, QString()));
    EXPECT_EQ(Text(u"select to_char(end_dt, 'YYYY-MM-DD') from client_wires where wire_id = %1"_qs.arg(early)), u"2026-03-01"_qs);
    // A refusal leaves the record without an end, and the other resource is closed all the same.
    EXPECT_TRUE(Value(u"select end_dt from client_wires where wire_id = %1"_qs.arg(late)).isNull());
    EXPECT_TRUE(conn->InTransaction()) << "the dialog commits";

    // Opening again without a date, the close date erased.
    TCloseOpenRoutines::ClearTable(conn.get(), cokWires);
    TCloseOpenRoutines::TRunValues open;
    open.Type = u"all"_qs;
    // Asks for the end date to be removed; the start must stay on 1 January, as no new date is
    // given.
    open.EraseCloseDt = 1;
    EXPECT_EQ(TCloseOpenRoutines::Run(conn.get(), cokWires, false, {early}, open), 0);
    EXPECT_TRUE(Value(u"select end_dt from client_wires where wire_id = %1"_qs.arg(early)).isNull());
    EXPECT_EQ(Text(u"select to_char(begin_dt, 'YYYY-MM-DD') from client_wires where wire_id = %1"_qs.arg(early)), u"2026-01-01"_qs);
}

// Client K with contract C1 and its additional agreement C2; on C1 group G1 with inner group G2,
// on C2 group G3; one service (S1..S3) and one resource (W1..W3) in each group; all from 01.01.
class CloseOpenUnder : public CloseOpenRoutines
{
protected:
    // The fixture's own set-up goes first because the inserts need its connection. Rows are
    // inserted from the client downwards, each parent before what refers to it, and the links
    // between the two contracts and between the two groups are set once both ends exist. The ids
    // end in 1 to 3, which gives the digits in the labels.
    void SetUp() override
    {
        CloseOpenRoutines::SetUp();
        Exec(u"insert into clients (client_id, code, name, begin_dt) values (9935001, 'ЗО-К', 'Закрываемый', '2026-01-01')"_qs);
        Exec(u"insert into client_contracts (contract_id, client_id, ident, begin_dt) values"
             " (9935001, 9935001, 'ЗО-Д1', '2026-01-01'), (9935002, 9935001, 'ЗО-Д1/1', '2026-01-01')"_qs);
        Exec(u"update client_contracts set par_contract_id = 9935001 where contract_id = 9935002"_qs);
        Exec(u"insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values"
             " (9935001, 9935001, 'ЗО-Г1', '2026-01-01', 'T'), (9935002, 9935001, 'ЗО-Г2', '2026-01-01', 'T'),"
             " (9935003, 9935002, 'ЗО-Г3', '2026-01-01', 'T')"_qs);
        Exec(u"update service_groups set inner_par_service_group_id = 9935001 where service_group_id = 9935002"_qs);
        Exec(u"insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values"
             " (9935001, 9935001, 201, '2026-01-01', 'RUB'), (9935002, 9935002, 201, '2026-01-01', 'RUB'),"
             " (9935003, 9935003, 201, '2026-01-01', 'RUB')"_qs);
        Exec(u"insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values"
             " (9935001, 9935001, 'zo-w1', 201, 'P', 'A', '2026-01-01'), (9935002, 9935002, 'zo-w2', 201, 'P', 'A', '2026-01-01'),"
             " (9935003, 9935003, 'zo-w3', 201, 'P', 'A', '2026-01-01')"_qs);
    }
    // "K=.. C1=..05-31 ...": each object's period, its begin only when it is not 01.01.
    QString Periods()
    {
        // The numbers in column k only set the order of the kinds, from client to resource. A
        // service moved to 1 July and left open reads S3=07-01.., and a resource closed on 31 May
        // with its first start reads W1=..05-31. New kinds must be added here and in Refused with
        // the same k, or the two texts no longer run in the same order.
        return Text(u"select string_agg(lbl || '=' || case when begin_dt <> '2026-01-01' then to_char(begin_dt, 'MM-DD') else '' end"
                    " || '..' || coalesce(to_char(end_dt, 'MM-DD'), ''), ' ' order by k, lbl) from ("
                    " select 0 k, 'K' lbl, begin_dt, end_dt from clients where client_id = 9935001"
                    " union all select 1, 'C' || (contract_id - 9935000), begin_dt, end_dt from client_contracts"
                    "  where contract_id between 9935001 and 9935002"
                    " union all select 3, 'G' || (service_group_id - 9935000), begin_dt, end_dt from service_groups"
                    "  where service_group_id between 9935001 and 9935003"
                    " union all select 6, 'S' || (service_id - 9935000), begin_dt, end_dt from services"
                    "  where service_id between 9935001 and 9935003"
                    " union all select 9, 'W' || (wire_id - 9935000), begin_dt, end_dt from client_wires"
                    "  where wire_id between 9935001 and 9935003) x"_qs);
    }
    // The objects the run refused, in the order of Periods.
    QString Refused()
    {
        // The client's table marks a refusal by an error text, the other four by a result of -1.
        // These four are read without a filter on the id, so rows from an earlier run would show
        // up here. With no refusal string_agg gives null, which coalesce makes an empty text.
        return Text(u"select coalesce(string_agg(lbl, ' ' order by k, lbl), '') from ("
                    " select 0 k, 'K' lbl from clients_temp where client_id = 9935001 and error is not null"
                    " union all select 1, 'C' || (contract_id - 9935000) from contract_open_close_tmp where result = -1"
                    " union all select 3, 'G' || (service_group_id - 9935000) from service_group_open_close_tmp where result = -1"
                    " union all select 6, 'S' || (service_id - 9935000) from services_open_close_tmp where result = -1"
                    " union all select 9, 'W' || (wire_id - 9935000) from wires_open_close_tmp where result = -1) x"_qs);
    }
};

// An object is written only when nothing under it keeps it from its new period: a refused object,
// or one left in force after the close, leaves every object above it with its own period, while
// what was done below stays done.
TEST_F(CloseOpenUnder, AnObjectKeepsItsPeriodWhenWhatLiesUnderItIsRefused)
{
    struct Case
    {
        // The setup may hold several statements parted by semicolons. It must not end with one, as
        // the split would then pass an empty statement on.
        const char *name, *setup;
        TCloseOpenKind kind;
        bool closing;
        qint64 id;
        const char *date, *type;
        qint64 erase;
        const char *periods, *refused;
    };
    // In the first case W2 begins on 1 July and cannot close on 31 May, so G2 above it and G1
    // above that keep their periods, while S1, S2 and W1 are closed. In the "active" case S1
    // begins on 15 June and is not picked, hence not refused itself, but it stays in force and so
    // G1 is. In the opening case S1 ended on 31 March, before 15 April: it is refused with G1,
    // while G2 and the rest below open and G2 keeps its end.
    const Case cases[] = {
        {"a resource of the inner group begins after the date", "update client_wires set begin_dt = '2026-07-01' where wire_id = 9935002",
         cokSrvGroups, true, 9935001, "2026-05-31", "all", 0,
         "K=.. C1=.. C2=.. G1=.. G2=.. G3=.. S1=..05-31 S2=..05-31 S3=.. W1=..05-31 W2=07-01.. W3=..", "G1 G2 W2"},
        {"a service of the agreement begins after the date", "update services set begin_dt = '2026-07-01' where service_id = 9935003",
         cokContracts, true, 9935001, "2026-05-31", "all", 0,
         "K=.. C1=.. C2=.. G1=..05-31 G2=..05-31 G3=.. S1=..05-31 S2=..05-31 S3=07-01.. W1=..05-31 W2=..05-31 W3=..05-31",
         "C1 C2 G3 S3"},
        {"a client whose agreement is refused", "update services set begin_dt = '2026-07-01' where service_id = 9935003",
         cokClients, true, 9935001, "2026-05-31", "all", 0,
         "K=.. C1=.. C2=.. G1=..05-31 G2=..05-31 G3=.. S1=..05-31 S2=..05-31 S3=07-01.. W1=..05-31 W2=..05-31 W3=..05-31",
         "K C1 C2 G3 S3"},
        {"a service left out by the selection stays in force after the date",
         "update services set begin_dt = '2026-06-15' where service_id = 9935001", cokSrvGroups, true, 9935001, "2026-05-31",
         "active", 0, "K=.. C1=.. C2=.. G1=.. G2=..05-31 G3=.. S1=06-15.. S2=..05-31 S3=.. W1=..05-31 W2=..05-31 W3=..", "G1"},
        {"opening at a date after a service's end",
         "update services set end_dt = '2026-03-31' where service_id = 9935001;"
         "update service_groups set end_dt = '2026-05-31' where service_group_id in (9935001, 9935002)",
         cokSrvGroups, false, 9935001, "2026-04-15", "all", 0,
         "K=.. C1=.. C2=.. G1=..05-31 G2=04-15..05-31 G3=.. S1=..03-31 S2=04-15.. S3=.. W1=04-15.. W2=04-15.. W3=..", "G1 S1"},
        {"nothing refused: everything closes", "select 1", cokClients, true, 9935001, "2026-05-31", "all", 0,
         "K=..05-31 C1=..05-31 C2=..05-31 G1=..05-31 G2=..05-31 G3=..05-31 S1=..05-31 S2=..05-31 S3=..05-31 W1=..05-31 "
         "W2=..05-31 W3=..05-31",
         ""},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Each case starts from the tree of SetUp; going back to this savepoint undoes its setup
        // and its run. The checks in between are EXPECTs, so a mismatch does not leave the loop
        // before the return.
        Exec(u"savepoint co_case"_qs);
        for (const QString &statement : QString::fromUtf8(row.setup).split(u';'))
            Exec(statement);
        // A run on a client writes results for the kinds below it too, and Refused reads them all,
        // so all five are cleared whatever the case's own kind.
        for (TCloseOpenKind k : {cokClients, cokContracts, cokSrvGroups, cokServices, cokWires})
            TCloseOpenRoutines::ClearTable(conn.get(), k);
        TCloseOpenRoutines::TRunValues v;
        // The time is left out of the date on purpose of the comparison: Periods prints days only,
        // and the value passed in is a day as well.
        v.Date = QDateTime(QDate::fromString(QString::fromLatin1(row.date), Qt::ISODate), QTime());
        v.Type = QString::fromLatin1(row.type);
        v.EraseCloseDt = row.erase;
        const qint64 errors = TCloseOpenRoutines::Run(conn.get(), row.kind, row.closing, {row.id}, v);
        const QString refused = Refused();
        // Compared as std::string, so a failed case prints both lines in readable form.
        EXPECT_EQ(Periods().toStdString(), row.periods);
        EXPECT_EQ(refused.toStdString(), row.refused);
        // Labels are parted by one space, so their number is the spaces plus one: "G1 G2 W2" has
        // two spaces and three refusals. An empty text needs its own branch, or it would count as
        // 1.
        EXPECT_EQ(errors, refused.isEmpty() ? 0 : refused.count(u' ') + 1) << "each refused object counted once";
        Exec(u"rollback to savepoint co_case"_qs);
    }
}

// Every kind's call names the routine's parameters as the database declares them, for both actions.
class CloseOpenCalls : public CloseOpenRoutines, public ::testing::WithParamInterface<TCloseOpenKind>
{
};

// With an empty list no record is touched, so a failure here points to the call itself, such as a
// parameter name the database does not know. Both actions are tried, each with a date and a
// selection set.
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

// The five kinds that can be run are listed by hand, without cokNone; a new kind has to be added
// here to be covered. The last argument makes the test's name from the kind's Open text, which
// GoogleTest requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, CloseOpenCalls,
                         ::testing::Values(cokWires, cokServices, cokSrvGroups, cokContracts, cokClients),
                         [](const auto &Info) { return CloseOpenKindInfo(Info.param).Open; });

} // namespace
