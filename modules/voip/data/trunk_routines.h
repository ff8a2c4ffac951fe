#pragma once
// The partner operators' SIP trunks in the database: the list of operators with their trunks,
// the trunk settings (parameters of the category "ZNTRS_TR") and codec lists, the wizard's new
// operator and trunk, the trunk card's save, delete or close, and the push to the equipment.
// Every change is one unit: it commits when it began the transaction and rolls back on failure.

#include "voip/data/actual_wires_routines.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class TbuDBConnection;

struct TTrunkRow
{
    qint64 ClientId = 0;
    QString ClientCode, ClientName;
    qint64 ServiceGroupId = 0;
    QString ServiceGroupName, OperCode, OperName;
    qint64 WireId = 0; // 0: the operator has no trunk
    QString WireName;
    QDateTime BeginDt, EndDt;
    bool CanDelete = false, IsActive = false;
    QStringList Extra; // the extra columns' values, in their order
};

struct TCodec
{
    qint64 CodecId = 0;
    QString Name, Code;
    qint64 RfcId = 0;
    bool UsesCompression = false;
};

// One trunk setting; a secret one (the password) is never read back: Value stays empty and
// HasValue tells whether one is stored.
struct TTrunkParam
{
    QString Code, Name;
    bool IsSecret = false;
    bool HasValue = false;
    QString Value;
};

// What the trunk card writes in one unit.
struct TTrunkCardInput
{
    QString OperCodeOld, OperCode, OperName;
    qint64 ClientId = 0, ServiceGroupId = 0;
    qint64 WireId = 0;    // 0: no trunk yet; one is made when WireName is given
    QString WireName;
    QList<TTrunkParam> Params; // only those to write
    QList<qint64> CodecIds;    // most preferred first
    bool SaveCodecs = true;
};

// The wizard's operator: a new one (Code, Name, BeginDt) or an existing client.
struct TNewOperator
{
    QString Code, Name;
    QDate BeginDt;
};

class TTrunkRoutines
{
public:
    // ActiveOnly: operators without a trunk and trunks valid now.
    // The extra columns' items stand over the list's "wire_id".
    static QList<TTrunkRow> Trunks(TbuDBConnection *DB, bool ActiveOnly, const QList<TVoipExtraColumn> &Extra = {});
    static std::optional<TTrunkRow> Trunk(TbuDBConnection *DB, qint64 WireId);
    static QList<TCodec> Codecs(TbuDBConnection *DB);
    // The codec ids of a resource, most preferred first.
    static QList<qint64> WireCodecs(TbuDBConnection *DB, qint64 WireId);
    // Every trunk parameter, with the resource's values (0: none).
    static QList<TTrunkParam> TrunkParams(TbuDBConnection *DB, qint64 WireId);
    static QString TrunkPrefix(TbuDBConnection *DB);
    static qint64 OperClientGroup(TbuDBConnection *DB);
    // The service groups of a client: id and name.
    static QList<QPair<qint64, QString>> ServiceGroups(TbuDBConnection *DB, qint64 ClientId);

    // The wizard's OK: the new operator (when given) and the trunk with its settings, as one unit.
    // Returns the trunk's id and, through ClientId, the operator's client.
    static qint64 CreateTrunk(TbuDBConnection *DB, const std::optional<TNewOperator> &NewOperator, qint64 &ClientId,
                              const QString &WireName, const QDate &BeginDt, const QList<TTrunkParam> &Params);
    // The trunk card's OK; returns the trunk's id (0 when the operator still has none).
    static qint64 SaveCard(TbuDBConnection *DB, const TTrunkCardInput &Input);
    // Deletes the trunk; throws the database's reason when it may not go.
    static void DeleteTrunk(TbuDBConnection *DB, qint64 WireId);
    static void CloseTrunk(TbuDBConnection *DB, qint64 WireId);
    // Queues the active trunks for the equipment.
    static void PushTrunks(TbuDBConnection *DB);
};
