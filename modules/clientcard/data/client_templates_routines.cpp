// The print templates' choices (see the header).
#include "clientcard/data/client_templates_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "session/session.h"

namespace {

// Runs a select and copies its rows, in the query's order, into a list of choices. Columns are
// read by position, so both queries must give the id first and the name second; closing a rule is
// a separate update.
QList<TClientTemplatesRoutines::TChoice> Choices(TbuDBConnection *Db, const QString &Sql)
{
    QList<TClientTemplatesRoutines::TChoice> out;
    auto rows = Db->Select(Sql, TbuDBQueryOptions{}, QVariantList{});
    while (!rows->Eof()) {
        out.append({rows->GetAsInteger(0), rows->GetAsWString(1)});
        rows->Next();
    }
    return out;
}

} // namespace

QList<TClientTemplatesRoutines::TChoice> TClientTemplatesRoutines::Reports()
{
    // The id breaks ties, so reports sharing a name keep a stable order.
    return Choices(CurrentDBConnection(), u"select report_id, name from reports order by name, report_id"_qs);
}

QList<TClientTemplatesRoutines::TChoice> TClientTemplatesRoutines::BillGroups(TbuDBConnection *Db)
{
    return Choices(Db, u"select bill_group_id, name from bill_groups order by name"_qs);
}

void TClientTemplatesRoutines::CloseDocRule(TbuDBConnection *Db, qint64 RuleId, const QDate &LastDay)
{
    // The day goes as ISO text: 2024-03-31 becomes midnight at the start of that day.
    Db->Execute(u"update client_docs set end_date = cast(:2 as timestamp)"
                u" where client_doc_id = :1 and end_date is null"_qs,
                QVariantList{RuleId, LastDay.toString(Qt::ISODate)}, {});
}
