#include "register_classes.h"
#include "clientcard/data/client_card_statements.h"
#include "billing/data/bill_making_routines.h"
#include "prepaid/pin_group_oper.h"
#include "interception/sorm_screens.h"
#include "groupops/group_operations.h"
#include "groupops/limit_sets.h"
#include "client_export_filter.h"
#include "requests/client_files_screens.h"
#include "requests/older_complaints_screens.h"
#include "requests/requests_screens.h"
#include "tasks/calendar_screens.h"
#include "tasks/task_screens.h"
#include "voip/actual_wires_screens.h"
#include "voip/cgp_screens.h"
#include "voip/subscriber_screens.h"
#include "voip/trunk_screens.h"
#include "voip/web_login_screens.h"

#include "clientcard/client_card.h"
#include "clientcard/client_groups_tree.h"
#include "clientcard/client_templates.h"
#include "wizard/client_wizard.h"
#include "clientcard/contract_card.h"
#include "clientcard/client_list_frame.h"
#include "clientcard/contact_person.h"
#include "resources/activation.h"
#include "resources/close_open.h"
#include "contracts/contracts_workspace.h"
#include "resources/dependent_wires.h"
#include "data_module.h"
#include "resources/group_wires_frame.h"
#include "main_window.h"
#include "clientcard/notes_frame.h"
#include "ui/cities_streets_select.h"
#include "clientcard/select_services.h"
#include "notifications/notifications_frame.h"
#include "notifications/notification_hooks.h"
#include "billing/agent_fees_actions.h"
#include "billing/client_calls.h"
#include "tariffs/plan_group_stat.h"
#include "tariffs/tariff_tables_frames.h"
#include "packages/srv_group_packages.h"
#include "packages/charge_plans.h"
#include "packages/discount_minpay_plans.h"
#include "packages/tar_pack_man.h"
#include "packages/service_templates.h"
#include "prepaid/pin_card_info.h"
#include "resources/radius_windows.h"
#include "resources/wire_card.h"
#include "resources/wires_list.h"
#include "billing/recalc_charges.h"
#include "contracts/lock_dialog.h"
#include "bills/reference_forms.h"
#include "accounts/service_accounts.h"
#include "bills/bills_frame.h"
#include "billpacks/bill_packs.h"
#include "billing/prints_frame.h"
#include "reports/client_info_report.h"
#include "contracts/service_card.h"
#include "references/ref_editors.h"
#include "resources/source_card_form.h"
#include "shell/splash.h"
#include "reports/report_module.h"
#include "contracts/srv_group_card.h"
#include "tariffs/tariff_methods.h"

#include "clientcard/operator_editor.h"
#include "notifications/notify_type_editor.h"
#include "packages/plan_ref_forms.h"
#include "resources/poll_script_editor.h"
#include "tariffs/call_type_form.h"
#include "tariffs/free_phone_form.h"
#include "resources/wire_picker.h"
#include "tariffs/prefix_rule_editor.h"

#include "imports/code_imports_screens.h"
#include "imports/ipc_imports_screens.h"
#include "imports/price_imports_screens.h"
#include "imports/price_lists_screens.h"
#include "imports/lcr_files_screens.h"
#include "imports/aot_screens.h"
#include "parameters/register_parameters.h"
#include "session/session.h"
#include "ui/class_registry.h"
#include "addressdirs/kladr_screens.h"
#include "zones/zone_schemes_dlg.h"

// The reference editors that live with their subjects, found by class name like the others.
void RegisterModuleReferenceEditors()
{
    RegisterPlanRefForms();
    RegisterZoneSchemeReference();
    TbvxClassRegistry::Register<TfrmFreePhone>();
    // Free numbers are made by template as resources are; the group chooser is the form's own.
    FreePhoneTemplateInputHook = [](QWidget *AOwner, QStringList &ALines) {
        TfrmTemplateInput d(AOwner);
        if (d.exec() != QDialog::Accepted)
            return false;
        ALines = d.Strings;
        return true;
    };
    TbvxClassRegistry::Register<TfrmPhonePrefixRules>();
    TbvxClassRegistry::Register<TfrmNtfctnTypes>();
    TbvxClassRegistry::Register<TfrmISGService>();
    RegisterCallTypeForms();
    RegisterPollScriptEditor();
    RegisterOperatorEditor();
}

