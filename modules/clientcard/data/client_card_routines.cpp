// The client card's routines (see the header).
#include "clientcard/data/client_card_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/phisical_fields.h"
#include "session/session.h"

#include <QStringList>

// The null bind pointer is cast to its type, because a bare nullptr carries no type by which to
// choose among overloads of Select. An empty table gives an empty list.
QList<TClientCardRoutines::TClientChoice> TClientCardRoutines::PrevClientChoices()
{
    QList<TClientChoice> out;
    auto rows = CurrentDBConnection()->Select(
        u"select client_id, code || ' - ' || name from clients order by code limit 2000"_qs, {},
        static_cast<TbuBindVariables *>(nullptr));
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

// The walk starts at Me itself, so Chosen equal to Me already counts. Each step adds the clients
// whose prev_client_id is a client found so far: if 7 follows 5 and 9 follows 7, Me 5 reaches 5, 7
// and 9. An id that is not in clients reaches nothing and gives false.
bool TClientCardRoutines::IsSelfOrSuccessor(qint64 Me, qint64 Chosen)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"chosen"_qs, btIn)->SetAsVariant(Chosen);
    b.Add(ftuInt64, u"me"_qs, btIn)->SetAsVariant(Me);
    auto rows = CurrentDBConnection()->Select(u"with recursive succ (client_id) as ("
                                              " select client_id from clients where client_id = :me"
                                              " union all"
                                              " select c.client_id from clients c join succ s on c.prev_client_id = s.client_id"
                                              ") cycle client_id set is_cycle using path "
                                              "select count(1) from succ where client_id = :chosen and not is_cycle"_qs,
                                              {}, &b);
    return !rows->Eof() && rows->GetAsInteger(0) != 0;
}

// The result is read by position, so the select must keep its three columns in this order. No
// client is left out of the counts, not even one that already holds this code.
TClientCardRoutines::TDuplicates TClientCardRoutines::Duplicates(const QString &Code, const QString &PostalAddress)
{
    QStringList parts;
    TbuBindVariables b;
    parts << u"(select count(1) from clients where code = :code) by_code"_qs;
    b.Add(ftuWideString, u"code"_qs, btIn)->SetAsVariant(Code);
    if (!PostalAddress.isEmpty()) {
        // The condition and its bind are added together, so no bind is left without a placeholder.
        parts << u"(select count(1) from clients where postal_address_str = :paddr) by_paddr"_qs;
        b.Add(ftuWideString, u"paddr"_qs, btIn)->SetAsVariant(PostalAddress);
    } else {
        // A constant zero holds the place of the column, which keeps by_C_INN at index 2.
        parts << u"0 by_paddr"_qs;
    }
    // The INN is edited on the custom-parameters page, which the card does not have yet.
    parts << u"0 by_C_INN"_qs;
    auto rows = CurrentDBConnection()->Select(u"select "_qs + parts.join(u", "_qs) + u" from dual"_qs, {}, &b);
    return {rows->GetAsInteger(0), rows->GetAsInteger(1), rows->GetAsInteger(2)};
}

// One query formats all the addresses, one column for each, and text i of the result belongs to
// address i of Stored. No query is sent for an empty list.
QStringList TClientCardRoutines::AddressTexts(const QStringList &Stored)
{
    QStringList out;
    if (Stored.isEmpty())
        return out;
    TbuBindVariables b;
    QStringList cols;
    for (int i = 0; i < Stored.size(); ++i) {
        const QString name = u"a%1"_qs.arg(i);
        // An empty address is bound as null instead of being skipped, which would shift the
        // columns after it.
        b.Add(ftuWideString, name, btIn)->SetAsVariant(Stored.at(i).isEmpty() ? QVariant() : QVariant(Stored.at(i)));
        cols << u"bvx_fmt.address(cast(:%1 as varchar), null, 0, 1, 1)"_qs.arg(name);
    }
    auto rows = CurrentDBConnection()->Select(u"select "_qs + cols.join(u", "_qs), {}, &b);
    // A null column or a missing row adds an empty text, so the result is as long as Stored.
    for (int i = 0; i < Stored.size(); ++i)
        out << (rows->Eof() || rows->IsNull(i) ? QString() : rows->GetAsWString(i));
    return out;
}
