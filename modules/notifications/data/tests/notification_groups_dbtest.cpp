// Client groups of notifications and the history written by hand, over the demo database: the
// subscriptions become exactly the ticked groups, the periodic job's rows are deleted pair by
// pair, and a manual history row is marked as such while protected rows stay.
#include "notifications/data/notification_files_routines.h"
#include "notifications/data/notification_groups_routines.h"

#include "base/db_connection.h"
#include "qt_printers.h"
#include "test_connection.h"

#include <gtest/gtest.h>

using namespace bvxtest;

namespace {

// Each test writes its own notifications, runs the static routines of one area on them and reads
// the tables back with plain SQL over the same connection, so uncommitted work is visible to the
// checks. gtest builds a new fixture for every test, hence the connection is not shared between
// tests. Expected refusals run between a savepoint and a rollback to it, which needs an open
// transaction. Counts that could include demo rows are either taken before the call or made exact
// by emptying the table first.
class NotificationGroups : public ::testing::Test
{
protected:
    // Must be declared before c, which is initialised from it; c only borrows the connection.
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    TbuDBConnection *c = conn.get();

    // Q reads a single value as text and N reads one as a 64-bit integer; the SQL has to fold its
    // result into one cell.
    QString Q(const QString &Sql, const QVariantList &Values = {}) { return c->Select(Sql, Values).toString(); }
    qint64 N(const QString &Sql, const QVariantList &Values = {}) { return c->Select(Sql, Values).toLongLong(); }
    qint64 NewNotification()
    {
        // The id is drawn first so that it can be returned without reading the row back.
        const qint64 id = c->GetNextSequence(u"notifications_seq"_qs);
        // min() without a group by gives one row even over an empty table, so exactly one
        // notification is inserted.
        c->Execute(u"insert into notifications (notification_id, notification_type, notification_object, client_id) "
                   u"select :1, 'CLIENT', 2, min(client_id) from clients"_qs,
                   QVariantList{id}, {});
        return id;
    }
    // May return fewer ids than asked when the database has fewer groups, so the callers assert
    // the size before indexing.
    QList<qint64> GroupIds(int ACount)
    {
        QList<qint64> ids;
        for (const TClientGroupItem &g : TNotificationSubscriptionRoutines::Groups(c))
            if (ids.size() < ACount)
                ids << g.Id;
        return ids;
    }
    QString Subscribed(qint64 ANotificationId)
    {
        // string_agg over no rows is null; coalesce turns that into the empty text that Text()
        // gives for an empty list.
        return Q(u"select coalesce(string_agg(client_group_id::text, ',' order by client_group_id), '') "
                 u"from notifications_client_groups where notification_id = :1"_qs,
                 {ANotificationId});
    }
    // Builds the expected side of a comparison with Subscribed(): the ids are sorted as numbers,
    // as the query orders them, so {12, 7} becomes "7,12". The list is taken by value because it
    // is sorted in place.
    static QString Text(QList<qint64> AIds)
    {
        std::sort(AIds.begin(), AIds.end());
        QStringList s;
        for (qint64 id : AIds)
            s << QString::number(id);
        return s.join(u',');
    }
};

TEST_F(NotificationGroups, TheSubscriptionsBecomeExactlyTheTickedGroupsOfThatNotification)
{
    const QList<qint64> g = GroupIds(3);
    ASSERT_EQ(g.size(), 3);
    const qint64 n = NewNotification(), other = NewNotification();
    // The bystander gets g[0], a group the cases below also tick and untick for n, so a delete by
    // group alone would show up in it.
    TNotificationSubscriptionRoutines::Save(c, other, {g[0]});
    struct Case
    {
        QList<qint64> Ticked;
        QList<qint64> Stored;
    };
    const Case cases[] = {
        {{g[0], g[1]}, {g[0], g[1]}},
        {{g[1], g[2], g[2]}, {g[1], g[2]}}, // one dropped, one added, a double tick stored once
        {{}, {}},
    };
    // The cases share one notification, so each starts from what the previous one left and their
    // order matters: {g0, g1}, then {g1, g2}, then nothing.
    for (const Case &k : cases) {
        TNotificationSubscriptionRoutines::Save(c, n, k.Ticked);
        EXPECT_EQ(Subscribed(n), Text(k.Stored));
    }
    // Another notification's subscriptions are not touched.
    EXPECT_EQ(Subscribed(other), Text({g[0]}));
    // The list's own writes: a second add of the same group changes nothing.
    TNotificationSubscriptionRoutines::Add(c, n, g[2]);
    TNotificationSubscriptionRoutines::Add(c, n, g[2]);
    TNotificationSubscriptionRoutines::Add(c, n, g[0]);
    // The last case left n without groups, so three adds with one repeat give exactly two rows.
    EXPECT_EQ(Subscribed(n), Text({g[0], g[2]}));
    EXPECT_EQ(TNotificationSubscriptionRoutines::Subscribed(c, n).size(), 2);
    TNotificationSubscriptionRoutines::Remove(c, n, {g[2]});
    EXPECT_EQ(Subscribed(n), Text({g[0]}));
}

TEST_F(NotificationGroups, TheGroupsOfThePeriodicJobAreWrittenAndDeletedPairByPair)
{
    const QList<qint64> g = GroupIds(2);
    ASSERT_EQ(g.size(), 2);
    // Empties the whole table so that the row count and the positions checked below do not depend
    // on the demo data.
    c->Execute(u"delete from notification_client_groups"_qs, {}, {});
    // Four rows: two groups by two objects; deleting (g0, 0) and (g1, 1) keeps the other two.
    for (qint64 group : g)
        for (int object : {0, 1})
            TNotificationJobGroupRoutines::Save(c, 0, 0, {group, object, object, {}, {}, {}});
    // In the loop above 0, 0 stands for "no earlier pair", and the object number doubles as the
    // inclusion mode: object 0 is written with mode 0 and object 1 with mode 1. That is why the
    // first row listed reads as included and the last as excluded.
    QList<TNotificationJobGroupRow> rows = TNotificationJobGroupRoutines::List(c);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].ObjectName, u"Группа услуг"_qs);
    EXPECT_EQ(rows[0].InclModeName, u"включить"_qs);
    EXPECT_EQ(rows[3].InclModeName, u"исключить"_qs);
    TNotificationJobGroupRow a{g[0], 0, 0, {}, {}, {}}, b{g[1], 1, 1, {}, {}, {}};
    // Deleting by "group in (...) and object in (...)" would remove all four rows; only a match on
    // whole pairs leaves (g1, 0) and (g0, 1).
    TNotificationJobGroupRoutines::Delete(c, {a, b});
    EXPECT_EQ(Q(u"select string_agg(client_group_id || ':' || notification_object, ',' order by notification_object) "
                u"from notification_client_groups"_qs),
              u"%1:0,%2:1"_qs.arg(g[1]).arg(g[0]));
    // Editing may move a row to another object; a pair that exists already is refused.
    TNotificationJobGroupRoutines::Save(c, g[0], 1, {g[0], 3, 1, {}, {}, {}});
    // The row was found by its old pair (g0, 1) and now sits at (g0, 3), still with mode 1.
    EXPECT_EQ(N(u"select incl_mode from notification_client_groups where client_group_id = :1 and notification_object = 3"_qs,
                {g[0]}),
              1);
    // A failed statement aborts a PostgreSQL transaction until it is rolled back; the savepoint
    // limits that to the refused save.
    c->Execute(u"savepoint t"_qs, {}, {});
    // (g1, 0) is one of the two rows that survived the delete, so adding it as new is a duplicate.
    EXPECT_ANY_THROW(TNotificationJobGroupRoutines::Save(c, 0, 0, {g[1], 0, 0, {}, {}, {}}));
    c->Execute(u"rollback to savepoint t"_qs, {}, {});
}

