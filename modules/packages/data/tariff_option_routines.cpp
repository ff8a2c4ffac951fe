// Tariff options in the database (see the header).
#include "packages/data/tariff_option_routines.h"

#include "base/db_connection.h"
#include "base/phisical_fields.h"
#include "ground/exceptions.h"
#include "session/session.h"

#include <QStringList>

namespace {

// Reads and changes the tariff options attached to wires, using the current session's connection
// for each call. Reads fill records that keep both a plain date for display and the exact begin
// timestamp, and changes find their row again by that timestamp together with the wire and the
// package. The deletes and the bulk add commit when asked to, while saving a single option leaves
// the commit to its caller. Work that starts inside an open transaction is guarded by a savepoint
// in the save and the bulk add, so that a failure there undoes just their own statements.
const QString kDateFmt = QStringLiteral("dd.MM.yyyy");

TbuDBConnection *Conn()
{
    return CurrentDBConnection();
}

// Drops the time of day and gives an invalid date for null. That suits display and editing, but
// not finding a row again.
QDate ReadDate(TbuDBRecords *R, int Col)
{
    return R->IsNull(Col) ? QDate() : DateTimeToQDateTime(R->GetAsDateTime(Col)).date();
}

// A date is sent as midnight of that day, and an invalid date as null, which stands for an open
// end or a begin that was not given.
QVariant DateBind(const QDate &D)
{
    return D.isValid() ? QVariant(QDateTime(D, QTime(0, 0))) : QVariant();
}

// Does nothing without AutoCommit, because the transaction then belongs to the caller, who decides
// what to do after the error.
void Undo(bool AutoCommit)
{
    TbuDBConnection *c = Conn();
    if (AutoCommit && (c->InTransaction() || c->InWriteTransaction()))
        c->Rollback();
}

// Expects the id and the name as the two columns, and leaves the group name empty.
QList<TTariffOptionPackage> Packages(const QString &Sql, const QVariantList &Args)
{
    QList<TTariffOptionPackage> out;
    auto rows = Conn()->Select(Sql, {}, Args);
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), QString(), rows->GetAsString(1)});
    return out;
}

} // namespace

// A missing date leaves its side blank, so an option without an end shows its begin followed by "
// - ".
QString TWireOption::Period() const
{
    return (BeginDt.isValid() ? BeginDt.toString(kDateFmt) : QString()) + QStringLiteral(" - ")
           + (EndDt.isValid() ? EndDt.toString(kDateFmt) : QString());
}

// WireName and WirePeriod stay unset, since the caller already knows the wire.
QList<TWireOption> TTariffOptionRoutines::OptionsOfWire(qint64 WireId)
{
    QList<TWireOption> out;
    auto rows = Conn()->Select(QStringLiteral("select o.tariff_package_id, tp.name, "
                                              "bvx_tariff_fmt.tar_pack_gr_path(tp.tariff_package_group_id), o.begin_dt, o.end_dt "
                                              "from client_wire_opt_packages o "
                                              "join tariff_packages tp on tp.tariff_package_id = o.tariff_package_id "
                                              "where o.wire_id = :1 order by tp.name, o.begin_dt"), {}, QVariantList{WireId});
    for (; !rows->Eof(); rows->Next()) {
        TWireOption o;
        o.WireId = WireId;
        o.TariffPackageId = rows->GetAsInteger(0);
        o.PackageName = rows->GetAsString(1);
        o.GroupName = rows->GetAsString(2);
        o.BeginDt = ReadDate(rows.get(), 3);
        // Keeps the full timestamp. An option that began at 14:30 has midnight of that day in the
        // date field's bind, which would match no row in an update or delete.
        o.BeginKey = DateTimeToQDateTime(rows->GetAsDateTime(3));
        o.EndDt = ReadDate(rows.get(), 4);
        out << o;
    }
    return out;
}

