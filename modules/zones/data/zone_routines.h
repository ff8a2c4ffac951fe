#pragma once
// The database side of the zones and destination codes screens: schemes, the zone tree of a
// scheme, the codes found by a search text with their parents and children, the links of a zone
// or a code, and the writes (links, moves, deletions), each in one transaction of its own that
// also holds the re-rating marks its change makes. The writes return how many rated calls they
// marked for re-rating.

#include <QDate>
#include <QList>
#include <QString>

class TbuDBConnection;

struct TZoneScheme
{
    qint64 Id = 0;
    QString Name;
};

struct TZoneRow
{
    qint64 Id = 0, ParentId = 0;
    QString Name, Num, CallType;
    qint64 Codes = 0; // codes linked at any time
};

// A found code; Flag 0 a match, -1 a parent of one, 1 a child of one.
struct TCodeRow
{
    qint64 Id = 0, ParentId = 0;
    QString FullCode, Name;
    int Flag = 0;
};

// A link of a code to a zone; null dates are open ends.
struct TZoneLink
{
    qint64 Id = 0, CodeId = 0, ZoneId = 0, ServiceGroupId = 0;
    QString FullCode, CodeName, ZoneName, SchemeName;
    QDate Begin, End;
};

// A run of duplicate codes: one key (grid, scheme, service class, direction, source, full code)
// with overlapping periods.
struct TDuplicateRow
{
    QString Grid, Scheme, ServiceClass, FullCode;
    QDate Begin, End;
    qint64 Count = 0;
    QList<qint64> CodeIds;
};

class TZoneRoutines
{
public:
    static QList<TZoneScheme> Schemes(TbuDBConnection *DB);
    // The zones of a scheme, parents before their children.
    static QList<TZoneRow> Zones(TbuDBConnection *DB, qint64 SchemeId);
    // The scheme of a zone, 0 when it has none.
    static qint64 SchemeOfZone(TbuDBConnection *DB, qint64 ZoneId);
    static QList<TZoneLink> LinksOfZone(TbuDBConnection *DB, qint64 ZoneId);
    static QList<TZoneLink> LinksOfCode(TbuDBConnection *DB, qint64 CodeId);
    // Codes by a search text over their full codes (* any text, ? one character, a closing
    // backslash for an exact match), with the matches' parents and children when asked.
    static QList<TCodeRow> FindCodes(TbuDBConnection *DB, const QString &Mask, bool WithParents, bool WithChildren);

    static qint64 AddZone(TbuDBConnection *DB, qint64 SchemeId, qint64 ParentId, const QString &Name, const QString &Num,
                          const QString &ServiceClass, const QString &CallType);
    // A new code under ParentId (0: a root); its full code is built by the database. Marked gets
    // the calls that the new code may rate differently.
    static qint64 AddCode(TbuDBConnection *DB, qint64 ParentId, const QString &Code, const QString &Name,
                          const QString &ServiceClass, const QString &CallType, qint64 *Marked = nullptr);
    static QString FullCode(TbuDBConnection *DB, qint64 CodeId);
    static QList<TCodeRow> CodesByIds(TbuDBConnection *DB, const QList<qint64> &CodeIds);
    static QList<TDuplicateRow> Duplicates(TbuDBConnection *DB);

    static qint64 LinkCode(TbuDBConnection *DB, qint64 CodeId, qint64 ZoneId, const QDate &Begin, const QDate &End);
    static qint64 SetLinkPeriod(TbuDBConnection *DB, qint64 LinkId, const QDate &Begin, const QDate &End);
    static qint64 Unlink(TbuDBConnection *DB, const QList<qint64> &LinkIds);
    // The code leaves OldZone on the day before Date and is in NewZone from Date on.
    static qint64 MoveCode(TbuDBConnection *DB, qint64 CodeId, qint64 OldZoneId, qint64 NewZoneId, const QDate &Date,
                           bool MoveTariffRows);
    static qint64 DeleteZones(TbuDBConnection *DB, const QList<qint64> &ZoneIds);
    // How many codes deleting these removes, the whole subtrees counted.
    static qint64 CodeSubtreeCount(TbuDBConnection *DB, const QList<qint64> &CodeIds);
    static qint64 DeleteCodes(TbuDBConnection *DB, const QList<qint64> &CodeIds);
};
