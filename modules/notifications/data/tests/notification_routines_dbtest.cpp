// The notification routines over the demo database: the card's schedule and destination codes,
// the list's operations and the list's condition, run on the server.
#include "notifications/data/notification_links.h"
#include "notifications/data/notification_routines.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/search_masks.h"
#include "qt_printers.h"
#include "test_connection.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

using namespace bvxtest;

namespace {

// The tests call the notification routines and compare what they return or store with SQL run on
// the same connection. Schedules and group parameters pass through scratch tables of the session,
// while phone codes, flags and deletions are checked in the permanent tables. A derived fixture
// adds a container and a small set of clients, groups and notifications, turns a filter into a
// condition and runs it on the server. The last test does the same with the condition of the
// clients tree.
class NotificationRoutines : public ::testing::Test
{
protected:
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    TbuDBConnection *c = conn.get();

    // Runs on each test's new connection before its body. A derived fixture that overrides it has
    // to call it, or the scratch tables are not prepared.
    void SetUp() override { execute(*c, QStringLiteral("call bvx_create_temp_tables()")); }

    QString Q(const QString &Sql, const QVariantList &Values = {}) { return c->Select(Sql, Values).toString(); }
    qint64 N(const QString &Sql, const QVariantList &Values = {}) { return c->Select(Sql, Values).toLongLong(); }

    // A notification of its own for each test.
    qint64 NewNotification(const QString &Columns = QStringLiteral("notification_type"),
                           const QString &Values = QStringLiteral("'BALANCE'"))
    {
        // The id is always supplied by this method, so Columns and Values must leave it out.
        const qint64 id = c->GetNextSequence(u"notifications_seq"_qs);
        // Columns and Values are pasted in as SQL text, so string values bring their own quotes;
        // the defaults give "(notification_id, notification_type) values (57, 'BALANCE')". Values
        // is substituted last, so a percent sign inside it is not taken for a placeholder.
        execute(*c, QStringLiteral("insert into notifications (notification_id, %1) values (%2, %3)").arg(Columns).arg(id).arg(Values));
        return id;
    }
};

// The smallest schedule used here: type 1 with a start time, every other cell left at its default.
TNotificationScheduleValues Once(const QDateTime &At)
{
    TNotificationScheduleValues v;
    v.ScheduleType = qint64(1);
    v.StartTime = At;
    return v;
}

TEST_F(NotificationRoutines, TheScheduleIsDescribedFromTheScratchRowAndStoredOnceWhateverWasThere)
{
    const qint64 id = NewNotification();
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 30));
    // The text is composed on the server from a scratch row that this call writes, which is why
    // one such row is counted below although nothing has been saved.
    const QString once = TNotificationRoutines::ScheduleText(c, id, Once(at));
    EXPECT_FALSE(once.isEmpty());
    EXPECT_NE(once, QString::fromUtf16(kNoSchedule));
    EXPECT_EQ(N(u"select count(*) from notification_schedule_temp where notification_id = :1"_qs, {id}), 1);

    // The scratch row of another notification stays; the card's own goes.
    const qint64 other = NewNotification();
    TNotificationRoutines::ScheduleText(c, other, Once(at));
    TNotificationRoutines::ClearScheduleTemp(c, id);
    // With the second argument 1 the server function describes the scratch row; without it,
    // further down, the stored one.
    EXPECT_EQ(Q(u"select bvx_notif_fmt.notification_schedule_descr(:1, 1)"_qs, {id}), QString::fromUtf16(kNoSchedule));
    EXPECT_EQ(Q(u"select bvx_notif_fmt.notification_schedule_descr(:1, 1)"_qs, {other}), once);

    // Saving replaces the stored row (one per notification); in_period is written as 0/1 and
    // the empty cells stay empty.
    TNotificationScheduleValues repeat = Once(at);
    // Type 2 with a repeat of 3 units of type 1; the start time is the one set by Once().
    repeat.ScheduleType = qint64(2);
    repeat.RepeatEachQuantType = qint64(1);
    repeat.RepeatEachQuant = qint64(3);
    repeat.InPeriod = true;
    TNotificationRoutines::SaveSchedule(c, id, Once(at));
    // The second save must leave one row holding the new values, not add a row next to the first.
    TNotificationRoutines::SaveSchedule(c, id, repeat);
    // Reads as one row, type 2, repeat 3, in_period 1, and no last_repeat_time: count(column)
    // skips nulls, so 0 proves the cell is empty.
    EXPECT_EQ(Q(u"select concat_ws('|', count(*), max(schedule_type), max(repeat_each_quant), max(in_period), "
                u"count(last_repeat_time)) from notification_schedule where notification_id = :1"_qs,
                {id}),
              u"1|2|3|1|0"_qs);
    // The stored schedule and the card's scratch copy have to give the same words, or the text
    // would change on saving.
    EXPECT_EQ(Q(u"select bvx_notif_fmt.notification_schedule_descr(:1)"_qs, {id}),
              TNotificationRoutines::ScheduleText(c, id, repeat));

    // A cleared schedule leaves one row of mode "нет" with nothing else.
    TNotificationRoutines::ResetSchedule(c, id);
    // One row remains with type 0, and the count of 0 shows that its start time is null.
    EXPECT_EQ(Q(u"select concat_ws('|', count(*), max(schedule_type), count(start_time)) from notification_schedule "
                u"where notification_id = :1"_qs,
                {id}),
              u"1|0|0"_qs);
}