// The counterpart for one option across a service group: here the wire's name and period are
// filled, and the package name is not. A wire appears once for each period in which it has the
// option.
QList<TWireOption> TTariffOptionRoutines::WiresOfOption(qint64 ServiceGroupId, qint64 TariffPackageId)
{
    QList<TWireOption> out;
    auto rows = Conn()->Select(QStringLiteral("select cwop.wire_id, cw.name, cw.begin_dt, cw.end_dt, cwop.begin_dt, "
                                              "cwop.end_dt from client_wire_opt_packages cwop "
                                              "join client_wires cw on cw.wire_id = cwop.wire_id "
                                              "where cw.service_group_id = :1 and cwop.tariff_package_id = :2 "
                                              "order by cw.name, cwop.begin_dt"), {}, QVariantList{ServiceGroupId, TariffPackageId});
    for (; !rows->Eof(); rows->Next()) {
        TWireOption o;
        o.WireId = rows->GetAsInteger(0);
        o.WireName = rows->GetAsString(1);
        const QDate b = ReadDate(rows.get(), 2), e = ReadDate(rows.get(), 3);
        // The wire's own period, not the option's. The begin needs no test, as an invalid QDate
        // formats to an empty text.
        o.WirePeriod = b.toString(kDateFmt) + QStringLiteral(" - ") + (e.isValid() ? e.toString(kDateFmt) : QString());
        o.TariffPackageId = TariffPackageId;
        o.BeginDt = ReadDate(rows.get(), 4);
        o.BeginKey = DateTimeToQDateTime(rows->GetAsDateTime(4));
        o.EndDt = ReadDate(rows.get(), 5);
        out << o;
    }
    return out;
}

// The option ids are matched with "in", not joined, so a package shows once however many wires of
// the group have it.
QList<TTariffOptionPackage> TTariffOptionRoutines::GroupOptions(qint64 ServiceGroupId)
{
    QList<TTariffOptionPackage> out;
    auto rows = Conn()->Select(QStringLiteral("select tp.tariff_package_id, "
                                              "bvx_tariff_fmt.tar_pack_gr_path(tp.tariff_package_group_id), tp.name "
                                              "from tariff_packages tp where tp.tariff_package_id in ("
                                              "select o.tariff_package_id from client_wire_opt_packages o "
                                              "join client_wires cw on cw.wire_id = o.wire_id "
                                              "where cw.service_group_id = :1) order by 2, 3"), {}, QVariantList{ServiceGroupId});
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2)});
    return out;
}

// Package is changed just when the row exists.
bool TTariffOptionRoutines::FindPackage(qint64 TariffPackageId, TTariffOptionPackage &Package)
{
    auto rows = Conn()->Select(QStringLiteral("select bvx_tariff_fmt.tar_pack_gr_path(tariff_package_group_id) gr_name, name tp_name "
                                              "from tariff_packages where tariff_package_id = :1"), {}, QVariantList{TariffPackageId});
    if (rows->Eof())
        return false;
    Package = {TariffPackageId, rows->GetAsString(0), rows->GetAsString(1)};
    return true;
}

// Keep is the package a record already has: it stays in the list even after its end, so that an
// old option can still be shown and saved. A package that ends today is still offered.
QList<TTariffOptionPackage> TTariffOptionRoutines::OfferedPackages(qint64 Keep)
{
    return Packages(QStringLiteral("select tariff_package_id, name from tariff_packages "
                                   "where end_dt is null or end_dt >= localtimestamp(0)::date "
                                   "or tariff_package_id = :1 order by name"),
                    QVariantList{Keep});
}

QList<TTariffOptionPackage> TTariffOptionRoutines::OfferedPackages()
{
    return Packages(QStringLiteral("select tariff_package_id, name from tariff_packages "
                                   "where end_dt is null or end_dt >= localtimestamp(0)::date order by name"),
                    QVariantList{});
}

