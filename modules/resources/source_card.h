#pragma once
// The usage-record source card: its page rules, its save as one unit of work, and the tree of
// IP address pools (a pool is the child of the pool whose network holds it).

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class TbuDBConnection;

// ---- IP pools ----

// A dotted IPv4 text as a 32-bit value, first part in the high byte; false when it is not one.
bool ParseIPv4(const QString &AText, quint32 &AValue);
QString IPv4Text(quint32 AValue);
// "a.b.c.d/len", or "a.b.c.d/m.m.m.m" when the mask is not contiguous.
QString IPNetText(quint32 AIp, quint32 AMask);

struct TIPPoolNode
{
    qint64 Id = 0;
    QString RouterIp, SubnetIp, Mask;
    // Computed: the parent pool (0 for none), the network, its mask and its text (empty when the
    // address or mask is not an IPv4 value: the pool then stays outside the tree).
    qint64 Pid = 0;
    quint32 Ip = 0, MaskValue = 0;
    QString Net;
};

// Fills Pid, Ip, MaskValue and Net of every pool. The address is SubnetIp when AUseSubnetIp,
// else RouterIp. Returns the pools' indexes in the order of network and mask.
std::vector<int> ComputeIPPoolTree(std::vector<TIPPoolNode> &APools, bool AUseSubnetIp);

// ---- page rules ----

// The IP pools page: an existing source of class 'I' whose protocol is N, O or S.
bool SourceIPPoolsPageVisible(bool AInserting, bool AContainerInUse, const QString &AServiceClass,
                              const QString &AProtocol);
// The access-list templates page: an existing source of class 'I' whose protocol lists a
// resource type that may carry a template (asked of the database).
bool SourceACLPageVisible(TbuDBConnection *ADB, bool AInserting, const QString &AServiceClass,
                          const QString &AProtocol);

// ---- the card's record and its save ----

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

// Loads the card of source ASourceId; false when there is none.
bool LoadSourceCard(TbuDBConnection *ADB, qint64 ASourceId, TSourceCard &ACard);

// Writes the source, then its additional parameters, then AAfter (the card's further pages),
// as one unit of work: committed once at the end; on any failure everything goes back to where
// the save began, ACard keeps its values (a new card stays without id) and the error passes on.
void SaveSourceCard(TbuDBConnection *ADB, TSourceCard &ACard, const std::function<void(qint64)> &AAfter = {});

// ---- the source's pools and access-list templates (each change committed at once) ----

// Links pool APoolId to the source; a link that exists already is refused by the database.
void LinkSourcePool(TbuDBConnection *ADB, qint64 ASourceId, qint64 APoolId);
void UnlinkSourcePool(TbuDBConnection *ADB, qint64 ASourceId, qint64 APoolId);
// The ids of the pools linked to the source.
QList<qint64> SourcePoolIds(TbuDBConnection *ADB, qint64 ASourceId);

struct TACLTemplate
{
    qint64 Id = 0; // 0: a new template
    qint64 SourceId = 0;
    QString Name;
};
// The templates of a source (all of them for 0 or less), by name; without their texts.
QList<TACLTemplate> LoadACLTemplates(TbuDBConnection *ADB, qint64 ASourceId);
// Inserts or renames; returns the id.
qint64 SaveACLTemplate(TbuDBConnection *ADB, const TACLTemplate &ATemplate);
void DeleteACLTemplate(TbuDBConnection *ADB, qint64 AId);
// The text of a template; "Запись больше не существует" when the template is gone.
QString ReadACLTemplateText(TbuDBConnection *ADB, qint64 AId);
void WriteACLTemplateText(TbuDBConnection *ADB, qint64 AId, const QString &AText);
// A template file: a byte-order mark chooses the encoding, else the system's; lines joined by
// line feeds. Raises when the file cannot be read.
QString ReadTemplateFile(const QString &APath);
// Written in UTF-16 with a byte-order mark. Raises when the file cannot be written.
void WriteTemplateFile(const QString &APath, const QString &AText);
