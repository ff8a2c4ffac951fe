// The older complaints in the database (see the header).
#include "requests/data/older_complaints.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"

#include <QStringList>

namespace {

QString DateParam(const QDateTime &Dt)
{
    return Dt.toString(u"yyyy-MM-dd HH:mm:ss"_qs);
}

QColor FromColorRef(qint64 C)
{
    // Colours are stored as 0x00BBGGRR.
    return QColor(int(C & 0xff), int((C >> 8) & 0xff), int((C >> 16) & 0xff));
}

} // namespace

QList<TComplaintRow> TOlderComplaints::List(TbuDBConnection *DB, const TComplaintFilter &Filter)
{
    QList<TComplaintRow> out;
    if (Filter.ByClient && Filter.ClientId < 1)
        return out;
    TbuBindVariables b;
    QStringList where;
    auto bindId = [&](const QString &Name, qint64 V) { b.Add(ftuInt64, Name, btIn)->SetAsVariant(V); };
    if (Filter.ByClient) {
        bindId(u"client"_qs, Filter.ClientId);
        where << u"cm.client_id = :client"_qs;
    }
    qint64 me = -1;
    auto myId = [&] {
        if (me < 0)
            me = Me(DB);
        return me;
    };
    if (Filter.OwnOnly) {
        bindId(u"me_owner"_qs, myId());
        where << u"cm.owner = :me_owner"_qs;
    }
    if (Filter.Manager == cmfNone) {
        where << u"cm.manager is null"_qs;
    } else if (Filter.Manager == cmfMe) {
        bindId(u"me_manager"_qs, myId());
        where << u"cm.manager = :me_manager"_qs;
    } else if (Filter.Manager > 0) {
        bindId(u"manager"_qs, Filter.Manager);
        where << u"cm.manager = :manager"_qs;
    }
    if (Filter.From.isValid()) {
        b.Add(ftuWideString, u"dt_from"_qs, btIn)->SetAsVariant(DateParam(Filter.From));
        where << u"cm.complaint_dt >= cast(:dt_from as timestamp)"_qs;
    }
    if (Filter.To.isValid()) {
        b.Add(ftuWideString, u"dt_to"_qs, btIn)->SetAsVariant(DateParam(Filter.To));
        where << u"cm.complaint_dt < cast(:dt_to as timestamp)"_qs;
    }
    if (Filter.Id > 0) {
        bindId(u"id"_qs, Filter.Id);
        where << u"cm.complaint_id = :id"_qs;
    }
    // The counts are read per row from their primary keys' indexes.
    const QString sql =
        u"select cm.complaint_id, coalesce(cm.parent_complaint_id, 0), cm.client_id, c.name, "
        "coalesce(cm.manager, 0), coalesce(cm.owner, 0), "
        "to_char(cm.complaint_dt, 'YYYY-MM-DD\"T\"HH24:MI:SS'), coalesce(cm.person_name, ''), cm.direction, "
        "coalesce(cm.state_code, ''), coalesce(s.name, ''), coalesce(s.color, -1), coalesce(s.readonly, 0), "
        "coalesce(cm.method_code, ''), coalesce(m.name, ''), coalesce(cm.value, ''), coalesce(cm.subject, ''), "
        "coalesce(cm.message, ''), coalesce(bvx_fmt.personal(cm.manager), ''), "
        "(select count(*) from complaint_remarks r where r.complaint_id = cm.complaint_id), "
        "(select count(*) from complaint_files f where f.complaint_id = cm.complaint_id) "
        "from complaints cm join clients c on c.client_id = cm.client_id "
        "left join complaint_states s on s.state_code = cm.state_code "
        "left join complaint_methods m on m.method_code = cm.method_code"_qs
        + (where.isEmpty() ? QString() : u" where "_qs + where.join(u" and "_qs))
        + u" order by cm.complaint_dt desc, cm.complaint_id desc"_qs;
    auto rows = DB->Select(sql, {}, &b);
    for (; !rows->Eof(); rows->Next()) {
        TComplaintRow r;
        r.Id = rows->GetAsInteger(0);
        r.ParentId = rows->GetAsInteger(1);
        r.ClientId = rows->GetAsInteger(2);
        r.ClientName = rows->GetAsString(3);
        r.Manager = rows->GetAsInteger(4);
        r.Owner = rows->GetAsInteger(5);
        r.Dt = QDateTime::fromString(rows->GetAsString(6), Qt::ISODate);
        r.PersonName = rows->GetAsString(7);
        r.Direction = rows->GetAsString(8).trimmed();
        r.DirectionName = r.Direction == u"O"_qs ? u"Исходящий"_qs : u"Входящий"_qs;
        r.StateCode = rows->GetAsString(9);
        r.StateName = rows->GetAsString(10);
        if (const qint64 color = rows->GetAsInteger(11); color >= 0)
            r.Color = FromColorRef(color);
        r.ReadOnlyState = rows->GetAsInteger(12) == 1;
        r.MethodCode = rows->GetAsString(13);
        r.MethodName = rows->GetAsString(14);
        r.Value = rows->GetAsString(15);
        r.Subject = rows->GetAsString(16);
        r.Message = rows->GetAsString(17);
        r.ManagerName = rows->GetAsString(18);
        r.CommentsCount = int(rows->GetAsInteger(19));
        r.FilesCount = int(rows->GetAsInteger(20));
        out.append(r);
    }
    return out;
}

QList<TComplaintStaff> TOlderComplaints::Staff(TbuDBConnection *DB)
{
    QList<TComplaintStaff> out;
    TbuBindVariables none;
    auto rows = DB->Select(u"select personal_id, bvx_fmt.personal(personal_id) from personal order by 2, 1"_qs, {},
                           &none);
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

qint64 TOlderComplaints::Me(TbuDBConnection *DB)
{
    return DB->Select(u"select coalesce(bvx_current_personal_id(), 0)"_qs, QVariantList{}).toLongLong();
}

QString TOlderComplaints::ReplySubject(const QString &Subject)
{
    const qsizetype colon = Subject.indexOf(u':');
    // The colon at position 3 or later counting from 1: after "Re" at least.
    if (Subject.startsWith(u"Re"_qs) && colon >= 2) {
        bool ok = false;
        const int n = Subject.mid(2, colon - 2).trimmed().toInt(&ok);
        return u"Re"_qs + QString::number(ok ? n + 1 : 2) + Subject.mid(colon);
    }
    return u"Re: "_qs + Subject;
}