QList<TTariffOptionWire> TTariffOptionRoutines::WiresOfGroup(qint64 ServiceGroupId)
{
    QList<TTariffOptionWire> out;
    auto rows = Conn()->Select(QStringLiteral("select wire_id, name from client_wires where service_group_id = :1 "
                                              "order by name"), {}, QVariantList{ServiceGroupId});
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

// Takes the add path when Orig has no package id and the update path otherwise. No commit is made
// here on success. Record may come back changed, as a new option without a begin gets today's
// date.
void TTariffOptionRoutines::SaveOption(const TWireOption &Orig, TWireOption &Record)
{
    TbuDBConnection *c = Conn();
    // Has to be read before the first statement, since a statement may itself open a transaction,
    // and the caller's could then no longer be told from this method's own.
    const bool nested = c->InTransaction() || c->InWriteTransaction();
    try {
        // After a failed statement PostgreSQL refuses further work in the transaction until a
        // rollback. The savepoint allows going back to this point without losing what the caller
        // did before.
        if (nested)
            c->Execute(QStringLiteral("savepoint bvx_wire_option"), QVariantList{}, {});
        if (Orig.TariffPackageId == 0) {
            // An empty begin is the routine's to decide.
            c->Execute(QStringLiteral("call bvx_tariff_opt.add_tariff_opt(:1, :2, cast(:3 as timestamp), cast(:4 as timestamp))"),
                       QVariantList{Record.WireId, Record.TariffPackageId, DateBind(Record.BeginDt), DateBind(Record.EndDt)},
                       {});
            if (!Record.BeginDt.isValid())
                Record.BeginDt = QDate::currentDate();
        } else {
            // On a change the begin is required, as it goes straight into the row and no server
            // routine fills it in. The exception passes through the handler below, so the
            // savepoint is undone here too.
            if (!Record.BeginDt.isValid())
                throw Exception(QStringLiteral("Укажите дату начала опции"));
            // The new values come from Record, while the row is found by the old package id and
            // the old exact begin. Both may differ from the new ones when the user changed the
            // package or the date.
            c->Execute(QStringLiteral("update client_wire_opt_packages set tariff_package_id = :1, begin_dt = cast(:2 as timestamp), "
                                      "end_dt = cast(:3 as timestamp), changed = localtimestamp(0) "
                                      "where wire_id = :4 and tariff_package_id = :5 and begin_dt = cast(:6 as timestamp)"),
                       QVariantList{Record.TariffPackageId, DateBind(Record.BeginDt), DateBind(Record.EndDt), Record.WireId,
                                    Orig.TariffPackageId, QVariant(Orig.BeginKey)},
                       {});
        }
        if (nested)
            c->Execute(QStringLiteral("release savepoint bvx_wire_option"), QVariantList{}, {});
    } catch (...) {
        // Inside the caller's transaction just the savepoint is undone; otherwise whatever these
        // statements opened is rolled back. An error during the undo is swallowed so that the
        // first one is reported.
        try {
            if (nested)
                c->Execute(QStringLiteral("rollback to savepoint bvx_wire_option"), QVariantList{}, {});
            else if (c->InTransaction() || c->InWriteTransaction())
                c->Rollback();
        } catch (const std::exception &) {
        }
        throw;
    }
}

// Wire, package and exact begin together pick the row, because a wire can have the same option in
// several periods. BeginKey must therefore come from a read of the table.
void TTariffOptionRoutines::DeleteOption(const TWireOption &Option, bool AutoCommit)
{
    try {
        Conn()->Execute(QStringLiteral("delete from client_wire_opt_packages "
                                       "where wire_id = :1 and tariff_package_id = :2 and begin_dt = cast(:3 as timestamp)"),
                        QVariantList{Option.WireId, Option.TariffPackageId, QVariant(Option.BeginKey)}, {});
        // Stands inside the try so that a failed commit is also undone.
        Finish(AutoCommit);
    } catch (...) {
        Undo(AutoCommit);
        throw;
    }
}

// The wires are handled as one piece: if the third call fails, the first two are undone as well.
// Without a begin the server routine receives null, as it does for a single new option.
void TTariffOptionRoutines::AddToWires(const QList<qint64> &WireIds, qint64 TariffPackageId, const QDate &Begin,
                                       const QDate &End, bool AutoCommit)
{
    TbuDBConnection *c = Conn();
    const bool nested = c->InTransaction() || c->InWriteTransaction();
    if (nested)
        c->Execute(QStringLiteral("savepoint bvx_add_options"), QVariantList{}, {});
    try {
        for (qint64 id : WireIds)
            c->Execute(QStringLiteral("call bvx_tariff_opt.add_tariff_opt(:1, :2, cast(:3 as timestamp), cast(:4 as timestamp))"),
                       QVariantList{id, TariffPackageId, DateBind(Begin), DateBind(End)}, {});
        if (nested)
            c->Execute(QStringLiteral("release savepoint bvx_add_options"), QVariantList{}, {});
        // With AutoCommit this commits the whole transaction, including work the caller did before
        // the call. A caller in the middle of its own work has to pass false.
        Finish(AutoCommit);
    } catch (...) {
        try {
            // Inside a caller's transaction the rollback stops at the savepoint, whatever
            // AutoCommit says. Otherwise the transaction began here, so it is undone fully even
            // when AutoCommit is false.
            if (nested)
                c->Execute(QStringLiteral("rollback to savepoint bvx_add_options"), QVariantList{}, {});
            else
                Undo(true);
        } catch (const std::exception &) {
        }
        throw;
    }
}

void TTariffOptionRoutines::DeleteFromWires(const QList<TWireOption> &Options, qint64 TariffPackageId, bool AutoCommit)
{
    // Two parallel lists, where entry n of both describes the same option. They must be filled
    // together, because the query pairs them by position.
    QStringList wireText, begins;
    for (const TWireOption &o : Options) {
        wireText << QString::number(o.WireId);
        begins << o.BeginKey.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Both unnest calls advance together, so wires 7 and 9 with begins A and B give the pairs (7,
    // A) and (9, B), not four combinations. A comma can separate the entries, as neither the
    // numbers nor the timestamp format contains one. The package comes from the parameter, not
    // from the records in the list.
    try {
        // One statement for the whole selection: pairs of resource and begin.
        Conn()->Execute(QStringLiteral("delete from client_wire_opt_packages o using "
                                       "(select unnest(string_to_array(:1, ','))::bigint w, "
                                       "unnest(string_to_array(:2, ','))::timestamp b) s "
                                       "where o.wire_id = s.w and o.begin_dt = s.b and o.tariff_package_id = :3"),
                        QVariantList{wireText.join(u','), begins.join(u','), TariffPackageId}, {});
        Finish(AutoCommit);
    } catch (...) {
        Undo(AutoCommit);
        throw;
    }
}

// Removes the option from the wires that belong to the group now, in all its periods, as the begin
// is not part of the condition.
void TTariffOptionRoutines::DeleteFromGroup(qint64 ServiceGroupId, qint64 TariffPackageId, bool AutoCommit)
{
    try {
        Conn()->Execute(QStringLiteral("delete from client_wire_opt_packages o using client_wires cw "
                                       "where cw.wire_id = o.wire_id and cw.service_group_id = :1 "
                                       "and o.tariff_package_id = :2"),
                        QVariantList{ServiceGroupId, TariffPackageId}, {});
        Finish(AutoCommit);
    } catch (...) {
        Undo(AutoCommit);
        throw;
    }
}

// Without AutoCommit the change stays in the open transaction, and the caller has to commit it or
// roll it back.
void TTariffOptionRoutines::Finish(bool AutoCommit)
{
    if (AutoCommit)
        Conn()->Commit();
}
