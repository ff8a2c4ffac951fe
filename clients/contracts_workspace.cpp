// Registration of the panes under the contracts list.
#include "contracts_workspace.h"

#include "group_wires_frame.h"
#include "service_groups_frame.h"
#include "services_frame.h"

#include "ui/class_registry.h"

void RegisterContractsWorkspaceClasses()
{
    TbvxClassRegistry::Register<TframeSrvGroups>();
    TbvxClassRegistry::Register<TframeServices1>();
    TbvxClassRegistry::Register<TframeWires1>();
}
