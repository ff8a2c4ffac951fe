#pragma once
// Ignored resources: names of a source's resources that rating skips for a resource type during
// a period. The names a user types are collected, checked against the client resources in use
// in that period, and saved together; a period that overlaps another entry's of the same name
// is refused by the database.

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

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

QList<qint64> ParseWireIdList(const QString &AText);

// Builds one entry per collected name from a pattern entry.
QList<TIgnoredWire> IgnoredWiresFromNames(const TIgnoredWire &APattern, const QStringList &ANames);

// One row of the ignored resources window: the entry with the names of its source and type.
struct TIgnoredWireRow
{
    TIgnoredWire Entry;
    QString SourceName, WireTypeName;
};

class TIgnoredWireRoutines
{
public:
    // The ids of client resources of the same name, source and type in use during each entry's
    // period (get_wires_inuse), gathered without repetition. A listed id that is not a number
    // raises.
    static QList<qint64> WiresInUse(TbuDBConnection *ADB, const QList<TIgnoredWire> &AEntries);
    // Saves the entries (new ones inserted, others updated) as one unit of work: all or none.
    // Raises "Укажите названия ресурсов" for none; the database refuses an overlapping period.
    // Returns the entries with their ids.
    static QList<TIgnoredWire> Save(TbuDBConnection *ADB, QList<TIgnoredWire> AEntries);
    // The entries of a source and type.
    static QList<TIgnoredWire> Load(TbuDBConnection *ADB, qint64 ASourceId, const QString &AWireType);
    // Removes every entry of the source, type and name (an empty name: the entries without
    // name), committed at once.
    static void Delete(TbuDBConnection *ADB, qint64 ASourceId, const QString &AWireType, const QString &AName);

    // The entries of the resource types of a service class whose period overlaps AFrom..ATo, by
    // name and start.
    static QList<TIgnoredWireRow> Rows(TbuDBConnection *ADB, const QString &AServiceClass, const QDate &AFrom,
                                       const QDate &ATo);

    // ---- the choices of the entry dialog and the window ----

    // The name of a service class; empty when there is none.
    static QString ServiceClassName(TbuDBConnection *ADB, const QString &AServiceClass);
    // The service classes by code: (code, name).
    static QList<QPair<QString, QString>> ServiceClasses(TbuDBConnection *ADB);
    // The sources by name, of one class when given: (id, name).
    static QList<QPair<qint64, QString>> Sources(TbuDBConnection *ADB, const QString &AServiceClass);
    // The resource types of a source's class, and those its protocol lists (empty for none).
    static QPair<QString, QString> SourceWireTypes(TbuDBConnection *ADB, const QVariant &ASourceId);
};
