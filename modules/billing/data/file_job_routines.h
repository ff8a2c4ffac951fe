#pragma once
// The loaded usage-record files and the jobs over whole files: the files as the lists show them,
// the resources and sources a FREBILL request may name, queuing files for FUNKNOWN, FREBILL,
// RELOAD_STAT_NF and RELOAD_K4, processing one file again at once, and queuing the mailing of
// payment documents and of call listings. Every queuing is one unit of work of its own.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class TbuDBConnection;

struct TFileSource
{
    qint64 Id = 0;
    QString Name;
    qint64 SourceId = 0;
    QString Source, Protocol, ProtocolName;
    QDateTime BegDt, EndDt, CreateDt;
    qint64 Processed = 0, Success = 0, Ignored = 0, Unknowns = 0, CallsQty = 0, TariffQty = 0, UnknQty = 0,
           BrokQty = 0;
};

// The loaded files whose span meets the period (an invalid end is no bound; a file without
// records stands at its loading time), by name masks ("a*,b?"), service class and protocol
// (empty for any).
QList<TFileSource> FileSources(TbuDBConnection *ADB, const QDateTime &AFrom, const QDateTime &ATo,
                               const QString &AMask = QString(), const QString &AServiceClass = QString(),
                               const QString &AProtocol = QString());

// What the file jobs did to a file: "when|job|counts before|counts after", newest first.
QStringList FileJobHistory(TbuDBConnection *ADB, qint64 AFileId);

struct TUsageSource
{
    qint64 Id = 0;
    QString Name, Protocol, ServiceClass;
    bool Active = true;
};
// The sources of a class (and protocol, when given), by name.
QList<TUsageSource> UsageSources(TbuDBConnection *ADB, const QString &AServiceClass, const QString &AProtocol);

struct TJobWire
{
    qint64 Id = 0;
    QString Name;
    qint64 SourceId = 0;
    QString Source;
    QDateTime BeginDt, EndDt;
    QString ServiceGroup;
};
// The client resources of the class's sources active in the period, of one source (0 for all) and
// protocol (empty for any).
QList<TJobWire> FileJobWires(TbuDBConnection *ADB, const QString &AServiceClass, qint64 ASourceId,
                             const QString &AProtocol, const QDateTime &AFrom, const QDateTime &ATo);
// The resources of the newest FREBILL request.
QList<qint64> LastRebillWires(TbuDBConnection *ADB);

// Queues the files of the protocol and source (0 for all) whose first or last record is in the
// period for the job: FUNKNOWN with the load type 'u' or 'i', FREBILL with its resources (none
// for all), RELOAD_STAT_NF. The number of files queued; committed.
qint64 QueueFileJob(TbuDBConnection *ADB, const QString &AJob, const QDateTime &AFrom, const QDateTime &ATo,
                    qint64 ASourceId, const QString &AProtocol, const QString &ALoadType, const QList<qint64> &AWires);

struct TCdrTable
{
    qint64 Id = 0;
    QString Code, Name;
};
QList<TCdrTable> CdrTablesK4(TbuDBConnection *ADB);
// Whether the database processes files again from their primary data.
bool ReloadK4Available(TbuDBConnection *ADB);
// A month as the reprocessing takes it: "yymm"; empty for an invalid date.
QString MonthYymm(const QDate &AMonth);
// Queues files for RELOAD_K4; committed. The number queued.
qint64 QueueReloadK4(TbuDBConnection *ADB, const QList<qint64> &AFileIds, qint64 ATableId, const QString &AMonth1,
                     const QString &AMonth2);
// Processes one file again at once; committed.
void ReloadCdrK4(TbuDBConnection *ADB, qint64 AFileId, const QString &ATableCode, const QString &AMonth1,
                 const QString &AMonth2);

// Queues, for the clients, their documents dated in the period whose type each takes by e-mail;
// those queued already are left. One statement, committed; the number queued.
qint64 QueueBillMails(TbuDBConnection *ADB, const QList<qint64> &AClientIds, const QDate &AFrom, const QDate &ATo);

struct TListingMail
{
    QList<qint64> Groups;
    QDate From, To;
    QString OutFormat, ListingType, CallTypes, Period, Email;
    QDateTime StartTime;
};
// Queues the listings of the groups; committed; the number queued.
qint64 QueueListingMails(TbuDBConnection *ADB, const TListingMail &AMail);

// The choices of the listing mailing: listing types, call types and service classes with their
// class letter (empty for none), and the service-group types.
struct TListingChoice
{
    QString Code, Name, ServiceClass;
};
QList<TListingChoice> ListingTypes(TbuDBConnection *ADB);
// Whether the database tells the service groups' listing address (get_list_email).
bool ListingEmailAvailable(TbuDBConnection *ADB);
QList<TListingChoice> ListingCallTypes(TbuDBConnection *ADB);
// The classes that have a listing type of their own or where a listing type without class serves.
QList<TListingChoice> ListingServiceClasses(TbuDBConnection *ADB);
QList<TListingChoice> ServiceGroupTypes(TbuDBConnection *ADB);
// The printed-document codes that a template listing is made by.
QList<TListingChoice> DocPrintCodes(TbuDBConnection *ADB);
