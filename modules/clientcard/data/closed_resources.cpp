// The re-billing check after closed resources (see the header).
#include "clientcard/data/closed_resources.h"

// Keeps one program-wide hook and calls it for the kinds of closed resources the caller flags.
// Each flagged kind gets a traffic call, then an unknowns call; one closing call for any entity
// gives the result. With nothing flagged or no hook set, the answer is true at once.
TClosedResourcesRebill &ClosedResourcesRebill()
{
    // Returned by reference, so assigning to the result installs the hook for later checks.
    static TClosedResourcesRebill hook;
    return hook;
}

bool CheckClosedResources(QObject *AOwner, const TClosedResourceKinds &AKinds)
{
    if (!AKinds.Services && !AKinds.Wires && !AKinds.SrvGroups)
        return true;
    const TClosedResourcesRebill &start = ClosedResourcesRebill();
    if (!start)
        return true; // no re-billing subsystem in this program: nothing to re-bill
    const struct
    {
        bool on;
        TClosedRebillEntity entity;
        bool wire;
    } kinds[] = {{AKinds.Services, TClosedRebillEntity::Service, false},
                 {AKinds.Wires, TClosedRebillEntity::Wire, true},
                 {AKinds.SrvGroups, TClosedRebillEntity::ServiceGroup, false}};
    for (const auto &k : kinds) {
        if (!k.on)
            continue;
        // The results of both calls per kind are dropped; they cannot stop the loop or change the
        // answer.
        start(AOwner, k.entity, TClosedRebillObject::Traffic, false, QString());
        start(AOwner, k.entity, TClosedRebillObject::Unknowns, false,
              k.wire ? QStringLiteral(
                           "За пределами действия услуг существуют операции с услугами. Вы можете отказаться от "
                           "изменений или подтвердить их и в этом случае, например, перетарифицировать трафик, "
                           "который оказался за пределами действия услуги (позже в приложении bxBilling), либо "
                           "при установке опции \"Проверить на перетарификацию\" добавить данные по выделенным "
                           "услугам для автоматической перетарификации, исходные данные которой будут выведены "
                           "после закрытия данного окна.")
                     : QString());
    }
    // Only this call passes true, and its result is returned. With just Wires set the hook runs
    // three times: Wire with Traffic, Wire with Unknowns and its text, then this one.
    return start(AOwner, TClosedRebillEntity::Any, TClosedRebillObject::Any, true,
                 QStringLiteral("За пределами действия услуг существует трафик. Вы можете его "
                                "перетарифицировать или запустить задание перетарификации позже (в "
                                "приложении bxBilling)."));
}
