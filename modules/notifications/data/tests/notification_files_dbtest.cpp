// The files, history and group writes of the notifications over the demo database: contents go
// only into a folder of our own under a clean name, a schedule copied to many gives each its own
// row, a transfer moves one kind only, protected history stays, and the rules of the tables
// refuse what the screens must never write.
#include "notifications/data/notification_files_routines.h"
#include "notifications/data/notification_routines.h"

#include "base/db_connection.h"
#include "qt_printers.h"
#include "staff_fixture.h"
#include "test_connection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace bvxtest;

namespace {

// Exercises the notification routines and the tables' own constraints and triggers against the
// demo database. Most tests work through the single connection c inside one transaction: helpers
// insert notifications, files and accounts with keys from the sequences, and Refusal runs a
// statement that may fail without losing what came before. SetUp creates the session's temporary
// tables first. The test of staff rights is different, since it needs separate logins and
// therefore its own connections.
class NotificationFiles : public ::testing::Test
{
protected:
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    TbuDBConnection *c = conn.get();

    // The transfer test calls this procedure a second time in the same session and expects no
    // refusal, so it has to stay repeatable.
    void SetUp() override { execute(*c, QStringLiteral("call bvx_create_temp_tables()")); }

    // A null reads as an empty string here and as 0 through N. A test that must tell null apart
    // calls Select and asks isNull.
    QString Q(const QString &Sql, const QVariantList &Values = {}) { return c->Select(Sql, Values).toString(); }
    qint64 N(const QString &Sql, const QVariantList &Values = {}) { return c->Select(Sql, Values).toLongLong(); }
    // The database's message for a statement that must fail; empty when it did not.
    QString Refusal(const QString &Sql, const QVariantList &Values = {})
    {
        // PostgreSQL rejects every further statement of a transaction after an error until it is
        // rolled back. The savepoint limits that rollback to the tested statement, so the rows the
        // test prepared survive.
        execute(*c, u"savepoint t"_qs);
        try {
            c->Execute(Sql, Values, {});
        } catch (const std::exception &e) {
            execute(*c, u"rollback to savepoint t"_qs);
            return QString::fromUtf8(e.what());
        }
        // A statement that was not refused keeps its effect: releasing the savepoint undoes
        // nothing. A test that expects success therefore goes on with the changed rows.
        execute(*c, u"release savepoint t"_qs);
        return QString();
    }

    // Inserts a row whose key (the first bind) comes from ASequence, and gives the key.
    qint64 Insert(const char *ASequence, const QString &Sql, QVariantList Values)
    {
        // The key is drawn first and put in front of the values, so callers list only the binds
        // from :2 on while their SQL must use :1 for the key.
        const qint64 id = c->GetNextSequence(QString::fromLatin1(ASequence));
        Values.prepend(id);
        c->Execute(Sql, Values, {});
        return id;
    }
    // AIndex counts clients by id from 0. Tests use indexes up to 4, so the demo data needs at
    // least five clients; past the end the select is null and the id becomes 0.
    qint64 Client(int AIndex = 0)
    {
        return N(u"select client_id from clients order by client_id offset :1 limit 1"_qs, {qint64(AIndex)});
    }
    // AObject is both the stored kind and the index of the column that takes the id: 0 service
    // group, 1 contract, 2 client, 3 account. With AObjectId 0 the first client's id is used,
    // which fits only the default kind 2; any other kind needs its id passed.
    qint64 NewNotification(int AObject = 2, qint64 AObjectId = 0)
    {
        static const char *columns[] = {"service_group_id", "contract_id", "client_id", "account_id"};
        const qint64 id = c->GetNextSequence(u"notifications_seq"_qs);
        execute(*c, u"insert into notifications (notification_id, notification_type, notification_object, %1) "
                    u"values (%2, 'CLIENT', %3, %4)"_qs.arg(QString::fromLatin1(columns[AObject]))
                        .arg(id)
                        .arg(AObject)
                        .arg(AObjectId ? AObjectId : Client()));
        return id;
    }
    // The row is marked as generated and has no content, so its rawdata stays null until something
    // writes it.
    qint64 NewFile(qint64 ANotificationId, const QString &AName)
    {
        return Insert("notification_files_seq",
                      u"insert into notification_files (notification_file_id, notification_id, file_name, file_source, "
                      u"is_generated) values (:1, :2, :3, 1, 1)"_qs,
                      {ANotificationId, AName});
    }
};

} // namespace

