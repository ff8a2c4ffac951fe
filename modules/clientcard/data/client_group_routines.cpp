// The client groups' routines (see the header).
#include "clientcard/data/client_group_routines.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "session/session.h"

#include <QSet>

namespace {

TbuField *Fld(TbuDataContainer *C, const char *Name) { return C ? C->FindField(QString::fromLatin1(Name)) : nullptr; }

// A missing field, a missing record and a null value all become 0, which the callers treat as no
// group.
qint64 IdOf(TbuField *F, TbuRecord R)
{
    return F && R && !F->IsNull(R) ? F->GetAsInt64(R) : 0;
}

// An id of zero or less is not looked up. A group that is not in the container gives a null
// record, as does a null container.
TbuRecord GroupById(TbuDataContainer *C, qint64 Id)
{
    TbuRecord r = nullptr;
    if (C && Id > 0 && C->Locate(Fld(C, "client_group_id"), QVariant(Id), r))
        return r;
    return nullptr;
}

qint64 CountOf(const QString &Sql, qint64 Id)
{
    return CurrentDBConnection()->Select(Sql, QVariantList{QVariant(Id)}).toLongLong();
}

// The person is bound first and the group second, so a statement passed here must use :1 for the
// person and :2 for the group. An empty list executes nothing.
void ExecuteForEach(TbuDBConnection *Db, const QString &Sql, qint64 GroupId, const QList<qint64> &PersonalIds)
{
    for (qint64 id : PersonalIds)
        Db->Execute(Sql, QVariantList{id, GroupId}, {});
}

} // namespace

TbuDataContainer *ClientGroupsContainer()
{
    TbuDatabase *db = CurrentDatabase();
    return db ? db->FindContainer(QStringLiteral("client_groups")) : nullptr;
}

// An existing container is returned as it is, so the fields are created once. The owner column and
// client_group_id form the key together, and a table other than the first two named below gets
// source_id as its owner.
TbuDataContainer *ClientGroupLinksContainer(const QString &ATable)
{
    TbuDatabase *db = CurrentDatabase();
    if (!db)
        return nullptr;
    if (TbuDataContainer *found = db->FindContainer(ATable))
        return found;
    const QString owner = ATable == QLatin1String("clients_groups_belongs")        ? u"client_id"_qs
                          : ATable == QLatin1String("notifications_client_groups") ? u"notification_id"_qs
                                                                                   : u"source_id"_qs;
    TbuDataContainer *c = db->CreateContainer(ATable, ATable);
    const TbuFieldOptions key = TbuFieldOptions(ffuPrimaryKey) | ffuNotVisible;
    c->CreateField(owner, fkData, ftuInt64, key, owner);
    c->CreateField(u"client_group_id"_qs, fkData, ftuInt64, key, u"client_group_id"_qs);
    return c;
}

// The group's own id is in the seen set from the start, so a chain that returns to it stops there.
// With 5 under 3 and 3 under 1, the result for 5 is 3, then 1. A parent that is missing from the
// container ends the chain.
QList<TbuRecord> ClientGroupParents(TbuDataContainer *AContainer, TbuRecord ARecord)
{
    QList<TbuRecord> chain;
    TbuField *id = Fld(AContainer, "client_group_id"), *par = Fld(AContainer, "par_group_id");
    if (!id || !par || !ARecord)
        return chain;
    QSet<qint64> seen{IdOf(id, ARecord)};
    for (qint64 p = IdOf(par, ARecord); p > 0 && !seen.contains(p); ) {
        seen.insert(p);
        TbuRecord r = GroupById(AContainer, p);
        if (!r)
            break;
        chain.append(r);
        p = IdOf(par, r);
    }
    return chain;
}

// A group without an id yet accepts any positive candidate, since it can have no descendants.
// Otherwise the candidate's parents are searched for the group: with 5 under 3, moving 3 under 5
// is refused because 3 is a parent of 5. A candidate missing from the container has no known
// parents and passes that test.
bool IsValidParentGroup(TbuDataContainer *AContainer, qint64 AGroupId, qint64 ACandidate, bool ACheckCurrentParent)
{
    if (ACandidate <= 0)
        return false;
    if (AGroupId <= 0)
        return true;
    if (ACandidate == AGroupId)
        return false;
    TbuRecord cand = GroupById(AContainer, ACandidate);
    for (TbuRecord r : ClientGroupParents(AContainer, cand))
        if (IdOf(Fld(AContainer, "client_group_id"), r) == AGroupId)
            return false;
    if (ACheckCurrentParent)
        if (TbuRecord g = GroupById(AContainer, AGroupId); g && IdOf(Fld(AContainer, "par_group_id"), g) == ACandidate)
            return false;
    return true;
}

// The last two digits decide up to 20 and the last digit above that: 21 gives 1 and the singular,
// 11 stays 11 and gives the plural, 101 gives 1 again.
QString ClientsWordGenitive(qint64 N)
{
    qint64 r = N % 100;
    if (r > 20)
        r %= 10;
    return r == 1 ? QStringLiteral("клиента") : QStringLiteral("клиентов");
}

qint64 TClientGroupRoutines::ChildGroupCount(qint64 GroupId)
{
    return CountOf(u"select count(1) cnt from client_groups where par_group_id = :1"_qs, GroupId);
}

qint64 TClientGroupRoutines::MainClientCount(qint64 GroupId)
{
    return CountOf(u"select count(1) cnt from clients where client_group_id = :1"_qs, GroupId);
}

qint64 TClientGroupRoutines::AdditionalClientCount(qint64 GroupId)
{
    return CountOf(u"select count(1) cnt from clients_groups_belongs where client_group_id = :1"_qs, GroupId);
}

void TClientGroupRoutines::DeleteMemberships(qint64 GroupId)
{
    CurrentDBConnection()->Execute(u"delete from clients_groups_belongs where client_group_id = :1"_qs,
                                   QVariantList{QVariant(GroupId)}, {});
}

// to_regclass returns null for an unknown table instead of raising an error, so the question can
// be asked before any statement uses the table.
bool TClientGroupRoutines::HasSourcesTable()
{
    return CurrentDBConnection()
        ->Select(u"select to_regclass('client_groups_sources') is not null"_qs, QVariantList{})
        .toBool();
}

// Granting an access that exists already changes nothing, because the insert skips a conflicting
// row.
void TClientGroupRoutines::GrantAccess(TbuDBConnection *Db, qint64 GroupId, const QList<qint64> &PersonalIds)
{
    ExecuteForEach(Db,
                   u"insert into personal_client_groups (personal_id, client_group_id) values (:1, :2) "
                   "on conflict do nothing"_qs,
                   GroupId, PersonalIds);
}

void TClientGroupRoutines::RevokeAccess(TbuDBConnection *Db, qint64 GroupId, const QList<qint64> &PersonalIds)
{
    ExecuteForEach(Db, u"delete from personal_client_groups where personal_id = :1 and client_group_id = :2"_qs, GroupId,
                   PersonalIds);
}