TEST_F(NotificationRoutines, DestinationCodesAreWrittenAsTheDifferenceAndTheMaskIsReplaced)
{
    // The ids are fixed so that the cases can name them, and "on conflict do nothing" lets rows
    // that already exist stand.
    execute(*c, u"insert into phone_codes (phone_code_id, full_phone_code, phone_code_name) values "
                u"(990001, '7495', 'Москва'), (990002, '7812', 'Санкт-Петербург'), (990003, '7343', null) "
                u"on conflict do nothing"_qs);
    struct Case
    {
        const char *Name;
        // Stored is put into the table first and then also handed to the routine as the earlier
        // state; Wanted is the new choice.
        QList<qint64> Stored, Wanted;
        QString Mask;
        const char *Codes; // what the table holds afterwards
        // The mask as typed, read from the client column; empty when no mask row should remain.
        const char *MaskRow;
    };
    // In the second case 990001 is deleted, 990002 is left alone and 990003 is inserted.
    const Case cases[] = {
        {"nothing stored", {}, {990001, 990003}, QString(), "990001,990003", ""},
        {"one kept, one gone, one new", {990001, 990002}, {990002, 990003}, QString(), "990002,990003", ""},
        {"all gone, a mask", {990001}, {}, u"7_1%"_qs, "", "7_1%"},
        {"the mask again, its text as typed", {}, {990002}, u"78*"_qs, "990002", "78*"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Name);
        // Each case has a notification of its own, so the cases do not depend on one another.
        const qint64 id = NewNotification();
        for (qint64 code : k.Stored)
            execute(*c, u"insert into notifications_phone_codes (notification_id, phone_code_id) values (%1, %2)"_qs.arg(id).arg(code));
        // Every case starts with an old mask row, so the ones with an empty mask show that it is
        // removed and the others that it is replaced, not joined by a second row.
        execute(*c, u"insert into notifications_phone_codes (notification_id, phone_code_id, by_mask, phone_code_mask, "
                    u"phone_code_mask_client) values (%1, null, 1, 'OLD', 'old')"_qs.arg(id));
        TNotificationRoutines::SavePhoneCodes(c, id, k.Stored, k.Wanted, k.Mask);
        // Codes and the mask share one table and are told apart by by_mask; without this condition
        // the mask row would be mixed in with the codes.
        EXPECT_EQ(Q(u"select coalesce(string_agg(phone_code_id::text, ',' order by phone_code_id), '') "
                    u"from notifications_phone_codes where notification_id = :1 and by_mask = 0"_qs,
                    {id}),
                  QString::fromLatin1(k.Codes));
        EXPECT_EQ(Q(u"select coalesce(string_agg(phone_code_mask_client, ','), '') from notifications_phone_codes "
                    u"where notification_id = :1 and by_mask = 1"_qs,
                    {id}),
                  QString::fromLatin1(k.MaskRow));
        // The mask is kept twice: as typed, and as the LIKE pattern used for searching. With an
        // empty mask there is no row whose pattern could be compared.
        if (!k.Mask.isEmpty()) {
            EXPECT_EQ(Q(u"select phone_code_mask from notifications_phone_codes where notification_id = :1 and by_mask = 1"_qs,
                        {id}),
                      MakeSearchLikePattern(k.Mask));
        }
    }
}

