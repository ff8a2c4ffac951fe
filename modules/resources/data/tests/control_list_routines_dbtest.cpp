// The control lists in the database: request times and deletion committed for exactly the
// listed resources, the windows' selects over their periods, and the protocol's action list.
#include "resources/data/control_list_routines.h"

#include "test_connection.h"
#include "testdb.h"

#include "added_rows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

class ControlListRoutines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pg = bvxtest::connectTestDb();
        db = bvxtest::makeConn();
        exec(pg.get(), R"(
delete from client_wires_control_list;
insert into client_wires (name, source_id, wire_type, state_id, begin_dt, end_dt) values
  ('cl-open', 201, 'P', 'A', '2026-01-01', null), ('cl-ended', 201, 'P', 'A', '2025-01-01', '2025-03-01'),
  ('cl-third', 201, 'P', 'A', '2026-01-01', null);
insert into client_wires_control_list (wire_id, state_code, action_code, create_dt, exec_dt, email_dt)
select wire_id, 'ACTIVE', 'up', '2026-01-01', '2026-01-02', '2026-01-03' from client_wires where name like 'cl-%';
)");
        open = Id("cl-open");
        ended = Id("cl-ended");
        third = Id("cl-third");
    }
    qint64 Id(const std::string &Name)
    {
        return std::stoll(scalar(pg.get(), "select max(wire_id) from client_wires where name = '" + Name + "'"));
    }
    // One value per resource of the list, by name, as another session sees it.
    std::string Committed(const std::string &Expr)
    {
        return scalar(pg.get(), "select string_agg(w.name || '=' || coalesce(" + Expr + ", '-'), ',' order by w.name)"
                                " from client_wires_control_list l join client_wires w on w.wire_id = l.wire_id");
    }
    // The first column of the select's rows.
    QStringList Rows(const TRowsSelect &Q)
    {
        QStringList out;
        std::unique_ptr<TbuDBRecords> r = db->Select(Q.Sql, TbuDBQueryOptions(), Q.Params);
        for (; !r->Eof(); r->Next())
            out << r->GetAsString(0);
        return out;
    }
    // The test's resources go with their list rows, and then the log of it all.
    void TearDown() override
    {
        if (db && db->InTransaction())
            db->Rollback();
        added.takeBack();
    }
    static QVariant Time(int Y, int M, int D) { return QDateTime(QDate(Y, M, D), QTime()); }
    static QVariant Open() { return QVariant(QMetaType(QMetaType::QDateTime)); }
    bvxtest::AddedRows added{{{"client_wires", "wire_id"}, {"client_wires_control_list_log", "log_id"}}};
    bvxtest::PGconnPtr pg;
    std::unique_ptr<TbvxOraConnection> db;
    qint64 open = 0, ended = 0, third = 0;
};

TEST_F(ControlListRoutines, RequestTimesAndDeletionAreCommittedForTheListedOnly)
{
    // A null time is the server's now; the done time of the same kind is cleared.
    TControlListRoutines::SetRequestTime(db.get(), false, Open(), {open, ended});
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Committed("(l.req_exec_dt > localtimestamp(0) - interval '1 hour')::text || '/' || coalesce(l.exec_dt::text, '-')"),
              "cl-ended=true/-,cl-open=true/-,cl-third=-");
    EXPECT_EQ(Committed("l.email_dt::text"), "cl-ended=2026-01-03 00:00:00,cl-open=2026-01-03 00:00:00,cl-third=2026-01-03 00:00:00");

    TControlListRoutines::SetRequestTime(db.get(), true, Time(2026, 4, 1), {third});
    EXPECT_EQ(Committed("l.req_email_dt::text || '/' || coalesce(l.email_dt::text, '-')"),
              "cl-ended=-,cl-open=-,cl-third=2026-04-01 00:00:00/-");

    TControlListRoutines::Delete(db.get(), {ended, third});
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Committed("l.state_code"), "cl-open=ACTIVE");
}

TEST_F(ControlListRoutines, TheStateListAndItsHistoryFollowThePeriodAndTheResource)
{
    auto names = [&](const QVariant &From, const QVariant &To) {
        QStringList ids = Rows(TControlListRoutines::StateList(From, To)), out;
        for (const QString &id : ids)
            out << (id.toLongLong() == open ? u"open"_qs : id.toLongLong() == ended ? u"ended"_qs : u"third"_qs);
        out.sort();
        return out.join(u',');
    };
    EXPECT_EQ(names(Open(), Open()), u"ended,open,third"_qs);
    // Valid during the period: begun before its end, not ended before its start.
    EXPECT_EQ(names(Time(2026, 2, 1), Open()), u"open,third"_qs);
    EXPECT_EQ(names(Open(), Time(2025, 6, 1)), u"ended"_qs);
    EXPECT_EQ(names(Time(2025, 2, 1), Time(2025, 2, 2)), u"ended"_qs);

    exec(pg.get(), "update client_wires_control_list set action_code = 'down' where wire_id = " + std::to_string(open));
    const int all = Rows(TControlListRoutines::ChangeLog(Open(), Open(), 0)).size();
    EXPECT_GE(all, 1);
    EXPECT_EQ(Rows(TControlListRoutines::ChangeLog(Open(), Open(), -5)).size(), all) << "no resource: every one";
    const TRowsSelect one = TControlListRoutines::ChangeLog(Open(), Open(), open);
    std::unique_ptr<TbuDBRecords> r = db->Select(one.Sql, TbuDBQueryOptions(), one.Params);
    int rows = 0;
    for (; !r->Eof(); r->Next(), ++rows)
        EXPECT_EQ(r->GetAsInteger(13), open);
    EXPECT_GE(rows, 1);
    EXPECT_TRUE(Rows(TControlListRoutines::ChangeLog(Time(2099, 1, 1), Open(), open)).isEmpty());
    // A period that ends today holds the whole of today, whatever the hour.
    const QDate today = QDate::fromString(QString::fromStdString(scalar(pg.get(), "select current_date::text")), Qt::ISODate);
    const QVariant day(QDateTime(today, QTime()));
    EXPECT_EQ(Rows(TControlListRoutines::ChangeLog(day, day, open)).size(), rows);
    // The speed list reads over the same kind of period.
    EXPECT_NO_THROW(Rows(TControlListRoutines::SpeedList(Time(2026, 1, 1), Time(2026, 12, 31))));
    db->Rollback();
}

TEST_F(ControlListRoutines, TheActionListOfTheProtocolsScript)
{
    exec(pg.get(), R"(
insert into protocols (protocol, name, service_class, wire_types) values ('S', 'SNMP коммутатор', 'T', 'P')
  on conflict do nothing;
insert into protocol_scripts (protocol, wire_type, name, action_list) values ('S', 'P', 'Порт', 'up;down;;status');
)");
    EXPECT_EQ(TControlListRoutines::ActionList(db.get(), u"S"_qs, u"P"_qs), std::optional<QString>(u"up;down;;status"_qs));
    EXPECT_EQ(TControlListRoutines::ActionList(db.get(), u"S"_qs, u"K"_qs), std::nullopt);
    EXPECT_EQ(TControlListRoutines::ActionList(db.get(), QVariant(), u"P"_qs), std::nullopt);
    db->Rollback();
}

} // namespace
