// The RADIUS windows over the demo database: the log filtered by period, event kind and message
// (bound values), the devices waiting to be bound and the binding itself, the pool addresses.
#include "resources/radius_windows.h"

#include "control_lists_boxes.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include "ui/period_selector.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Uses two connections: pg seeds and checks the data, while db is handed to the windows. What pg
// reads back has therefore been committed by the window. The log is filled before each test and
// emptied after it; rows that a test adds to other tables stay.
class RadiusWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pg = bvxtest::connectTestDb();
        db = bvxtest::makeConn();
        // Four events date from the last minute and one from three days ago, which separates the
        // default period from a wider one. The messages vary in case, and one contains a percent
        // sign, for the search cases.
        exec(pg.get(), R"(
insert into radius_log_result_codes (result_code, name, radius_code) values (0, 'Успешно', 2), (1, 'Неверный пароль', 3);
insert into radius_log (create_dt, type, note, result) values
  (localtimestamp(0) - interval '1 minute', 'Auth', 'Login user_2101 accepted', 0),
  (localtimestamp(0) - interval '1 minute', 'Auth', 'LOGIN user_2102 rejected: bad password', 1),
  (localtimestamp(0), 'AccStop', 'Session of user_2101 stopped; 50% of quota', 0),
  (localtimestamp(0), 'AccStart', 'Session of user_2102 started', 0),
  (localtimestamp(0) - interval '3 days', 'AccStop', 'old session of user_2101 stopped', 0);
)");
    }
    // The next test of the process starts from the same log.
    void TearDown() override
    {
        // Empties the whole log but removes just the two result codes added above. Without this
        // the next SetUp would add the events a second time.
        exec(pg.get(), "delete from radius_log; delete from radius_log_result_codes where result_code in (0, 1)");
    }
    // Collects the messages in the order of the grid's rows, so comparing them with a list checks
    // the order as well.
    static QStringList Notes(TframeRadiusLog &F)
    {
        QStringList out;
        for (int i = 0; i < F.grid->RowCount(); ++i)
            out << F.grid->Value(i, QStringLiteral("note")).toString();
        return out;
    }
    bvxtest::PGconnPtr pg;
    std::unique_ptr<TbvxOraConnection> db;
};