TEST_F(NotificationRoutines, TheChosenCodesAreNamedFromTheSessionsListOnly)
{
    // The second code has no name, to show that it is then listed by its number alone.
    execute(*c, u"insert into phone_codes (phone_code_id, full_phone_code, phone_code_name) values "
                u"(990011, '7001', 'Один'), (990012, '7002', null) on conflict do nothing"_qs);
    const qint64 id = NewNotification();
    // A stored code that is not chosen any more is not named.
    execute(*c, u"insert into notifications_phone_codes (notification_id, phone_code_id) values (%1, 990011)"_qs.arg(id));
    // The ids are passed in reverse, yet the names come out in the order of the codes.
    EXPECT_EQ(TNotificationRoutines::PhoneCodeNames(c, id, {990012, 990011}), u"7001 Один, 7002"_qs);
    EXPECT_EQ(TNotificationRoutines::PhoneCodeNames(c, id, {990012}), u"7002"_qs);
    EXPECT_EQ(TNotificationRoutines::PhoneCodeNames(c, id, {}), QString());
}

TEST_F(NotificationRoutines, TheListsOperationsTouchTheChosenRowsOnly)
{
    const qint64 a = NewNotification(), b = NewNotification(), keep = NewNotification();
    TNotificationRoutines::SetChecked(c, {a, b}, 1);
    // The column to set is chosen by its name, so the same routine serves both flags.
    TNotificationRoutines::SetFlag(c, "is_detailed", {b}, 1);
    TNotificationRoutines::SetFlag(c, "is_enabled", {a}, 0);
    // Each group reads checked:detailed:enabled. a is checked and disabled, b is checked and
    // detailed, and keep still has the values of a new row, with is_checked null. The coalesce
    // shows that null as -1; concat_ws would drop it and shift the rest.
    EXPECT_EQ(Q(u"select string_agg(concat_ws(':', coalesce(is_checked, -1), is_detailed, is_enabled), ' ' "
                u"order by notification_id) from notifications where notification_id in (:1, :2, :3)"_qs,
                {a, b, keep}),
              u"1:0:0 1:1:1 -1:0:1"_qs);
    TNotificationRoutines::SetChecked(c, {a}, 0);
    EXPECT_EQ(N(u"select is_checked from notifications where notification_id = :1"_qs, {a}), 0);

    TNotificationRoutines::Delete(c, {a, b});
    // Of the three ids only keep is left.
    EXPECT_EQ(N(u"select count(*) from notifications where notification_id in (:1, :2, :3)"_qs, {a, b, keep}), 1);
    // An empty choice must delete nothing, as opposed to dropping the condition and deleting
    // everything.
    TNotificationRoutines::Delete(c, {});
    EXPECT_EQ(N(u"select count(*) from notifications where notification_id = :1"_qs, {keep}), 1);
}

TEST_F(NotificationRoutines, TheParametersOfAGroupNotificationReplaceTheSessionsEarlierOnes)
{
    TNotificationRoutines::ClearParamsTemp(c);
    // This parameter is there only to be removed by the second clearing; if it stayed, "A=1" would
    // lead the text below.
    TNotificationRoutines::SaveParamsTemp(c, {{u"A"_qs, u"1"_qs, QVariant(), QVariant()}});
    TNotificationRoutines::ClearParamsTemp(c);
    const QDateTime from(QDate(2026, 1, 1), QTime(0, 0));
    // The value holds a quote and SQL text and must come back character for character, which works
    // only if it is bound and not pasted into the statement.
    TNotificationRoutines::SaveParamsTemp(c, {{u"B"_qs, u"x'; drop table notifications; --"_qs, from, QVariant()},
                                              {u"C"_qs, u"3"_qs, QVariant(), QVariant()}});
    // The scratch parameters lie under notification 0 and cause 0, not under a real notification
    // id.
    EXPECT_EQ(Q(u"select string_agg(concat_ws('=', param_code, value), ' ' order by param_code) "
                u"from notification_params_temp where notification_id = 0 and cause = 0"_qs),
              u"B=x'; drop table notifications; -- C=3"_qs);
    // Only B was given a begin date, so one row matches.
    EXPECT_EQ(N(u"select count(*) from notification_params_temp where begin_date = :1"_qs, {from}), 1);
}

