// Routed requests in the database (see the header).
#include "requests/data/request_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <functional>

namespace {

// A unit of its own unless the caller already holds one.
template <typename F>
auto Unit(TbuDBConnection *DB, F &&Change) -> decltype(Change())
{
    const bool own = !DB->InTransaction();
    if (own)
        DB->StartTransaction();
    try {
        if constexpr (std::is_void_v<decltype(Change())>) {
            Change();
            if (own)
                DB->Commit();
        } else {
            auto r = Change();
            if (own)
                DB->Commit();
            return r;
        }
    } catch (...) {
        if (own)
            DB->Rollback();
        throw;
    }
}

QString IdArray(const QList<qint64> &Ids)
{
    QStringList parts;
    for (qint64 id : Ids)
        parts << QString::number(id);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString DateParam(const QDateTime &Dt)
{
    return Dt.isValid() ? Dt.toString(u"yyyy-MM-dd HH:mm:ss"_qs) : QString();
}

QString JsonOf(const QVariantMap &Fields)
{
    QJsonObject o;
    for (auto it = Fields.cbegin(); it != Fields.cend(); ++it) {
        const QVariant &v = it.value();
        if (!v.isValid() || v.isNull())
            o.insert(it.key(), QJsonValue::Null);
        else if (v.typeId() == QMetaType::QDateTime)
            o.insert(it.key(), DateParam(v.toDateTime()));
        else
            o.insert(it.key(), QJsonValue::fromVariant(v));
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

qint64 TRequestRoutines::Save(TbuDBConnection *DB, qint64 Id, const QVariantMap &Fields,
                              const std::optional<QList<qint64>> &Executors, const std::optional<qint64> &Parent)
{
    return Unit(DB, [&] {
        return DB->Select(u"select iz36_cmplnts_api.save_cmplnt(nullif(cast(:1 as bigint), 0), cast(:2 as jsonb), "
                          "cast(nullif(:3, '') as bigint[]), cast(:4 as boolean), cast(nullif(:5, '') as bigint))"_qs,
                          QVariantList{Id, JsonOf(Fields), Executors ? IdArray(*Executors) : QString(),
                                       Parent ? u"true"_qs : u"false"_qs,
                                       Parent ? QString::number(*Parent) : QString()})
            .toLongLong();
    });
}

void TRequestRoutines::Delete(TbuDBConnection *DB, qint64 Id)
{
    Unit(DB, [&] { DB->Execute(u"call iz36_cmplnts_api.delete_cmplnt(cast(:1 as bigint))"_qs, QVariantList{Id}, {}); });
}

qint64 TRequestRoutines::AddRemark(TbuDBConnection *DB, qint64 Id, const QString &Message, bool IsPublic)
{
    return Unit(DB, [&] {
        return DB->Select(u"select iz36_cmplnts_api.add_remark(cast(:1 as bigint), :2, cast(:3 as boolean))"_qs,
                          QVariantList{Id, Message, IsPublic ? u"true"_qs : u"false"_qs})
            .toLongLong();
    });
}

qint64 TRequestRoutines::AddRelation(TbuDBConnection *DB, qint64 A, qint64 B)
{
    return Unit(DB, [&] {
        return DB->Select(u"select iz36_cmplnts_api.add_relation(cast(:1 as bigint), cast(:2 as bigint))"_qs,
                          QVariantList{A, B})
            .toLongLong();
    });
}

QList<TRequestRoute> TRequestRoutines::Routes(TbuDBConnection *DB, qint64 Id)
{
    QList<TRequestRoute> out;
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(Id);
    auto rows = DB->Select(u"select r.cmplnt_route_id, r.name, a.code, coalesce(r.new_cmplnt_state_id, 0) "
                           "from iz36_cmplnts t join iz36_cmplnt_routes r on r.cmplnt_type_id = t.cmplnt_type_id "
                           "join iz36_cmplnt_actions a on a.cmplnt_action_id = r.cmplnt_action_id "
                           "where t.cmplnt_id = :id and a.code <> 'remind' "
                           "and (r.cmplnt_state_id is null or r.cmplnt_state_id = t.cmplnt_state_id) "
                           "and (r.new_cmplnt_state_id is null or r.new_cmplnt_state_id <> t.cmplnt_state_id) "
                           "order by r.position nulls last, r.name, r.cmplnt_route_id"_qs,
                           {}, &b);
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2), rows->GetAsInteger(3)});
    return out;
}

qint64 TRequestRoutines::ExecRoute(TbuDBConnection *DB, qint64 Id, qint64 RouteId, qint64 Value,
                                   const QDateTime &PlanDt, const QString &Comment)
{
    return Unit(DB, [&] {
        return DB->Select(u"select iz36_cmplnts_api.exec_route(cast(:1 as bigint), cast(:2 as bigint), "
                          "cast(nullif(:3, '') as bigint), cast(nullif(:4, '') as timestamp), :5)"_qs,
                          QVariantList{Id, RouteId, Value > 0 ? QString::number(Value) : QString(), DateParam(PlanDt),
                                       Comment})
            .toLongLong();
    });
}

qint64 TRequestRoutines::AttachFile(TbuDBConnection *DB, qint64 Id, const QString &FileName, const QDateTime &FileDate,
                                    const QString &Remark, const QByteArray &Content)
{
    return Unit(DB, [&] {
        TbuBindVariables b;
        b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(Id);
        b.Add(ftuWideString, u"name"_qs, btIn)->SetAsVariant(FileName);
        b.Add(ftuWideString, u"dt"_qs, btIn)->SetAsVariant(DateParam(FileDate));
        b.Add(ftuWideString, u"remark"_qs, btIn)->SetAsVariant(Remark);
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(Content);
        buffer->open(QIODevice::ReadOnly);
        b.Add(ftuBLOB, u"data"_qs, btIn)->SetAsStream(std::move(buffer));
        auto rows = DB->Select(u"select iz36_cmplnts_api.attach_file(:id, :name, cast(nullif(:dt, '') as timestamp), "
                               ":remark, :data)"_qs,
                               {}, &b);
        return rows->GetAsInteger(0);
    });
}

void TRequestRoutines::DetachFile(TbuDBConnection *DB, qint64 Id, qint64 FileId)
{
    Unit(DB, [&] {
        DB->Execute(u"call iz36_cmplnts_api.detach_file(cast(:1 as bigint), cast(:2 as bigint))"_qs,
                    QVariantList{Id, FileId}, {});
    });
}

QList<TRequestFile> TRequestRoutines::Files(TbuDBConnection *DB, qint64 Id)
{
    QList<TRequestFile> out;
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(Id);
    auto rows = DB->Select(u"select f.file_id, f.file_name, coalesce(f.remark, ''), f.file_size, "
                           "to_char(f.file_date, 'YYYY-MM-DD\"T\"HH24:MI:SS') from files f "
                           "join iz36_cmplnt_files cf on cf.file_id = f.file_id "
                           "where cf.cmplnt_id = :id order by f.file_name, f.file_id"_qs,
                           {}, &b);
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2), rows->GetAsInteger(3),
                    QDateTime::fromString(rows->GetAsString(4), Qt::ISODate)});
    return out;
}

