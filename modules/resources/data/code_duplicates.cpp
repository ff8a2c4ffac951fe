// The duplicated phone codes (see the header).
#include "resources/data/code_duplicates.h"

#include "zones/data/zone_routines.h"

#include "base/db_connection.h"

#include <QDate>
#include <QVariant>

namespace {

// Reads the duplicated phone codes from the dup_phone_codes view and hands them to the zones code
// through a hook. PlugCodeDuplicates stores the address of Duplicates there, so it must run before
// the zones code asks for the list. DateOf turns a null column into an invalid QDate.
QDate DateOf(TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? QDate() : QDate::fromString(R.GetAsString(Column), u"yyyy-MM-dd"_qs);
}

QList<TDuplicateRow> Duplicates(TbuDBConnection *DB)
{
    QList<TDuplicateRow> out;
    // The dates are sent as YYYY-MM-DD text because DateOf parses just that form.
    auto r = DB->Select(u"select coalesce(phone_code_group_name, ''), coalesce(zone_group_name, '(Общие коды направлений)'), "
                        "coalesce(service_class_name, service_class, ''), full_phone_code, to_char(begin_dt, 'YYYY-MM-DD'), "
                        "to_char(end_dt, 'YYYY-MM-DD'), cnt, array_to_string(pcids, ',') from dup_phone_codes "
                        "order by full_phone_code, begin_dt nulls first"_qs,
                        {}, QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TDuplicateRow d{r->GetAsString(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3), DateOf(*r, 4),
                        DateOf(*r, 5), r->GetAsInteger(6), {}};
        // The code ids arrive as one text: "12,15" gives 12 and 15, and an empty text gives no
        // ids.
        for (const QString &id : r->GetAsString(7).split(u',', Qt::SkipEmptyParts))
            d.CodeIds << id.toLongLong();
        out.append(d);
    }
    return out;
}

} // namespace

void PlugCodeDuplicates() { TZoneRoutines::DuplicatesHook() = &Duplicates; }
