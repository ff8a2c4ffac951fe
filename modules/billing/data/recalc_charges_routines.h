#pragma once
// The recalculation of periodic charges: the queue jt_rperiodic_services, the marking of the
// queued services that have operations for the check before it, and the start of the job.

#include <QDateTime>
#include <QList>
#include <QString>

class TbuDBConnection;

class TRecalcChargesRoutines
{
public:
    explicit TRecalcChargesRoutines(TbuDBConnection *ADB) : FDB(ADB) {}

    // Queues the period for the service groups (none: all), or for the services of the first
    // group; a row equal to a queued one is not queued again. Does not commit.
    void Queue(const QDateTime &AFrom, const QDateTime &ATo, const QString &AOperType,
               const QList<qint64> &ASrvGroupIds, const QList<qint64> &AServiceIds) const;
    // Marks in services_temp (cause 0) the queued services of the accounting table that have
    // operations in their period, and runs the check of bvx_service over them. Does not commit.
    void MarkForCheck(const QString &ATableName) const;
    // Starts the recalculation job and commits.
    void StartJob() const;

private:
    TbuDBConnection *FDB;
};
