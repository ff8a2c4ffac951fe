#pragma once
// The checks the cards run before or after they change services, groups and accounts: duplicate
// services of one plan, the plan a service type takes in a group, a group that ended before the
// working date, and accounts that have operations.

#include "containers/container_types.h"

#include <QChar>
#include <QString>

#include <functional>

class QObject;
class TbuDataContainer;
class TbuDatabase;
class TbuDBConnection;

class TServiceChecks
{
public:
    // The display name of a plan by accounting type, plan group and plan; the plans live with
    // the tariffs.
    using TPlanName = std::function<QString(QChar AAccountingType, qint32 APlanGroupId, qint32 APlanId)>;

    // The containers are found by name on ADatabase.
    explicit TServiceChecks(TbuDBConnection *ADB, TbuDatabase *ADatabase);

    // With the duplicate check switched on (feature CHECK_DUPLICATE_SERVICES and global parameter
    // check_duplicate_services = 1): whether the service (AServiceRec of AServiceCont, or the one
    // being edited in "services") has no duplicate of its plan in its group, or the user,
    // asked over AOwner, wants it all the same.
    bool CheckDuplicateServices(QObject *AOwner, TbuRecord AServiceRec, TbuDataContainer *AServiceCont,
                                TbuDataContainer *ASrvGrContainer, const TPlanName &APlanName) const;
    // The plan group and plan (each whole) a service type takes in a group; false (both 0)
    // when there is none.
    bool GetTableId(QChar AccountingType, qint32 SrvTypeId, qint64 SrvGroupId, qint32 &tableId,
                    qint32 &subtableId) const;
    // With service_groups_period_strict on: whether the group (of AContainer, or of
    // "service_groups") ends before the working date.
    bool SrvGrEndDtLessThanDate(qint32 ServiceGroupId, TbuDataContainer *AContainer) const;
    // Whether the accounts of a contract, or one account, have journal operations (with
    // APayedBilled: those linked to a payment document or a bill).
    bool ContractHasOperations(qint64 AContractId, bool APayedBilled) const;
    bool AccountHasOperations(qint64 AAccountId, bool APayedBilled) const;

private:
    bool HasOperations(QString AQuery, qint64 AId, bool APayedBilled) const;

    TbuDBConnection *FDB;
    TbuDatabase *FDatabase;
};
