#pragma once
// The outer (agent or operator) parent groups of a service group by period (outer_sgroups).

#include "base/phisical_fields.h"

#include <QList>
#include <QString>

class TbuDBConnection;

struct TOuterSGLink
{
    qint64 Id = 0; // 0: not in the database yet
    qint64 ParServiceGroupId = 0;
    QString ParName;
    TDateTime BeginDt = 0, EndDt = 0; // EndDt 0: open end
    TDateTime FromDt = 0, TillDt = 0; // validity of the link row; 0: open
    QString ChangerName;
    bool Modified = false;
};

class TOuterSGroupRoutines
{
public:
    explicit TOuterSGroupRoutines(TbuDBConnection *ADB) : FDB(ADB) {}

    // The links of the group by begin.
    QList<TOuterSGLink> Links(qint64 AServiceGroupId) const;
    // Deletes ADeleted and writes the new and modified links of the group; a new link gets its
    // id here. With AAutoCommit in a unit of work of its own, else in the caller's transaction.
    void Save(qint64 AServiceGroupId, QList<TOuterSGLink> &ALinks, const QList<qint64> &ADeleted,
              bool AAutoCommit) const;
    // The display name of a service group.
    QString GroupName(qint64 AServiceGroupId) const;

private:
    TbuDBConnection *FDB;
};
