#pragma once
// The options of the client-status and resource-transfer jobs. Each OK of their dialogs queues a
// task of its own (a row of options, for the status job with its own chosen clients) that the
// job works once; the last task the user queued gives the dialog its starting values.

#include <QDate>
#include <QList>
#include <QString>

class TbuDBConnection;

struct TClientStatusOptions
{
    QDate DateFrom, DateOn;       // DateFrom invalid: from the first bill
    bool AllClients = false;
    qint64 ClientGroupId = 0;     // 0: every group
    int Physical = -1;            // -1 all, 0 legal entities, 1 persons
    QString ExclAccountFilter;    // comma-separated masks of account names
    QList<qint64> ClientIds;      // the clients chosen one by one
};

struct TTransferWireOptions
{
    QDate DateOn;
    qint64 ClientGroupId = 0;
    qint64 SourceIdFrom = 0, SourceIdTo = 0;
};

// The default period of the status job for the work date: the three full months before its month.
void DefaultClientStatusPeriod(const QDate &AWorkDate, QDate &AFrom, QDate &AOn);

// The user's last queued options, or false when he has queued none (the chosen clients are
// never carried over).
bool LastClientStatusOptions(TbuDBConnection *ADB, TClientStatusOptions &AOptions);
bool LastTransferWireOptions(TbuDBConnection *ADB, TTransferWireOptions &AOptions);

// Queue a task in a unit of work of their own; the task's id. Raise with the server's message
// (nothing queued) on bad input.
qint64 QueueClientStatus(TbuDBConnection *ADB, const TClientStatusOptions &O, qint64 ACompanyId);
qint64 QueueTransferWire(TbuDBConnection *ADB, const TTransferWireOptions &O, qint64 ACompanyId);

// Id and name pairs of the client groups, the clients and the sources (active first).
QList<QPair<qint64, QString>> JobOptionClientGroups(TbuDBConnection *ADB);
QList<QPair<qint64, QString>> JobOptionClients(TbuDBConnection *ADB);
QList<QPair<qint64, QString>> JobOptionSources(TbuDBConnection *ADB);
