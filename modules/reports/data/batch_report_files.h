#pragma once
// Report files per client: the run's parameters and the client of each file, in the session's
// temporary tables that the templates' queries read; the file name of a client from the mask.

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

class TbuDBConnection;

struct TBatchReportParams
{
    QDate From, To;
    bool GenerateNull = false;
    int CallsPayType = -1;  // -1: the base form, without the call options
    int CallsCallType = -1;
};

// Replaces the run's parameter row; the caller's transaction holds it until the run ends.
void WriteBatchReportParams(TbuDBConnection *ADB, const TBatchReportParams &AParams);
// The client of the next file: the only row of cause 4 in clients_temp.
void SetBatchReportClient(TbuDBConnection *ADB, qint64 AClientId);
// The codes of the clients, by id (a client not found is left out); refused in a program
// without clients.
QHash<qint64, QString> ClientCodes(TbuDBConnection *ADB, const QList<qint64> &AIds);

// "%client%" (made safe for a file name), "%date_from%", "%date_to%" and "%date%" in the mask,
// the dates written with the date format ("MMYYYY", "DD.MM.YYYY" and the like).
QString BatchReportFileName(const QString &AMask, const QString &AClientCode, const QString &ADateFormat, const QDate &AFrom,
                            const QDate &ATo, const QDate &AWorkDate);

// A file name of the run not used by an earlier client of it: a mask without "%client%", or two
// codes made alike, would have the later file replace the earlier. The second gets "_[2]", the
// third "_[3]"; AUsed holds the run's names so far.
QString UniqueRunFileName(const QString &AName, QSet<QString> &AUsed);
