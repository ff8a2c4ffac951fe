#pragma once
// The usage-record sources of a service class as their list shows them, the classes that have
// resource types, and the deletion of sources as one unit of work.

#include <QDateTime>
#include <QList>
#include <QString>

class TbuDBConnection;

struct TSourceRow
{
    qint64 Id = 0;
    QString ServiceClass, Code, Name, Protocol, ProtocolName;
    // The company and branch the source belongs to (empty when none is named).
    QString Company, CompanyInfo;
    bool Active = true, Virtual = false;
    QDateTime BeginDate, MaxCallDt, LastTariffDt;
    qint64 MinPeriodAlert = 0;
    // Empty when never checked.
    QString CheckOk;
};

// The sources of the class (all for an empty one): active ones first, each group by name.
QList<TSourceRow> SourceRows(TbuDBConnection *ADB, const QString &AServiceClass);

struct TServiceClassItem
{
    QString Code, Name;
};
// The service classes that have resource types.
QList<TServiceClassItem> SourceServiceClasses(TbuDBConnection *ADB);

// Deletes the sources; all or none, committed.
void DeleteSources(TbuDBConnection *ADB, const QList<qint64> &AIds);

// The question before deleting: one source by its name in double quotes, several by their count.
QString DeleteSourcesQuestion(const QList<QString> &ANames);
