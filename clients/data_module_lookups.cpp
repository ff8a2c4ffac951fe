// Read-only answers about reference rows and one-value database lookups: forwarders to the
// lookups of the client card and of the references.
#include "data_module.h"

#include "clientcard/data/client_lookups.h"
#include "references/data/service_class_lookups.h"

// The answer comes back in CallTypes, as there is no return value to test.
void TDM::GetCallTypesForServiceClass(QChar ServiceClass, QString &CallTypes)
{
    TServiceClassLookups::GetCallTypesForServiceClass(ServiceClass, CallTypes);
}

void TDM::GetWireTypesForServiceClass(QChar ServiceClass, QString &WireTypes)
{
    TServiceClassLookups::GetWireTypesForServiceClass(ServiceClass, WireTypes);
}

// Like the other members here, this calls a static lookup and hands over neither this object nor
// its database, so the result does not depend on the fields of TDM.
bool TDM::HasOperatorsDistinct(qint32 cat) { return TClientLookups::HasOperatorsDistinct(cat); }

bool TDM::HasContractActivityTypeManyWires(qint32 cat) { return TClientLookups::HasContractActivityTypeManyWires(cat); }

QString TDM::GetContractActivityTypeName(qint32 cat) { return TClientLookups::GetContractActivityTypeName(cat); }

QString TDM::GetClientGroupName(qint32 Id) { return TClientLookups::GetClientGroupName(Id); }

// Both lists are the caller's and are passed by reference for the lookup to fill.
void TDM::GetUniqueServiceClasses(TbuRecordSet *Records, TbuField *Field, QStringList &Strings, QList<int> &Codes)
{
    TServiceClassLookups::GetUniqueServiceClasses(Records, Field, Strings, Codes);
}

// Group ids are 32 bits wide here, while the bill-making lists (TIdList) hold 64-bit ones. A
// caller that narrows an id must know that it fits, or another group would be looked up.
qint32 TDM::GetClientIDBySrvGroup(qint32 SrvGroupId) { return TClientLookups::GetClientIDBySrvGroup(SrvGroupId); }

qint32 TDM::GetContractBySrvGroup(qint32 srvGr) { return TClientLookups::GetContractBySrvGroup(srvGr); }

qint32 TDM::GetClientGroupByPriority(qint32 clientId, qint32 priority)
{
    return TClientLookups::GetClientGroupByPriority(clientId, priority);
}

QString TDM::GetClientGroupNames(qint32 clientId) { return TClientLookups::GetClientGroupNames(clientId); }

// The record is passed along with the field because a TbuField describes a column and needs a
// record to give a value.
QString TDM::GetClientAddressCaption(TbuField *Field, TbuRecord ARecord)
{
    return TClientLookups::GetClientAddressCaption(Field, ARecord);
}
