// The look-up of a PIN card (see the header).
#include "resources/data/pin_card_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"

#include <memory>

// Looks up PIN cards among client_wires, by number or by PIN. A number is compared without regard
// to case, only among types that can generate PIN codes, and where several resources bear it the
// one that started last is taken. The search by number and the masked PIN use the same conditions
// and order, which must stay alike so that both speak of the same card.
std::optional<QStringList> TPinCardRoutines::Find(TbuDBConnection *ADB, const QString &CardKey)
{
    TbuBindVariables b;
    b.Add(ftuString, u"card_key"_qs, btIn)->SetAsVariant(CardKey);
    // The left joins keep a free card, which has no group, contract or client. Joining text to a
    // null gives null in SQL, so coalesce drops the whole " - end" part of an open period, and
    // likewise the blank before a missing currency. The card's own quantity goes before the one in
    // the generation log.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        u"select t.name, coalesce(st.name, w.state_id::text),"
        " to_char(w.begin_dt, 'DD.MM.YYYY') || coalesce(' - ' || to_char(w.end_dt, 'DD.MM.YYYY'), ''),"
        " coalesce(c.name, ''), coalesce(sg.name, 'свободна'), coalesce(g.nominal_name, ''),"
        " coalesce(to_char(coalesce(w.wire_qty, g.qty_units), 'FM999999990.99') || coalesce(' ' || g.currency, ''), ''),"
        " coalesce(to_char(w.end_dt, 'DD.MM.YYYY'), '')"
        " from client_wires w join wire_types t on t.wire_type = w.wire_type and t.can_gen_pincode = 1"
        " left join wire_type_states st on st.state_id = w.state_id"
        " left join service_groups sg on sg.service_group_id = w.service_group_id"
        " left join client_contracts cc on cc.contract_id = sg.contract_id"
        " left join clients c on c.client_id = cc.client_id"
        " left join wire_gen_log g on g.gen_id = w.gen_log_id"
        " where upper(w.name) = upper(:card_key) order by w.begin_dt desc limit 1"_qs,
        TbuDBQueryOptions(), &b);
    if (r->Eof())
        return std::nullopt;
    QStringList values;
    // The bound equals the number of selected columns; a column added to the query needs it
    // raised.
    for (int i = 0; i < 8; ++i)
        values << r->GetAsString(i);
    return values;
}

QString TPinCardRoutines::NumberOfPin(TbuDBConnection *ADB, const QString &Pin)
{
    // The inner select stands as a value, so one row always comes back, and an unknown PIN gives
    // an empty text.
    return ADB->Select(u"select coalesce((select name from client_wires where wire_id = bvx_pincards.find_card(:1, true)), '')"_qs,
                       QVariantList{Pin})
        .toString();
}

QString TPinCardRoutines::ShownPin(TbuDBConnection *ADB, const QString &CardKey)
{
    // The server function builds the text to show, so the display rules stay in the database. No
    // matching card and a null PIN both end as an empty text.
    return ADB->Select(u"select coalesce((select bvx_pincards.card_pin(w.wire_id) from client_wires w"
                       " join wire_types t on t.wire_type = w.wire_type and t.can_gen_pincode = 1"
                       " where upper(w.name) = upper(:1) order by w.begin_dt desc limit 1), '')"_qs,
                       QVariantList{CardKey})
        .toString();
}
