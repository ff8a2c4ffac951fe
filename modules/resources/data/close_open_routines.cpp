// The database side of closing and opening objects (see the header).
#include "resources/data/close_open_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <QStringList>

// Closes and opens objects by listing their ids in a table of the session and calling the database
// routine for the kind and action. A run goes ClearTable, Run, Results on one connection: Run adds
// to whatever the table holds, and Results reads back the messages found there. Names of tables,
// keys and routines come from CloseOpenKindInfo. States and ClientStates supply the states to
// choose from, and AnyClosed looks for objects with an end date beforehand.
QList<TCloseOpenRoutines::TState> TCloseOpenRoutines::States(TbuDBConnection *ADB, int AIsEnable)
{
    QList<TState> states;
    auto rows = ADB->Select(u"select state_id, name, code from wire_type_states where is_enable = :1 order by name"_qs,
                            {}, QVariantList{AIsEnable});
    for (; !rows->Eof(); rows->Next())
        states << TState{rows->GetAsString(0), rows->GetAsString(1), rows->GetAsString(2)};
    return states;
}

QList<TCloseOpenRoutines::TState> TCloseOpenRoutines::ClientStates(TbuDBConnection *ADB, int AIsEnable)
{
    QList<TState> states;
    auto rows = ADB->Select(
        u"select client_state_id, name, code from client_state_types where is_enable = :1 order by name"_qs, {},
        QVariantList{AIsEnable});
    // The id is read as an integer here, unlike the text id of a resource state, so it can be
    // passed on as the bigint obj_state_id_.
    for (; !rows->Eof(); rows->Next())
        states << TState{rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2)};
    return states;
}

bool TCloseOpenRoutines::AnyClosed(TbuDBConnection *ADB, TCloseOpenKind AKind, bool AServices, const QList<qint64> &AIds)
{
    if (AKind != cokSrvGroups && AKind != cokContracts)
        return false;
    // Service groups are named directly by the ids, while contracts are reached through their
    // groups. %1 becomes the table, services or client_wires; both have the service_group_id and
    // end_dt used here.
    const QString sql = AKind == cokSrvGroups
                            ? u"select count(1) from %1 where service_group_id = any(cast(:1 as bigint[])) and not (end_dt is null)"_qs
                            : u"select count(1) from %1 x, service_groups sg where x.service_group_id = sg.service_group_id "
                              u"and sg.contract_id = any(cast(:1 as bigint[])) and not (x.end_dt is null)"_qs;
    // With 2500 ids this asks for 0 to 999, 1000 to 1999 and 2000 to 2499, and stops at the first
    // chunk with a hit. An empty list asks nothing and gives false.
    for (int i = 0; i < AIds.size(); i += 1000)
        if (ADB->Select(sql.arg(AServices ? u"services"_qs : u"client_wires"_qs), {IdArray(AIds.mid(i, 1000))}).toLongLong() > 0)
            return true;
    return false;
}

// Ids 3 and 8 become "{3,8}", which the SQL must cast to bigint[]. As the value is bound, the
// statement text stays the same for any number of ids.
QString TCloseOpenRoutines::IdArray(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return u"{"_qs + parts.join(u',') + u"}"_qs;
}

// A query using this must bind the IdArray text as :1 and number its own parameters from :2.
QString TCloseOpenRoutines::ListedWiresCondition()
{
    return u"cw.wire_id = any(cast(:1 as bigint[]))"_qs;
}

// Needs a real kind, because cokNone has an empty table name. Rows left from an earlier run would
// otherwise be processed and reported along with the new ones.
void TCloseOpenRoutines::ClearTable(TbuDBConnection *ADB, TCloseOpenKind AKind)
{
    ADB->Execute(QStringLiteral("delete from %1").arg(QString::fromLatin1(CloseOpenKindInfo(AKind).Table)), QVariantList{}, {});
}

