#pragma once
// The database side of the people of a client: contact persons with their contacts, the staff
// lists and a client's staff access. Each call works in the caller's transaction; the screens
// wrap the writes in their unit of work (people_work.h).

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

class TbuDBConnection;
class TbuDataContainer;

struct TContactTypeRow
{
    qint64 Id = 0;
    QString Name;
    QString Position; // the position a new person of the type gets
};

class TContactPersonRoutines
{
public:
    TContactPersonRoutines() = delete;

    // The contact types by name.
    static QList<TContactTypeRow> ContactTypes(TbuDBConnection *AConnection);
    static void Delete(TbuDBConnection *AConnection, qint64 APersonId);
};

// Writes the collected persons of ATemp as contact persons of the client, in the caller's
// transaction (the client's own save); rows without a last name are left out. Returns how many
// were written.
int SaveTempContactPersons(TbuDBConnection *AConnection, TbuDataContainer *ATemp, qint64 AClientId);

struct TStaffGroupRow
{
    qint64 Id = 0;
    QString Name;
    bool HasMembers = false; // a staff member's main group or an additional membership
};

class TStaffRoutines
{
public:
    TStaffRoutines() = delete;

    // The additional group memberships: staff id -> groups.
    static QHash<qint64, QSet<qint64>> GroupBelongs(TbuDBConnection *AConnection);
    // The staff groups by name.
    static QList<TStaffGroupRow> Groups(TbuDBConnection *AConnection);
    // The session's list of staff to leave out of a choice (personal_tmp) becomes AIds.
    static void SetIgnored(TbuDBConnection *AConnection, const QList<qint64> &AIds);
    // The condition of a staff list without the staff to leave out.
    static QString NotIgnoredCondition();
    // The conditions of the staff who see a client, on the staff id column APersonalId: the bind
    // :pid (the owner) or those given the client (:cid), or those given the client group (:gid).
    static QString ClientAccessCondition(const QString &APersonalId);
    static QString GroupAccessCondition(const QString &APersonalId);
    // Lets the staff see the client (those who may already stay as they are), or no longer.
    static void GrantClient(TbuDBConnection *AConnection, const QList<qint64> &AIds, qint64 AClientId);
    static void RevokeClient(TbuDBConnection *AConnection, const QList<qint64> &AIds, qint64 AClientId);
};
