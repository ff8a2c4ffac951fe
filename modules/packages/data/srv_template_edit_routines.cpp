// The service-input templates' editor data (see the header).
#include "packages/data/srv_template_edit_routines.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "session/session.h"

#include <QHash>

namespace {

// Carries a service-input template between the database and its editor: Load reads the groups and
// services as two flat lists linked by ids, and Save writes such lists back. On this side 0 means
// "no id" where the database has null, and small helpers convert both ways. Save maps the editor's
// group ids to the database's as it goes, which is why parents come before children and groups
// before services. Saving and deleting run inside a transaction of their own, and the remaining
// methods fill the editor's lists.
TbuDBConnection *Conn()
{
    return CurrentDBConnection();
}

// Negative ids become null as well: 17 is passed as 17, but 0 and -3 both go as null, so an id the
// editor handed out itself never reaches the database as a real one.
QVariant IdArg(qint64 V)
{
    return V > 0 ? QVariant(V) : QVariant();
}

// The emptiness test is needed because at(0) on an empty string is out of range. Just the first
// character of a longer value is kept.
QChar CharAt(TbuDBRecords &R, int Col)
{
    const QString s = R.GetAsString(Col);
    return s.isEmpty() ? QChar() : s.at(0);
}

// The reverse of IdArg: a null reference is read as 0, the value the structs use for "none".
qint64 IdAt(TbuDBRecords &R, int Col)
{
    return R.IsNull(Col) ? 0 : R.GetAsInteger(Col);
}

template <typename F>
void OwnTransaction(TbuDBConnection *DB, F &&Work)
{
    DB->StartTransaction();
    // The commit sits inside the try, so a failing commit is rolled back and raised just like a
    // failure in Work.
    try {
        Work();
        DB->Commit();
    } catch (...) {
        try {
            DB->Rollback();
        } catch (const std::exception &) {
            // The first error is the one to report.
        }
        // The inner handler has ended by now, so this rethrows the first exception with its
        // original type, even when the rollback failed too.
        throw;
    }
}

} // namespace

QList<TTmplHeaderRow> TSrvTemplateEditRoutines::Headers()
{
    QList<TTmplHeaderRow> out;
    // Classes come from two places, the groups themselves and the service types of their lines.
    // The outer query walks service_classes, so each class is named once: a group of class A with
    // lines of A and B gives the two names, sorted. A template with neither gets an empty string.
    auto r = Conn()->Select(
        QStringLiteral("select h.tmpl_header_id, h.name, coalesce(h.note, ''), "
                       "coalesce((select string_agg(c.name, ', ' order by c.name) from service_classes c "
                       "where c.service_class in (select n.service_class from tmpl_sg_names n "
                       "where n.tmpl_header_id = h.tmpl_header_id "
                       "union select st.service_class from tmpl_details d "
                       "join tmpl_sg_names n on n.tmpl_sg_name_id = d.tmpl_sg_name_id "
                       "join service_types st on st.service_type_id = d.service_type_id "
                       "where n.tmpl_header_id = h.tmpl_header_id)), '') "
                       "from tmpl_headers h order by h.name, h.tmpl_header_id"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3)});
    return out;
}

