#pragma once
// The reads and writes of the resource card: the resource, the choice lists of its fields, the
// name rules and the test of names against the resources in use, the creation of resources
// with their log and accounts, the update of one, and the links of dependents. The card's
// savepoints are here too: the card owns the unit of work, these run inside it.

#include "resources/data/wire_rows.h"

#include "base/decimal_text.h"
#include "ground/exceptions.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class TbuDBConnection;

// The database refused a name that another client's resource of the source holds in the period.
class EWireNameInUse : public EbvxException
{
public:
    using EbvxException::EbvxException;
};


// The resource as the card edits it.
struct TClientWireData
{
    qint64 WireId = 0, ServiceGroupId = 0, ClientId = 0, SourceId = 0, WireSubTypeId = 0, AclTemplateId = 0,
           PrevWireId = 0, AccountId = 0, WireOperatorId = 0, ManagerId = 0, GenLogId = 0, CompanyId = 0,
           CompanyInfoId = 0;
    QString Name, WireType, StateId, Remark, WireQty;
    QDateTime BeginDt, EndDt, HiddenUntil;
    bool NoExt = false, IsTransit = false, IsBeautiful = false;
};

// One resource type as the type list offers it.
struct TWireTypeChoice
{
    QString Code, Name;
    bool CanNoSource = false;
};

// The types a source accepts: those of its service class and of its protocol.
struct TWireSourceTypes
{
    QString ClassTypes, ProtocolTypes, Protocol;
};

// The validity of PIN codes made with the resource (an absent value stays unset).
struct TWireGenExpiry
{
    std::optional<QString> Period, Qty;
};

// The balance account of a resource as the account page shows it.
struct TWireAccountInfo
{
    QString Client, Name, Balance, Currency, Wires;
};

// The creation log of one batch of new resources.
struct TWireGenLog
{
    QString WireType, StateId, StartName, AccountMode, Currency, QtyUnits, Remark;
    qint64 WireQty = 0, MaxSessions = 0, ServiceGroupId = 0;
};

class TWireCardRoutines
{
public:
    explicit TWireCardRoutines(TbuDBConnection *ADB) : FDB(ADB) {}

    // The card's savepoints: where it opened (inside an outer transaction) and where OK began.
    void OpenSavepoint();
    void RollbackToOpen();
    void OkSavepoint();
    void RollbackToOk();

    // The resource and what the card reads around it.
    std::optional<TClientWireData> LoadWire(qint64 WireId);
    // The client and service class of a service group (0 and "" when there is none).
    QPair<qint64, QString> ServiceGroupClient(qint64 ServiceGroupId);
    QString ServiceGroupClass(qint64 ServiceGroupId);
    // The parent of a dependent resource (0: none), and a resource's name.
    qint64 ParentOf(qint64 WireId);
    QString WireName(qint64 WireId);
    // The name and the resource types of a service class.
    QPair<QString, QString> ServiceClassInfo(const QString &ServiceClass);
    QString FreeWireRemark(qint64 WireId);
    std::optional<TWireGenExpiry> GenExpiry(qint64 GenLogId);
    // A table of the schema by name.
    bool TableExists(const QString &Name);
    // The branch of the session's member of staff (0: none).
    qint64 OwnCompanyInfo();

    // Choice lists.
    QList<TWireChoice> Operators();
    QList<TWireChoice> Managers();
    QList<TWireChoice> Currencies();
    QList<TWireChoice> Companies();
    // The branches of a company (all of them for 0).
    QList<TWireChoice> CompanyInfos(qint64 CompanyId);
    // The sources of a service class ("" for all); with HideInactive only the active ones and
    // KeepSourceId.
    QList<TWireChoice> Sources(const QString &ServiceClass, bool HideInactive, qint64 KeepSourceId);
    TWireSourceTypes SourceTypes(const QVariant &SourceId);
    QList<TWireTypeChoice> WireTypes();
    int CanGenPincode(const QString &WireType);
    // The states of a type (" " for none); InitialOnly for a new resource.
    QList<TWireChoice> States(bool InitialOnly, const QString &WireType);
    // The state lets the resource work (an unknown state does).
    bool StateIsActive(const QVariant &StateId);
    QList<TWireChoice> SubTypes(const QString &WireType);
    bool UsesAclTemplates(const QString &WireType);
    QList<TWireChoice> AclTemplates(qint64 SourceId);
    std::optional<TWireAccountInfo> AccountInfo(qint64 AccountId);

    // Name rules: the masks of a subtype and of a type, and the type's search kind.
    QString SubTypeNameMask(qint64 WireSubTypeId);
    QString TypeNameMask(const QString &WireType);
    QString SearchType(const QString &WireType);
    // The route name and delimiter that prefix the names of a service group ("" without one).
    QString RouteNamePrefix(qint64 ServiceGroupId);
    // The ids (as the database lists them) of resources in use that clash with the names; the
    // names travel as one array, so that a name may hold a comma.
    QStringList WiresInUse(const QStringList &Names, bool Active, const TClientWireData &R);
    // The database's own check of the names this transaction wrote so far: a name in force for
    // another client in the period raises EWireNameInUse.
    void CheckNames();

    // Creating: the log of the batch, the accounts, one resource. Each resource goes in under
    // the row savepoint (RowSavepoint before, RollbackRow after a failure; InsertWire releases it
    // when it succeeds), so that a failing row is undone alone.
    qint64 InsertGenLog(const TWireGenLog &Log);
    qint64 InsertAccount(qint64 ClientId, const QString &Currency, const QString &QtyUnits, const QString &Remark,
                         const QString &JouRemark);
    void RowSavepoint();
    void RollbackRow();
    qint64 InsertWire(const TClientWireData &R, const QString &Name, qint64 AccountId, qint64 GenLogId);
    // Editing: the remark of a free resource ("" deletes it) and the resource's fields. Only
    // the fields that differ from Loaded are written, and only while the row still holds their
    // loaded values: a row another session changed raises ERecordChanged.
    void SaveFreeWireRemark(qint64 WireId, const QString &Remark);
    void UpdateWire(const TClientWireData &R, const TClientWireData &Loaded);

    // Dependents.
    void UnlinkFromParent(qint64 WireId);
    QSet<qint64> DependentsOf(qint64 ParentId);
    // The links (wire, parent) where one of the ids is the dependent or the parent.
    QList<QPair<qint64, qint64>> LinksOf(const QList<qint64> &WireIds);
    void LinkDependent(qint64 WireId, qint64 ParentId);
    void UnlinkDependent(qint64 WireId, qint64 ParentId);

private:
    QString Lookup(const QString &Sql, const QVariantList &Params) const;
    QList<TWireChoice> Choices(const QString &Sql, const QVariantList &Params = {});

    TbuDBConnection *FDB;
};
