// The contract page's reads (see the header).
#include "payments/data/contract_info.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QStringList>

#include <memory>

namespace {

// Reads what the contract page shows: a client's contracts, the service groups of one contract,
// and the services and wires inside those groups. Services and Wires differ only in their SQL and
// share Items, which expects the group id, an active flag and then the display texts. The column
// titles come from separate methods and pair with those texts by position, so a query, its column
// count and its titles have to change together. Dates of a contract arrive as ISO text, and a null
// one becomes an invalid QDate.
QDate Day(const TbuDBRecords &R, int I) { return R.IsNull(I) ? QDate() : QDate::fromString(R.GetAsString(I), Qt::ISODate); }

// ASql must take the contract id as :1 and select the group id, a 1 or 0 for active, and then at
// least AColumns texts.
QList<TContractItem> Items(TbuDBConnection *ADB, const QString &ASql, qint64 AContractId, int AColumns)
{
    QList<TContractItem> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(ASql, TbuDBQueryOptions(), QVariantList{AContractId});
    for (; !r->Eof(); r->Next()) {
        TContractItem it;
        it.GroupId = r->GetAsInteger(0);
        it.Active = r->GetAsInteger(1) == 1;
        // The texts start at column 2, after the group id and the flag: with AColumns 5 this reads
        // columns 2 to 6.
        for (int i = 0; i < AColumns; ++i)
            it.Values << r->GetAsWString(2 + i);
        out << it;
    }
    return out;
}

} // namespace

// The struct is filled by position and has its two dates last, while the query selects them third
// and fourth; hence the indexes 0, 1, 4, 5, 6, 2, 3. State and manager are left joined, so a
// contract lacking either is still listed with an empty text.
QList<TContractInfoRow> TContractInfo::Contracts(TbuDBConnection *ADB, qint64 AClientId)
{
    QList<TContractInfoRow> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select cc.contract_id, cc.ident, to_char(cc.begin_dt, 'YYYY-MM-DD'), to_char(cc.end_dt, 'YYYY-MM-DD'), "
                       "coalesce(st.name, ''), coalesce(nullif(trim(concat_ws(' ', p.last_name, p.first_name)), ''), ''), "
                       "coalesce(cc.remark, '') from client_contracts cc "
                       "left join contract_state_types st on st.contract_state_id = cc.contract_state_id "
                       "left join personal p on p.personal_id = cc.manager_id "
                       "where cc.client_id = :1 order by cc.begin_dt, cc.contract_id"),
        TbuDBQueryOptions(), QVariantList{AClientId});
    for (; !r->Eof(); r->Next())
        out << TContractInfoRow{r->GetAsInteger(0), r->GetAsWString(1), r->GetAsWString(4), r->GetAsWString(5),
                                r->GetAsWString(6), Day(*r, 2), Day(*r, 3)};
    return out;
}

// The ids returned here are the same ones Items puts in GroupId, which ties a service or wire to
// its group. A group with nothing in it is listed too.
QList<TContractGroup> TContractInfo::Groups(TbuDBConnection *ADB, qint64 AContractId)
{
    QList<TContractGroup> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select service_group_id, coalesce(name, '') from service_groups where contract_id = :1 "
                       "order by name, service_group_id"),
        TbuDBQueryOptions(), QVariantList{AContractId});
    for (; !r->Eof(); r->Next())
        out << TContractGroup{r->GetAsInteger(0), r->GetAsWString(1)};
    return out;
}

// Inactive services are returned as well, flagged 0. The end day still counts as active: with an
// end of 31 March the flag is 1 on a work date of 31 March and 0 on 1 April. The begin date is not
// tested, so a service that starts later can already be flagged active. An open end shows as
// "01.01.2024 - ".
QList<TContractItem> TContractInfo::Services(TbuDBConnection *ADB, qint64 AContractId)
{
    // Active by the work date, as every other date of the program.
    return Items(ADB,
                 QStringLiteral("select s.service_group_id, "
                                "case when s.is_active = 1 and (s.end_dt is null or s.end_dt >= bvx_session.work_date()) "
                                "then 1 else 0 end, coalesce(t.name, ''), "
                                "to_char(s.begin_dt, 'DD.MM.YYYY') || ' - ' || coalesce(to_char(s.end_dt, 'DD.MM.YYYY'), ''), "
                                "coalesce(s.qty::text, ''), s.currency, coalesce(s.remark, '') "
                                "from services s join service_groups sg on sg.service_group_id = s.service_group_id "
                                "left join service_types t on t.service_type_id = s.service_type_id "
                                "where sg.contract_id = :1 order by t.name, s.service_id"),
                 AContractId, 5);
}

// Unlike a service, a wire takes its activity from its state: the state must be enabled and the
// end date not past. A wire without a state counts as not enabled, but the left join keeps it in
// the list.
QList<TContractItem> TContractInfo::Wires(TbuDBConnection *ADB, qint64 AContractId)
{
    return Items(ADB,
                 QStringLiteral("select w.service_group_id, "
                                "case when coalesce(st.is_enable, 0) = 1 and (w.end_dt is null or w.end_dt >= bvx_session.work_date()) "
                                "then 1 else 0 end, coalesce(wt.name, ''), w.name, "
                                "to_char(w.begin_dt, 'DD.MM.YYYY') || ' - ' || coalesce(to_char(w.end_dt, 'DD.MM.YYYY'), ''), "
                                "coalesce(st.name, ''), coalesce(w.remark, '') "
                                "from client_wires w join service_groups sg on sg.service_group_id = w.service_group_id "
                                "left join wire_types wt on wt.wire_type = w.wire_type "
                                "left join wire_type_states st on st.state_id = w.state_id "
                                "where sg.contract_id = :1 order by w.name, w.wire_id"),
                 AContractId, 5);
}

// Five titles in the order of the texts selected by Services: name, period, quantity, currency,
// remark.
QStringList TContractInfo::ServiceColumns()
{
    return {QStringLiteral("Услуга"), QStringLiteral("Период действия"), QStringLiteral("К-во"), QStringLiteral("Валюта"),
            QStringLiteral("Примечание")};
}

// Here the period is third, after the wire's type and name, as in the select of Wires.
QStringList TContractInfo::WireColumns()
{
    return {QStringLiteral("Ресурс"), QStringLiteral("Название"), QStringLiteral("Период действия"),
            QStringLiteral("Состояние ресурса"), QStringLiteral("Примечание")};
}
