#pragma once
// Unrated records grouped by the field that explains their reason, the operations on one group
// (each matches its group exactly and does nothing when the group changed since it was shown),
// and the broken records of a class: listed, returned to loading and deleted.

#include <QList>
#include <QPair>
#include <QString>

class TbuDBConnection;

// What a list of unrated records shows.
struct TUnknownFilter
{
    QString ServiceClass = QStringLiteral("T");
    QString Reason;        // empty: the summary, grouped by reason
    qint64 SourceId = 0;   // 0: every source
    qint64 Mode = 0;       // 0 all, 1 not marked, 2 marked for processing
    QString DateFrom, DateTo; // "yyyy-mm-dd" or empty for an open end; the end day is included
    bool SkipZeroValue = false;
    bool BySource = false;
    bool Deleted = false; // the records marked for deletion, else the others
};

struct TUnknownGroup
{
    qint64 SourceId = 0; // 0 unless grouped by source
    QString SourceName;
    bool ValueIsNull = false;
    QString Value, Name;
    QString MinDt, MaxDt;
    qint64 Count = 0, Marked = 0, MarkedDeleted = 0;
};

enum class TUnknownOp { Mark, Unmark, Delete, CallType, Change, MarkDeleted, UnmarkDeleted };

// What a change writes: the call type when given, the flags when ChangeFlags (empty clears
// them). The changed records go to the next UNKNOWN run.
struct TUnknownChange
{
    QString CallType;
    bool ChangeFlags = false;
    QString Flags;
};

// The service classes that keep unrated records (code, name).
QList<QPair<QString, QString>> UnknownServiceClasses(TbuDBConnection *ADB);
// The reasons the records of the class carry now, by the order of the known reasons.
QStringList UnknownReasons(TbuDBConnection *ADB, const QString &AServiceClass);
// The sources of the class (id, name).
QList<QPair<qint64, QString>> UnknownSources(TbuDBConnection *ADB, const QString &AServiceClass);
// The call types of the class (code, name).
QList<QPair<QString, QString>> CallTypesOfClass(TbuDBConnection *ADB, const QString &AServiceClass);
// The caption of the group column for the filter's reason.
QString UnknownGroupCaption(TbuDBConnection *ADB, const TUnknownFilter &AFilter);
QList<TUnknownGroup> LoadUnknownGroups(TbuDBConnection *ADB, const TUnknownFilter &AFilter);
// Runs the operation on one group as shown (its Count), in a unit of work of its own; the
// number of records touched. A group that changed is refused with the database's message.
qint64 UnknownGroupOp(TbuDBConnection *ADB, TUnknownOp AOp, const TUnknownFilter &AFilter, const TUnknownGroup &AGroup,
                      const TUnknownChange &AChange = TUnknownChange());

// One unrated record of a group.
struct TUnknownRecord
{
    QString CallDt, Source, Wire, Phone, Value, CallType, Reason;
    bool Marked = false;
    QString ExtIn, ExtOut, HWA, Flags;
    qint64 Id = 0;
    bool MarkedDeleted = false;
    qint64 SourceId = 0;
    QString CallTypeCode, CallDtIso; // the code and "yyyy-MM-dd HH:mm:ss"
    // The class, the call type's direction, and how far the rating got: the destination code, the
    // resource's type, its service, client and group, the service's plan ("" where unknown).
    QString ServiceClassName, Direction, PhoneCode, WireType, Service, ServiceGroup, TariffPlan;
    // How long the source collected the record, in seconds ("" when it did not tell).
    QString Duration;
};
// Runs a mark, unmark, deletion mark or unmark, or a change (TUnknownOp) on chosen records in a
// unit of work of its own; the number changed.
qint64 UnknownRecordsOp(TbuDBConnection *ADB, TUnknownOp AOp, const QList<qint64> &AIds,
                        const TUnknownChange &AChange = TUnknownChange());
// At most AMax records (none above 0: all of them).
QList<TUnknownRecord> LoadUnknownRecords(TbuDBConnection *ADB, const TUnknownFilter &AFilter,
                                         const TUnknownGroup &AGroup, qint64 AMax);
// The group field of the filter's reason: "reason" (the summary), "wire", "phone", "service_id"
// or "call_type".
QString UnknownGroupField(TbuDBConnection *ADB, const TUnknownFilter &AFilter);

// A broken record.
struct TBrokenRecord
{
    qint64 Id = 0;
    QString LoadDt, Source, FileName, Raw, Error;
    qint64 LineNo = 0;
    // What the protocol could cut from the line ("" where nothing).
    QString CallDt, Wire, Phone, Value, ExtIn, ExtOut, HWA, Flags;
    // "[code] name" of the direction and of the call type (an internet record's class); empty
    // without a code, the name "( неизв. ... )" for a code not known. When it was last written.
    QString Direction, CallType, LastDt;
    // How long the source collected the record, in seconds, as the line gave it.
    QString Duration;
};
// The service classes that keep broken records (code, name).
QList<QPair<QString, QString>> BrokenServiceClasses(TbuDBConnection *ADB);
// The broken records of the class loaded in the period, at most AMax.
QList<TBrokenRecord> LoadBrokenRecords(TbuDBConnection *ADB, const QString &AServiceClass, const QString &ADateFrom,
                                       const QString &ADateTo, qint64 AMax);
// Sends the records back to loading: read again by their protocol, they leave the broken ones.
void ReturnBrokenRecords(TbuDBConnection *ADB, const QList<qint64> &AIds);
qint64 DeleteBrokenRecords(TbuDBConnection *ADB, const QList<qint64> &AIds);
// Corrects the line of a broken record (to be returned afterwards).
void CorrectBrokenRecord(TbuDBConnection *ADB, qint64 AId, const QString &ARaw);