TEST_F(NotificationGroups, AManualHistoryRowIsMarkedAndProtectedRowsStayWithTheRest)
{
    const qint64 n = NewNotification();
    TNotificationHistoryRow row;
    row.Date = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
    row.State = u"Sent"_qs;
    row.NotifyResult = 2;
    row.Number = u"buh@example.ru"_qs;
    row.Description = u"Сообщил по телефону"_qs;
    const qint64 h = TNotificationHistoryRoutines::AddManual(c, n, row);
    // The leading 1 was not set in the row passed in, so it comes from AddManual itself. concat_ws
    // skips nulls, so a column left unwritten would shorten the text and fail the comparison.
    EXPECT_EQ(Q(u"select concat_ws('|', is_manual, notification_state, notify_result, notify_number, description, "
                u"to_char(notification_date, 'DD.MM.YYYY HH24:MI')) from notifications_history where notification_history_id = :1"_qs,
                {h}),
              u"1|Sent|2|buh@example.ru|Сообщил по телефону|01.12.2026 09:30"_qs);
    QList<TNotificationHistoryRow> rows = TNotificationHistoryRoutines::List(c, n);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].Manual);
    // The text comes from the result code 2 stored above.
    EXPECT_EQ(rows[0].Result, u"Успешное оповещение"_qs);
    rows[0].Protected = true;
    // -1 means "no result" and is stored as null, which the query below shows as "-".
    rows[0].NotifyResult = -1;
    TNotificationHistoryRoutines::Update(c, rows[0]);
    EXPECT_EQ(Q(u"select is_protected || '|' || coalesce(notify_result::text, '-') from notifications_history "
                u"where notification_history_id = :1"_qs,
                {h}),
              u"1|-"_qs);
    // Deleting the protected row with another refuses both.
    const qint64 other = TNotificationHistoryRoutines::AddManual(c, n, TNotificationHistoryRow{});
    // Without the savepoint the counting queries below could not run after the refusal.
    c->Execute(u"savepoint t"_qs, {}, {});
    EXPECT_ANY_THROW(TNotificationHistoryRoutines::Delete(c, {h, other}));
    c->Execute(u"rollback to savepoint t"_qs, {}, {});
    // Both the protected row and the other one are still there; the next delete names the
    // unprotected one alone and succeeds.
    EXPECT_EQ(N(u"select count(*) from notifications_history where notification_id = :1"_qs, {n}), 2);
    TNotificationHistoryRoutines::Delete(c, {other});
    EXPECT_EQ(N(u"select count(*) from notifications_history where notification_id = :1"_qs, {n}), 1);
}

