#pragma once
// The usage-record sources in the database: the source card's record and its save as one unit
// of work, the IP pools linked with a source, its access-list templates, and the lookups of the
// sources' windows.

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class TbuDBConnection;

struct TSourceCard
{
    qint64 SourceId = 0; // 0 while inserting: a new id is taken from sources_seq
    QString ServiceClass, Source, Name, Protocol;
    bool IsActive = true, IsVirtual = false;
    QDateTime BeginDate;
    QVariant MinPeriodAlert;
    qint64 CompanyId = 0, CompanyInfoId = 0;
    // The additional parameters written with the record: code -> value (empty removes it).
    std::vector<std::pair<QString, QString>> Params;
};

struct TACLTemplate
{
    qint64 Id = 0; // 0: a new template
    qint64 SourceId = 0;
    QString Name;
};

// One pool linked with a source, as its texts are stored.
struct TSourcePool
{
    qint64 Id = 0;
    QString Name, RouterIp, Mask, DnsIp, SubnetIp;
};

// The access-list templates page: an existing source of class 'I' whose protocol lists a
// resource type that may carry a template (asked of the database).
bool SourceACLPageVisible(TbuDBConnection *ADB, bool AInserting, const QString &AServiceClass,
                          const QString &AProtocol);

class TSourceRoutines
{
public:
    // ---- the card ----

    // Loads the card of source ASourceId; false when there is none.
    static bool Load(TbuDBConnection *ADB, qint64 ASourceId, TSourceCard &ACard);
    // Writes the source, then its additional parameters, then AAfter (the card's further pages),
    // as one unit of work: committed once at the end; on any failure everything goes back to
    // where the save began, ACard keeps its values (a new card stays without id) and the error
    // passes on.
    static void Save(TbuDBConnection *ADB, TSourceCard &ACard, const std::function<void(qint64)> &AAfter = {});

    // ---- lookups ----

    // The name of a service class; the code itself when there is no such class.
    static QString ServiceClassName(TbuDBConnection *ADB, const QString &AServiceClass);
    // The protocols of a service class by name: (code, name).
    static QList<QPair<QString, QString>> Protocols(TbuDBConnection *ADB, const QString &AServiceClass);
    // The name of a source; empty when there is none.
    static QString SourceName(TbuDBConnection *ADB, qint64 ASourceId);
    // The name of a resource type; empty when there is none.
    static QString WireTypeName(TbuDBConnection *ADB, const QString &AWireType);

    // ---- the source's pools and access-list templates (each change committed at once) ----

    // Links pool APoolId to the source; a link that exists already is refused by the database.
    static void LinkPool(TbuDBConnection *ADB, qint64 ASourceId, qint64 APoolId);
    static void UnlinkPool(TbuDBConnection *ADB, qint64 ASourceId, qint64 APoolId);
    // The ids of the pools linked to the source.
    static QList<qint64> PoolIds(TbuDBConnection *ADB, qint64 ASourceId);
    // The pools linked to the source, in the database's order.
    static QList<TSourcePool> Pools(TbuDBConnection *ADB, qint64 ASourceId);

    // The templates of a source (all of them for 0 or less), by name; without their texts.
    static QList<TACLTemplate> ACLTemplates(TbuDBConnection *ADB, qint64 ASourceId);
    // Inserts or renames; returns the id.
    static qint64 SaveACLTemplate(TbuDBConnection *ADB, const TACLTemplate &ATemplate);
    static void DeleteACLTemplate(TbuDBConnection *ADB, qint64 AId);
    // The text of a template; "Запись больше не существует" when the template is gone.
    static QString ReadACLTemplateText(TbuDBConnection *ADB, qint64 AId);
    static void WriteACLTemplateText(TbuDBConnection *ADB, qint64 AId, const QString &AText);
};