TEST_F(NotificationRoutines, ADeletedNotificationTakesItsParametersAndNoneOutlivesOne)
{
    const QString code = u"NTF_TEST"_qs;
    // The parameter type is created for the test in whichever category has the lowest id; its code
    // must stay equal to the constant above, which the inserts use.
    execute(*c, u"insert into parameter_types (param_code, param_category_id, name) "
                u"select 'NTF_TEST', min(param_category_id), 'Проверка' from parameter_categories "
                u"on conflict do nothing"_qs);
    const qint64 kept = NewNotification(), gone = NewNotification();
    for (qint64 id : {kept, gone})
        execute(*c, u"insert into notification_params (notification_id, param_code, value) values (%1, '%2', 'v')"_qs
                        .arg(id)
                        .arg(code));
    // No parameter is deleted explicitly, so the zero below shows that they go together with their
    // notification.
    TNotificationRoutines::Delete(c, {gone});
    EXPECT_EQ(N(u"select count(*) from notification_params where notification_id = :1"_qs, {gone}), 0);
    EXPECT_EQ(N(u"select count(*) from notification_params where notification_id = :1"_qs, {kept}), 1);
    // A parameter of a notification that does not exist is refused.
    EXPECT_ANY_THROW(execute(*c, u"insert into notification_params (notification_id, param_code, value) "
                                 u"values (%1, '%2', 'v')"_qs.arg(gone).arg(code)));
    // The refused insert leaves the transaction aborted; this ends it and drops the rows of the
    // test.
    c->Rollback();
}

// The list's condition, run on the server over rows of its own: the fields carry the list's
// column names, the values go through the container's binds.
class NotificationsFilter : public NotificationRoutines
{
protected:
    TbuDatabase db;
    TbuDataContainer *list = nullptr;
    // The lowest id among the rows of the test; 0 until the first Add().
    qint64 client = 0, group = 0, subGroup = 0, otherGroup = 0, first = 0;

