#pragma once
// The service card's reads and writes beside the services container: the contract's auxiliary
// contracts, the group's tariff packages and their details, the check that a package gives the
// service a plan, the end date, and the client and contract of a group.

#include "base/phisical_fields.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

class TbuDBConnection;

class TServiceCardRoutines
{
public:
    // A tariff package of the group; dates 0 when empty.
    struct TGroupPackage
    {
        qint64 TariffPackageId = 0;
        QString Name;
        TDateTime BeginDt = 0, EndDt = 0;
    };
    // A line of a tariff package (0 for empty ids and dates).
    struct TPackageDetail
    {
        qint64 TypeId = 0, Table = 0, Sub = 0;
        TDateTime Begin = 0, End = 0;
        QString Currency;
    };

    explicit TServiceCardRoutines(TbuDBConnection *ADB) : FDB(ADB) {}

    // The child contracts (id, ident or "#id") of a contract, by ident.
    QList<std::pair<qint64, QString>> AuxContracts(qint64 AParContractId) const;
    // The group's tariff packages, latest first.
    QList<TGroupPackage> GroupPackages(qint64 AServiceGroupId) const;
    // The package's lines of an accounting type, latest first (open begins last).
    QList<TPackageDetail> PackageDetails(qint64 ATariffPackageId, QChar AAccountingType) const;
    // Whether the group's packages give a service of the type a plan in the period.
    bool PackageHasPlan(const QVariant &ABeginDt, const QVariant &AEndDt, qint64 AServiceGroupId, QChar AAccountingType,
                        qint64 AServiceTypeId) const;
    // Writes the service's end date.
    void SetEndDate(qint64 AServiceId, const QVariant &AEndDt) const;
    // The client and contract of a group; false when the group has no row.
    bool GroupContract(qint64 AServiceGroupId, qint64 &AClientId, qint64 &AContractId) const;
    // The plan table of the service's accounting type ("CHARGE_PLANS", "DISCOUNT_PLANS", ...),
    // upper-cased; empty when its type names none.
    QString PlanTable(qint64 AServiceId) const;

private:
    TbuDBConnection *FDB;
};
