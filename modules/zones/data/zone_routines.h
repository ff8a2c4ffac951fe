#pragma once
// The database side of the zones and destination codes screens: schemes, the zone tree of a
// scheme, the codes found by a search text with their parents and children, the links of a zone
// or a code, and the writes (links, moves, deletions), each in one transaction of its own that
// also holds the re-rating marks its change makes. The writes return how many rated calls they
// marked for re-rating.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class TbuDBConnection;

// The version of the phone-code search the database offers (1 without its version function),
// asked once per session.
int ZPCSearchVersion();

struct TZoneScheme
{
    qint64 Id = 0;
    QString Name;
    // 0 and empty: no code grid, no operator.
    qint64 GridId = 0;
    QString OperCode;
    // Empty: a scheme of every class.
    QString ServiceClass;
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
    QDate Begin, End; // the code's own period; invalid: open
    // False for a code the search's zone may not take (a current link in its scheme already).
    bool Linkable = true;
};

// A choice of a card's combo: the stored value and its name.
struct TZoneChoice
{
    QString Value, Name;
};

// A search of the code selector. Every part left empty restricts nothing; all values are bound.
struct TCodeSearch
{
    // The search line (a mask over the name and the full code: * any text, ? one character, a
    // closing backslash for an exact match, else the text anywhere), and also over the id.
    QString Text;
    bool ById = false;
    // Instead of the line: the code that serves this telephone number.
    QString FindNumber;
    // A class fixed by the caller: only codes of it (or of none). Or the classes marked.
    QString ServiceClass;
    QStringList ServiceClasses;
    // Call types marked in the filter: exactly these. Or the caller's: these or none.
    QStringList CallTypes, PresetCallTypes;
    // Codes whose call type may change pass any call-type filter.
    bool AddCanChangeCallType = false;
    // Zone schemes (with their code grids); CommonCodes adds the codes without a scheme.
    QList<qint64> ZoneGroupIds;
    bool CommonCodes = false;
    // Only codes linked to one of these zones (empty: anywhere).
    QList<qint64> ZoneIds;
    // These codes and their whole subtrees are never found.
    QList<qint64> ExcludeIds;
    // Only these codes (and their ancestors), every other part aside.
    bool CheckedOnly = false;
    QList<qint64> CheckedIds;
    bool WithParents = true, WithChildren = false;
    // A zone the codes are chosen for: only codes it may take are found, and each row shown
    // says whether it may be taken (the tree around the matches may hold codes linked already).
    qint64 LinkZoneId = 0;
};

// A link of a code to a zone; null dates are open ends.
struct TZoneLink
{
    qint64 Id = 0, CodeId = 0, ZoneId = 0, ServiceGroupId = 0;
    QString FullCode, CodeName, ZoneName, SchemeName;
    QDate Begin, End;
    // Client / contract / service group of a bound link, empty for an unbound one.
    QString ServiceGroupName;
    // 0 a link; -1 a row above a linked one, 1 a row below it (no link: Id 0).
    int Flag = 0;
};

// The master's search the links' list keeps to, over the linked row (the code of a zone's link,
// the zone of a code's link); an empty filter lists every link. Ids: 0 all, > 0 one, kNotSet
// none; Operator (the zone's scheme's): invalid all, null none; an empty call type item stands
// for the rows without one.
struct TLinkFilter
{
    QString ServiceClass;
    qint64 GridId = 0, SourceId = 0;
    QVariant Operator;
    QStringList CallTypes;
};