    void SetUp() override
    {
        NotificationRoutines::SetUp();
        list = db.CreateContainer(u"notifications"_qs, u"notifications"_qs);
        // The alias has to match "notifications n" in Shown(), because the field expressions below
        // refer to it.
        list->SetAlias(u"n"_qs);
        list->CreateField(u"notification_id"_qs, fkData, ftuInt64, ffuPrimaryKey, u"n.notification_id"_qs);
        list->CreateField(u"notification_object"_qs, fkData, ftuInt64, {}, u"n.notification_object"_qs);
        list->CreateField(u"notification_type"_qs, fkData, ftuString, {}, u"n.notification_type"_qs);
        list->CreateField(u"subscribe_type"_qs, fkData, ftuString, {}, u"n.subscribe_type"_qs);
        client = N(u"select min(client_id) from clients"_qs);
        group = 990101, subGroup = 990102, otherGroup = 990103;
        // A tree of two levels: 990102 lies under 990101, and 990103 stands apart.
        execute(*c, u"insert into client_groups (client_group_id, name, par_group_id) values "
                    u"(990101, 'filter top', null), (990102, 'filter sub', 990101), (990103, 'filter other', null)"_qs);
        // The client belongs to the sub-group only, so a subscription of the top group reaches it
        // only if the condition climbs to the parent.
        execute(*c, u"insert into clients_groups_belongs (client_id, client_group_id) values (%1, %2)"_qs.arg(client).arg(subGroup));
        Add("own balance", u"'BALANCE', 2, %1, null"_qs.arg(client));
        Add("own account state", u"'ACCOUNT_STATE', 2, %1, null"_qs.arg(client));
        // Takes the highest client id against the lowest used above, so the demo data needs at
        // least two clients.
        Add("another client", u"'BALANCE', 2, (select max(client_id) from clients), null"_qs);
        const qint64 sub = Add("subscription of the top group", u"'BALANCE', 2, null, 'client_groups'"_qs);
        const qint64 other = Add("subscription of another group", u"'BALANCE', 2, null, 'client_groups'"_qs);
        // There is no column list, so the values depend on the table's column order: the
        // notification first, then the group.
        execute(*c, u"insert into notifications_client_groups values (%1, %2), (%3, %4)"_qs.arg(sub).arg(group).arg(other).arg(otherGroup));
    }
    QMap<qint64, QString> names;
    // Values follows the fixed column order type, object, client, subscription. The name is kept
    // under the new id, so that results can be compared by name.
    qint64 Add(const char *Name, const QString &Values)
    {
        const qint64 id = NewNotification(u"notification_type, notification_object, client_id, subscribe_type"_qs, Values);
        // Ids come from a rising sequence, so the first one added bounds all later ones from
        // below.
        if (names.isEmpty())
            first = id;
        names.insert(id, QString::fromUtf8(Name));
        return id;
    }
    // The names of the rows of this test that the condition selects.
    QStringList Shown(const TNotificationsFilter &F)
    {
        // Has to run before the select: building the condition also fills the container's bind
        // variables, which the query then passes on.
        const QString where = TNotificationRoutines::FilterCondition(list, F);
        // A left join, since subscriptions have no client and an inner join would lose them before
        // the condition is applied. The lower bound on the id keeps the demo's notifications out,
        // and sorting by id returns the names in the order they were added.
        auto r = c->Select(u"select n.notification_id from notifications n left join clients c on c.client_id = n.client_id "
                           u"where n.notification_id >= "_qs
                               + QString::number(first) + (where.isEmpty() ? QString() : u" and "_qs + where)
                               + u" order by 1"_qs,
                           {}, list->BindVariables());
        QStringList out;
        for (; !r->Eof(); r->Next())
            out << names.value(r->GetAsInteger(0));
        return out;
    }
};

TEST_F(NotificationsFilter, EachChoiceNarrowsTheList)
{
    const QString own = u"own balance"_qs, state = u"own account state"_qs, another = u"another client"_qs,
                  top = u"subscription of the top group"_qs, other = u"subscription of another group"_qs;
    // The kind is taken to be 0 or 1, so 1 - physical is the opposite one whatever client the demo
    // offers.
    const qint64 physical = N(u"select physical from clients where client_id = :1"_qs, {client});
    struct Case
    {
        const char *Name;
        TNotificationsFilter Filter;
        QStringList Expected;
    };
    // The defaults mean "not asked": an empty type, a null QVariant for the balance choice and -1
    // for the client's kind.
    auto filter = [&](qint64 Parent, bool Subscribers, const QString &Type = {}, const QVariant &Sbb = {}, int Physical = -1) {
        TNotificationsFilter f;
        f.Object = noClient;
        f.ParentId = Parent;
        f.Subscribers = Subscribers;
        f.NotificationType = Type;
        f.SendByBalance = Sbb;
        f.ClientPhysical = Physical;
        return f;
    };
    // The balance choice is tried with two types: for ACCOUNT_STATE it counts and removes the row,
    // which has no such parameter, while for BALANCE it is ignored and the row stays.
    const Case cases[] = {
        {"all clients' own rows", filter(0, false), {own, state, another}},
        {"all subscriptions", filter(0, true), {top, other}},
        {"the client's own rows", filter(client, false), {own, state}},
        {"the subscriptions of the client's groups, through a sub-group", filter(client, true), {top}},
        {"one type", filter(client, false, u"ACCOUNT_STATE"_qs), {state}},
        {"by balance: no row has the parameter", filter(client, false, u"ACCOUNT_STATE"_qs, qint64(1)), {}},
        {"by balance is not asked of a type without it", filter(client, false, u"BALANCE"_qs, qint64(1)), {own}},
        {"the client's kind", filter(client, false, {}, {}, int(physical)), {own, state}},
        {"the other kind", filter(client, false, {}, {}, int(1 - physical)), {}},
        {"the kind is not asked of subscriptions", filter(client, true, {}, {}, int(1 - physical)), {top}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Name);
        // The lists are compared in order, so Expected has to name the rows in the order SetUp()
        // adds them.
        EXPECT_EQ(Shown(k.Filter), k.Expected);
    }
}

