// The database side of the RADIUS and DHCP windows (see the header).
#include "resources/data/radius_routines.h"

#include "base/db_connection.h"

// Builds the selects for the windows' rows and runs the one write, the binding of a MAC. The three
// row methods touch no database: they hand back SQL text with its bind values, which the caller
// runs. The log's select grows with the filters given, its message filter going through the
// pattern function here. The write needs a connection, runs a database routine and ends the
// transaction itself.
QString RadiusSearchPattern(const QString &AText)
{
    QString out;
    for (QChar c : AText.trimmed()) {
        // The backslash is tested too, or one typed by the user would escape the character after
        // it. Typed text 50%_a* becomes %50\%\_a%% here.
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c == u'*' ? QChar(u'%') : c == u'?' ? QChar(u'_') : c;
    }
    // the escaped '*' and '?' never come here: they are the user's wildcards
    return u'%' + out + u'%';
}

TRowsSelect TRadiusRoutines::Log(const QVariant &AFrom, const QVariant &ATo, const QString &AKind, const QString &ASearch)
{
    QString where = QStringLiteral("(:1::timestamp is null or l.create_dt >= :1::timestamp)"
                                   " and (:2::timestamp is null or l.create_dt <= :2::timestamp)");
    // The period takes :1 and :2 even when null, so the optional filters number themselves from
    // the list's size after the append: the search text is :4 behind a kind, :3 without one.
    QVariantList params{AFrom, ATo};
    if (!AKind.isEmpty()) {
        params << AKind;
        where += QStringLiteral(" and l.type = :%1").arg(params.size());
    }
    if (!ASearch.trimmed().isEmpty()) {
        params << RadiusSearchPattern(ASearch);
        where += QStringLiteral(" and l.note ilike :%1 escape '\\'").arg(params.size());
    }
    // The result code is joined from the left, so an event whose code has no name still shows.
    return {QStringLiteral("select l.rad_log_id, l.create_dt, l.type, rc.name, l.note, l.result from radius_log l"
                           " left join radius_log_result_codes rc on rc.result_code = l.result where ")
                + where + QStringLiteral(" order by l.create_dt, l.rad_log_id"),
            params};
}

TRowsSelect TRadiusRoutines::ReadyToAssign()
{
    return {QStringLiteral("select r.rrta_id, s.name, bvx_client_fmt.c_cc_sg_name(cw.service_group_id), cw.name, r.ip_address,"
                           " r.client_mac, r.switch_port_id, p.ip_pool_name, r.state, r.state_dt, r.pre_state_dt,"
                           " r.service_group_id, r.client_id"
                           " from radius_ready_to_assign r join sources s on s.source_id = r.source_id"
                           " left join client_wires cw on cw.wire_id = r.wire_id"
                           " left join ip_pool_names p on p.ip_pool_name_id = r.ip_pool_name_id"
                           " order by r.state_dt, r.rrta_id"),
            {}};
}

TRowsSelect TRadiusRoutines::PoolAddresses()
{
    // The first column joins source and address into one row key, since the same address may occur
    // under two sources.
    return {QStringLiteral("select a.source_id || '/' || a.ip_address, s.name, a.ip_address, p.ip_pool_name, a.state,"
                           " a.state_dt, a.pre_state_dt, bvx_client_fmt.c_cc_sg_name(cw.service_group_id), cw.name,"
                           " a.client_mac, sp.name, a.wire_id"
                           " from radius_pool_ip_addresses a join sources s on s.source_id = a.source_id"
                           " left join client_wires cw on cw.wire_id = a.wire_id"
                           " left join client_wires sp on sp.wire_id = a.switch_port_id"
                           " left join ip_pool_names p on p.ip_pool_name_id = a.ip_pool_name_id"
                           " order by s.name, a.ip_address"),
            {}};
}

void TRadiusRoutines::AssignMacToClient(TbuDBConnection *ADB, qint64 AGroupId, const QVariant &AIpAddress,
                                        const QVariant &AClientMac)
{
    try {
        ADB->Select(QStringLiteral("select bvx_dhcp.assign_mac_to_client(:1::bigint, :2, :3) from dual"),
                    QVariantList{AGroupId, AIpAddress, AClientMac});
        // This commits whatever transaction is open on the connection, earlier work of the caller
        // included; the rollback below reaches just as far.
        ADB->Commit();
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}
