#pragma once
// Plans of services: the kind of plan an accounting or service type takes (tariff, charge,
// discount or minimum payment), plan group names and currencies, the information of a group
// and plan of a service, the "no category" rows of plan categories, and the re-billing start
// that the program plugs in. Read from the containers of the session's database.

#include "base/phisical_fields.h"
#include "containers/data_container.h"

#include <QChar>
#include <QString>

#include <functional>
#include <memory>

class QObject;

enum TPlanType { ttNone, ttTariffPlan, ttChargePlan, ttDiscountPlan, ttMinPayPlan };

struct TPlanInfo
{
    TPlanType PlanType = ttNone;
    QChar AccountingType;
    qint64 PlanGroupID = 0;
    qint64 PlanID = 0;
    TbuDataContainer *GroupCont = nullptr;
    TbuDataContainer *PlanCont = nullptr;
    TbuRecord GroupR = nullptr;
    TbuRecord PlanR = nullptr;
    qint64 ZoneGroupID = 0;
    QString Name;
    QString Currency;
    QChar ServiceClass;
};

// The re-billing start of the re-billing subsystem; the program plugs it in.
enum TAutoRebillEntityType { arTariffPlan, arTariffPlanGroup, arTariffPack, arService, arServiceGroup, arWire, arPhoneCode, arAny };
enum TAutoRebillObj { aroTraffic, aroUnknowns, aroRecountCharges, aroAny };
enum TAutoRebillResult { arrOk, arrCancel, arrNoData, arrError, arrNoRebill };
using TStartAutoRebill = std::function<TAutoRebillResult(QObject *AOwner, TAutoRebillEntityType AType, qint64 AId,
                                                         TAutoRebillObj AObj, bool AAsk, TDateTime ABeginDate,
                                                         const QString &AMessage)>;

class TPlanRoutines
{
public:
    TPlanRoutines() = delete;

    static TPlanType GetPlanTypeForAccType(QChar AccountingType);
    static TPlanType GetPlanTypeForServiceType(qint64 ServiceTypeID);
    static QString GetPlanGroupName(TPlanType PlanType, qint64 PlanGroupID);
    // A tariff plan group's currency is its plans' one.
    static QString GetPlanGroupCurr(TPlanType PlanType, qint64 PlanGroupID);
    // The group and plan of a service; without AForce a group or plan gone gives ttNone and a
    // message as the name.
    static TPlanInfo GetPlanInfo(QChar AccType, qint64 APlanGroupID, qint64 APlanID, bool AForce);

    // The period of the plans of AContainer whose AFieldName is AFieldValue against a service
    // from BeginDt to EndDt (0: open). A mismatch asks Ask (the question's text; false stops);
    // on success EndDt takes the plans' last end whenever the latest plan has one.
    static bool CheckCorrectDateRange(TbuDataContainer *AContainer, const QString &AFieldName, qint64 AFieldValue,
                                      TDateTime &BeginDt, TDateTime &EndDt, const QString &StrPlan,
                                      const std::function<bool(const QString &Question)> &Ask);

    // One "no category" row (PlanCategoryId 0) or one common category per accounting type in
    // APlanCat, made as a clone of plan_categories when empty; addCommon also spreads every
    // common category over the accounting types.
    static void AddNoCategory(std::unique_ptr<TbuDataContainer> &APlanCat, bool addCommon);
    static void AddNoCategory(std::unique_ptr<TbuDataContainer> &APlanCat, qint32 PlanCategoryId, const QString &AName);

    // The plan groups whose sub-table (plan) counts.
    static bool TPGIsSubtableConsider();
    static bool MPPGIsSubtableConsider();

    // The re-billing start; empty while the program has plugged none in.
    static TStartAutoRebill &StartAutoRebill();
};