// A zone a code falls into: Level 1 the code is linked to it (at any time), 0 it is an ancestor
// of such a zone.
struct TCodeZoneRow
{
    qint64 Id = 0, ParentId = 0;
    QString Name, SchemeName;
    int Level = 0;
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
    // The zones of a scheme, parents before their children; only those valid on OnDate when it
    // is valid (a child whose parent is not valid then stands at the top). With a name mask (*
    // any text, ? one character, a trailing \ for the whole name; case ignored) only the zones
    // it finds and the parents above them.
    // SourceId (> 0 one source, kNotSet none) and CallTypes (an empty item for none) narrow the
    // zones found the same way.
    static QList<TZoneRow> Zones(TbuDBConnection *DB, qint64 SchemeId, const QDate &OnDate = QDate(),
                                 const QString &NameMask = QString(), qint64 SourceId = 0,
                                 const QStringList &CallTypes = {});
    // The scheme of a zone, 0 when it has none.
    static qint64 SchemeOfZone(TbuDBConnection *DB, qint64 ZoneId);
    // Only the links whose period holds OnDate when it is valid.
    static QList<TZoneLink> LinksOfZone(TbuDBConnection *DB, qint64 ZoneId, const QDate &OnDate = QDate(),
                                        const TLinkFilter &Filter = {});
    static QList<TZoneLink> LinksOfCode(TbuDBConnection *DB, qint64 CodeId, const QDate &OnDate = QDate(),
                                        const TLinkFilter &Filter = {});
    // The parents (Up) and children (Down), at any depth, of the linked rows of the links (their
    // codes when OverCode, else their zones) that are not linked rows themselves; a looped tree
    // stops at its first repeat. Those listed are valid on OnDate (when valid) and pass the filter,
    // which works over them as over the links' rows.
    static QList<TZoneLink> KinOfLinked(TbuDBConnection *DB, const QList<TZoneLink> &Links, bool OverCode, bool Up,
                                        bool Down, const QDate &OnDate = QDate(), const TLinkFilter &Filter = {});
    // The zones the code is linked to with all their ancestors; a linked zone stays at level 1
    // even when it is also the ancestor of another linked one.
    static QList<TCodeZoneRow> ZonesOfCode(TbuDBConnection *DB, qint64 CodeId);
    // Codes by a search text over their full codes (* any text, ? one character, a closing
    // backslash for an exact match), with the matches' parents and children when asked; only
    // codes active on OnDate when it is valid, and of ServiceClass when it is given.
    // Field: where the text is looked for, 'F' the full codes, 'C' the own codes, 'N' the names, 'I'
    // the ids; GridId and SourceId (when > 0) narrow the matches to a code grid and a source, and
    // kNotSet asks for the codes without one. Operator: invalid for all, null for the codes whose
    // scheme has no operator, else an operator's code. CallTypes: empty for all; an empty item
    // stands for the codes without a call type. CanChangeCallType: invalid for all, else 0 or 1
    // for the codes that may not or may change their call type.
    static constexpr qint64 kNotSet = -1;
    static QList<TCodeRow> FindCodes(TbuDBConnection *DB, const QString &Mask, bool WithParents, bool WithChildren,
                                     const QDate &OnDate = QDate(), const QString &ServiceClass = QString(),
                                     QChar Field = u'F', qint64 GridId = 0, qint64 SourceId = 0,
                                     const QVariant &Operator = QVariant(), const QStringList &CallTypes = {},
                                     const QVariant &CanChangeCallType = QVariant());

    // The codes of a selector's search: the matches (Flag 0) with their ancestors (-1) and,
    // when asked, their descendants (1); no condition at all gives the whole tree.
    static QList<TCodeRow> SearchCodes(TbuDBConnection *DB, const TCodeSearch &S);
    // The filters' lists: service classes, call types (Value "class letter"), zone schemes.
    static QList<TZoneChoice> ServiceClassChoices(TbuDBConnection *DB);
    static QList<TZoneChoice> CallTypeChoices(TbuDBConnection *DB);

    static qint64 AddZone(TbuDBConnection *DB, qint64 SchemeId, qint64 ParentId, const QString &Name, const QString &Num,
                          const QString &ServiceClass, const QString &CallType);
    // A new code under ParentId (0: a root); its full code is built by the database. Marked gets
    // the calls that the new code may rate differently.
    static qint64 AddCode(TbuDBConnection *DB, qint64 ParentId, const QString &Code, const QString &Name,
                          const QString &ServiceClass, const QString &CallType, qint64 *Marked = nullptr);
    static QString FullCode(TbuDBConnection *DB, qint64 CodeId);
    static QList<TCodeRow> CodesByIds(TbuDBConnection *DB, const QList<qint64> &CodeIds);
    // The duplicated codes' list is read from the resources module's view (it keys codes by their
    // source, which that module adds): the module fills this in when the program plugs it at start.
    // Unset, the list is refused.
    static QList<TDuplicateRow> Duplicates(TbuDBConnection *DB);
    static std::function<QList<TDuplicateRow>(TbuDBConnection *DB)> &DuplicatesHook();
    // Those of the codes that another code duplicates (same key, overlapping periods).
    static QList<qint64> DuplicatedCodes(TbuDBConnection *DB, const QList<qint64> &CodeIds);
    // The sub-codes whose own code starts with the code's own code lose that start, in the
    // caller's transaction (with the marks the change makes); the ids changed.
    static QList<qint64> DelParentCodeFromChildren(TbuDBConnection *DB, qint64 CodeId);
    // The zone schemes of the codes, 0 for the common codes (of no scheme).
    static QList<qint64> SchemesOfCodes(TbuDBConnection *DB, const QList<qint64> &CodeIds);
    // A copy of the code with its subtree in another zone scheme (0: among the common codes);
    // the new code's id.
    static qint64 CopyCodeToScheme(TbuDBConnection *DB, qint64 CodeId, qint64 SchemeId);