TEST_F(RadiusWindows, LogFiltersByPeriodKindAndMessage)
{
    TframeRadiusLog f;
    f.Setup(db.get());
    EXPECT_EQ(f.cbType->itemText(0), QStringLiteral("( все )"));
    // The entry for all kinds plus seven kinds of event.
    EXPECT_EQ(f.cbType->count(), 8);
    EXPECT_EQ(f.FPeriod->DateKind(), dkDateTime);
    f.Refresh();
    EXPECT_EQ(f.grid->RowCount(), 4); // today's events only

    struct Case
    {
        const char *name;
        const char *kind; // null: every kind
        const char *search;
        QStringList notes;
    };
    // The star is the wildcard of the search, so "user_*started" finds "Session of user_2102
    // started", while in "50%" the percent sign has to match itself. The text with quotes must
    // find nothing; read as a condition it would match every row.
    const Case cases[] = {
        {"kind", "AccStop", "", {u"Session of user_2101 stopped; 50% of quota"_qs}},
        {"message regardless of case", nullptr, "login", {u"Login user_2101 accepted"_qs, u"LOGIN user_2102 rejected: bad password"_qs}},
        {"kind and message", "Auth", "REJECTED", {u"LOGIN user_2102 rejected: bad password"_qs}},
        {"a percent sign is a character", nullptr, "50%", {u"Session of user_2101 stopped; 50% of quota"_qs}},
        {"wildcard", nullptr, "user_*started", {u"Session of user_2102 started"_qs}},
        // Text meant as SQL stays text.
        {"quote in the text", nullptr, "' or '1'='1", {}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Index 0 is the entry for all kinds, used when the case names none.
        f.cbType->setCurrentIndex(row.kind ? f.cbType->findText(QString::fromLatin1(row.kind)) : 0);
        f.edMessage->setText(QString::fromUtf8(row.search));
        // The filters take effect when the list is read again, so each case has to refresh after
        // setting them.
        f.Refresh();
        EXPECT_EQ(Notes(f), row.notes);
    }

    // Delete in the kind box: every kind again; Enter in the search field re-reads.
    f.cbType->setCurrentIndex(f.cbType->findText(u"AccStop"_qs));
    f.edMessage->clear();
    f.Refresh();
    // The log holds two AccStop events, but one is three days old and lies outside the default
    // period.
    EXPECT_EQ(f.grid->RowCount(), 1);
    QTest::keyClick(f.cbType, Qt::Key_Delete);
    QTest::keyClick(f.edMessage, Qt::Key_Return);
    // Four rows prove both keys at once: with the kind still on AccStop, or without a new read,
    // the count would have stayed at 1.
    EXPECT_EQ(f.grid->RowCount(), 4);

    // A wider period brings the old event; the memo shows the current row's message.
    // (the last seven days, not the calendar week, which on a Monday holds only today)
    f.FPeriod->SetPeriod(QVariant(QDateTime(QDate::currentDate().addDays(-6), QTime(0, 0))),
                         QVariant(QDateTime(QDate::currentDate(), QTime(23, 59, 59))));
    f.Refresh();
    EXPECT_EQ(f.grid->RowCount(), 5);
    // The oldest event is expected in row 0, so the rows run from old to new.
    f.grid->SetCurrentRow(0);
    EXPECT_EQ(f.memMessage->toPlainText(), u"old session of user_2101 stopped"_qs);
    // This column shows the name of the result code: the row stores 0, which
    // radius_log_result_codes names "Успешно".
    EXPECT_EQ(f.grid->Value(1, u"$result"_qs).toString(), u"Успешно"_qs);
}

TEST_F(RadiusWindows, DevicesAreBoundToTheirClientAndLeaveTheList)
{
    // The group, address and resource are looked up in the demo data, so the test does not depend
    // on particular ids there.
    const std::string group = scalar(pg.get(), "select min(service_group_id) from client_wires where wire_type = 'N'");
    const std::string address = scalar(pg.get(), "select name from client_wires where wire_type = 'N' and service_group_id = " + group);
    const std::string wire = scalar(pg.get(), "select wire_id from client_wires where wire_type = 'N' and service_group_id = " + group);
    // The first device has a group with a matching resource and can be bound; the second has no
    // group and leads to the refusal below.
    exec(pg.get(), "insert into radius_ready_to_assign (service_group_id, source_id, ip_address, state, state_dt, client_mac)"
                   " values (" + group + ", 202, '" + address + "', 'W', localtimestamp(0), 'AA:BB:CC:00:00:01'),"
                   " (null, 202, '10.99.0.5', 'W', localtimestamp(0), 'AA:BB:CC:00:00:02')");
    TframeRadiusReadyToAssign f;
    f.Setup(db.get());
    f.Refresh();
    ASSERT_EQ(f.grid->RowCount(), 2);

    // Cancel does nothing.
    f.grid->SetCurrentRow(0);
    {
        BoxAnswers boxes(mrCancel);
        f.AssignMacToClient();
        // value(0) returns an empty entry if no box appeared, so the check then fails instead of
        // reading past the end.
        EXPECT_EQ(boxes.seen.value(0).Text, u"Связать выделенный MAC-адрес с клиентом?"_qs);
    }
    EXPECT_EQ(f.grid->RowCount(), 2);
    {
        BoxAnswers boxes(mrOk);
        f.AssignMacToClient();
    }
    EXPECT_EQ(f.grid->RowCount(), 1);
    // Joins state, resource and MAC into one string, so a single comparison shows that the address
    // went to the right resource with the right device.
    EXPECT_EQ(scalar(pg.get(), "select state || ':' || wire_id || ':' || client_mac from radius_pool_ip_addresses"
                               " where ip_address = '" + address + "'"),
              "A:" + wire + ":AA:BB:CC:00:00:01");
    // The binding has to end its transaction itself, since the window shares this connection with
    // others.
    EXPECT_FALSE(db->InTransaction());

    // A device without a group goes with group 0; the database refuses it (no resource), the row stays.
    f.grid->SetCurrentRow(0);
    BoxAnswers boxes(mrOk);
    // Goes through the action this time, where the calls above used the method directly.
    f.acAssignMacToClient->trigger();
    // The first box is the question, the second the error, which names the address of the refused
    // device.
    ASSERT_EQ(boxes.seen.size(), 2);
    EXPECT_TRUE(boxes.seen[1].Text.contains(u"10.99.0.5"_qs)) << boxes.seen[1].Text.toStdString();
    EXPECT_EQ(f.grid->RowCount(), 1);
    EXPECT_FALSE(db->InTransaction());

    TframeRadiusPoolIPAddresses p;
    p.Setup(db.get());
    p.Refresh();
    // The successful binding is expected to be the pool's one row; the refused device must not
    // appear here.
    ASSERT_EQ(p.grid->RowCount(), 1);
    EXPECT_EQ(p.grid->Value(0, u"wire_name"_qs).toString().toStdString(), address);
    EXPECT_FALSE(p.grid->Value(0, u"c_cc_sg_name"_qs).toString().isEmpty());
}

// Adds devices and pool addresses that TearDown does not remove. The binding test counts two
// devices and one address, so it has to run before this one.
TEST_F(RadiusWindows, WindowsShot)
{
    exec(pg.get(), "insert into radius_ready_to_assign (service_group_id, source_id, ip_address, state, state_dt, client_mac, wire_id)"
                   " select service_group_id, 202, name, 'W', localtimestamp(0), 'AA:BB:CC:00:00:11', wire_id"
                   " from client_wires where wire_type = 'N' order by wire_id limit 2");
    // Takes resources from the other end of the order by wire_id than the devices above.
    exec(pg.get(), "insert into radius_pool_ip_addresses (source_id, ip_address, state, state_dt, wire_id, client_mac)"
                   " select 202, name, 'A', localtimestamp(0), wire_id, 'AA:BB:CC:00:00:21' from client_wires"
                   " where wire_type = 'N' order by wire_id desc limit 2");
    TframeRadiusLog l;
    l.Setup(db.get());
    l.Refresh();
    // Choosing a row fills the message field, so the picture shows it with text.
    l.grid->SetCurrentRow(1);
    l.resize(1000, 420);
    bvxtest::SaveShot(&l, QStringLiteral("radius_log"));
    TframeRadiusReadyToAssign r;
    r.Setup(db.get());
    r.Refresh();
    r.resize(1100, 260);
    bvxtest::SaveShot(&r, QStringLiteral("radius_ready_to_assign"));
    TframeRadiusPoolIPAddresses p;
    p.Setup(db.get());
    p.Refresh();
    p.resize(1100, 260);
    bvxtest::SaveShot(&p, QStringLiteral("radius_pool_ip_addresses"));
}

} // namespace
