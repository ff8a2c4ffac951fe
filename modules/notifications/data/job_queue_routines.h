#pragma once
// The server jobs' queues as the billing console reads, counts and clears them: the queue
// routines cover the notifications' own queues too, so they live here and the console reaches
// them through its hooks (billing/data/console_routines.h, filled by RegisterNotificationHooks).

#include "billing/data/console_routines.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class TbuDBConnection;

namespace TJobQueues {

// The queue sizes of the console's jobs (every one, or the one of the code and company when
// ACode is not empty), keyed by code and company; a job without a queue is left out.
QHash<QPair<QString, qint64>, qint64> Counts(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId);
// The size of one job's queue; 0 for a job without one.
qint64 Count(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId);
// The queue of the job and company, at most AMax rows (all when AMax is not above 0).
QList<TJobQueueRow> View(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId, qint64 AMax);
// Clears the queue in a unit of work of its own; the number of rows cleared.
qint64 Clear(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId);
// The client notification job: this user's marked client notifications queued under his id
// (the number newly queued), and taken out again (the number taken), each in a unit of its own.
qint64 QueueNotifyClients(TbuDBConnection *ADB);
qint64 UnqueueNotifyClients(TbuDBConnection *ADB);

// Fills the console's hooks in with these.
void Register();

} // namespace TJobQueues