TTmplContent TSrvTemplateEditRoutines::Load(qint64 HeaderId)
{
    TTmplContent out;
    // The left joins keep a group that has no class or no package; its names then come out empty.
    // An unknown header simply gives no rows, so the caller gets empty lists and no error.
    auto g = Conn()->Select(
        QStringLiteral("select n.tmpl_sg_name_id, n.par_tmpl_sg_name_id, coalesce(n.service_class, ''), "
                       "coalesce(c.name, ''), n.name, n.service_group_type_id, n.tariff_package_id, n.zone_group_id, "
                       "n.tp_begin_dt, n.tp_end_dt, n.is_active, coalesce(p.name, '') from tmpl_sg_names n "
                       "left join service_classes c on c.service_class = n.service_class "
                       "left join tariff_packages p on p.tariff_package_id = n.tariff_package_id "
                       "where n.tmpl_header_id = :1 order by n.tmpl_sg_name_id"),
        TbuDBQueryOptions(), QVariantList{HeaderId});
    for (; !g->Eof(); g->Next()) {
        TTmplGroupName n;
        n.Id = g->GetAsInteger(0);
        n.ParentId = IdAt(*g, 1);
        n.ServiceClass = g->GetAsString(2);
        n.ServiceClassName = g->GetAsString(3);
        n.Name = g->GetAsString(4);
        n.ServiceGroupTypeId = IdAt(*g, 5);
        n.TariffPackageId = IdAt(*g, 6);
        n.ZoneGroupId = IdAt(*g, 7);
        // An open end is held as an invalid QVariant, which Save binds back unchanged.
        n.TpBeginDt = g->IsNull(8) ? QVariant() : g->GetAsVariant(8);
        n.TpEndDt = g->IsNull(9) ? QVariant() : g->GetAsVariant(9);
        n.IsActive = g->GetAsInteger(10) != 0;
        n.TariffPackageName = g->GetAsString(11);
        out.Groups << n;
    }
    // The cost is fetched as text and Save sends it back as text cast to numeric, so it never
    // passes through binary floating point, where a value like 0.1 has no exact form.
    auto d = Conn()->Select(
        QStringLiteral("select d.tmpl_detail_id, d.tmpl_sg_name_id, d.service_type_id, st.name, st.service_class, "
                       "st.accounting_type, d.plan_group_id, d.subtable_id, d.is_active, d.discount_method_id, "
                       "coalesce(m.name, ''), coalesce(d.discount_method_params, ''), d.round_len, "
                       "coalesce(d.qty_sum::text, ''), d.do_copy from tmpl_details d "
                       "join tmpl_sg_names n on n.tmpl_sg_name_id = d.tmpl_sg_name_id "
                       "left join discount_methods m on m.discount_method_id = d.discount_method_id "
                       "join service_types st on st.service_type_id = d.service_type_id "
                       "where n.tmpl_header_id = :1 order by d.tmpl_detail_id"),
        TbuDBQueryOptions(), QVariantList{HeaderId});
    for (; !d->Eof(); d->Next()) {
        TTmplService s;
        // Columns are read by position, so a column added in the middle of the select shifts every
        // index after it.
        s.Id = d->GetAsInteger(0);
        s.GroupId = d->GetAsInteger(1);
        s.ServiceTypeId = d->GetAsInteger(2);
        s.ServiceTypeName = d->GetAsString(3);
        s.ServiceClass = CharAt(*d, 4);
        s.AccountingType = CharAt(*d, 5);
        s.PlanGroupId = IdAt(*d, 6);
        s.SubtableId = IdAt(*d, 7);
        s.IsActive = d->GetAsInteger(8) != 0;
        s.DiscountMethodId = IdAt(*d, 9);
        s.DiscountMethodName = d->GetAsString(10);
        s.DiscountMethodParams = d->GetAsString(11);
        // Null has to stay distinct from 0 here: 0 is a precision of its own, while null means
        // that none was given.
        s.RoundLen = d->IsNull(12) ? QVariant() : QVariant(d->GetAsInteger(12));
        s.QtySum = d->GetAsString(13);
        s.DoCopy = d->GetAsInteger(14) != 0;
        out.Services << s;
    }
    return out;
}

QList<TTmplServiceType> TSrvTemplateEditRoutines::ServiceTypes(QChar ServiceClass)
{
    QList<TTmplServiceType> out;
    // One argument fills both places of :1. The casts give it a type, which PostgreSQL could not
    // work out from "is null" alone. With a null class the first condition holds for every row and
    // nothing is filtered.
    auto r = Conn()->Select(QStringLiteral("select st.service_type_id, st.name, st.service_class, st.accounting_type, "
                                           "coalesce(a.name, '') from service_types st "
                                           "left join accounting_types a on a.accounting_type = st.accounting_type "
                                           "where :1::varchar is null or st.service_class = :1::varchar "
                                           "order by st.service_class, st.accounting_type, st.name"),
                            TbuDBQueryOptions(),
                            QVariantList{ServiceClass.isNull() ? QVariant() : QVariant(QString(ServiceClass))});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1), CharAt(*r, 2), CharAt(*r, 3), r->GetAsString(4)});
    return out;
}

