#pragma once
// The database side of the service groups and services under a contract, and of the resources
// they free.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <utility>

class TbuDBConnection;

// A service group as the choosers show it: under its client and contract.
struct TServiceGroupChoiceRow
{
    qint64 Id = 0;
    QString Name; // the name, or "#id"
    QString ServiceClass;
    qint64 ContractId = 0;
    QString ContractIdent; // the number, or "#id"
    qint64 ClientId = 0;
    QString ClientText; // "code name"
    QString ServiceClassName;
};

// What a service group chooser lists.
struct TServiceGroupFilter
{
    QString ServiceClasses; // empty: any
    qint64 ClientId = 0;    // 0 or less: any
    bool WithParent = false; // also the groups inside another group
    QString Find;            // a part of the client's name or code, the contract's or the group's name
};

class TServiceGroupData
{
public:
    TServiceGroupData() = delete;

    // How many services and resources the group owns.
    static std::pair<qint64, qint64> Owns(TbuDBConnection *AConnection, qint64 AServiceGroupId);
    // Deletes the groups in one transaction of its own; a failure rolls back and raises. A group
    // with history (charges, calls, bills, document entries) or with sub-groups not listed too
    // refuses the whole delete with a message that names them.
    static void Delete(TbuDBConnection *AConnection, const QList<qint64> &AServiceGroupIds);
    // Deletes the services in the caller's transaction; one with history refuses them all.
    static void DeleteServices(TbuDBConnection *AConnection, const QList<qint64> &AServiceIds);
    // The name as the list of operators shows it: the name, or "#id"; empty for no group.
    static QString DisplayName(TbuDBConnection *AConnection, qint64 AServiceGroupId);
    // Whether the group lies under a parent group; AFound false when there is no such group.
    static bool HasParent(TbuDBConnection *AConnection, qint64 AServiceGroupId, bool &AFound);
    // The groups by client, contract and name.
    static QList<TServiceGroupChoiceRow> Choices(TbuDBConnection *AConnection, const TServiceGroupFilter &AFilter);
};

// A resource to free with the marks the server gave it: t traffic, d dependents, T traffic of
// the dependents, p a dependent itself; the answers add f (free them too) or x (unlink them).
struct TFreeWireMark
{
    qint64 Id = 0;
    QString Code;
};

// The freeing of resources in the caller's transaction: Prepare lists them and has the server
// mark them, the caller answers in Mark, Free frees what the marks allow.
class TFreeWireRoutines
{
public:
    TFreeWireRoutines() = delete;

    static QList<TFreeWireMark> Prepare(TbuDBConnection *AConnection, const QList<qint64> &AWireIds);
    static void Mark(TbuDBConnection *AConnection, qint64 AWireId, const QString &ACode);
    static void Free(TbuDBConnection *AConnection);
};
