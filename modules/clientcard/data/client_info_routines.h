#pragma once
// What the HTML client card reads for one client: the header, debt notices, notes, linked
// clients, requisites, contacts, addresses, and the contracts with their service groups, services
// and resources; over the session's connection. The client's id is the only value bound.
#include "base/db_records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class TClientInfoRoutines
{
public:
    TClientInfoRoutines() = delete;

    // One row as field (lower case) -> value; a null is an invalid QVariant.
    using TRow = QHash<QString, QVariant>;

    // The client's kind (physical).
    static QList<TRow> ClientKind(qint64 ClientID);

    // The parameter categories with their types' names.
    static QList<TRow> ParamCategories();

    // Every parameter type with its default and the client's value, both formatted.
    static QList<TRow> ParamTypes(qint64 ClientID);

    // The client's own contacts (person 0, empty name) and those of its contact persons.
    static QList<TRow> Contacts(qint64 ClientID);

    // The client's addresses, formatted.
    static QList<TRow> Addresses(qint64 ClientID);

    // The client's contracts with their managers.
    static QList<TRow> Contracts(qint64 ClientID);

    // The service groups of the client's contracts.
    static QList<TRow> ServiceGroups(qint64 ClientID);

    // The services of those groups, with whether each holds at the work date.
    static QList<TRow> Services(qint64 ClientID);

    // The resources of those groups, with whether each holds at the work date.
    static QList<TRow> Wires(qint64 ClientID);

    // The client's header: code, name, type, manager, remark, export code and group names.
    static std::unique_ptr<TbuDBRecords> ClientHeader(qint64 ClientID);

    // The number of debt status parameter types (0: the database keeps no debt notices).
    static QVariant DebtStatusCount();

    // The debt notices of the client's contracts: only contracts that have one.
    static std::unique_ptr<TbuDBRecords> Debts(qint64 ClientID);

    // The notes of the client, of its contact persons and of its contracts, oldest first.
    static std::unique_ptr<TbuDBRecords> Notes(qint64 ClientID);

    // The client's chain of predecessors and successors: up the chain to its first client, then
    // every client reached from there; both walks stop at a repeat.
    static std::unique_ptr<TbuDBRecords> LinkedClients(qint64 ClientID);

    // The heads of the companies, the default company first.
    static std::unique_ptr<TbuDBRecords> CompanyHeads();

    // Whether the client is in the database.
    static bool ClientExists(qint64 ClientID);

    // The stored value of one of the client's three address columns ("legal_address_str",
    // "postal_address_str", "delivery_address_str"; any other name raises) and its kind.
    static QString StoredAddress(qint64 ClientID, const QString &Column, bool &Physical);
    // Writes that column and its display twin, committed; false when the client is gone.
    static bool SetAddress(qint64 ClientID, const QString &Column, const QString &Value);
};
