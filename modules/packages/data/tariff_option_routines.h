#pragma once
// Tariff options in the database: tariff packages attached to single resources for a period
// (client_wire_opt_packages). The writes leave the commit to the caller unless it passes
// AutoCommit; inside an open transaction a failed write undoes only itself (a savepoint).

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// One link of an option to a resource.
struct TWireOption
{
    qint64 WireId = 0;
    QString WireName, WirePeriod;
    qint64 TariffPackageId = 0;
    QString GroupName, PackageName;
    QDate BeginDt, EndDt;
    QDateTime BeginKey; // begin_dt as stored: the key of the row
    QString Period() const; // dates only, joined by " - "
};

// A tariff package offered or used as an option: id, group path (when read), name.
struct TTariffOptionPackage
{
    qint64 TariffPackageId = 0;
    QString GroupName, Name;
};

// A resource of a service group: id and name.
struct TTariffOptionWire
{
    qint64 WireId = 0;
    QString Name;
};

class TTariffOptionRoutines
{
public:
    // The options of one resource, by package name and begin.
    static QList<TWireOption> OptionsOfWire(qint64 WireId);
    // The resources of a service group that carry one option, by name and begin.
    static QList<TWireOption> WiresOfOption(qint64 ServiceGroupId, qint64 TariffPackageId);
    // The options in use on the resources of a service group, by group path and name.
    static QList<TTariffOptionPackage> GroupOptions(qint64 ServiceGroupId);
    // One package with its group path; false when there is none.
    static bool FindPackage(qint64 TariffPackageId, TTariffOptionPackage &Package);
    // The packages valid now or later (no group path), by name; Keep is offered as well.
    static QList<TTariffOptionPackage> OfferedPackages(qint64 Keep);
    static QList<TTariffOptionPackage> OfferedPackages();
    // The resources of a service group, by name.
    static QList<TTariffOptionWire> WiresOfGroup(qint64 ServiceGroupId);

    // Writes Record: a new link (Orig with no package) through bvx_tariff_opt.add_tariff_opt
    // (an empty begin is the routine's to decide, and becomes today in Record), otherwise the
    // link Orig updated. No commit; raises when the database refuses, having undone its part.
    static void SaveOption(const TWireOption &Orig, TWireOption &Record);
    // The link deleted; committed with AutoCommit, rolled back on failure.
    static void DeleteOption(const TWireOption &Option, bool AutoCommit);
    // The option from Begin (empty: the routine's default) to End on every listed resource, in
    // order; the first refusal undoes them all and raises.
    static void AddToWires(const QList<qint64> &WireIds, qint64 TariffPackageId, const QDate &Begin,
                           const QDate &End, bool AutoCommit);
    // The listed links of one option deleted in one statement.
    static void DeleteFromWires(const QList<TWireOption> &Options, qint64 TariffPackageId, bool AutoCommit);
    // The option removed from every resource of a service group.
    static void DeleteFromGroup(qint64 ServiceGroupId, qint64 TariffPackageId, bool AutoCommit);
    // The commit of a dialog's work when the frame commits by itself.
    static void Finish(bool AutoCommit);
};