    // Zones a code may be linked to: those of the schemes it has no current link in, each with
    // its scheme, parents before children (Level 0). And the codes a zone may take.
    static QList<TCodeZoneRow> ZonesForAdd(TbuDBConnection *DB, qint64 CodeId);
    static QList<qint64> CodesForAdd(TbuDBConnection *DB, qint64 ZoneId);

    static qint64 LinkCode(TbuDBConnection *DB, qint64 CodeId, qint64 ZoneId, const QDate &Begin, const QDate &End);
    static qint64 SetLinkPeriod(TbuDBConnection *DB, qint64 LinkId, const QDate &Begin, const QDate &End);
    static qint64 Unlink(TbuDBConnection *DB, const QList<qint64> &LinkIds);
    // The code leaves OldZone on the day before Date and is in NewZone from Date on.
    static qint64 MoveCode(TbuDBConnection *DB, qint64 CodeId, qint64 OldZoneId, qint64 NewZoneId, const QDate &Date,
                           bool MoveTariffRows);
    static qint64 DeleteZones(TbuDBConnection *DB, const QList<qint64> &ZoneIds);
    // The zones with all their sub-zones (a looped chain ends at its first repeat), by id.
    static QList<qint64> ZoneSubtree(TbuDBConnection *DB, const QList<qint64> &ZoneIds);
    // The tariff plans whose tables use one of these zones, by name, with the rows of each; at
    // most Limit of them.
    struct TPlanUse
    {
        QString Name;
        qint64 Rows = 0;
    };
    static QList<TPlanUse> PlansUsingZones(TbuDBConnection *DB, const QList<qint64> &ZoneIds, int Limit);
    // The tariff rows live above this module: the tariffs module fills these in (the program
    // plugs them at start). Unset, no plans are listed (the database still refuses a zone in
    // use) and a code is not moved.
    struct TTariffRowHooks
    {
        std::function<QList<TPlanUse>(TbuDBConnection *DB, const QList<qint64> &ZoneIds, int Limit)> PlansUsingZones;
        // Runs in the caller's transaction.
        std::function<void(TbuDBConnection *DB, qint64 CodeId, qint64 OldZoneId, qint64 NewZoneId, const QDate &Date,
                           bool MoveTariffRows)>
            MoveCode;
    };
    static TTariffRowHooks &TariffRowHooks();
    // Copies the zones of FromSchemeId (0: none, refused by the database) into ToSchemeId with
    // their tree and links; only those of ServiceClass when it is given.
    static qint64 CopyZonesFrom(TbuDBConnection *DB, qint64 FromSchemeId, qint64 ToSchemeId, const QString &ServiceClass);
    // How many codes deleting these removes, the whole subtrees counted.
    static qint64 CodeSubtreeCount(TbuDBConnection *DB, const QList<qint64> &CodeIds);
    static qint64 DeleteCodes(TbuDBConnection *DB, const QList<qint64> &CodeIds);
};

// The card of a zone; Id 0 for a new one. A child's scheme, call type and (when its parent has
// one) source are its parent's: the database takes them from the parent on save.
struct TZoneCard
{
    qint64 Id = 0, SchemeId = 0, ParentId = 0, SourceId = 0, CompanyId = 0;
    QString Name, Num, ServiceClass, CallType;
    QDate Begin, End;
};

