// The data module's plan members: forwarders to the tariffs module's plan routines and plan
// group choice.
#include "data_module.h"

#include "packages/plan_pickers.h"
#include "tariffs/plan_group_dialog.h"

// The plan kind is what the name, currency and group selection members below take first; this
// gives it from an accounting type, the next member from a service type id.
TPlanType TDM::GetPlanTypeForAccType(QChar AccountingType) { return TPlanRoutines::GetPlanTypeForAccType(AccountingType); }

TPlanType TDM::GetPlanTypeForServiceType(qint64 ServiceTypeID)
{
    return TPlanRoutines::GetPlanTypeForServiceType(ServiceTypeID);
}

QString TDM::GetPlanGroupName(TPlanType PlanType, qint64 PlanGroupID)
{
    return TPlanRoutines::GetPlanGroupName(PlanType, PlanGroupID);
}

QString TDM::GetPlanGroupCurr(TPlanType PlanType, qint64 PlanGroupID)
{
    return TPlanRoutines::GetPlanGroupCurr(PlanType, PlanGroupID);
}

// This one takes the accounting type itself, not a TPlanType. CheckDuplicateServices calls it with
// AForce false to get plan names.
TPlanInfo TDM::GetPlanInfo(QChar AccType, qint64 APlanGroupID, qint64 APlanID, bool AForce)
{
    return TPlanRoutines::GetPlanInfo(AccType, APlanGroupID, APlanID, AForce);
}

// BeginDt and EndDt are references, so a caller that needs its original dates afterwards should
// keep copies. This object goes along as the first argument.
bool TDM::CheckCorrectDateRange(TbuDataContainer *AContainer, const QString &AFieldName, qint64 AFieldValue,
                                TDateTime &BeginDt, TDateTime &EndDt, const QString &StrPlan)
{
    return TPlanGroupChoice::CheckCorrectDateRange(this, AContainer, AFieldName, AFieldValue, BeginDt, EndDt, StrPlan);
}

// The caller's unique_ptr is passed by reference, so the routine works on the caller's own pointer
// and ownership is not handed over.
void TDM::AddNoCategory(std::unique_ptr<TbuDataContainer> &APlanCat, qint32 PlanCategoryId, const QString &AName)
{
    TPlanRoutines::AddNoCategory(APlanCat, PlanCategoryId, AName);
}

// The number of arguments picks the overload. A lone integer converts silently to bool:
// AddNoCategory(cat, 5) would land here with addCommon true, not add category 5.
void TDM::AddNoCategory(std::unique_ptr<TbuDataContainer> &APlanCat, bool addCommon)
{
    TPlanRoutines::AddNoCategory(APlanCat, addCommon);
}

// The memory belongs to TPlanGroupChoice, not to this object, so it does not go away with the data
// module.
qint64 TDM::RememberedPlanGroup(TPlanType PlanType) const { return TPlanGroupChoice::RememberedPlanGroup(PlanType); }

// The full form: besides the group it passes the date range and the subtable by reference, and
// this object as the first argument.
bool TDM::SelectPlanGroup(TPlanType PlanType, QChar ServiceClass, QChar AccountingType, qint64 ZoneGroupID,
                          qint64 PlanCategoryId, const QString &Currency, qint64 ServiceGroupID, qint64 &PlanGroupID,
                          TDateTime &BeginDt, TDateTime &EndDt, qint64 &SubTableID, qint32 Is_Auto_Charge_Plan)
{
    return TPlanKindChoice::SelectPlanGroup(this, PlanType, ServiceClass, AccountingType, ZoneGroupID, PlanCategoryId,
                                            Currency, ServiceGroupID, PlanGroupID, BeginDt, EndDt, SubTableID,
                                            Is_Auto_Charge_Plan);
}

// The short form has no dates, subtable or auto-charge argument, and it passes no owner. A caller
// that needs the date range has to use the other overload.
bool TDM::SelectPlanGroup(TPlanType PlanType, QChar ServiceClass, QChar AccountingType, qint64 ZoneGroupID,
                          qint64 PlanCategoryId, const QString &Currency, qint64 ServiceGroupID, qint64 &PlanGroupID)
{
    return TPlanKindChoice::SelectPlanGroup(PlanType, ServiceClass, AccountingType, ZoneGroupID, PlanCategoryId,
                                            Currency, ServiceGroupID, PlanGroupID);
}