// Tracking of the last sendings: the check takes the queue's outcome (a mail's from the mail
// queue) for the notifications given only and leaves a waiting one alone; stopping puts the
// waiting notification back to "Created", ends its sending as an error and withdraws it from
// the SMS queue.
TEST_F(NotificationGroups, TheCheckTakesTheQueuesOutcomeAndStoppingEndsTheWaitingOnes)
{
    const qint64 sent = NewNotification(), waiting = NewNotification(), refused = NewNotification(),
                 other = NewNotification();
    for (qint64 id : {sent, waiting, refused, other}) {
        // :1 is used twice, as the id and in the comparison with :2, so only the refused
        // notification goes by mail and the rest by SMS.
        c->Execute(u"update notifications set notification_call_type = case when :1 = :2 then 'Mail' else 'SMS' end, "
                   u"addresses = 'ops@example.org' where notification_id = :1"_qs,
                   QVariantList{id, refused}, {});
        // Queueing is a server function called through a select; its result is not needed here.
        c->Select(u"select bvx_notifications.queue_notification(:1)"_qs, QVariantList{id});
    }
    // The ids travel as one PostgreSQL array literal, such as "{41,44}", in a single bind. The
    // notification "other" is marked sent too, so it differs from "sent" only in not being passed
    // to the check.
    c->Execute(u"update notification_outbox set process_state = 'sent' where notification_id = any (cast(:1 as bigint[]))"_qs,
               QVariantList{QString(u"{%1,%2}"_qs).arg(sent).arg(other)}, {});
    // The failure is put on the mail queue's row, reached through the outbox's mail_queue_id, and
    // not on the outbox itself; the check has to follow that link to see it.
    c->Execute(u"update mail_queue set process_state = 'error', process_msg = '550 no such user' where mail_queue_id = "
               u"(select mail_queue_id from notification_outbox where notification_id = :1)"_qs,
               QVariantList{refused}, {});
    // Gives "notification state|state of its newest history row|error". The highest history id
    // counts as newest, and the error is coalesced because || with a null would make the whole
    // text null.
    auto state = [&](qint64 Id) {
        return Q(u"select n.notification_state || '|' || h.notification_state || '|' || coalesce(h.notify_error, '') "
                 u"from notifications n join notifications_history h on h.notification_id = n.notification_id "
                 u"where n.notification_id = :1 order by h.notification_history_id desc limit 1"_qs,
                 {Id});
    };
    TNotificationGroupRoutines::CheckLastResults(c, {sent, waiting, refused});
    EXPECT_EQ(state(sent), u"Sent|Sent|"_qs);
    EXPECT_EQ(state(waiting), u"Process|Process|"_qs);
    EXPECT_EQ(state(refused), u"Error|Error|550 no such user"_qs);
    EXPECT_EQ(state(other), u"Process|Process|"_qs) << "not asked for";

    TNotificationGroupRoutines::StopTracking(c, {waiting, sent});
    EXPECT_EQ(state(waiting), u"Created|Error|Отслеживание отправки остановлено"_qs);
    EXPECT_EQ(state(sent), u"Sent|Sent|"_qs) << "a finished sending stays";
    EXPECT_EQ(Q(u"select process_state from notification_outbox where notification_id = :1"_qs, {waiting}), u"error"_qs);
    // An empty list must be accepted without building a faulty query.
    EXPECT_NO_THROW(TNotificationGroupRoutines::CheckLastResults(c, {}));
}