// The card of a destination code; Id 0 for a new one. FullCode is the database's.
struct TCodeCard
{
    qint64 Id = 0, ParentId = 0, GridId = 0, SchemeId = 0, SourceId = 0, CodeTypeId = 0;
    QString Name, Code, FullCode, ServiceClass, CallType, WireType;
    bool CanChangeCallType = false;
    QDate Begin, End;
    qint64 MinLen = 0, MaxLen = 0;
    QVariant GmtOffset; // null when not set
    // The place: 0 when not set.
    qint64 CountryId = 0, RegionId = 0, CityId = 0;
};

// A code of the saved subtree that other codes duplicate; Ids is the whole group, the code first.
struct TCodeDuplicate
{
    qint64 Id = 0;
    QString FullCode;
    QList<qint64> Ids;
};

// A line of a parent chain, root first.
struct TParentLine
{
    qint64 Id = 0;
    QString Name, Code, SourceName;
    qint64 SourceId = 0;
};

class TZoneCards
{
public:
    static TZoneCard LoadZone(TbuDBConnection *DB, qint64 ZoneId);
    // The service class of a scheme (its grid's), "T" when it has none.
    static QString SchemeClass(TbuDBConnection *DB, qint64 SchemeId);
    // Schemes of a service class or of none, and always the zone's own one.
    static QList<TZoneChoice> SchemesFor(TbuDBConnection *DB, const QString &ServiceClass, qint64 OwnSchemeId);
    // Value: the call type's character.
    static QList<TZoneChoice> CallTypes(TbuDBConnection *DB, const QString &ServiceClass);
    static QList<TZoneChoice> Sources(TbuDBConnection *DB, const QString &ServiceClass);
    // Operators owning a scheme of the service class (or of none); value: the operator's code.
    static QList<TZoneChoice> Operators(TbuDBConnection *DB, const QString &ServiceClass, qint64 GridId = 0);
    static QList<TParentLine> ZoneChain(TbuDBConnection *DB, qint64 ParentId);
    // Other zones of the scheme that may be the zone's parent (none of its own subtree).
    static QList<TZoneChoice> ParentZones(TbuDBConnection *DB, qint64 SchemeId, qint64 ZoneId);
    // Saves in one transaction with the marks the change makes; sets Card.Id of a new zone.
    static qint64 SaveZone(TbuDBConnection *DB, TZoneCard &Card);

    static TCodeCard LoadCode(TbuDBConnection *DB, qint64 CodeId);
    static QList<TZoneChoice> Grids(TbuDBConnection *DB, const QString &ServiceClass);
    // The service classes schemes, zones or codes are kept for; value: the class's character.
    static QList<TZoneChoice> ServiceClassesInUse(TbuDBConnection *DB);
    // Resource types usable for the service class.
    static QList<TZoneChoice> WireTypes(TbuDBConnection *DB, const QString &ServiceClass);
    static QList<TZoneChoice> CodeTypes(TbuDBConnection *DB);
    // The place rows of the code card: countries; the regions of a country; the cities of a
    // region, or of a country when no region is chosen (full names).
    static QList<TZoneChoice> Countries(TbuDBConnection *DB);
    static QList<TZoneChoice> Regions(TbuDBConnection *DB, qint64 CountryId);
    static QList<TZoneChoice> Cities(TbuDBConnection *DB, qint64 CountryId, qint64 RegionId);
    static QList<TZoneChoice> AllSchemes(TbuDBConnection *DB);
    static QList<TParentLine> CodeChain(TbuDBConnection *DB, qint64 ParentId);
    // Whether the resource type adds the parents' codes to the full code.
    static bool AddsParentCode(TbuDBConnection *DB, const QString &WireType);
    // Saves and checks the duplicates of the code and of its subtree in one transaction; when
    // there are some, Accept decides, given the code as saved so far (its id and full code):
    // false rolls everything back and the result is false.
    // Marked gets the calls marked for re-rating.
    static bool SaveCode(TbuDBConnection *DB, TCodeCard &Card,
                         const std::function<bool(const TCodeCard &Saved, const QList<TCodeDuplicate> &)> &Accept,
                         qint64 *Marked = nullptr);
    static QList<TCodeDuplicate> CheckCode(TbuDBConnection *DB, qint64 CodeId);
};
