#pragma once
// Ignored resources: names of a source's resources that rating skips for a resource type during
// a period. The names a user types are collected, checked against the client resources in use
// in that period, and saved together; a period that overlaps another entry's of the same name
// is refused by the database.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

// The names of a names memo: each line trimmed, empty ones dropped, sorted case-sensitively,
// without repeats.
QStringList CollectIgnoredNames(const QString &AText);

struct TIgnoredWire
{
    qint64 Id = 0;
    qint64 SourceId = 0;
    QString WireType, Name;
    QDate BeginDt, EndDt; // a null end is open
    bool IsActive = true;
    QString IgnoreMode = QStringLiteral("F"); // F any use, U only among the unknown records
    QString Remark;
};

// The ignore modes and their names.
QString IgnoreModeName(const QString &AMode);

// The resource types whose classes allow ignored resources (only class 'I').
bool ServiceClassAllowsIgnoredWires(const QString &AServiceClass);

// The ids of client resources of the same name, source and type in use during each entry's
// period (get_wires_inuse), gathered without repetition. A listed id that is not a number raises.
QList<qint64> FindWiresInUse(TbuDBConnection *ADB, const QList<TIgnoredWire> &AEntries);
QList<qint64> ParseWireIdList(const QString &AText);

// Saves the entries (new ones inserted, others updated) as one unit of work: all or none.
// Raises "Укажите названия ресурсов" for none; the database refuses an overlapping period.
// Returns the entries with their ids.
QList<TIgnoredWire> SaveIgnoredWires(TbuDBConnection *ADB, QList<TIgnoredWire> AEntries);

// Builds one entry per collected name from a pattern entry.
QList<TIgnoredWire> IgnoredWiresFromNames(const TIgnoredWire &APattern, const QStringList &ANames);

// The entries of a source and type, and of the period (overlap) when given.
QList<TIgnoredWire> LoadIgnoredWires(TbuDBConnection *ADB, qint64 ASourceId, const QString &AWireType);

// Removes every entry of the source, type and name (an empty name: the entries without name),
// committed at once.
void DeleteIgnoredWire(TbuDBConnection *ADB, qint64 ASourceId, const QString &AWireType, const QString &AName);
