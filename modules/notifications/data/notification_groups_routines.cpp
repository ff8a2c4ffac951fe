// Client groups of notifications (see the header).
#include "notifications/data/notification_groups_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QStringList>

namespace {

// Keeps ids 64 bits wide when they are bound.
QVariant Id(qint64 V) { return QVariant::fromValue<qlonglong>(V); }

// Gives the text form of a PostgreSQL array, such as "{4,9}", or "{}" for no ids; the statements
// cast it to bigint[].
QString IdArray(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

QList<TClientGroupItem> GroupRows(TbuDBConnection *C, const QString &Sql, const QVariantList &Values)
{
    QList<TClientGroupItem> rows;
    // Each query passed in must give the group's id, its parent's id and its name, in that order.
    // A null parent is returned as 0.
    std::unique_ptr<TbuDBRecords> r = C->Select(Sql, TbuDBQueryOptions(), Values);
    for (; r && !r->Eof(); r->Next())
        rows << TClientGroupItem{r->GetAsVariant(0).toLongLong(), r->IsNull(1) ? 0 : r->GetAsVariant(1).toLongLong(),
                                 r->GetAsVariant(2).toString()};
    return rows;
}

} // namespace

QList<TClientGroupItem> TNotificationSubscriptionRoutines::Groups(TbuDBConnection *C)
{
    return GroupRows(C, u"select client_group_id, par_group_id, name from client_groups order by name, client_group_id"_qs,
                     {});
}

QList<TClientGroupItem> TNotificationSubscriptionRoutines::Subscribed(TbuDBConnection *C, qint64 ANotificationId)
{
    // The parent id comes from client_groups and not from the subscription, so it may name a group
    // that is not in this list.
    return GroupRows(C,
                     u"select g.client_group_id, g.par_group_id, g.name from notifications_client_groups s "
                     u"join client_groups g on g.client_group_id = s.client_group_id where s.notification_id = :1 "
                     u"order by g.name, g.client_group_id"_qs,
                     QVariantList{Id(ANotificationId)});
}

void TNotificationSubscriptionRoutines::Save(TbuDBConnection *C, qint64 ANotificationId, const QList<qint64> &AGroups)
{
    // Only the difference is written. With groups 1 and 2 stored and 2 and 3 chosen, the delete
    // removes 1, the insert adds 3, and the row of 2 is not touched. An empty choice removes every
    // subscription, because "<> all" holds for an empty array.
    const QString ids = IdArray(AGroups);
    C->Execute(u"delete from notifications_client_groups where notification_id = :1 "
               u"and client_group_id <> all(cast(:2 as bigint[]))"_qs,
               QVariantList{Id(ANotificationId), ids}, {});
    // Distinct drops ids repeated in AGroups, and the conflict clause passes over groups already
    // subscribed.
    C->Execute(u"insert into notifications_client_groups (notification_id, client_group_id) "
               u"select distinct :1, u.id from unnest(cast(:2 as bigint[])) u(id) on conflict do nothing"_qs,
               QVariantList{Id(ANotificationId), ids}, {});
}

void TNotificationSubscriptionRoutines::Add(TbuDBConnection *C, qint64 ANotificationId, qint64 AGroupId)
{
    // Adding a group a second time is not an error and changes nothing.
    C->Execute(u"insert into notifications_client_groups (notification_id, client_group_id) values (:1, :2) "
               u"on conflict do nothing"_qs,
               QVariantList{Id(ANotificationId), Id(AGroupId)}, {});
}

void TNotificationSubscriptionRoutines::Remove(TbuDBConnection *C, qint64 ANotificationId, const QList<qint64> &AGroups)
{
    // An empty AGroups matches no row, the opposite of what it does in Save.
    C->Execute(u"delete from notifications_client_groups where notification_id = :1 "
               u"and client_group_id = any(cast(:2 as bigint[]))"_qs,
               QVariantList{Id(ANotificationId), IdArray(AGroups)}, {});
}

void TNotificationSubscriptionRoutines::Replace(TbuDBConnection *C, qint64 ANotificationId, qint64 AOldGroupId,
                                                qint64 ANewGroupId)
{
    if (AOldGroupId == ANewGroupId)
        return;
    // The key itself changes: a group subscribed already stops it (primary key), nothing is merged.
    C->Execute(u"update notifications_client_groups set client_group_id = :3 where notification_id = :1 "
               u"and client_group_id = :2"_qs,
               QVariantList{Id(ANotificationId), Id(AOldGroupId), Id(ANewGroupId)}, {});
}

QList<TNotificationJobGroupRow> TNotificationJobGroupRoutines::List(TbuDBConnection *C)
{
    QList<TNotificationJobGroupRow> rows;
    // The inner join leaves out rows whose group is not in client_groups. Sorting goes by the
    // object's number first, not by its displayed name.
    std::unique_ptr<TbuDBRecords> r = C->Select(
        u"select j.client_group_id, j.notification_object, j.incl_mode, g.name from notification_client_groups j "
        u"join client_groups g on g.client_group_id = j.client_group_id "
        u"order by j.notification_object, g.name, j.client_group_id"_qs,
        TbuDBQueryOptions(), {});
    // The position in the list is the stored object number, 0 to 3, so the order must not change
    // and ObjectKinds must cover the same numbers. A number outside the list gives an empty name.
    static const QStringList objects{u"Группа услуг"_qs, u"Договор"_qs, u"Клиент"_qs, u"Балансовый счет"_qs};
    for (; r && !r->Eof(); r->Next()) {
        TNotificationJobGroupRow row;
        row.GroupId = r->GetAsVariant(0).toLongLong();
        row.Object = r->GetAsVariant(1).toInt();
        row.InclMode = r->GetAsVariant(2).toInt();
        row.GroupName = r->GetAsVariant(3).toString();
        row.ObjectName = objects.value(row.Object);
        // Only 1 is shown as excluding; any other number reads as including. Both names are for
        // display, and Save writes the numbers.
        row.InclModeName = row.InclMode == 1 ? u"исключить"_qs : u"включить"_qs;
        rows << row;
    }
    return rows;
}

void TNotificationJobGroupRoutines::Save(TbuDBConnection *C, qint64 AOldGroupId, int AOldObject,
                                         const TNotificationJobGroupRow &ARow)
{
    // An old group id of 0 stands for a new row, and AOldObject is then ignored.
    if (AOldGroupId == 0) {
        C->Execute(u"insert into notification_client_groups (client_group_id, notification_object, incl_mode) "
                   u"values (:1, :2, :3)"_qs,
                   QVariantList{Id(ARow.GroupId), ARow.Object, ARow.InclMode}, {});
        return;
    }
    // The row is found by its former group and object, since the edit may have changed either.
    // When no row has that pair, nothing is updated and no error is raised here.
    C->Execute(u"update notification_client_groups set client_group_id = :1, notification_object = :2, incl_mode = :3 "
               u"where client_group_id = :4 and notification_object = :5"_qs,
               QVariantList{Id(ARow.GroupId), ARow.Object, ARow.InclMode, Id(AOldGroupId), AOldObject}, {});
}

void TNotificationJobGroupRoutines::Delete(TbuDBConnection *C, const QList<TNotificationJobGroupRow> &ARows)
{
    // The two lists are filled in step because unnest pairs them by position: groups "{4,9}" and
    // objects "{0,2}" delete the rows (4, 0) and (9, 2), and leave (4, 2) alone.
    QList<qint64> groups, objects;
    for (const TNotificationJobGroupRow &r : ARows) {
        groups << r.GroupId;
        objects << r.Object;
    }
    C->Execute(u"delete from notification_client_groups j using unnest(cast(:1 as bigint[]), cast(:2 as bigint[])) "
               u"d(g, o) where j.client_group_id = d.g and j.notification_object = d.o"_qs,
               QVariantList{IdArray(groups), IdArray(objects)}, {});
}

namespace {
// The object kinds a choice of the list's object filter covers: "( все )" covers them all.
QList<qint64> ObjectKinds(int AObject)
{
    // Any negative choice stands for all kinds. A new kind has to be added here as well as to the
    // names in List.
    return AObject < 0 ? QList<qint64>{0, 1, 2, 3} : QList<qint64>{AObject};
}
} // namespace

void TNotificationJobGroupRoutines::SaveFromFilter(TbuDBConnection *C, int AObject, const QList<qint64> &AGroups)
{
    // The new choice replaces what was stored for the kinds covered; other kinds keep their rows.
    // Clearing comes first so that the insert does not meet the old rows, and a transaction around
    // both is needed to get those back if the insert fails.
    ClearFromFilter(C, AObject);
    // Every group is combined with every kind: groups 5 and 8 with all four kinds give eight rows.
    // The mode is written as 0, so a group that was excluded before becomes included. With no
    // groups the kinds are simply left empty.
    C->Execute(u"insert into notification_client_groups (client_group_id, notification_object, incl_mode) "
               u"select distinct g.id, o.id, 0 from unnest(cast(:1 as bigint[])) g(id), unnest(cast(:2 as bigint[])) o(id)"_qs,
               QVariantList{IdArray(AGroups), IdArray(ObjectKinds(AObject))}, {});
}

void TNotificationJobGroupRoutines::ClearFromFilter(TbuDBConnection *C, int AObject)
{
    // The mode is not looked at, so excluding rows of these kinds are deleted along with the
    // including ones.
    C->Execute(u"delete from notification_client_groups where notification_object = any (cast(:1 as bigint[]))"_qs,
               QVariantList{IdArray(ObjectKinds(AObject))}, {});
}
