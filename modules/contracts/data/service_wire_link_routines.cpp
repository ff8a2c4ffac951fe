// The links of services and resources (see the header).
#include "contracts/data/service_wire_link_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/phisical_fields.h"

#include <QDateTime>

namespace {

// Reads and writes service_client_wires, the links between services and resources, from either
// side. AByService says which side owns the list: when true the owner is a service and the objects
// are resources, when false the reverse, so it must have the same value in Objects, Links and
// Write for one list. Dates are handled as whole days, with an invalid QDate standing for null.
// Write applies deletions, then the links, then the database's overlap check, and only then
// commits.
QDate ReadDate(TbuDBRecords *Rows, int Col)
{
    if (Rows->IsNull(Col))
        return {};
    return DateTimeToQDateTime(Rows->GetAsDateTime(Col)).date();
}

// A valid day is bound as its midnight, so a time of day once stored in a row is dropped when that
// link is read and written back.
QVariant DateBind(const QDate &D)
{
    return D.isValid() ? QVariant(QDateTime(D, QTime(0, 0))) : QVariant();
}

} // namespace

QList<TServiceWireLinkRoutines::TObject> TServiceWireLinkRoutines::Objects(bool AByService,
                                                                            qint64 AServiceGroupId) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, QStringLiteral("service_group_id"), btIn)->SetAsVariant(AServiceGroupId);
    // Both queries return the same five columns so that one loop can read them; services have no
    // parent and supply 0. A resource with parents 40 and 25 reports 25, as min() keeps the
    // subquery to one value. The test on 'T' also drops types whose accounting type is null.
    const QString sql = AByService
        ? QStringLiteral("select w.wire_id, w.name, w.begin_dt, w.end_dt, "
                         "(select min(d.par_wire_id) from client_wires_deps d where d.wire_id = w.wire_id) "
                         "from client_wires w where w.service_group_id = :service_group_id "
                         "order by w.name, w.begin_dt, w.wire_id")
        : QStringLiteral("select s.service_id, st.name, s.begin_dt, s.end_dt, 0 "
                         "from services s join service_types st on st.service_type_id = s.service_type_id "
                         "where s.service_group_id = :service_group_id and st.accounting_type <> 'T' "
                         "order by st.name, s.begin_dt, s.service_id");
    QList<TObject> out;
    for (auto rows = FDB->Select(sql, {}, &b); !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->IsNull(4) ? 0 : rows->GetAsInteger(4), rows->GetAsString(1),
                    ReadDate(rows.get(), 2), ReadDate(rows.get(), 3)});
    return out;
}

QList<TServiceWireLinkRoutines::TLink> TServiceWireLinkRoutines::Links(bool AByService, qint64 AOwnerId) const
{
    TbuBindVariables lb;
    lb.Add(ftuInt64, QStringLiteral("id"), btIn)->SetAsVariant(AOwnerId);
    // The two column names are fixed literals chosen by the flag, so they can be put into the
    // text, while the id is bound.
    const QString key = AByService ? QStringLiteral("wire_id") : QStringLiteral("service_id");
    const QString owner = AByService ? QStringLiteral("service_id") : QStringLiteral("wire_id");
    QList<TLink> out;
    for (auto rows = FDB->Select(QStringLiteral("select service_client_wire_id, %1, qty, begin_dt, end_dt "
                                                "from service_client_wires where %2 = :id "
                                                "order by begin_dt desc, service_client_wire_id desc")
                                     .arg(key, owner),
                                 {}, &lb);
         !rows->Eof(); rows->Next()) {
        TLink r;
        r.LinkId = rows->GetAsInteger(0);
        r.ObjId = rows->GetAsInteger(1);
        // A null quantity stays an invalid variant, so Write stores null again and not 0.
        r.Qty = rows->IsNull(2) ? QVariant() : QVariant(rows->GetAsFloat(2));
        r.BeginDt = ReadDate(rows.get(), 3);
        r.EndDt = ReadDate(rows.get(), 4);
        out.append(r);
    }
    return out;
}

// The whole list is checked once, after the last write, because a valid edit may overlap halfway.
// If one link ends on day 10 and the next begins there, moving both to day 20 makes them overlap
// after the first update and not after the second.
void TServiceWireLinkRoutines::Write(bool AByService, qint64 AOwnerId, const QList<TLink> &ALinks,
                                     const QList<qint64> &ADeleted, bool AAutoCommit) const
{
    TbuDBConnection *c = FDB;
    const QString ownerField = AByService ? QStringLiteral("service_id") : QStringLiteral("wire_id");
    const QString objField = AByService ? QStringLiteral("wire_id") : QStringLiteral("service_id");
    try {
        for (qint64 id : ADeleted) {
            TbuBindVariables b;
            b.Add(ftuInt64, QStringLiteral("id"), btIn)->SetAsVariant(id);
            c->Execute(QStringLiteral("delete from service_client_wires where service_client_wire_id = :id"), {}, &b);
        }
        // Links carry no changed flag, so each one passed in is written, and an unchanged one is
        // updated with its own values.
        for (const TLink &r : ALinks) {
            TbuBindVariables b;
            b.Add(ftuInt64, QStringLiteral("owner"), btIn)->SetAsVariant(AOwnerId);
            b.Add(ftuInt64, QStringLiteral("obj"), btIn)->SetAsVariant(r.ObjId);
            b.Add(ftuFloat, QStringLiteral("qty"), btIn)->SetAsVariant(r.Qty);
            b.Add(ftuDateTime, QStringLiteral("begin_dt"), btIn)->SetAsVariant(DateBind(r.BeginDt));
            b.Add(ftuDateTime, QStringLiteral("end_dt"), btIn)->SetAsVariant(DateBind(r.EndDt));
            if (r.LinkId > 0) {
                b.Add(ftuInt64, QStringLiteral("id"), btIn)->SetAsVariant(r.LinkId);
                // The two dates treat null differently: an invalid begin keeps the stored one,
                // while an invalid end makes the link open.
                c->Execute(QStringLiteral("update service_client_wires set %1 = :owner, %2 = :obj, qty = :qty, "
                                          "begin_dt = coalesce(:begin_dt, begin_dt), end_dt = :end_dt "
                                          "where service_client_wire_id = :id")
                               .arg(ownerField, objField),
                           {}, &b);
            } else {
                // A new link without a begin starts at the database's current time in whole
                // seconds, not at midnight.
                c->Execute(QStringLiteral("insert into service_client_wires (%1, %2, qty, begin_dt, end_dt) "
                                          "values (:owner, :obj, :qty, coalesce(:begin_dt, localtimestamp(0)), :end_dt)")
                               .arg(ownerField, objField),
                           {}, &b);
            }
        }
        // Two links of one resource and service in force at once would count the resource twice
        // for the service: the database refuses them, here rather than at the commit.
        c->Execute(QStringLiteral("call bvx_check_wire_links()"), QVariantList{}, {});
        if (AAutoCommit)
            c->Commit();
    } catch (...) {
        // Only a transaction this call was to commit is rolled back, and only if one is open.
        // Without AAutoCommit the earlier statements stay pending, and the caller must roll back
        // when the exception reaches it.
        if (AAutoCommit && (c->InTransaction() || c->InWriteTransaction()))
            c->Rollback();
        throw;
    }
}
