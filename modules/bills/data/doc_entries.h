#pragma once
// Document entries: for one document type and one level of the client hierarchy (default,
// client group, client, contract, service group) the entries (lines) a document has, in order,
// with their options, and the service types each entry sums up. Reads of levels, groups,
// entries and service types; every change is one unit of work of one routine, which makes the
// group with its first entry and drops an entry left without service types and a group left
// without entries in the same transaction. The rules the editors keep without the database are
// here too, so that they can be tested alone.

#include <QList>
#include <QString>
#include <QtGlobal>

class TbuDBConnection;

class TDocEntries
{
public:
    TDocEntries() = delete;

    enum TLevel { lvDefault, lvClientGroup, lvClient, lvContract, lvServiceGroup };

    // The ids of a level; 0 for none. Valid is false for a level whose record is missing.
    struct TLevelIds
    {
        qint64 ClientGroupId = 0, ClientId = 0, ContractId = 0, ServiceGroupId = 0;
        bool Valid = true;
        bool operator==(const TLevelIds &O) const
        {
            return ClientGroupId == O.ClientGroupId && ClientId == O.ClientId && ContractId == O.ContractId
                   && ServiceGroupId == O.ServiceGroupId;
        }
        qint64 Sum() const { return ClientGroupId + ClientId + ContractId + ServiceGroupId; }
    };

    struct TLevelNode
    {
        TLevel Kind = lvDefault;
        QString Caption;
        TLevelIds Ids;
        QList<TLevelNode> Children;
        bool Focus = false; // the node the workspace focuses
    };

    struct TDocType
    {
        qint64 Id = 0;
        QString Name, Code;
    };

    struct TGroup
    {
        qint64 Id = 0, DocTypeId = 0;
        TLevelIds Ids;
    };

    struct TEntry
    {
        qint64 EntryTypeId = 0, SortOrder = 0, DocNo = 0, BillGroupId = 0;
        QString OwnName, RefName, ValueName, ExportCode, BeTemplate, BillGroupName;
        bool PrepaidUsage = false, UseSeparate = false, UseBillEntryName = false, UseTp = false, UseTt = false,
             UseSeparateSGroup = false, UseTariff = false, GroupWithSamePrice = false, CheckOperPeriod = false,
             GroupDiffMonth = false;
        // The name shown: the own name, else the reference's.
        QString Name() const { return OwnName.isEmpty() ? RefName : OwnName; }
    };

    struct TDetail
    {
        qint64 EntryTypeId = 0, ServiceTypeId = 0;
        QString ServiceType;
        int UseValueSum = 0;
    };

    struct TServiceType
    {
        qint64 Id = 0, EntryTypeId = 0; // the entry of the group holding it, 0 for none
        QString Name, ServiceClass, AccountingType;
    };

    struct TEntryType
    {
        qint64 Id = 0;
        QString Name, ValueName, ExportCode;
    };

    struct TChoice
    {
        qint64 Id = 0;
        QString Name;
    };

    // The ways durations or volumes are summed (use_value_sum 0..6).
    static QStringList ValueSumNames();

    // The level tree as the workspace shows it: for the opener's ids the path from the default
    // level down to them (a contract with its service-group tree); with AShowAll every level that
    // has entries, service groups without entries pruned unless below them some have.
    static TLevelNode LevelTree(TbuDBConnection *ADB, const TLevelIds &AOpened, bool AShowAll);
    static QList<TDocType> DocTypes(TbuDBConnection *ADB);
    static QList<TGroup> Groups(TbuDBConnection *ADB);
    // The group of a document type at exactly this level, 0 when there is none.
    static qint64 FindGroup(const QList<TGroup> &AGroups, qint64 ADocTypeId, const TLevelIds &AIds);
    static bool LevelHasEntries(const QList<TGroup> &AGroups, const TLevelIds &AIds);

    static QList<TEntry> Entries(TbuDBConnection *ADB, qint64 AGroupId);
    static QList<TDetail> Details(TbuDBConnection *ADB, qint64 AGroupId);
    // All service types, each with the entry of this group that holds it.
    static QList<TServiceType> ServiceTypes(TbuDBConnection *ADB, qint64 AGroupId);
    static QList<TEntryType> EntryTypes(TbuDBConnection *ADB);
    static QList<TChoice> BillGroups(TbuDBConnection *ADB);
    // The default name template ("BE_TMPL"), empty without one.
    static QString GlobalTemplate(TbuDBConnection *ADB);

    // Writes an entry; a new one (AOldEntryTypeId 0) with its service types, making the group of
    // its level when AGroupId is 0. Returns the group.
    static qint64 SaveEntry(TbuDBConnection *ADB, qint64 AGroupId, qint64 ADocTypeId, const TLevelIds &AIds,
                            const TEntry &AEntry, qint64 AOldEntryTypeId, const QList<qint64> &AServiceTypeIds);
    // The results: 0 entries stay, 1 an entry went, 2 the group went.
    static int DeleteEntry(TbuDBConnection *ADB, qint64 AGroupId, qint64 AEntryTypeId);
    static int DeleteDetail(TbuDBConnection *ADB, qint64 AGroupId, qint64 AEntryTypeId, qint64 AServiceTypeId);
    enum TServicesMode { smInclude, smExclude, smMove };
    static int SetServices(TbuDBConnection *ADB, qint64 AGroupId, qint64 AEntryTypeId, TServicesMode AMode,
                           const QList<qint64> &AServiceTypeIds, qint64 AMoveTo = 0);
    // One value for the given (entry type, service type) pairs.
    static int SetValueSum(TbuDBConnection *ADB, qint64 AGroupId, const QList<QPair<qint64, qint64>> &APairs, int AValue);
    static int SetOrders(TbuDBConnection *ADB, qint64 AGroupId, const QList<QPair<qint64, qint64>> &AEntryOrders);

    static bool CanTransfer(TbuDBConnection *ADB);
    // Copies the entry groups of contract ASource to contract ATarget of client AClientId.
    static void Transfer(TbuDBConnection *ADB, qint64 ASource, qint64 AClientId, qint64 ATarget);

    // Moving entry A (above) and B (below): a swap of their orders, or only a renumbering when
    // the orders are equal, 0 or above 250.
    static bool SwapAllowed(qint64 AOrderA, qint64 AOrderB);
    // The changes that number the entries (in their shown order) 1..n.
    static QList<QPair<qint64, qint64>> Renumbering(const QList<TEntry> &AEntriesInOrder);
    // The visible nodes of a filter over the level tree: default, client-group and client nodes
    // hidden unless their caption holds the text or a node below them is shown; contract and
    // service-group nodes always shown. Marks Hidden in a copy.
    struct TFiltered
    {
        QString Caption;
        bool Hidden = false;
        QList<TFiltered> Children;
    };
    static TFiltered Filter(const TLevelNode &ARoot, const QString &AText);
};

// The entry editor's template and name rules, kept apart from the dialog.
struct TDocEntryTemplateRules
{
    QString Global;                         // "BE_TMPL"
    bool HasGlobal() const { return !Global.isEmpty(); }
    // The template stored for the text of the editor: the default is not stored when it was
    // neither typed nor the entry's own before.
    QString Stored(const QString &AText, bool AUpdated, bool AWasOwn) const;
    // The refusal of OK ('Укажите "%s"' with the caption) or empty.
    QString Refusal(bool AUseTemplate, const QString &AText, const QString &ACaption) const;
    // The own name stored: empty when it equals the reference name.
    static QString OwnName(const QString &AName, const QString &ARefName);
};
