#pragma once
// The links of services and resources of one service group (service_client_wires): the objects
// a link may name, the owner's links, and their writing.

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class TbuDBConnection;

class TServiceWireLinkRoutines
{
public:
    // An object a link may name: a resource of the group (by service) or a service of the group
    // that is not telephony (by resource).
    struct TObject
    {
        qint64 Id = 0;
        qint64 ParId = 0; // the parent resource of a dependent resource
        QString Name;
        QDate BeginDt, EndDt;
    };
    // One link row; an invalid date is empty.
    struct TLink
    {
        qint64 LinkId = 0; // 0: a new link
        qint64 ObjId = 0;
        QVariant Qty; // double, or null
        QDate BeginDt, EndDt;
    };

    explicit TServiceWireLinkRoutines(TbuDBConnection *ADB) : FDB(ADB) {}

    // AByService: the owner is a service and the objects are resources; else the other way round.
    QList<TObject> Objects(bool AByService, qint64 AServiceGroupId) const;
    // The owner's links, latest first.
    QList<TLink> Links(bool AByService, qint64 AOwnerId) const;
    // Deletes the links ADeleted and writes ALinks (a new one when its LinkId is 0; an empty
    // begin keeps the row's own, or today for a new one); with AAutoCommit commits, and rolls
    // back on a failure. Links of one resource and service whose periods overlap are refused.
    void Write(bool AByService, qint64 AOwnerId, const QList<TLink> &ALinks, const QList<qint64> &ADeleted,
               bool AAutoCommit) const;

private:
    TbuDBConnection *FDB;
};
