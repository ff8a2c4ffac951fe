// The operator export's register over the demo database: a new export takes the counter's number
// under a lock and snapshots the views, its file is written again byte for byte from the stored
// snapshot, a bad counter records nothing, deleting the newest gives its number back, deleting an
// older one moves the baseline of the next, and the routines check their rights.
#include "docoutput/data/rostele_export.h"

#include "ground/exceptions.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

using namespace bvxtest;

namespace {

// Each test gets two connections: su prepares and inspects the data, and db, logged in as a staff
// member, runs the code under test. As they are separate sessions, su sees only what db has
// committed, so a check through su also proves the commit.
class RosteleExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        su = connectTestDb();
        exec(su.get(), "set search_path = brovix, oracle, pg_catalog");
        // The views read two tables of the test, so that each case says what the operator gets.
        exec(su.get(), "create table if not exists rt_clients as select * from rostelecom_clients with no data");
        exec(su.get(), "create table if not exists rt_wires as select * from rostelecom_wires with no data");
        exec(su.get(), "truncate rt_clients, rt_wires");
        exec(su.get(), "delete from rostelecom_exps");
        exec(su.get(), "update operators set bill_prefix = 'RT' where oper_code = 'ROSTELE'");
        // Deleted and inserted rather than updated, because one of the tests removes the row
        // altogether. Every test therefore starts at number 5.
        exec(su.get(), "delete from global_params where param_code = 'ROSTELE_SEQ'");
        exec(su.get(), "insert into global_params (param_code, value) values ('ROSTELE_SEQ', '5')");
        // PostgreSQL replaces a view only if its existing columns keep their names, types and
        // order, which holds here since the tables were created from these same views.
        exec(su.get(), "create or replace view rostelecom_clients as select * from rt_clients");
        exec(su.get(), "create or replace view rostelecom_wires as select * from rt_wires");
        exec(su.get(), "grant select on rt_clients, rt_wires to public");
        // Inserted out of key order: the file follows the keys, not the insert order.
        exec(su.get(), "insert into rt_clients (contract_id, subscriber_id, subscriber_name, legal_entity, inn) values "
                       "(2, 20, 'ООО \"Б&В\"', 1, '7701'), (1, 10, 'Анна', 0, null)");
        exec(su.get(), "insert into rt_wires (wire_id, client_id, phone_number, device, vat_free) values "
                       "(201, 20, '4952000001', 1, 0), (101, 10, '4951000001', 1, 0), (102, 10, '4951000002', 2, 1)");
        db = Login();
    }
    // Runs even if SetUp failed, so db may still be null. A transaction left open by a failed test
    // is rolled back and its locks released.
    void TearDown() override
    {
        if (db && db->InTransaction())
            db->Rollback();
    }
    // Connects as an ordinary staff member, so the exports are made with that person's rights and
    // not with those of su.
    static std::unique_ptr<TbvxOraConnection> Login()
    {
        auto d = makeIdleConn();
        d->SetUser(QStringLiteral("ivanov"));
        d->SetPassword(QStringLiteral("Ivanov2026"));
        d->Connect();
        return d;
    }
    // Writes the export as the program would and returns the bytes read back from disk. The
    // baseline and the settings are looked up on every call, so writing an export again after a
    // deletion compares it with the baseline valid at that moment.
    QByteArray Write(const TRosteleExport &AExp, const QString &AName, QStringList *AMessages = nullptr)
    {
        const QString path = dir.filePath(AName);
        const QStringList m = WriteExportFile(db.get(), AExp, RosteleBaseline(db.get(), AExp.ExpId),
                                              ReadRosteleSettings(db.get()), path);
        if (AMessages)
            *AMessages = m;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    std::string Counter() { return scalar(su.get(), "select value from global_params where param_code = 'ROSTELE_SEQ'"); }
    // Returns the 32 hexadecimal digits of the checksum. The 11 added is the length of check_sum="
    // with its opening quote; the attribute has to be present in the file.
    static QByteArray Sum(const QByteArray &AFile)
    {
        const qsizetype at = AFile.indexOf("check_sum=\"") + 11;
        return AFile.mid(at, 32);
    }

    PGconnPtr su;
    std::unique_ptr<TbvxOraConnection> db;
    QTemporaryDir dir;
};

