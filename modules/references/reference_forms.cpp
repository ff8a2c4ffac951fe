/*
 * Registers TfrmServiceType so that it can be created by class name.
 */
#include "references/reference_forms.h"

#include "references/service_type_form.h"

#include "ui/class_registry.h"

void RegisterReferenceClasses()
{
    TbvxClassRegistry::Register<TfrmServiceType>();
}
