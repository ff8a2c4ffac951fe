#include "bills/reference_forms.h"

#include "bills/service_type_form.h"
#include "bills/data/service_type_routines.h"

#include "references/reference_frame.h"

#include "ui/class_registry.h"

void RegisterReferenceClasses()
{
    TbvxClassRegistry::Register<TfrmServiceType>();
    ReferenceRuleHooks().CreateServiceWiresLinks = &TServiceTypeRoutines::CreateServiceWiresLinks;
    ReferenceRuleHooks().ZoneCount = &TServiceTypeRoutines::ZoneCount;
}