TEST_F(RosteleExport, NewExportsAreNumberedSnapshottedAndWrittenAgainByteForByte)
{
    const TRosteleExport first = NewRosteleExport(db.get());
    EXPECT_EQ(first.ExpId, 5);
    // The counter holds the next number to give out, not the last one used.
    EXPECT_EQ(Counter(), "6");
    // -1 means that no earlier export exists, so the first file lists everything in the snapshot.
    EXPECT_EQ(RosteleBaseline(db.get(), 5), -1);
    EXPECT_EQ(scalar(su.get(), "select count(*) from rostelecom_exp_wires where exp_id = 5"), "3");
    EXPECT_EQ(RosteleFileName(ReadRosteleSettings(db.get()).Prefix, first.ExpId), QStringLiteral("RT5.dat"));

    const QByteArray a = Write(first, QStringLiteral("a.dat"));
    // The creation date is the stored date of the export, not the time of writing. With the
    // current time, the second writing further down could not give equal bytes.
    EXPECT_TRUE(a.contains("<main version=\"1.0\" file_number=\"5\" keyword=\"BROVIX\" send_from=\"7701\" creation_date=\""
                           + first.ExpDt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\""));
    // Subscriber 20 was inserted first, so finding 10 ahead of it shows that the file is sorted.
    const qsizetype s10 = a.indexOf("<subscriber subscriber_id=\"10\">");
    const qsizetype s20 = a.indexOf("<subscriber subscriber_id=\"20\">");
    EXPECT_TRUE(s10 > 0 && s20 > s10) << a.constData();
    // C1 and C2 are the letters Б and В in windows-1251.
    EXPECT_TRUE(a.contains("&quot;\xc1&amp;\xc2&quot;")) << "escaped and in windows-1251";
    EXPECT_LT(a.indexOf("4951000001"), a.indexOf("4951000002"));

    // The views move on; the export's own snapshot does not.
    exec(su.get(), "update rt_clients set inn = '7702' where subscriber_id = 20");
    exec(su.get(), "update rt_wires set vat_free = 1 where wire_id = 101");
    exec(su.get(), "delete from rt_wires where wire_id = 102");
    exec(su.get(), "delete from rt_clients where subscriber_id = 10");
    exec(su.get(), "insert into rt_clients (contract_id, subscriber_id, subscriber_name) values (3, 30, 'Вера')");
    EXPECT_EQ(Write(first, QStringLiteral("b.dat")), a);

    const TRosteleExport second = NewRosteleExport(db.get());
    EXPECT_EQ(second.ExpId, 6);
    QStringList messages;
    const QByteArray c = Write(second, QStringLiteral("c.dat"), &messages);
    EXPECT_TRUE(messages.isEmpty());
    // Compared with export 5, subscriber 20 differs only in the INN, so the element holds that one
    // field with its old and new values and nothing else.
    EXPECT_TRUE(c.contains("    <subscriber subscriber_id=\"20\">\r\n      <inn>\r\n        <old>7701</old>\r\n"
                           "        <new>7702</new>\r\n      </inn>\r\n    </subscriber>\r\n"))
        << c.constData();
    // A subscriber that is gone is named by key alone, in an empty element.
    EXPECT_TRUE(c.contains("    <subscriber subscriber_id=\"10\"/>\r\n"));
    EXPECT_TRUE(c.contains("<insert ") && c.contains("<subscriber subscriber_id=\"30\">"));
    EXPECT_EQ(Write(second, QStringLiteral("d.dat")), c);
    EXPECT_NE(Sum(c), Sum(a));

    // Nothing changed since: the file says so and carries the sum of empty input.
    const TRosteleExport third = NewRosteleExport(db.get());
    const QByteArray e = Write(third, QStringLiteral("e.dat"), &messages);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Нет новых данных для выгрузки")});
    EXPECT_EQ(Sum(e), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_FALSE(db->InTransaction());
}

// Keys of another number of digits: the snapshots and the comparison follow the numbers (a text
// order would put 20 before 9 and 101 before 99).
TEST_F(RosteleExport, KeysAreInTheirNumbersOrder)
{
    // The rows from SetUp are dropped, as their keys have equal lengths and would sort the same
    // way as text and as numbers.
    exec(su.get(), "truncate rt_clients, rt_wires");
    exec(su.get(), "insert into rt_clients (contract_id, subscriber_id, subscriber_name) values "
                   "(1, 20, 'Борис'), (2, 9, 'Анна'), (3, 100, 'Вера')");
    exec(su.get(), "insert into rt_wires (wire_id, client_id, phone_number, device) values "
                   "(101, 9, '4951010001', 1), (99, 9, '4950990001', 1), (1000, 20, '4951000001', 1)");
    const TRosteleExport first = NewRosteleExport(db.get());
    const TRosteleSnapshot s = LoadRosteleSnapshot(db.get(), first.ExpId);
    // The sizes are fatal checks because the lines after them index into the lists.
    ASSERT_EQ(s.Subscribers.size(), 3);
    EXPECT_EQ(s.Subscribers[0].Id, 9);
    EXPECT_EQ(s.Subscribers[1].Id, 20);
    EXPECT_EQ(s.Subscribers[2].Id, 100);
    ASSERT_EQ(s.Phones.size(), 3);
    EXPECT_EQ(s.Phones[0].WireId, 99);
    EXPECT_EQ(s.Phones[2].WireId, 1000);

    exec(su.get(), "update rt_clients set subscriber_name = 'Борис Б.' where subscriber_id = 20");
    exec(su.get(), "update rt_wires set device = 2 where wire_id = 101");
    const TRosteleExport second = NewRosteleExport(db.get());
    const QByteArray c = Write(second, QStringLiteral("c.dat"));
    // Only what changed: the name of 20 and the phone of 9 (removed and listed again); 100 and the
    // other phones are equal.
    EXPECT_EQ(c.count("<subscriber "), 3) << c.constData();
    const qsizetype update = c.indexOf("<update ");
    // Both searches start at the update section, since subscriber 9 may also occur elsewhere in
    // the file. Sorted as text, 20 would come before 9 here.
    EXPECT_LT(c.indexOf("<subscriber subscriber_id=\"9\">", update), c.indexOf("<subscriber subscriber_id=\"20\">", update));
    EXPECT_TRUE(c.contains("<old>\xc1\xee\xf0\xe8\xf1</old>")) << "the old name in windows-1251";
    // This phone belongs to subscriber 9 as well, but did not change. Its absence shows that
    // phones are compared one by one and not as a whole list per subscriber.
    EXPECT_FALSE(c.contains("4950990001"));
    EXPECT_FALSE(c.contains("subscriber_id=\"100\""));
}

TEST_F(RosteleExport, ACounterThatIsNoNumberRecordsNothing)
{
    // "12x" is there to show that leading digits are not enough: the whole value has to be a
    // number.
    for (const char *value : {"", "abc", "12x"}) {
        SCOPED_TRACE(value);
        exec(su.get(), std::string("update global_params set value = '") + value + "' where param_code = 'ROSTELE_SEQ'");
        try {
            NewRosteleExport(db.get());
            ADD_FAILURE() << "no error";
        } catch (const Exception &err) {
            // The text is searched for and not compared whole, since the message goes on after the
            // carriage return.
            EXPECT_TRUE(err.Message().contains(QStringLiteral("Не удалось считать номер файла для выгрузки в РосТелеком\r")))
                << err.Message().toStdString();
        }
        // A failed call has to leave the connection usable: no transaction open, no row in the
        // register and the counter text untouched.
        EXPECT_FALSE(db->InTransaction());
        EXPECT_EQ(scalar(su.get(), "select count(*) from rostelecom_exps"), "0");
        EXPECT_EQ(Counter(), value);
    }
    // A counter row that is absent altogether has to fail in the same way, not start a new count.
    exec(su.get(), "delete from global_params where param_code = 'ROSTELE_SEQ'");
    EXPECT_THROW(NewRosteleExport(db.get()), Exception);
    EXPECT_EQ(scalar(su.get(), "select count(*) from rostelecom_exps"), "0");
}

TEST_F(RosteleExport, DeletingTheNewestGivesItsNumberBackAnOlderMovesTheBaseline)
{
    for (int i = 0; i < 3; ++i)
        NewRosteleExport(db.get()); // 5, 6, 7
    ASSERT_EQ(Counter(), "8");

    // Export 6 is not the newest, so the counter stays at 8 and number 6 is not used again. The
    // baseline of 7 is the nearest earlier export that still exists, and so drops from 6 to 5.
    DeleteRosteleExport(db.get(), 6);
    EXPECT_EQ(Counter(), "8");
    EXPECT_EQ(RosteleBaseline(db.get(), 7), 5);
    EXPECT_EQ(scalar(su.get(), "select count(*) from rostelecom_exp_clients where exp_id = 6"), "0");

    // With the newest export deleted, the counter steps back from 8 to 7, and the export created
    // next takes 7 again.
    DeleteRosteleExport(db.get(), 7);
    EXPECT_EQ(Counter(), "7");
    EXPECT_EQ(NewRosteleExport(db.get()).ExpId, 7);

    QList<qint64> ids;
    for (const TRosteleExport &e : RosteleExports(db.get()))
        ids << e.ExpId;
    // The register is listed from the newest to the oldest.
    EXPECT_EQ(ids, (QList<qint64>{7, 5}));
    // Number 6 was deleted above and 0 never existed; both give an error instead of passing
    // silently, and neither leaves a transaction open.
    EXPECT_THROW(DeleteRosteleExport(db.get(), 6), Exception);
    EXPECT_THROW(DeleteRosteleExport(db.get(), 0), Exception);
    EXPECT_FALSE(db->InTransaction());
}

// The counter row stays locked from the read to the commit: a second session waits and gets the
// next number instead of the same one.
TEST_F(RosteleExport, TwoSessionsGetConsecutiveNumbers)
{
    PGconnPtr a = loginAs("ivanov", "Ivanov2026");
    PGconnPtr b = loginAs("ivanov", "Ivanov2026");
    ASSERT_TRUE(a && b);
    // An explicit transaction keeps the lock of session a after new_export returns. The call in
    // session b has no such block and commits by itself.
    exec(a.get(), "begin");
    EXPECT_EQ(scalar(a.get(), "select bvx_rostele.new_export()"), "5");
    std::string second;
    std::thread t([&] { second = scalar(b.get(), "select bvx_rostele.new_export()"); });
    // Gives session b time to reach the locked row. If it started only after the commit, it would
    // get 6 without ever having waited.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The commit has to come before the join: session b waits for this lock, and joining first
    // would block the test for good. The join in turn makes it correct to read the variable filled
    // by the thread.
    exec(a.get(), "commit");
    t.join();
    EXPECT_EQ(second, "6");
    EXPECT_EQ(Counter(), "7");
}

TEST_F(RosteleExport, StaffWithoutTheRightAreRefused)
{
    const StaffLogin plain = createStaffLogin("rt_plain", "Rt-plain-1", "Безправ");
    PGconnPtr c = loginAs(plain.role, "Rt-plain-1");
    ASSERT_TRUE(c);
    // The routines refuse by the right; the register takes no direct writes.
    for (const char *sql : {"select bvx_rostele.new_export()", "select bvx_rostele.delete_export(5)"})
        EXPECT_EQ(failure(c.get(), sql).first, "BX010") << sql;
    EXPECT_EQ(failure(c.get(), "insert into brovix.rostelecom_exps (exp_id) values (99)").first, "42501");
    EXPECT_EQ(scalar(su.get(), "select count(*) from rostelecom_exps"), "0");
}

TEST_F(RosteleExport, AMissingPrefixStopsTheRunBeforeAnythingIsRecorded)
{
    // SetUp puts the prefix back to "RT" for the next test.
    exec(su.get(), "update operators set bill_prefix = null where oper_code = 'ROSTELE'");
    try {
        // Reading the settings already fails without a prefix. A caller that reads them before
        // NewRosteleExport therefore stops with no number taken and no snapshot stored.
        ReadRosteleSettings(db.get());
        ADD_FAILURE() << "no error";
    } catch (const Exception &err) {
        EXPECT_EQ(err.Message(), QStringLiteral("Не назначен префикс оператора в таблице Operators!"));
    }
}

} // namespace
