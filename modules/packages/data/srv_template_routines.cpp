// Service-group templates in the database (see the header).
#include "packages/data/srv_template_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "session/session.h"

namespace {

// Answers the questions the template dialogs ask, with one select per method and no writes. A
// template's "first group" is the one with the lowest tmpl_sg_name_id, and the period and content
// checks both rely on that same choice. The two period methods report a missing row through their
// result and then leave the caller's variables as they were.
TbuDBConnection *Conn()
{
    return CurrentDBConnection();
}

} // namespace

QList<TSrvTemplateRow> TSrvTemplateRoutines::Templates()
{
    QList<TSrvTemplateRow> out;
    // The class codes are joined without a separator, so lines of classes B, A and B give "AB".
    // Only lines count here; a class set on a group alone does not show up.
    auto rows = Conn()->Select(
        u"select th.tmpl_header_id, th.name, th.note, "
        "(select string_agg(distinct st.service_class, '' order by st.service_class) from tmpl_details d "
        "join tmpl_sg_names n on n.tmpl_sg_name_id = d.tmpl_sg_name_id "
        "join service_types st on st.service_type_id = d.service_type_id where n.tmpl_header_id = th.tmpl_header_id) "
        "from tmpl_headers th order by th.name, th.tmpl_header_id"_qs,
        {}, static_cast<TbuBindVariables *>(nullptr));
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2), rows->GetAsString(3)});
    return out;
}

bool TSrvTemplateRoutines::TemplatePeriod(qint64 TemplateId, QVariant &Begin, QVariant &End)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"t"_qs, btIn)->SetAsVariant(TemplateId);
    // The sort is what makes "first" definite; with the limit alone the database could return any
    // group of the template.
    auto rows = Conn()->Select(u"select tp_begin_dt, tp_end_dt from tmpl_sg_names where tmpl_header_id = :t "
                               "order by tmpl_sg_name_id limit 1"_qs,
                               {}, &b);
    if (rows->Eof())
        return false;
    Begin = rows->GetAsVariant(0);
    End = rows->GetAsVariant(1);
    return true;
}

bool TSrvTemplateRoutines::TemplateMakesSomething(qint64 TemplateId)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"t"_qs, btIn)->SetAsVariant(TemplateId);
    // The query yields exactly one row even for a template without groups, where the package falls
    // back to 0 and both counts are 0, so no end-of-rows test is needed.
    auto rows = Conn()->Select(
        u"with first as (select tmpl_sg_name_id, tariff_package_id from tmpl_sg_names where tmpl_header_id = :t "
        "order by tmpl_sg_name_id limit 1) "
        "select coalesce((select tariff_package_id from first), 0), "
        "(select count(1) from tmpl_sg_names n join first f on n.par_tmpl_sg_name_id = f.tmpl_sg_name_id), "
        "(select count(1) from tmpl_details d join tmpl_sg_names n on n.tmpl_sg_name_id = d.tmpl_sg_name_id "
        "where n.tmpl_header_id = :t)"_qs,
        {}, &b);
    // Lines are counted over all groups of the template, but nested groups only directly below the
    // first. A first group with a package and no lines is already enough for true.
    const bool package = rows->GetAsInteger(0) > 0, nested = rows->GetAsInteger(1) > 0, lines = rows->GetAsInteger(2) > 0;
    return lines || package || nested;
}

QList<TSrvTemplateClass> TSrvTemplateRoutines::LineClasses(qint64 TemplateId)
{
    QList<TSrvTemplateClass> out;
    TbuBindVariables b;
    b.Add(ftuInt64, u"tmpl"_qs, btIn)->SetAsVariant(TemplateId);
    // Sorting by group and then by line keeps all lines of one group together. There is no
    // distinct, so two lines of class A give two entries.
    auto rows = Conn()->Select(u"select st.service_class, sc.name from tmpl_details d "
                               "join tmpl_sg_names n on n.tmpl_sg_name_id = d.tmpl_sg_name_id "
                               "join service_types st on st.service_type_id = d.service_type_id "
                               "join service_classes sc on sc.service_class = st.service_class "
                               "where n.tmpl_header_id = :tmpl order by n.tmpl_sg_name_id, d.tmpl_detail_id"_qs,
                               {}, &b);
    for (; !rows->Eof(); rows->Next()) {
        const QString cls = rows->GetAsString(0);
        // The class is tested for emptiness first, as at(0) needs at least one character.
        out.append({cls.isEmpty() ? QChar() : cls.at(0), rows->GetAsString(1)});
    }
    return out;
}

bool TSrvTemplateRoutines::ContractPeriod(qint64 ContractId, QVariant &Begin, QVariant &End)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"c"_qs, btIn)->SetAsVariant(ContractId);
    auto rows = Conn()->Select(u"select begin_dt, end_dt from client_contracts where contract_id = :c"_qs, {}, &b);
    if (rows->Eof())
        return false;
    // A null date in the contract still counts as success; the result only tells whether the
    // contract was found.
    Begin = rows->GetAsVariant(0);
    End = rows->GetAsVariant(1);
    return true;
}

qint64 TSrvTemplateRoutines::ServiceCount(qint64 ServiceGroupId)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(ServiceGroupId);
    // Every service of the group is counted, whatever its state or period, and an unknown group
    // gives 0.
    auto rows = Conn()->Select(u"select count(1) from services where service_group_id = :id"_qs, {}, &b);
    return rows->Eof() ? 0 : rows->GetAsInteger(0);
}
