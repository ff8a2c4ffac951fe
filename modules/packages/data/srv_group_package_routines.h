#pragma once
// Tariff packages of service groups in the database: the packages a chooser offers for its
// mode and filters, a package's name and group, and the server's check of crossing periods
// over service_group_packages_temp.

#include <QList>
#include <QString>
#include <QVariant>

class TbuDBConnection;

// What the package chooser is opened for.
enum TSelectTarPackMode {
    stpmTarPack,
    stpmTarOptForWire,
    stpmTarOptForSG,
    stpmTarPackForOpt,
    stpmTarOptForPack,
    stpmTarPackForUnion,
    stpmNextTarPack
};

struct TSelectTarPackModeRec
{
    TSelectTarPackMode AMode = stpmTarPack;
    // An invalid QVariant leaves the filter free; any other value (an id, or null for "none")
    // fixes the filter and locks it.
    QVariant StrictZoneGroupId;
    QVariant StrictTarPackGroupId;
    qint64 ServiceGroupId = 0;
    qint64 ContractId = 0;
    // The id the mode carries (the wire, group, option, package...).
    qint64 AId = 0;
    // Frees both filters and clears the group and contract; the mode and its id stay.
    void Init();
};

// A tariff package with its group path.
struct TTariffPackageRow
{
    qint64 TariffPackageId = 0;
    QString GroupName, Name;
};

class TSrvGroupPackageRoutines
{
public:
    // The packages (or options, by the mode) the mode allows within its locked filters; a
    // locked package group takes its subgroups along. By group path, name and id.
    static QList<TTariffPackageRow> ChooserPackages(const TSelectTarPackModeRec &Mode);
    // The name of a package, empty when there is none.
    static QString PackageName(qint64 TariffPackageId);
    // The group of a package (null for none); false when there is no such package.
    static bool PackageGroup(qint64 TariffPackageId, QVariant &GroupId);
    // The rows of the check (cause 1) removed from service_group_packages_temp, before the
    // frame's rows go in.
    static void ClearCheckRows(TbuDBConnection *DB);
    // The server marks the rows of service_group_packages_temp whose periods cross.
    static void CheckCrossed(TbuDBConnection *DB);
};
