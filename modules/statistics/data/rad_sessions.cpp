#include "statistics/data/rad_sessions.h"

#include "base/db_connection.h"
#include "base/db_records.h"

namespace {

QString DtText(const QDateTime &A) { return A.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QDateTime Dt(const TbuDBRecords &R, int AColumn)
{
    return R.IsNull(AColumn) ? QDateTime()
                             : QDateTime::fromString(R.GetAsString(AColumn), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A login mask: "*" any run, "?" one character; everything else literal (LIKE with escapes).
QString LikeOfMask(const QString &AMask)
{
    QString r;
    for (QChar c : AMask) {
        if (c == QLatin1Char('*'))
            r += QLatin1Char('%');
        else if (c == QLatin1Char('?'))
            r += QLatin1Char('_');
        else if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            r += QLatin1Char('\\') + c;
        else
            r += c;
    }
    if (!AMask.contains(QLatin1Char('*')) && !AMask.contains(QLatin1Char('?')))
        r += QLatin1Char('%');
    return r;
}

} // namespace

QList<TRadSession> TRadSessions::Load(TbuDBConnection *ADB, const TRadSessionsQuery &AQuery)
{
    QVariantList binds;
    auto bind = [&binds](const QVariant &V) {
        binds << V;
        return QLatin1Char(':') + QString::number(binds.size());
    };
    QStringList where{QStringLiteral("true")};
    if (AQuery.Closed)
        where << QStringLiteral("r.auth_dt between cast(%1 as timestamp) and cast(%2 as timestamp)")
                     .arg(bind(DtText(AQuery.From)), bind(DtText(AQuery.To)));
    if (!AQuery.SourceIds.isEmpty()) {
        QStringList ids;
        for (qint64 id : AQuery.SourceIds)
            ids << QString::number(id);
        where << QStringLiteral("r.source_id = any (cast(%1 as bigint[]))").arg(bind(QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}')));
    }
    const QString login = AQuery.Login.trimmed();
    if (!login.isEmpty())
        where << QStringLiteral("upper(r.user_name) like upper(%1)").arg(bind(LikeOfMask(login)));
    const QString ts = QStringLiteral("'YYYY-MM-DD HH24:MI:SS'");
    const QString sql =
        AQuery.Closed ? QStringLiteral("select r.rad_session_id, r.user_name, r.nas_ip_address, r.nas_port, r.usession_id,"
                                  " r.acct_usession_id, s.source, r.framed_ip_address, null, r.source_id,"
                                  " to_char(r.auth_dt, %1), to_char(r.start_dt, %1), null, to_char(r.stop_dt, %1), null"
                                  " from rad_sessions_done r left join sources s on s.source_id = r.source_id"
                                  " where %2 order by r.auth_dt desc, r.rad_session_id")
                       .arg(ts, where.join(QStringLiteral(" and ")))
                 : QStringLiteral("select r.rad_session_id, r.user_name, r.nas_ip_address, r.nas_port, r.usession_id,"
                                  " r.acct_usession_id, s.source, r.framed_ip_address, c.name, r.source_id,"
                                  " to_char(r.auth_dt, %1), to_char(r.start_dt, %1), to_char(r.alive_dt, %1), null,"
                                  " to_char(r.auth_dt + make_interval(secs => r.max_seconds), %1)"
                                  " from rad_sessions r left join sources s on s.source_id = r.source_id"
                                  " left join services sv on sv.service_id = r.service_id"
                                  " left join service_groups sg on sg.service_group_id = sv.service_group_id"
                                  " left join client_contracts cc on cc.contract_id = sg.contract_id"
                                  " left join clients c on c.client_id = cc.client_id"
                                  " where %2 order by r.auth_dt desc, r.rad_session_id")
                       .arg(ts, where.join(QStringLiteral(" and ")));
    std::unique_ptr<TbuDBRecords> r = ADB->Select(sql, TbuDBQueryOptions(), binds);
    QList<TRadSession> out;
    for (; !r->Eof(); r->Next()) {
        TRadSession s;
        s.Key = r->GetAsInteger(0);
        s.UserName = r->GetAsString(1);
        s.NasIp = r->GetAsString(2);
        s.NasPort = r->GetAsString(3);
        s.UsessionId = r->GetAsString(4);
        s.AcctUsessionId = r->GetAsString(5);
        s.Source = r->GetAsString(6);
        s.FramedIp = r->GetAsString(7);
        s.ClientName = r->GetAsString(8);
        s.SourceId = r->IsNull(9) ? 0 : r->GetAsInteger(9);
        s.AuthDt = Dt(*r, 10);
        s.StartDt = Dt(*r, 11);
        s.AliveDt = Dt(*r, 12);
        s.StopDt = Dt(*r, 13);
        s.ToDisconnectDt = Dt(*r, 14);
        out << s;
    }
    return out;
}

QList<QPair<qint64, QString>> TRadSessions::Sources(TbuDBConnection *ADB)
{
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select source_id, name from sources where protocol in ('D', 'R') order by name, source_id"),
                    TbuDBQueryOptions(), QVariantList{});
    QList<QPair<qint64, QString>> out;
    for (; !r->Eof(); r->Next())
        out << qMakePair(r->GetAsInteger(0), r->GetAsString(1));
    return out;
}

QString TRadSessions::Disconnect(TbuDBConnection *ADB, qint64 AKey)
{
    return ADB->Select(QStringLiteral("select bvx_radius.disconnect(:1)"), QVariantList{AKey}).toString();
}

void TRadSessions::Stop(TbuDBConnection *ADB, const QString &AUsessionId, qint64 AKey)
{
    ADB->Execute(QStringLiteral("call bvx_radius.acc_stop_by_qsess(:1, :2)"), QVariantList{AUsessionId, AKey},
                 TbuDBQueryOptions(qoAutoCommit));
}

QStringList TRadSessions::UpdateLoginHistory(const QStringList &AHistory, const QString &ATyped, int AIndex)
{
    QStringList h = AHistory;
    if (AIndex >= 1 && AIndex < h.size()) {
        h.move(AIndex, 0);
    } else {
        const QString t = ATyped.trimmed();
        if (!t.isEmpty() && !h.contains(t))
            h.prepend(t);
    }
    while (h.size() > 100)
        h.removeLast();
    return h;
}