QList<TTmplServiceClass> TSrvTemplateEditRoutines::ServiceClasses()
{
    QList<TTmplServiceClass> out;
    auto r = Conn()->Select(QStringLiteral("select service_class, name from service_classes order by name"),
                            TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

namespace {

// Shared reader for the lookup lists; each query passed in must select the id first and the name
// second.
QList<TTmplRef> Refs(const QString &Sql, const QVariantList &Args = {})
{
    QList<TTmplRef> out;
    auto r = Conn()->Select(Sql, TbuDBQueryOptions(), Args);
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1)});
    return out;
}

} // namespace

QList<TTmplRef> TSrvTemplateEditRoutines::ServiceGroupTypes()
{
    return Refs(QStringLiteral("select service_group_type_id, name from service_group_types order by name"));
}

QList<TTmplRef> TSrvTemplateEditRoutines::TariffPackages()
{
    return Refs(QStringLiteral("select tariff_package_id, name from tariff_packages order by name, tariff_package_id"));
}

QList<TTmplRef> TSrvTemplateEditRoutines::ZoneGroups()
{
    return Refs(QStringLiteral("select zone_group_id, name from zone_groups order by name"));
}

// Every kind of method ("Тип скидки"); only a value-rounding one becomes the made service's
// tariffing condition.
QList<TTmplRef> TSrvTemplateEditRoutines::DiscountMethods(QChar ServiceClass)
{
    // A null class works differently here than in ServiceTypes: comparing with null is never true,
    // so it leaves just the methods that have no class, not all of them.
    return Refs(QStringLiteral("select discount_method_id, name from discount_methods "
                               "where service_class is null or service_class = :1::varchar "
                               "order by name, discount_method_id"),
                QVariantList{ServiceClass.isNull() ? QVariant() : QVariant(QString(ServiceClass))});
}