TEST_F(NotificationsFilter, ObjectlessListsShowEveryObjectAndTheOneRowConditionFindsItsRow)
{
    TNotificationsFilter f;
    f.Object = noNull;
    // SetUp() adds five rows, two of them subscriptions, so three are expected.
    EXPECT_EQ(Shown(f).size(), names.size() - 2) << "subscriptions stay out of the default view";
    // A filter without choices must leave no binds behind, or the query would receive values it
    // has no place for.
    EXPECT_EQ(list->BindVariables()->Count(), 0);

    // QMap is sorted by key, so this is the row added last, a subscription that the default view
    // above leaves out.
    const qint64 id = names.lastKey();
    // ListRow gives a condition for the alias n, used without the container and therefore without
    // binds.
    auto r = c->Select(u"select n.notification_id from notifications n where "_qs + TNotificationRoutines::ListRow(id),
                       TbuDBQueryOptions(), QVariantList());
    ASSERT_FALSE(r->Eof());
    EXPECT_EQ(r->GetAsInteger(0), id);
    // OfNotification gives the condition with a bare column name, so the caller puts its own alias
    // in front. No schedule was saved for this row, hence 0.
    EXPECT_EQ(N(u"select count(*) from notification_schedule s where s."_qs + TNotificationRoutines::OfNotification(id)), 0);
}

} // namespace

// The clients tree's filter: of two objects of a kind, the one with a notification passes "with",
// the other "without".
TEST_F(NotificationRoutines, TheTreesFilterTellsTheObjectsWithNotificationsOfTheirKind)
{
    const struct
    {
        TClientSelectObject Kind;
        const char *Table, *Column;
        // The number written to notification_object for this kind; it has to agree with the column
        // that is filled.
        int Object;
    } kinds[] = {{smClient, "clients", "client_id", 2},
                 {smContract, "client_contracts", "contract_id", 1},
                 {smSrvGroup, "service_groups", "service_group_id", 0},
                 {smAllAccount, "accounts", "account_id", 3}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.Column);
        const QString col = QLatin1String(k.Column);
        // Picks an object that has no notification yet. The first arg() call fills %1 and %2
        // together and leaves %3, the offset, for the two calls below.
        const QString free = QStringLiteral("select %1 from %2 x where not exists (select 1 from notifications n "
                                            "where n.%1 = x.%1) order by %1 limit 1 offset %3")
                                 .arg(col, QLatin1String(k.Table));
        // Offsets 0 and 1 of the same ordered list give two different objects. A missing row would
        // read as 0, which the asserts catch before anything is inserted.
        const qint64 with = N(free.arg(0)), without = N(free.arg(1));
        ASSERT_GT(with, 0);
        ASSERT_GT(without, 0);
        NewNotification(u"notification_type, notification_object, "_qs + col, u"'BALANCE', %1, %2"_qs.arg(k.Object).arg(with));
        // Mode 1 asks for objects with a notification, mode 2 for those without.
        for (int mode : {1, 2}) {
            const QString cond = NotificationLinkCondition(k.Kind, mode);
            ASSERT_FALSE(cond.isEmpty());
            // The condition works on a column called id, so a two-row values list can stand in for
            // the tree. max() turns the row that passes into a single value to compare.
            EXPECT_EQ(N(u"select max(id) from (values (cast(:1 as bigint)), (cast(:2 as bigint))) t(id) where "_qs + cond,
                        {with, without}),
                      mode == 1 ? with : without)
                << mode;
        }
    }
    EXPECT_TRUE(NotificationLinkCondition(smService, 1).isEmpty()) << "services have no notifications";
    EXPECT_TRUE(NotificationLinkCondition(smClient, 0).isEmpty()) << "no filter chosen";
}
