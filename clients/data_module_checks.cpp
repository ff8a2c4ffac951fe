// The checks the cards run before or after they change services, resources, groups and accounts;
// they live with the contracts and the client objects, the data module forwards to them.
#include "data_module.h"

#include "clientcard/data/closed_resources.h"
#include "contracts/data/service_checks.h"

#include <QPointer>

// The checks take plan names through the callback, which asks GetPlanInfo without forcing and uses
// only the Name of the answer. The checks object is a temporary built for this one call, so it
// carries no state from one check to the next.
bool TDM::CheckDuplicateServices(TbuRecord AServiceRec, TbuDataContainer *AServiceCont,
                                 TbuDataContainer *ASrvGrContainer)
{
    return TServiceChecks(DBConnection(), Database())
        .CheckDuplicateServices(this, AServiceRec, AServiceCont, ASrvGrContainer,
                                [this](QChar Acc, qint32 Group, qint32 Plan) {
                                    return GetPlanInfo(Acc, Group, Plan, false).Name;
                                });
}

// The two ids come back through the reference parameters, beside the bool result.
bool TDM::GetTableId(QChar AccountingType, qint32 SrvTypeId, qint32 SrvGroupId, qint32 &tableId, qint32 &subtableId)
{
    return TServiceChecks(DBConnection(), Database()).GetTableId(AccountingType, SrvTypeId, SrvGroupId, tableId, subtableId);
}

// The set becomes three flags in the fixed order service, wire, service group: a set of rtService
// and rtSrvGroup gives true, false, true. Other kinds in the set are ignored.
bool TDM::CheckClosedResources(QObject *AOwner, const QSet<TResourceType> &AResourceTypes)
{
    return ::CheckClosedResources(AOwner, {AResourceTypes.contains(rtService), AResourceTypes.contains(rtWire),
                                           AResourceTypes.contains(rtSrvGroup)});
}

// Assigns the one shared hook, so a later call replaces the earlier plug. The weak pointer is what
// lets the hook outlive this object.
void TDM::PlugClosedResourcesCheck()
{
    // The data module may go before the hook does: then there is nothing to re-bill.
    ClosedResourcesRebill() = [dm = QPointer<TDM>(this)](QObject *AOwner, TClosedRebillEntity AEntity,
                                                         TClosedRebillObject AObject, bool AAsk,
                                                         const QString &AMessage) {
        // True tells the check to carry on, so a lacking data module or re-billing start never
        // blocks the caller.
        if (!dm || !dm->StartAutoRebill)
            return true;
        // The checks and the re-billing have enumerations of their own, so a kind added to one
        // needs a case here; until then it falls back to arAny.
        TAutoRebillEntityType entity = arAny;
        switch (AEntity) {
        case TClosedRebillEntity::Service: entity = arService; break;
        case TClosedRebillEntity::Wire: entity = arWire; break;
        case TClosedRebillEntity::ServiceGroup: entity = arServiceGroup; break;
        case TClosedRebillEntity::Any: entity = arAny; break;
        }
        // Whatever is neither Traffic nor Unknowns is passed as aroAny.
        const TAutoRebillObj object = AObject == TClosedRebillObject::Traffic    ? aroTraffic
                                      : AObject == TClosedRebillObject::Unknowns ? aroUnknowns
                                                                                 : aroAny;
        // Only arrCancel stops the caller; every other answer of the re-billing counts as consent.
        return dm->StartAutoRebill(AOwner, entity, 0, object, AAsk, 0, AMessage) != arrCancel;
    };
}

bool TDM::SrvGrEndDtLessThanDate(qint32 ServiceGroupId, TbuDataContainer *AContainer)
{
    return TServiceChecks(DBConnection(), Database()).SrvGrEndDtLessThanDate(ServiceGroupId, AContainer);
}

// AObjectType decides whether AId is read as a contract id or an account id, so a mismatched pair
// would ask about an unrelated row.
bool TDM::AccountHasOperations(qint32 AId, bool PayedBilled, TbvxObjectType AObjectType)
{
    const TServiceChecks checks(DBConnection(), Database());
    switch (AObjectType) {
    case otContract: return checks.ContractHasOperations(AId, PayedBilled);
    case otAccount: return checks.AccountHasOperations(AId, PayedBilled);
    default: return false; // only accounts and contracts have operations
    }
}
