#pragma once
// Client groups without a window: the containers of the groups and of their link tables, the
// walk over a group's parents, and what the deletion of a group checks and removes; over the
// session's database and connection.
#include "containers/container_types.h"

#include <QList>
#include <QString>

class TbuDataContainer;
class TbuDBConnection;

// The session's client_groups (nil without a session).
TbuDataContainer *ClientGroupsContainer();
// A link table of client groups (its owner key and client_group_id), made in the session's
// container database on first use: "clients_groups_belongs", "notifications_client_groups",
// "client_groups_sources".
TbuDataContainer *ClientGroupLinksContainer(const QString &ATable);
// The parents of a group from its direct parent up to the root, as far as they are in the
// container; the walk stops at a repeat, so a cycle in the data ends it.
QList<TbuRecord> ClientGroupParents(TbuDataContainer *AContainer, TbuRecord ARecord);
// Whether ACandidate may become the parent of AGroupId: not the group itself, none of its
// descendants and, unless ACheckCurrentParent is false, not its present parent.
bool IsValidParentGroup(TbuDataContainer *AContainer, qint64 AGroupId, qint64 ACandidate, bool ACheckCurrentParent);
// "клиента" after 1, 21...; "клиентов" otherwise.
QString ClientsWordGenitive(qint64 N);

class TClientGroupRoutines
{
public:
    TClientGroupRoutines() = delete;

    // What keeps a group from going: its child groups, the clients it is the main group of,
    // and the clients it is an additional group of.
    static qint64 ChildGroupCount(qint64 GroupId);
    static qint64 MainClientCount(qint64 GroupId);
    static qint64 AdditionalClientCount(qint64 GroupId);
    // Removes the group's additional memberships (in the caller's transaction).
    static void DeleteMemberships(qint64 GroupId);

    // Whether the database has the table of the groups' sources.
    static bool HasSourcesTable();
    // Gives or takes the staff's access to the group, one row each (in the caller's unit of work).
    static void GrantAccess(TbuDBConnection *Db, qint64 GroupId, const QList<qint64> &PersonalIds);
    static void RevokeAccess(TbuDBConnection *Db, qint64 GroupId, const QList<qint64> &PersonalIds);
};