qint64 TCloseOpenRoutines::Run(TbuDBConnection *ADB, TCloseOpenKind AKind, bool AClosing, const QList<qint64> &AIds,
                               const TRunValues &AValues)
{
    const TKindInfo &k = CloseOpenKindInfo(AKind);
    // clients_temp has a cause column that the other tables are not given. Results filters on the
    // same cause, so the two values must change together. In both inserts distinct lists a
    // repeated id once.
    if (AKind == cokClients)
        ADB->Execute(u"insert into clients_temp (client_id, cause, processed) select distinct unnest(cast(:1 as bigint[])), 5, 0"_qs,
                     {IdArray(AIds)}, {});
    else
        ADB->Execute(QStringLiteral("insert into %1 (%2, processed) select distinct unnest(cast(:1 as bigint[])), 0")
                         .arg(QString::fromLatin1(k.Table), QString::fromLatin1(k.Key)),
                     {IdArray(AIds)}, {});
    // The call of the kind and action, in named notation.
    QString call;
    QVariantList args;
    const QString dtName = AClosing ? u"close_dt_"_qs : u"open_dt_"_qs;
    // The value is appended before the text is built, so args.size() is already its parameter
    // number. The first call gives "close_dt_ => cast(:1 as timestamp)", the second adds ",
    // switch_active_ => cast(:2 as bigint)". The casts give null values a type too, and the names
    // make the order of the calls below free.
    auto add = [&](const QString &Name, const char *Type, const QVariant &V) {
        args << V;
        call += (call.isEmpty() ? QString() : u", "_qs)
                + QStringLiteral("%1 => cast(:%2 as %3)").arg(Name).arg(args.size()).arg(QString::fromLatin1(Type));
    };
    add(dtName, "timestamp", AValues.Date);
    add(u"switch_active_"_qs, "bigint", AValues.SwitchActive);
    switch (AKind) {
    case cokWires:
        add(u"hidden_"_qs, "timestamp", AValues.Hidden);
        add(u"state_id_"_qs, "varchar", AValues.State);
        add(u"type_"_qs, "varchar", AValues.Type);
        // The erase flag is an argument of opening; the closing call is made without it.
        if (!AClosing)
            add(u"erase_close_dt_"_qs, "bigint", AValues.EraseCloseDt);
        break;
    case cokServices:
        add(u"type_"_qs, "varchar", AValues.Type);
        if (!AClosing)
            add(u"erase_close_dt_"_qs, "bigint", AValues.EraseCloseDt);
        break;
    case cokSrvGroups:
    case cokContracts:
    case cokClients:
        // The routines for containers of resources name this argument hidden_wires_, while the one
        // for resources takes the same value as hidden_.
        add(u"hidden_wires_"_qs, "timestamp", AValues.Hidden);
        if (AKind == cokClients)
            add(u"obj_state_id_"_qs, "bigint", AValues.ObjectState);
        add(u"state_id_"_qs, "varchar", AValues.State);
        if (AClosing) {
            add(u"type_"_qs, "varchar", AValues.Type);
        } else {
            add(u"erase_close_dt_"_qs, "bigint", AValues.EraseCloseDt);
            add(u"type_"_qs, "varchar", AValues.Type);
            // Opening groups, contracts or clients passes the fixed value "all" here; callers have
            // no field in TRunValues to change it.
            add(u"w_s_"_qs, "varchar", u"all"_qs);
        }
        break;
    case cokNone:
        throw EbvxException(u"Список записей пуст."_qs);
    }
    ADB->Select(QStringLiteral("select bvx_serv_wires.%1(%2)").arg(QString::fromLatin1(AClosing ? k.Close : k.Open), call),
                args);
    // Asked after the call and on the same connection, since it reports on the run just made. A
    // count above zero does not throw; the messages come from Results.
    return ADB->Select(u"select bvx_serv_wires.get_has_err()"_qs, QVariantList{}).toLongLong();
}

QList<QPair<QString, QString>> TCloseOpenRoutines::Results(TbuDBConnection *ADB, TCloseOpenKind AKind)
{
    // Indexed by the kind itself, so the order must follow TCloseOpenKind, with the null entry
    // standing for cokNone, which must not be passed. The left joins keep a listed id whose object
    // is not found, with an empty name. False sorts before true, so "is null" puts rows with a
    // message first.
    static const char *const selects[] = {
        nullptr,
        "select w.name, t.err_msg from wires_open_close_tmp t left join client_wires w on w.wire_id = t.wire_id "
        "order by (t.err_msg is null), w.name",
        "select st.name || ' (' || to_char(s.begin_dt, 'DD.MM.YYYY') || ')', t.err_msg from services_open_close_tmp t "
        "left join services s on s.service_id = t.service_id left join service_types st on st.service_type_id = s.service_type_id "
        "order by (t.err_msg is null), st.name",
        "select sg.name, t.err_msg from service_group_open_close_tmp t "
        "left join service_groups sg on sg.service_group_id = t.service_group_id order by (t.err_msg is null), sg.name",
        "select cc.ident, t.err_msg from contract_open_close_tmp t "
        "left join client_contracts cc on cc.contract_id = t.contract_id order by (t.err_msg is null), cc.ident",
        "select c.code, t.error from clients_temp t left join clients c on c.client_id = t.client_id "
        "where t.cause = 5 order by (t.error is null), c.code",
    };
    QList<QPair<QString, QString>> results;
    auto rows = ADB->Select(QString::fromLatin1(selects[int(AKind)]), {}, QVariantList{});
    for (; !rows->Eof(); rows->Next())
        results << qMakePair(rows->GetAsString(0), rows->GetAsString(1));
    return results;
}
