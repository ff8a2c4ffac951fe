#pragma once
// Call listings of service groups: the groups of a client that have telephony, the listing types,
// one listing made by the server from typed arguments, and the files of a batch run.

#include "base/listing_names.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <functional>

class TbuDBConnection;

struct TListingGroup
{
    qint64 Id = 0;
    QString Name;
    QString ContractIdent;
    QString ClientCode;
    QString ClientName;
};

struct TListingType
{
    QString Code;
    QString Name;
};

enum class TListingFormat { Text, Csv, Pdf };

struct TListingRequest
{
    QString ListType;
    QDate D1;
    QDate D2;
    QString CallTypes; // empty: every type
    TListingFormat Format = TListingFormat::Text;
    // The server sends the listing's statement to the debug window (the single listing only).
    bool SqlLogging = false;
};

QString ListingFormatCode(TListingFormat AFormat);
// The checks of a run: "Выберите тип распечатки", "Укажите диапазон дат".
void CheckListingRequest(const TListingRequest &ARequest);
// A listing error that only says there is no data.
bool IsNoDataError(const QString &AMessage);

// A client's groups that have a traffic service, of AServiceClass when one is given.
QList<TListingGroup> ListingGroupsOfClient(TbuDBConnection *ADB, qint64 AClientId,
                                           const QString &AServiceClass = QStringLiteral("T"));
// Types of the class and those without one.
QList<TListingType> ListingTypes(TbuDBConnection *ADB, const QString &AServiceClass);
// The call types of a class by code (none without a class).
QList<TListingType> ListingCallTypes(TbuDBConnection *ADB, const QString &AServiceClass);
// Every service class: code and name.
QList<TListingType> PrintServiceClasses(TbuDBConnection *ADB);
// The listing's text as the server made it. At a debug level above 0 the call goes to the debug
// window first ("Run Script: ...").
QString RunListing(TbuDBConnection *ADB, qint64 AGroupId, const TListingRequest &ARequest);
// The debug level the listings follow: the connection's unless one was set (tests; -1 returns to
// the connection's).
int ListingDebugLevel();
void SetListingDebugLevel(int ALevel);
// The call of one listing as the debug window shows it.
QString ListingCallText(qint64 AGroupId, const TListingRequest &ARequest);

struct TListingFilesResult
{
    QStringList Written;   // files with a listing
    QStringList Empty;     // files left empty: the group had no data
};
// One file per group under the folder of ADirMask (relative masks under ABaseDir), named by
// AFileMask (the group's name when empty); a name already taken gets "_[n]". AWrite turns the
// listing text into the file's bytes (the PDF form for PDF). AProgress, when set, is called after
// each group and may raise EAbort to stop the run.
TListingFilesResult MakeListingFiles(TbuDBConnection *ADB, const QList<TListingGroup> &AGroups,
                                     const TListingRequest &ARequest, const QString &ADirMask,
                                     const QString &AFileMask, const QString &ABaseDir,
                                     const std::function<QByteArray(const QString &)> &AWrite,
                                     const std::function<void(int)> &AProgress = {});
// All listings one after another into one file, each followed by CR LF FF CR LF; the bytes
// written.
qint64 MakeListingSingleFile(TbuDBConnection *ADB, const QList<TListingGroup> &AGroups, const TListingRequest &ARequest,
                             const QString &AFileName, const std::function<void(int)> &AProgress = {});
// One mailing job row per group, all or none; the rows queued.
int QueueListingMails(TbuDBConnection *ADB, const QList<qint64> &AGroupIds, const TListingRequest &ARequest,
                      const QString &APeriod, const QString &AEmail, const QDateTime &AStart);
// Whether the mailing job "CL_SENDMAIL" is planned or running: rows queued now go with it.
bool ListingMailJobActive(TbuDBConnection *ADB);

// Document-list reports: the print codes of a service class (none without a class), and a run's
// template per group, in the groups' order.
struct TDocPrintType
{
    QString Code;
    QString Name;
};
QList<TDocPrintType> DocPrintTypes(TbuDBConnection *ADB, const QString &AServiceClass);

struct TDocListRow
{
    qint64 GroupId = 0;
    qint64 ReportId = 0; // 0: no template for the group
};
// Replaces this session's rows of lists_report_tmp by one per group: AReportId above 0 for all,
// else the template the database picks for the group on AOnDate and the print code (any code
// when empty). Returns the rows as stored.
QList<TDocListRow> FillDocListReports(TbuDBConnection *ADB, const QList<qint64> &AGroupIds, const QDate &AOnDate,
                                      const QString &ADocPrintCode, qint64 AReportId);

// The groups with a traffic service (of AServiceClass when given) of every client whose code or
// name holds AFilter (every client when empty), by client code, contract and name.
QList<TListingGroup> ListingGroupsSearch(TbuDBConnection *ADB, const QString &AFilter,
                                         const QString &AServiceClass = QStringLiteral("T"));