QByteArray TRequestRoutines::FileContent(TbuDBConnection *DB, qint64 FileId)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    DB->BLOBToStream(u"files"_qs, u"file_id"_qs, QString::number(FileId), u"rawdata"_qs, buffer);
    return buffer.data();
}

QList<TRequestRemark> TRequestRoutines::Remarks(TbuDBConnection *DB, qint64 Id)
{
    QList<TRequestRemark> out;
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(Id);
    auto rows = DB->Select(u"select cmplnt_remark_id, coalesce(info, ''), message, is_public from iz36_cmplnt_remarks "
                           "where cmplnt_id = :id order by create_dt, cmplnt_remark_id"_qs,
                           {}, &b);
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2), rows->GetAsInteger(3) == 1});
    return out;
}

QVariantMap TRequestRoutines::Request(TbuDBConnection *DB, qint64 Id)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(Id);
    auto rows = DB->Select(u"select cast(to_jsonb(t) as text) from iz36_cmplnts t where t.cmplnt_id = :id"_qs, {}, &b);
    if (rows->Eof())
        return {};
    return QJsonDocument::fromJson(rows->GetAsString(0).toUtf8()).object().toVariantMap();
}

QString QuoteRequestRemark(const QString &Message)
{
    QString out;
    QString text = Message;
    text.replace(u"\r\n"_qs, u"\n"_qs);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        out += u"> "_qs + line + u"\r\n"_qs;
    return out;
}

QString FormatRequestPhone(const QString &Value)
{
    QString out;
    int i = 0;
    while (i < Value.size()) {
        if (!Value.at(i).isDigit() || Value.at(i).unicode() > 127) {
            out += Value.at(i++);
            continue;
        }
        int j = i;
        while (j < Value.size() && Value.at(j).isDigit() && Value.at(j).unicode() <= 127)
            ++j;
        const QString run = Value.mid(i, j - i);
        if (run.size() < 7) {
            out += run;
        } else {
            // From the right: two groups of 2, then groups of 3; the leftmost takes the rest.
            QStringList groups;
            int end = run.size();
            int taken = 0;
            while (end > 0) {
                const int size = taken < 2 ? 2 : 3;
                const int start = std::max(0, end - size);
                groups.prepend(run.mid(start, end - start));
                end = start;
                ++taken;
            }
            out += groups.join(QLatin1Char('-'));
        }
        i = j;
    }
    return out;
}

QString RequestInfoHtml(const QList<QPair<QString, QString>> &Rows)
{
    QString html = u"<table>"_qs;
    for (const auto &row : Rows)
        html += u"<tr><td><b>"_qs + row.first.toHtmlEscaped() + u"</b></td><td>"_qs
                + row.second.toHtmlEscaped().replace(QLatin1Char('\n'), u"<br>"_qs) + u"</td></tr>"_qs;
    return html + u"</table>"_qs;
}
