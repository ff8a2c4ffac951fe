#pragma once
// One-value answers about clients, their groups and contracts, and the switches of the global
// parameters the client windows read; over the session's database and connection.
#include "containers/container_types.h"

#include <QString>

class TbuField;

class TClientLookups
{
public:
    TClientLookups() = delete;

    static bool UsingPaymentScheme();
    static bool UsingZoneGroupsForPhCodes();
    static bool UsingBalAccountNeedsContract();
    static bool UsingNullZoneGroups();
    static bool UsingNewNumBill();

    // The contract activity types; an unknown type has neither flag and no name.
    static bool HasOperatorsDistinct(qint32 cat);
    static bool HasContractActivityTypeManyWires(qint32 cat);
    static QString GetContractActivityTypeName(qint32 cat);
    // The group's name; empty when there is no such group.
    static QString GetClientGroupName(qint32 Id);
    // The database's answers; 0 when there is none.
    static qint32 GetClientIDBySrvGroup(qint32 SrvGroupId);
    static qint32 GetContractBySrvGroup(qint32 srvGr);
    static qint32 GetClientGroupByPriority(qint32 clientId, qint32 priority);
    // The client's group names as one text; empty when the database has no such function.
    static QString GetClientGroupNames(qint32 clientId);
    // The caption of an address field of clients: the parameter "cap.clients.<field>.<physical>"
    // for the record's kind of client, else "cap.clients.<field>", else the field's own caption.
    static QString GetClientAddressCaption(TbuField *Field, TbuRecord ARecord);
};