qint64 TSrvTemplateEditRoutines::Save(qint64 HeaderId, const QString &Name, const QString &Note,
                                      const TTmplContent &Content, const QList<qint64> &RemovedGroups,
                                      const QList<qint64> &RemovedServices)
{
    TbuDBConnection *db = Conn();
    qint64 id = 0;
    // Everything below shares one transaction, so an exception thrown halfway, including the two
    // raised here, also undoes the header and the removals.
    OwnTransaction(db, [&] {
        // The id that comes back is used for the groups below, since for a new template HeaderId
        // is 0 and is sent as null.
        id = db->Select(QStringLiteral("select bvx_srv_tmpl.save_header(:1::bigint, :2::varchar, :3::varchar)"),
                        QVariantList{IdArg(HeaderId), Name, Note.isEmpty() ? QVariant() : QVariant(Note)})
                 .toLongLong();
        // Lines are deleted before groups, so no line is deleted after its group has already gone.
        // Ids of 0 or below were never written and have nothing to delete.
        for (qint64 s : RemovedServices)
            if (s > 0)
                db->Execute(QStringLiteral("call bvx_srv_tmpl.delete_detail(:1::bigint)"), QVariantList{s}, {});
        // The editor removes a group with what hangs below it, so the database does the same.
        for (qint64 g : RemovedGroups)
            if (g > 0)
                db->Execute(QStringLiteral("call bvx_srv_tmpl.delete_sg_name(:1::bigint, 1::bigint)"), QVariantList{g}, {});
        QHash<qint64, qint64> written; // the editor's id -> the database's
        // These point into Content, which stays unchanged during the call, so the pointers remain
        // valid while the list shrinks.
        QList<const TTmplGroupName *> left;
        for (const TTmplGroupName &g : Content.Groups)
            left << &g;
        // Each pass writes the groups whose parent is already written. Take the list -3 (parent
        // -2), -2 (parent 10), 10 (no parent): the first pass writes 10, the second -2, the third
        // -3. A list with parents first needs a single pass, because a group counts as written at
        // once.
        while (!left.isEmpty()) {
            const qsizetype before = left.size();
            for (auto it = left.begin(); it != left.end();) {
                const TTmplGroupName &g = **it;
                // The parent must itself be in Content, even when it already exists in the
                // database, as only groups written in this call are in the map.
                if (g.ParentId != 0 && !written.contains(g.ParentId)) {
                    ++it;
                    continue;
                }
                const qint64 dbId =
                    db->Select(QStringLiteral("select bvx_srv_tmpl.save_sg_name(:1::bigint, :2::bigint, :3::bigint, "
                                              ":4::varchar, :5::varchar, :6::bigint, :7::bigint, :8::bigint, "
                                              ":9::timestamp, :10::timestamp, :11::bigint)"),
                               QVariantList{IdArg(g.Id), id, g.ParentId ? QVariant(written.value(g.ParentId)) : QVariant(),
                                            g.ServiceClass.isEmpty() ? QVariant() : QVariant(g.ServiceClass), g.Name,
                                            IdArg(g.ServiceGroupTypeId), IdArg(g.TariffPackageId), IdArg(g.ZoneGroupId),
                                            g.TpBeginDt, g.TpEndDt, qint64(g.IsActive ? 1 : 0)})
                        .toLongLong();
                // The key is the editor's id, also for groups that already had a database id, so
                // children and services can look up either kind the same way.
                written.insert(g.Id, dbId);
                // erase returns the next element, so the iterator is not advanced again; g refers
                // to the group in Content and not to the list entry.
                it = left.erase(it);
            }
            // A pass that wrote nothing means a parent is missing from Content or groups are each
            // other's parents. Without this test the loop would never end.
            if (left.size() == before)
                throw EbvxException(QStringLiteral("Группа шаблона без родительской группы"));
        }
        for (const TTmplService &s : Content.Services) {
            // value() would quietly give 0 for an unknown group, so the lookup is checked before
            // it is used.
            if (!written.contains(s.GroupId))
                throw EbvxException(QStringLiteral("Услуга шаблона без группы"));
            // Empty texts go as null. The cost is trimmed first, because a blank string cannot be
            // cast to numeric.
            db->Select(QStringLiteral("select bvx_srv_tmpl.save_detail(:1::bigint, :2::bigint, :3::bigint, :4::bigint, "
                                      ":5::bigint, :6::bigint, :7::bigint, :8::varchar, :9::bigint, :10::numeric, "
                                      ":11::bigint)"),
                       QVariantList{IdArg(s.Id), written.value(s.GroupId), IdArg(s.ServiceTypeId), IdArg(s.PlanGroupId),
                                    IdArg(s.SubtableId), qint64(s.IsActive ? 1 : 0), IdArg(s.DiscountMethodId),
                                    s.DiscountMethodParams.isEmpty() ? QVariant() : QVariant(s.DiscountMethodParams),
                                    s.RoundLen.isNull() ? QVariant() : QVariant(s.RoundLen.toLongLong()),
                                    s.QtySum.trimmed().isEmpty() ? QVariant() : QVariant(s.QtySum.trimmed()),
                                    qint64(s.DoCopy ? 1 : 0)});
        }
    });
    // Just the header's id is returned. Content still holds the editor's ids, so new groups and
    // services get their database ids in the editor only by loading again.
    return id;
}

void TSrvTemplateEditRoutines::DeleteHeader(qint64 HeaderId)
{
    TbuDBConnection *db = Conn();
    // The transaction makes the deletion all or nothing, whatever number of rows the routine
    // touches.
    OwnTransaction(db, [&] {
        db->Execute(QStringLiteral("call bvx_srv_tmpl.delete_header(:1::bigint)"), QVariantList{HeaderId}, {});
    });
}