// The resource screens ask the data module's re-billing checks through these hooks.
void RegisterWireRebillHooks()
{
    TfrmClientWire::DefaultCheckClosedResources = [](QWidget *Owner) {
        auto *dm = qobject_cast<TDM *>(DM.data());
        return dm ? dm->CheckClosedResources(Owner, {rtWire}) : true;
    };
    TframeClientWires::RecountChargesCancelled = [](QWidget *Owner, const QString &Question) {
        auto *dm = qobject_cast<TDM *>(DM.data());
        return dm && dm->StartAutoRebill
               && dm->StartAutoRebill(Owner, arService, 0, aroRecountCharges, true, 0, Question) == arrCancel;
    };
}

void RegisterClientsClasses()
{
    // The core's entity selector and change history read the client card's tables through it.
    InstallClientCardStatements();
    // The documents are made and written by the billing module's routines.
    RegisterBillMaking();
    RegisterWireRebillHooks();
    TbvxClassRegistry::Register<TfrmMain>(QStringLiteral("TfrmMain"));
    TbvxClassRegistry::Register<TfrmSplash>(QStringLiteral("TfrmSplash"));
    // The report data module: the catalogue, the report menus and runs.
    TbvxClassRegistry::Register<TDR>(QStringLiteral("TDR"));
    RegisterClientSearchClasses();
    RegisterClientObjectsClasses();
    RegisterNotificationTransferPicker();
    // The client tab of the payment documents, with the mailing and the export of the packs.
    RegisterBillsClasses();
    RegisterBillsTabOutputs();
    RegisterPrintsClasses();
    RegisterClientInfoReportClasses();
    RegisterReferenceClasses();
    RegisterReferenceEditorClasses();
    RegisterModuleReferenceEditors();
    RegisterContractsWorkspaceClasses();
    // The contracts workspace makes its resources pane by this name.
    TbvxClassRegistry::Register<TframeGroupWires>();
    RegisterSourceClasses();
    RegisterNotesClasses();
    RegisterCitiesStreetsClasses();
    RegisterClientGroupClasses();
    RegisterServiceCardClasses();
    RegisterAccountLinkClasses();
    RegisterWireClasses();
    RegisterSrvGroupClasses();
    RegisterParametersClasses();
    RegisterClassifierFrames();
    RegisterRadSessionsWindow();
    RegisterPeopleClasses();
    RegisterContractCardClasses();
    RegisterRadiusClasses();
    RegisterCloseOpenClasses();
    RegisterRequestsClasses();
    RegisterOlderComplaintsClasses();
    RegisterClientFilesClasses();
    RegisterTaskClasses();
    RegisterVoipClasses();
    RegisterCgpClasses();
    RegisterWebLoginClasses();
    RegisterActualWiresClasses();
    RegisterSubscriberClasses();
    RegisterInterceptionClasses();
    RegisterGroupOpsClasses();
    RegisterLimitClasses();
    RegisterCodeImportClasses();
    RegisterIpcImportClasses();
    RegisterPriceImportClasses();
    RegisterPriceListClasses();
    RegisterLCRFileClasses();
    RegisterAOTClasses();
    TframeClientExportHistory::FilterFormatter() = &FormatClientExportFilter;
    RegisterCalendarClasses();
    // The contracts panes open the resources' dialogs through these.
    ShowCloseOpenHook = &ShowCloseOpen;
    ShowActivateHook = &ShowActivate;
    RegisterLockClasses();
    RegisterRecalcChargesClasses();
    RegisterClientTemplatesClasses();
    RegisterNotificationClasses();
    RegisterTariffMethodClasses();
    RegisterClientWizardClasses();
    RegisterSrvGroupPackagesClasses();
    RegisterPlanGroupStatClasses();
    RegisterClientCallsClasses();
    PlugAgentFeesActions();
    RegisterTariffTablesClasses();
    RegisterChargePlanClasses();
    RegisterDiscountMinPayClasses();
    RegisterTarPackManClasses();
    RegisterServiceTemplatesClasses();
    RegisterPrepaidClasses();
    // The card information of the PIN menu reads over the session's connection.
    TbvxClassRegistry::RegisterClass(QStringLiteral("TframePINCardInfo"), &TframePINCardInfo::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TframePINCardInfo>(CurrentDBConnection(), Parent);
                                     });
    RegisterAddressDirsForms();
}