TEST_F(NotificationFiles, AStoredFileGoesOnlyIntoItsOwnFolderUnderACleanName)
{
    struct Case
    {
        QString Given, Safe;
    };
    // Only the part after the last slash or backslash counts, whichever system the path came from.
    // Leading dots, control characters and characters such as | and ? are dropped, while Cyrillic
    // letters and spaces stay. When nothing is left, as with "..", the name becomes "file".
    const Case names[] = {
        {u"Invoice.pdf"_qs, u"Invoice.pdf"_qs},
        {u"../x"_qs, u"x"_qs},
        {u"..\\..\\boot.ini"_qs, u"boot.ini"_qs},
        {u"/etc/passwd"_qs, u"passwd"_qs},
        {u"C:\\Users\\a\\Счет №5.xls"_qs, u"Счет №5.xls"_qs},
        {u".bashrc"_qs, u"bashrc"_qs},
        {u"a\u0001b|c?.txt"_qs, u"abc.txt"_qs},
        {u".."_qs, u"file"_qs},
        {QString(), u"file"_qs},
    };
    for (const Case &k : names)
        EXPECT_EQ(TNotificationFilesRoutines::SafeFileName(k.Given), k.Safe) << k.Given.toStdString();

    const qint64 id = NewNotification();
    const qint64 file = NewFile(id, u"Invoice.pdf"_qs);
    // The length is given because the data has a zero byte after the first 9 characters, where a
    // constructor without it would stop. The 18 bytes coming back whole prove that the content is
    // not treated as text.
    const QByteArray content("%PDF-1.4\n\0\xff binary", 18);
    TNotificationFilesRoutines::WriteContent(c, file, content);
    EXPECT_EQ(TNotificationFilesRoutines::ReadContent(c, file), content);

    // The export folder lies inside another temporary folder, so a file written one level up would
    // land where the test can look for it.
    QTemporaryDir outer;
    ASSERT_TRUE(outer.isValid() && QDir(outer.path()).mkdir(u"own"_qs));
    const QDir dir(QDir(outer.path()).filePath(u"own"_qs));
    // A name from the database never leads out of the folder.
    for (const QString &name : {u"Invoice.pdf"_qs, u"../x"_qs, u"../../tmp/evil.sh"_qs}) {
        const QString path = TNotificationFilesRoutines::ExportContent(c, file, dir.path(), name);
        // The system's temporary folder may itself be reached through a symbolic link, hence the
        // comparison with the canonical path.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir.path()).canonicalPath()) << name.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content);
        // Neither the group nor other users may read an exported file.
        EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    }
    // Hidden files are listed too, so a stray dot file in the outer folder would also be noticed.
    EXPECT_EQ(QDir(outer.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The three names end as Invoice.pdf, x and evil.sh; being different, none replaces another.
    EXPECT_EQ(dir.entryList(QDir::Files).size(), 3);

    TNotificationFilesRoutines::ClearContent(c, file);
    EXPECT_TRUE(TNotificationFilesRoutines::ReadContent(c, file).isEmpty());

    // Only documents are handed to the desktop to open.
    struct Open
    {
        const char *Name;
        bool Openable;
    };
    // The last extension decides, in either case: "a.pdf.exe" counts as exe and is refused, and so
    // is a name without an extension.
    for (const Open &o : {Open{"Invoice.PDF", true}, Open{"data.csv", true}, Open{"x.xlsx", true},
                          Open{"run.sh", false}, Open{"setup.exe", false}, Open{"a.desktop", false},
                          Open{"macro.js", false}, Open{"noext", false}, Open{"a.pdf.exe", false}})
        EXPECT_EQ(TNotificationFilesRoutines::IsOpenableType(QString::fromUtf8(o.Name)), o.Openable) << o.Name;
}

TEST_F(NotificationFiles, TheListShowsTheFirstFileAndTheTableTakesBareNamesOnly)
{
    const qint64 id = NewNotification();
    // Asked through isNull, as Q would show a missing name and an empty one alike.
    EXPECT_TRUE(c->Select(u"select bvx_notifications.get_file_name(:1)"_qs, {id}).isNull());
    const qint64 first = NewFile(id, u"a.pdf"_qs);
    NewFile(id, u"b.xls"_qs);
    // NewFile marks both files as generated, so the first is given other values here. The answer
    // "a.pdf|0|2" can then only come from that row.
    execute(*c, u"update notification_files set auto_generate_options = 2, is_generated = 0 where notification_file_id = %1"_qs.arg(first));
    EXPECT_EQ(Q(u"select concat_ws('|', bvx_notifications.get_file_name(:1), bvx_notifications.get_file_is_generated(:1), "
                u"bvx_notifications.get_file_auto_generate_options(:1))"_qs,
                {id}),
              u"a.pdf|0|2"_qs);
    // The nullif text is just a place to substitute: it becomes :2 for a name to bind, or the
    // literal '' for the empty one. In that case the statement has a single bind, which is why the
    // value list is shorter too.
    for (const QString &bad : {u"../x"_qs, u"dir/a.pdf"_qs, u"c:a.pdf"_qs, u".."_qs, QString()})
        EXPECT_FALSE(Refusal(u"insert into notification_files (notification_id, file_name) values (:1, nullif(:2, ''))"_qs
                                 .replace(u"nullif(:2, '')"_qs, bad.isEmpty() ? u"''"_qs : u":2"_qs),
                             bad.isEmpty() ? QVariantList{id} : QVariantList{id, bad})
                         .isEmpty())
            << bad.toStdString();
    // The files go with their notification.
    execute(*c, u"delete from notifications where notification_id = %1"_qs.arg(id));
    EXPECT_EQ(N(u"select count(*) from notification_files where notification_id = :1"_qs, {id}), 0);
}

TEST_F(NotificationFiles, AFileAndAParameterGivenToAGroupBecomeRowsOfEachTargetAndTheOthersKeepTheirOwn)
{
    // Does nothing when the parameter type is already there, so the test does not depend on
    // whether the demo data has it.
    execute(*c, u"insert into parameter_types (param_code, param_category_id, name, use_date_history) select "
                u"'NTF_GROUP_NOTE', min(param_category_id), 'Примечание', 1 from parameter_categories on conflict do nothing"_qs);
    const QList<qint64> targets{NewNotification(), NewNotification(), NewNotification()};
    const qint64 other = NewNotification();
    NewFile(other, u"own.pdf"_qs);
    TNotificationFileRow row;
    row.Name = u"Счёт.pdf"_qs;
    row.Source = 1;
    row.Generated = true;
    TNotificationFilesRoutines::Add(c, targets, row, QByteArray("%PDF bill"));
    // The same code is given twice with different values, one with only a begin date and one with
    // only an end date. Both must reach each of the three targets, six rows in all.
    TNotificationRoutines::AddParams(c, targets,
                                     {{u"NTF_GROUP_NOTE"_qs, u"первое"_qs, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QVariant()},
                                      {u"NTF_GROUP_NOTE"_qs, u"второе"_qs, QVariant(), QDateTime(QDate(2025, 12, 31), QTime(0, 0))}});
    // One bind holds the whole list as the text of a PostgreSQL array, which the statements cast
    // to bigint[].
    const QVariantList ids{u"{%1,%2,%3,%4}"_qs.arg(targets[0]).arg(targets[1]).arg(targets[2]).arg(other)};
    const auto files = [&] {
        // concat_ws leaves out nulls, so the file without content ends after its generated flag,
        // as "id:own.pdf:1", while the added ones go on with their bytes.
        return Q(u"select string_agg(concat_ws(':', notification_id, file_name, is_generated, encode(rawdata, 'escape')), ',' "
                 u"order by notification_id, notification_file_id) from notification_files where notification_id = any(cast(:1 as bigint[]))"_qs,
                 ids);
    };
    QStringList expected;
    for (qint64 t : targets)
        expected << u"%1:Счёт.pdf:1:%PDF bill"_qs.arg(t);
    expected << u"%1:own.pdf:1"_qs.arg(other);
    EXPECT_EQ(files(), expected.join(u','));
    // Three added files and the one that was there make four different keys, so no target shares a
    // row with another.
    EXPECT_EQ(N(u"select count(distinct notification_file_id) from notification_files where notification_id = any(cast(:1 as bigint[]))"_qs, ids), 4);
    EXPECT_EQ(Q(u"select string_agg(concat_ws(':', notification_id, value, to_char(begin_date, 'YYYY-MM-DD'), "
                u"to_char(end_date, 'YYYY-MM-DD')), ',' order by notification_id, value) from notification_params "
                u"where notification_id = any(cast(:1 as bigint[]))"_qs, ids),
              u"%1:второе:2025-12-31,%1:первое:2026-01-01,%2:второе:2025-12-31,%2:первое:2026-01-01,"
              u"%3:второе:2025-12-31,%3:первое:2026-01-01"_qs.arg(targets[0]).arg(targets[1]).arg(targets[2]));
    // None chosen writes nothing; the files of the chosen ones go, the others' stay.
    TNotificationFilesRoutines::Add(c, QList<qint64>{}, row, QByteArray("x"));
    TNotificationRoutines::AddParams(c, {}, {{u"NTF_GROUP_NOTE"_qs, u"x"_qs, QVariant(), QVariant()}});
    // Deleting the files must leave the parameters alone, which the count of 6 below confirms.
    TNotificationFilesRoutines::DeleteOfNotifications(c, targets);
    EXPECT_EQ(files(), u"%1:own.pdf:1"_qs.arg(other));
    EXPECT_EQ(N(u"select count(*) from notification_params where notification_id = any(cast(:1 as bigint[]))"_qs, ids), 6);
}

TEST_F(NotificationFiles, AScheduleCopiedToAGroupGivesEachTargetItsOwnRowAndKey)
{
    const qint64 from = NewNotification();
    TNotificationScheduleValues v;
    v.ScheduleType = qint64(2);
    v.StartTime = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    v.RepeatEachQuantType = qint64(1);
    v.RepeatEachQuant = qint64(6);
    // Set only to show that it is not copied: the targets have not repeated anything yet, and the
    // last figure of the expected "3|3|3|0" counts their non-null repeat times.
    v.LastRepeatTime = QDateTime(QDate(2026, 3, 2), QTime(8, 0));
    TNotificationRoutines::SaveSchedule(c, from, v);
    const qint64 fromKey = N(u"select notification_schedule_id from notification_schedule where notification_id = :1"_qs, {from});

    const qint64 a = NewNotification(), b = NewNotification(), d = NewNotification();
    // d has a schedule of its own already: it is replaced in place and keeps its key.
    TNotificationRoutines::ResetSchedule(c, d);
    const qint64 dKey = N(u"select notification_schedule_id from notification_schedule where notification_id = :1"_qs, {d});
    // The list is awkward on purpose: b comes twice and the source is among its own targets. b
    // must still get one row, and the source must keep its row under the old key.
    TNotificationGroupRoutines::CopySchedule(c, from, {a, b, d, b, from});

    // The figures are the rows, their different keys, the rows with the copied type and repeat,
    // and the rows with a last repeat time. Three rows with three keys show that the duplicate
    // added nothing.
    EXPECT_EQ(Q(u"select concat_ws('|', count(*), count(distinct notification_schedule_id), "
                u"count(*) filter (where schedule_type = 2 and repeat_each_quant = 6 and repeat_each_quant_type = 1), "
                u"count(last_repeat_time)) from notification_schedule where notification_id = any(cast(:1 as bigint[]))"_qs,
                {u"{%1,%2,%3}"_qs.arg(a).arg(b).arg(d)}),
              u"3|3|3|0"_qs);
    EXPECT_EQ(N(u"select count(*) from notification_schedule where notification_schedule_id = :1"_qs, {fromKey}), 1);
    // Other rows may refer to a schedule by its key, so a replacement that deletes and inserts
    // would be caught here.
    EXPECT_EQ(N(u"select notification_schedule_id from notification_schedule where notification_id = :1"_qs, {d}), dKey);
    EXPECT_EQ(Q(u"select bvx_notif_fmt.notification_schedule_descr(:1)"_qs, {a}),
              Q(u"select bvx_notif_fmt.notification_schedule_descr(:1)"_qs, {from}));

    // Without a schedule of its own there is nothing to copy.
    EXPECT_FALSE(Refusal(u"call bvx_notifications.copy_schedule(:1, cast(:2 as bigint[]))"_qs,
                         {NewNotification(), u"{%1}"_qs.arg(a)})
                     .isEmpty());
}

TEST_F(NotificationFiles, AWindowOfAScheduleMayNotBeEmpty)
{
    struct Case
    {
        // A sign of 0 counts the offset from the start of the period and 1 counts it back from the
        // end. That turns the comparison round: from the end, 5 then 1 is a window, while 1 then 5
        // runs backwards.
        int StartOffset, StartSign, EndOffset, EndSign, InPeriod;
        bool Stored;
    };
    const Case cases[] = {
        {1, 0, 5, 0, 1, true},   // from the start: 1 .. 5
        {5, 0, 5, 0, 1, false},  // nothing between
        {6, 0, 5, 0, 1, false},
        {5, 1, 1, 1, 1, true},   // from the end: 5 before it .. 1 before it
        {1, 1, 5, 1, 1, false},
        {9, 0, 9, 1, 1, true},   // the two sides: the period itself decides
        {6, 0, 5, 0, 0, true},   // outside "в пределах периода" the offsets mean nothing
    };
    for (const Case &k : cases) {
        // A new notification for each case keeps a schedule stored earlier from influencing the
        // next insert.
        const qint64 id = NewNotification();
        const QString r = Refusal(
            u"insert into notification_schedule (notification_id, schedule_type, period_start_offset, "
            u"period_start_offset_sign, period_end_offset, period_end_offset_sign, in_period) values (:1, 2, :2, :3, :4, :5, :6)"_qs,
            {id, qint64(k.StartOffset), qint64(k.StartSign), qint64(k.EndOffset), qint64(k.EndSign), qint64(k.InPeriod)});
        EXPECT_EQ(r.isEmpty(), k.Stored) << k.StartOffset << "/" << k.StartSign << " " << k.EndOffset << "/" << k.EndSign
                                         << " " << r.toStdString();
    }
}

TEST_F(NotificationFiles, ATransferMovesNotificationsOfOneKindOnlyAndTheIdStaysInItsObjectsColumn)
{
    // The second client, because NewNotification gives its rows to the first; otherwise the move
    // could not be seen.
    const qint64 to = Client(1);
    const qint64 a = NewNotification(), b = NewNotification();
    const qint64 contract = N(u"select min(contract_id) from client_contracts"_qs);
    const qint64 other = NewNotification(1, contract);

    // A mix is refused as a whole: nothing moves.
    EXPECT_TRUE(Refusal(u"call bvx_create_temp_tables()"_qs).isEmpty());
    // Repeats the savepoint steps of Refusal, which takes SQL text and cannot wrap a C++ call. The
    // notification of the right kind stands first in the list, so a partial move would show in its
    // client_id.
    const QString mixed = [&] {
        execute(*c, u"savepoint m"_qs);
        try {
            TNotificationGroupRoutines::Transfer(c, {a, other}, 2, to);
        } catch (const std::exception &e) {
            execute(*c, u"rollback to savepoint m"_qs);
            return QString::fromUtf8(e.what());
        }
        return QString();
    }();
    EXPECT_TRUE(mixed.contains(u"другого вида"_qs)) << mixed.toStdString();
    EXPECT_NE(N(u"select client_id from notifications where notification_id = :1"_qs, {a}), to);

    TNotificationGroupRoutines::Transfer(c, {a, b}, 2, to);
    // The other three object columns are checked as well: a moved notification must carry its id
    // in the client column alone.
    EXPECT_EQ(N(u"select count(*) from notifications where notification_id in (:1, :2) and client_id = :3 "
                u"and contract_id is null and account_id is null and service_group_id is null"_qs,
                {a, b, to}),
              2);
    EXPECT_EQ(N(u"select contract_id from notifications where notification_id = :1"_qs, {other}), contract);
    EXPECT_FALSE(Refusal(u"call bvx_notifications.transfer_notifications(2, -5)"_qs).isEmpty());

    // An id in another object's column is refused by the table.
    EXPECT_FALSE(Refusal(u"update notifications set contract_id = :1 where notification_id = :2"_qs, {contract, a}).isEmpty());
    // An object of kind 2 with both a client and an account is refused even though its own column
    // is filled correctly.
    EXPECT_FALSE(Refusal(u"insert into notifications (notification_object, client_id, account_id) "
                         u"values (2, :1, (select min(account_id) from accounts))"_qs,
                         {to})
                     .isEmpty());
}

TEST_F(NotificationFiles, TheRecheckTakesTheQueuesAnswerAndProtectedHistoryStays)
{
    struct Case
    {
        const char *Queue, *Message;
        const char *History; // state|result|error afterwards
        const char *Notification;
    };
    // An entry still queued leaves the history row in Process without a result. A sent one gives
    // result 2, and a failed one gives 1 together with the queue's message.
    const Case cases[] = {
        {"queued", nullptr, "Process||", "Process"},
        {"sent", nullptr, "Sent|2|", "Sent"},
        {"error", "550 mailbox unavailable", "Error|1|550 mailbox unavailable", "Error"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Queue);
        const qint64 id = NewNotification();
        execute(*c, u"update notifications set notification_state = 'Process' where notification_id = %1"_qs.arg(id));
        // The message is bound as a null variant when the case has none, so the column holds null
        // and not an empty text.
        const qint64 box = Insert("notification_outbox_seq",
                                  u"insert into notification_outbox (notification_outbox_id, notification_id, call_type, "
                                  u"process_state, process_msg) values (:1, :2, 'Mail', :3, :4)"_qs,
                             {id, QString::fromLatin1(k.Queue), k.Message ? QVariant(QString::fromUtf8(k.Message)) : QVariant()});
        // The link to the outbox row is what the recheck follows to find the answer; both the
        // history row and its notification start in Process so that any change is visible.
        const qint64 h = Insert("notifications_history_seq",
                                u"insert into notifications_history (notification_history_id, notification_id, "
                                u"notification_state, notification_outbox_id) values (:1, :2, 'Process', :3)"_qs,
                           {id, box});
        TNotificationHistoryRoutines::CheckResult(c, h);
        // Nulls are turned into empty strings first, because concat_ws would skip them along with
        // their separators and "Process||" would shrink to "Process".
        EXPECT_EQ(Q(u"select concat_ws('|', notification_state, coalesce(notify_result::text, ''), coalesce(notify_error, '')) "
                    u"from notifications_history where notification_history_id = :1"_qs,
                    {h}),
                  QString::fromUtf8(k.History));
        EXPECT_EQ(Q(u"select notification_state from notifications where notification_id = :1"_qs, {id}),
                  QString::fromLatin1(k.Notification));
    }
    struct State
    {
        const char *Name;
        bool Check;
    };
    // A recheck is offered while the outcome is open or failed; a sent row is settled and a
    // created one has not been handed over.
    for (const State &s : {State{"Process", true}, State{"Error", true}, State{"Sent", false}, State{"Created", false}})
        EXPECT_EQ(TNotificationHistoryRoutines::CanCheckResult(QString::fromLatin1(s.Name)), s.Check) << s.Name;

    const qint64 id = NewNotification();
    const qint64 kept = Insert("notifications_history_seq",
                               u"insert into notifications_history (notification_history_id, notification_id, is_protected) "
                               u"values (:1, :2, 1)"_qs,
                               {id});
    const qint64 free = Insert("notifications_history_seq",
                               u"insert into notifications_history (notification_history_id, notification_id) values (:1, :2)"_qs,
                               {id});
    EXPECT_TRUE(Refusal(u"delete from notifications_history where notification_history_id = :1"_qs, {kept}).contains(u"защищена"_qs));
    // This really deletes the row, so only the protected one is left for the deletion of the whole
    // notification below.
    EXPECT_TRUE(Refusal(u"delete from notifications_history where notification_history_id = :1"_qs, {free}).isEmpty());
    // The notification deleted as a whole takes its protected rows too.
    execute(*c, u"delete from notifications where notification_id = %1"_qs.arg(id));
    EXPECT_EQ(N(u"select count(*) from notifications_history where notification_id = :1"_qs, {id}), 0);
}

// Rights are tested with two real logins, one in no staff group and one in the operators' group.
// Their sessions are separate, so the rows and roles are made through su and not in the open
// transaction of c.
TEST_F(NotificationFiles, StaffWithoutTheRightsCopyTransferAndRecheckNothing)
{
    const char *pass = "Start-pass1";
    const std::string plain = roleName("ntf_plain"), oper = roleName("ntf_oper");
    PGconnPtr su = connectTestDb();
    createRole(su.get(), plain, pass);
    createRole(su.get(), oper, pass);
    addPerson(su.get(), plain, "Простов");
    addPerson(su.get(), oper, "Операторов",
              std::stoi(scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
    const std::string n = scalar(su.get(), "insert into notifications (notification_object, client_id) "
                                           "select 2, min(client_id) from clients returning notification_id");
    // Without this schedule copy_schedule would refuse the operator as well, for having nothing to
    // copy, and the test could no longer tell that from a missing right.
    exec(su.get(), "insert into notification_schedule (notification_id, schedule_type) values (" + n + ", 1)");
    const std::string t = scalar(su.get(), "insert into notifications (notification_object, client_id) "
                                           "select 2, min(client_id) from clients returning notification_id");
    const std::string h = scalar(su.get(), "insert into notifications_history (notification_id, notification_state) values ("
                                               + n + ", 'Process') returning notification_history_id");
    const std::string calls[] = {"call bvx_notifications.copy_schedule(" + n + ", array[" + t + "]::bigint[])",
                                 "call bvx_notifications.transfer_notifications(2, " + scalar(su.get(), "select max(client_id) from clients") + ")",
                                 "call bvx_notifications.check_notify_result(" + h + ")"};
    PGconnPtr p = loginAs(plain, pass), o = loginAs(oper, pass);
    ASSERT_TRUE(p && o);
    // failure gives the SQLSTATE first, empty when the statement went through. The procedures
    // answer BX010 to staff without the right, whereas the direct insert below is stopped with
    // 42501, PostgreSQL's code for insufficient privilege.
    for (const std::string &sql : calls) {
        EXPECT_EQ(failure(p.get(), sql).first, "BX010") << sql;
        EXPECT_EQ(failure(o.get(), sql).first, "") << sql;
    }
    // A manual history row says the client was told: not for staff without the right.
    EXPECT_EQ(failure(p.get(), "insert into notifications_history (notification_id, is_manual, notify_result) values (" + n
                                   + ", 1, 2)")
                  .first,
              "42501");
    // The same insert as above, so the refusal there came from the missing right and not from the
    // values.
    EXPECT_EQ(failure(o.get(), "insert into notifications_history (notification_id, is_manual, notify_result) values (" + n
                                   + ", 1, 2)")
                  .first,
              "");
}

TEST_F(NotificationFiles, AClientInTwoTemplatedGroupsGetsTheSameTemplateEveryTime)
{
    const qint64 client = Client(2);
    // Created in the order that puts the higher group first on disk.
    execute(*c, u"insert into client_groups (client_group_id, name) values (990002, 'Вторая'), (990001, 'Первая')"_qs);
    execute(*c, u"insert into clients_groups_belongs (client_id, client_group_id) values (%1, 990002), (%1, 990001)"_qs.arg(client));
    // The templates are also inserted with the higher group first, so a lookup without an order
    // would tend to return the wrong one.
    execute(*c, u"insert into notification_templates (notification_type, client_group_id, notif_template) values "
                u"('CLIENT', 990002, 'второй'), ('CLIENT', 990001, 'первый')"_qs);
    // The lower group id wins. The names would sort the other way, with "Вторая" before "Первая",
    // so an order by name would fail here.
    EXPECT_EQ(Q(u"select bvx_notifications.get_default_template('CLIENT', :1, null)"_qs, {client}), u"первый"_qs);
    // A client of neither group takes the template of any group.
    EXPECT_EQ(Q(u"select bvx_notifications.get_default_template('CLIENT', :1, null)"_qs, {Client(3)}),
              Q(u"select notif_template from notification_templates where notification_type = 'CLIENT' "
                u"and client_group_id is null and service_class is null and send_by_balance = 0"_qs));
}

// The expected totals are exact, so they hold only as long as the demo journal has nothing in
// these currencies for the client chosen.
TEST_F(NotificationFiles, TheClientsBalanceIsTheJournalOfItsAccountsInTheCurrencyUpToTheMoment)
{
    const qint64 client = Client(4);
    // The key is used twice, as the id and inside the name, which gives each account a name of its
    // own.
    auto account = [&](const char *Currency) {
        return Insert("accounts_seq",
                      u"insert into accounts (account_id, client_id, account_cat, name, currency) "
                      u"values (:1, :2, 'D', 'БАЛ-' || :1, :3)"_qs,
                      {client, QString::fromLatin1(Currency)});
    };
    const qint64 rub1 = account("RUB"), rub2 = account("RUB"), usd = account("USD");
    struct Op
    {
        qint64 Account;
        const char *At, *Sum;
    };
    // The sums are bound as text and cast to numeric, so cents stay exact. Two operations lie
    // right on a boundary: one at the first moment of March and one in the last second of the
    // month.
    for (const Op &o : {Op{rub1, "2026-03-01 00:00:00", "100.10"}, Op{rub2, "2026-03-10 12:00:00", "-30.05"},
                        Op{rub1, "2026-03-31 23:59:59", "0.01"}, Op{usd, "2026-03-05 00:00:00", "999"}})
        c->Execute(u"insert into joper (account_id, oper_type, oper_dt, qty_sum) values (:1, 'P', cast(:2 as timestamp), "
                   u"cast(:3 as numeric))"_qs,
                   {o.Account, QString::fromLatin1(o.At), QString::fromLatin1(o.Sum)}, {});
    struct Case
    {
        const char *Currency, *At, *Balance;
    };
    // The moment itself is not included. At 03-01 00:00:00 the 100.10 booked then is still left
    // out; at 03-31 23:59:59 the balance is 100.10 - 30.05 = 70.05, and the 0.01 of that second
    // counts only from 04-01, giving 70.06. The dollars never enter the rouble figure, and a
    // currency without accounts gives 0 instead of null.
    for (const Case &k : {Case{"RUB", "2026-03-01 00:00:00", "0"}, Case{"RUB", "2026-03-31 23:59:59", "70.05"},
                          Case{"RUB", "2026-04-01 00:00:00", "70.06"}, Case{"USD", "2026-04-01 00:00:00", "999"},
                          Case{"EUR", "2026-04-01 00:00:00", "0"}})
        EXPECT_EQ(Q(u"select cast(bvx_acc.get_client_balance(:1, :2, cast(:3 as timestamp)) as text)"_qs,
                    {client, QString::fromLatin1(k.Currency), QString::fromLatin1(k.At)}),
                  QString::fromLatin1(k.Balance))
            << k.Currency << " " << k.At;
}