// Clearing the history: only rows before the moment, of the notifications given or of all, and
// never a protected row; the count deleted comes back and a missing moment is refused.
TEST_F(NotificationGroups, ClearingTheHistoryDeletesTheRowsBeforeTheMomentButNeverProtectedOnes)
{
    const qint64 n = NewNotification(), m = NewNotification();
    // Adds a manual history row at 10:00 on a day of 2026. Protection is set by a direct update,
    // apart from the routines under test.
    auto add = [&](qint64 Id, int Month, int Day, bool Protected) {
        TNotificationHistoryRow row;
        row.Date = QDateTime(QDate(2026, Month, Day), QTime(10, 0));
        row.State = u"Sent"_qs;
        const qint64 h = TNotificationHistoryRoutines::AddManual(c, Id, row);
        if (Protected)
            c->Execute(u"update notifications_history set is_protected = 1 where notification_history_id = :1"_qs,
                       QVariantList{h}, {});
    };
    add(n, 11, 1, false);
    add(n, 11, 2, true);
    add(n, 12, 1, false);
    add(m, 11, 1, false);
    auto left = [&](qint64 Id) {
        return Q(u"select coalesce(string_agg(to_char(notification_date, 'MM-DD'), ',' order by notification_date), '') "
                 u"from notifications_history where notification_id = :1"_qs,
                 {Id});
    };
    // A valid date with an empty QTime means midnight. Of n's three rows, 11-01 is deleted, 11-02
    // is protected and 12-01 is later, so the count is 1.
    EXPECT_EQ(TNotificationGroupRoutines::ClearHistory(c, QDateTime(QDate(2026, 11, 15), QTime()), false, {n}), 1);
    EXPECT_EQ(left(n), u"11-02,12-01"_qs);
    EXPECT_EQ(left(m), u"11-01"_qs) << "another notification's history stays";
    // All notifications: the demo's history as well, the protected rows aside.
    auto unprotectedBefore = [&](const QString &At) {
        return N(u"select count(*) from notifications_history where is_protected = 0 and notification_date < cast(:1 as timestamp)"_qs,
                 {At});
    };
    // Has to be counted before the clearing, since the demo's own rows are deleted along with the
    // test's.
    qint64 expected = unprotectedBefore(u"2026-12-01 10:00:00"_qs);
    // The moment equals the time of n's December row exactly; the comparison is strict, so that
    // row survives.
    EXPECT_EQ(TNotificationGroupRoutines::ClearHistory(c, QDateTime(QDate(2026, 12, 1), QTime(10, 0)), true, {}), expected);
    EXPECT_EQ(left(m), QString());
    EXPECT_EQ(left(n), u"11-02,12-01"_qs) << "the moment itself is kept";
    // Taken over the whole table, so that a protected demo row lost in the next call would be
    // noticed as well.
    const qint64 protectedRows = N(u"select count(*) from notifications_history where is_protected = 1"_qs);
    expected = unprotectedBefore(u"2027-01-01 00:00:00"_qs);
    EXPECT_EQ(TNotificationGroupRoutines::ClearHistory(c, QDateTime(QDate(2027, 1, 1), QTime()), true, {}), expected);
    EXPECT_EQ(left(n), u"11-02"_qs);
    EXPECT_EQ(N(u"select count(*) from notifications_history where is_protected = 1"_qs), protectedRows);
    EXPECT_EQ(TNotificationGroupRoutines::ClearHistory(c, QDateTime(QDate(2027, 1, 1), QTime()), false, {}), 0)
        << "a filter that keeps nothing clears nothing";
    c->Execute(u"savepoint t"_qs, {}, {});
    // A null QDateTime must not be read as "no limit", which with all notifications chosen would
    // empty the history.
    EXPECT_ANY_THROW(TNotificationGroupRoutines::ClearHistory(c, QDateTime(), true, {}));
    c->Execute(u"rollback to savepoint t"_qs, {}, {});
}

} // namespace
