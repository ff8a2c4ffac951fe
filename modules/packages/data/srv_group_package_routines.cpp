// Tariff packages of service groups in the database (see the header).
#include "packages/data/srv_group_package_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "session/session.h"

// Builds one select for the package chooser from a mode record, looks up single packages by id,
// and runs the crossing check on service_group_packages_temp. The chooser adds each condition
// together with its bind variable, so the text and the binds stay in step. The lookups use the
// session's current connection, while the two check methods work on the connection the caller
// hands in. For a check the caller first clears the old rows, then puts its own in, then has the
// server mark them.
void TSelectTarPackModeRec::Init()
{
    // A default QVariant is invalid, and ChooserPackages skips the filter only then; a valid but
    // null value would ask for packages without a zone group.
    StrictZoneGroupId = QVariant();
    StrictTarPackGroupId = QVariant();
    ServiceGroupId = 0;
    ContractId = 0;
}

QList<TTariffPackageRow> TSrvGroupPackageRoutines::ChooserPackages(const TSelectTarPackModeRec &Mode)
{
    QString sql = QStringLiteral("select tp.tariff_package_id, bvx_tariff_fmt.tar_pack_gr_path(tp.tariff_package_group_id), tp.name "
                                 "from tariff_packages tp where ");
    const bool options = Mode.AMode == stpmTarOptForWire || Mode.AMode == stpmTarOptForSG || Mode.AMode == stpmTarOptForPack;
    sql += options ? QStringLiteral("tp.is_option = 1") : QStringLiteral("tp.is_option = 0");
    TbuBindVariables b;
    // In the other four modes AId is compared with package ids, so the package the choice is made
    // for is not offered to itself.
    if (Mode.AMode != stpmTarPack && Mode.AMode != stpmTarOptForWire && Mode.AMode != stpmTarOptForSG) {
        sql += QStringLiteral(" and tp.tariff_package_id <> :own");
        b.Add(ftuInt64, QStringLiteral("own"), btIn)->SetAsVariant(qint64(Mode.AId));
    }
    // Validity has to be tested first, because an invalid QVariant also answers true to isNull().
    // The null case needs its own text, since "= null" matches no row in SQL.
    if (Mode.StrictZoneGroupId.isValid()) {
        if (Mode.StrictZoneGroupId.isNull()) {
            sql += QStringLiteral(" and tp.zone_group_id is null");
        } else {
            sql += QStringLiteral(" and tp.zone_group_id = :zg");
            b.Add(ftuInt64, QStringLiteral("zg"), btIn)->SetAsVariant(Mode.StrictZoneGroupId.toLongLong());
        }
    }
    // The recursive query starts from the given id itself, so group 5 with child 7 and grandchild
    // 9 yields the packages of 5, 7 and 9.
    if (Mode.StrictTarPackGroupId.isValid()) {
        if (Mode.StrictTarPackGroupId.isNull()) {
            sql += QStringLiteral(" and tp.tariff_package_group_id is null");
        } else {
            // The group and its subgroups; a loop in the tree ends the walk.
            sql += QStringLiteral(" and tp.tariff_package_group_id in (with recursive t(id) as ("
                                  "select cast(:tpg as bigint) union all select g.tariff_package_group_id "
                                  "from tariff_package_groups g join t on g.parent_tpg_id = t.id) "
                                  "cycle id set is_cycle using path select id from t)");
            b.Add(ftuInt64, QStringLiteral("tpg"), btIn)->SetAsVariant(Mode.StrictTarPackGroupId.toLongLong());
        }
    }
    // The numbers are positions in the select list: moving a column changes the sort as well as
    // the indexes read below.
    sql += QStringLiteral(" order by 2, 3, 1");
    QList<TTariffPackageRow> out;
    auto rows = CurrentDBConnection()->Select(sql, {}, &b);
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2)});
    return out;
}

QString TSrvGroupPackageRoutines::PackageName(qint64 TariffPackageId)
{
    TbuBindVariables b;
    b.Add(ftuInt64, QStringLiteral("tariff_package_id"), btIn)->SetAsVariant(TariffPackageId);
    auto rows = CurrentDBConnection()->Select(
        QStringLiteral("select name from tariff_packages where tariff_package_id = :tariff_package_id"), {}, &b);
    // A missing package and one with an empty name look alike here; PackageGroup can tell whether
    // the package exists.
    return rows->Eof() ? QString() : rows->GetAsString(0);
}

bool TSrvGroupPackageRoutines::PackageGroup(qint64 TariffPackageId, QVariant &GroupId)
{
    TbuBindVariables b;
    b.Add(ftuInt64, QStringLiteral("tp"), btIn)->SetAsVariant(TariffPackageId);
    auto rows = CurrentDBConnection()->Select(
        QStringLiteral("select tariff_package_group_id from tariff_packages where tariff_package_id = :tp"), {}, &b);
    if (rows->Eof())
        return false;
    // No group comes out as an invalid QVariant, which as StrictTarPackGroupId means a free
    // filter, not "packages without a group". When the method returns false, GroupId keeps its old
    // value.
    GroupId = rows->IsNull(0) ? QVariant() : QVariant(rows->GetAsInteger(0));
    return true;
}

void TSrvGroupPackageRoutines::ClearCheckRows(TbuDBConnection *DB)
{
    // Rows with another cause stay in the table. The typed null pointer says that nothing is
    // bound.
    DB->Execute(QStringLiteral("delete from service_group_packages_temp where cause = 1"), {},
                static_cast<TbuBindVariables *>(nullptr));
}

void TSrvGroupPackageRoutines::CheckCrossed(TbuDBConnection *DB)
{
    DB->Execute(QStringLiteral("begin bvx_tar_pack.chck_srv_group_pckgs_crossed; end;"), {},
                static_cast<TbuBindVariables *>(nullptr));
}
