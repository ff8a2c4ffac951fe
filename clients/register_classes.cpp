#include "register_classes.h"

#include "client_card.h"
#include "client_groups_tree.h"
#include "client_templates.h"
#include "client_wizard.h"
#include "contract_card.h"
#include "client_list_frame.h"
#include "contact_person.h"
#include "close_open.h"
#include "contracts_workspace.h"
#include "dependent_wires.h"
#include "main_window.h"
#include "notes_frame.h"
#include "notifications_frame.h"
#include "plan_group_stat.h"
#include "srv_group_packages.h"
#include "radius_windows.h"
#include "recalc_charges.h"
#include "reference_forms.h"
#include "service_accounts.h"
#include "service_card.h"
#include "ref_editors.h"
#include "source_card_form.h"
#include "splash.h"
#include "srv_group_card.h"
#include "tariff_methods.h"

#include "parameters/register_parameters.h"
#include "ui/class_registry.h"

void RegisterClientsClasses()
{
    TbvxClassRegistry::Register<TfrmMain>(QStringLiteral("TfrmMain"));
    TbvxClassRegistry::Register<TfrmSplash>(QStringLiteral("TfrmSplash"));
    RegisterClientSearchClasses();
    RegisterClientObjectsClasses();
    RegisterReferenceClasses();
    RegisterReferenceEditorClasses();
    RegisterContractsWorkspaceClasses();
    RegisterSourceClasses();
    RegisterNotesClasses();
    RegisterClientGroupClasses();
    RegisterServiceCardClasses();
    RegisterAccountLinkClasses();
    RegisterWireClasses();
    RegisterSrvGroupClasses();
    RegisterParametersClasses();
    RegisterPeopleClasses();
    RegisterContractCardClasses();
    RegisterRadiusClasses();
    RegisterCloseOpenClasses();
    RegisterLockClasses();
    RegisterClientTemplatesClasses();
    RegisterNotificationClasses();
    RegisterTariffMethodClasses();
    RegisterClientWizardClasses();
    RegisterSrvGroupPackagesClasses();
    RegisterPlanGroupStatClasses();
}
