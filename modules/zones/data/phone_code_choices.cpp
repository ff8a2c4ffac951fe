// The phone codes of the code chooser (see the header).
#include "zones/data/phone_code_choices.h"

#include "base/db_connection.h"
#include "base/db_records.h"

// Reads the whole phone_codes table in one query, sorted by full code and then by id. A null
// parent becomes 0, and a code with a null name takes its full code as the name.
QList<TPhoneCodeChoiceRow> PhoneCodeChoices(TbuDBConnection *AConnection)
{
    std::unique_ptr<TbuDBRecords> r = AConnection->Select(
        QStringLiteral("select phone_code_id, par_phone_code_id, coalesce(phone_code_name, full_phone_code),"
                       " phone_code, full_phone_code from phone_codes order by full_phone_code, phone_code_id"),
        TbuDBQueryOptions(), QVariantList{});
    QList<TPhoneCodeChoiceRow> out;
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->IsNull(1) ? 0 : r->GetAsInteger(1), r->GetAsString(2), r->GetAsString(3),
                    r->GetAsString(4)});
    return out;
}
