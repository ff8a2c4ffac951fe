#pragma once
// Limit sets as their page and dialog read and write them: the versions of the sets, the limits
// of a set, the rows of the set dialog (every limitable entity once), and the versioning calls.
// The copy, the dialog's writes and its commit are one unit of work: CopyLimitSet and SaveLimitSet
// never commit, DeleteLimitSet and PublishLimitSet commit their own.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

class TbuDBConnection;

struct TLimitSetRow
{
    qint64 Id = 0, RootId = 0, PrevId = 0, Creator = 0;
    QString RowStatus, Name;
    QDate BeginDt, EndDt;
    QDateTime FromDt, TillDt;
    bool IsPublished() const { return RowStatus == u"PUB"; }
    bool IsWorkingCopy() const { return RowStatus == u"UPD" || RowStatus == u"FIX"; }
};

struct TLimitRow
{
    qint64 LimitId = 0; // 0: not stored yet
    QString Entity, EntityName, Units, UnitsName;
    QString Value; // exact decimal text, empty for none
};

class TLimitSetRoutines
{
public:
    TLimitSetRoutines() = delete;

    // The sets; only published ones when APublicOnly. A valid AStateDate keeps the sets whose period
    // holds it, a valid AAccessDate the versions in force at that processing time.
    static QList<TLimitSetRow> Sets(TbuDBConnection *ADB, bool APublicOnly, const QDate &AStateDate,
                                    const QDateTime &AAccessDate);
    static bool Set(TbuDBConnection *ADB, qint64 AId, TLimitSetRow &ARow);
    // The limits shown for a set: of the working copy itself in edit mode, else those in force of
    // the root (ASetId is then the root's id).
    static QList<TLimitRow> Limits(TbuDBConnection *ADB, qint64 ASetId, bool AEditMode);
    // Every limitable entity once, with the set's unit and value where it has one (ASetId 0: none).
    static QList<TLimitRow> EntryRows(TbuDBConnection *ADB, qint64 ASetId);
    // The units each entity allows: entity → (units, name) pairs.
    static QMap<QString, QList<QPair<QString, QString>>> EntityUnits(TbuDBConnection *ADB);

    // A working copy of a published set ("UPD" update, "FIX" fixup); its id. No commit.
    static qint64 CopyLimitSet(TbuDBConnection *ADB, qint64 AId, bool AFixup);
    // Writes the set (AId not positive: a new one, its own root, created by the current user) and
    // its limits: rows without units are removed, the others stored. The set's id. No commit.
    static qint64 SaveLimitSet(TbuDBConnection *ADB, qint64 AId, const QString &AName, const QDate &ABeginDt,
                               const QDate &AEndDt, const QList<TLimitRow> &ARows);
private:
    static qint64 WriteLimitSet(TbuDBConnection *ADB, qint64 AId, const QString &AName, const QDate &ABeginDt,
                                const QDate &AEndDt, const QList<TLimitRow> &ARows);

public:
    // Deletes a set (see delete_limit_set), committed; the version it came from, or 0.
    static qint64 DeleteLimitSet(TbuDBConnection *ADB, qint64 AId);
    // Publishes a working copy, committed; raises when the server refuses.
    static void PublishLimitSet(TbuDBConnection *ADB, qint64 AId);
};
