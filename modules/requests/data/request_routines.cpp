// Routed requests in the database (see the header).
#include "requests/data/request_routines.h"

#include "requests/data/data_units.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"

#include <QBuffer>
#include <QDate>

#include <cmath>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

using namespace requests_data;

namespace {

// A read of many rows in a transaction of its own (joining the caller's when one is open). A
// cursor read to its end before the commit leaves the server nothing to keep; a read that
// began its own transaction would end it after the first batch, and the server would first copy
// the rest of the result aside.
template <typename F>
void ReadUnit(TbuDBConnection *DB, F &&Read)
{
    // Inside a caller's transaction, Read runs on it directly. Commit and rollback stay with the
    // caller, and an exception passes through untouched.
    if (DB->InTransaction()) {
        Read();
        return;
    }
    DB->StartTransaction();
    try {
        // Outside a transaction a savepoint begins one.
        DB->Execute(u"savepoint bvx_read"_qs, QVariantList{}, {});
        // Read has to fetch its rows to the end here, because the commit follows at once.
        Read();
        DB->Commit();
    } catch (...) {
        // Undoes the transaction begun above, then rethrows the same exception, so the caller sees
        // the original error and not a half-finished read.
        DB->Rollback();
        throw;
    }
}

// The requests list's order, the newest request first. The table's order is mostly the order
// the rows were made in, so a list read from it is often just reversed.
void NewestFirst(QList<TRequestListRow> &Rows)
{
    // A strict comparison: equal neighbours still count as sorted. A list of no rows or one row
    // passes the first check and returns unchanged.
    const auto newer = [](const TRequestListRow &A, const TRequestListRow &B) { return A.Id > B.Id; };
    if (std::is_sorted(Rows.cbegin(), Rows.cend(), newer))
        return;
    // Read from the back, an ascending list is newest first: 3, 5, 9 becomes 9, 5, 3 and needs
    // only a reversal in place.
    if (std::is_sorted(Rows.crbegin(), Rows.crend(), newer)) {
        std::reverse(Rows.begin(), Rows.end());
        return;
    }
    // The rows move once, in the order of their sorted ids.
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(size_t(Rows.size()));
    for (qsizetype i = 0; i < Rows.size(); ++i)
        order.emplace_back(Rows[i].Id, i);
    // Sorts small pairs of id and old index instead of whole rows. Ids 5, 9, 7 give the pairs
    // (9,1), (7,2), (5,0), which is the order to pick the rows in.
    std::sort(order.begin(), order.end(), [](const auto &A, const auto &B) { return A.first > B.first; });
    QList<TRequestListRow> sorted;
    sorted.reserve(Rows.size());
    // Each index occurs once in the pairs, so no row is moved from twice. Rows holds emptied
    // elements until the assignment below replaces it.
    for (const auto &[id, i] : order)
        sorted.append(std::move(Rows[i]));
    Rows = std::move(sorted);
}

// Builds a PostgreSQL array literal: ids 4 and 7 give {4,7}. An empty list gives {}, an array
// without elements, which is not the same as the SQL null that Save sends for an absent list.
QString IdArray(const QList<qint64> &Ids)
{
    QStringList parts;
    for (qint64 id : Ids)
        parts << QString::number(id);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The text form in which times are bound: whole seconds, no zone, milliseconds dropped. An invalid
// time gives an empty text, which the statements taking an optional time turn into null with
// nullif.
QString DateParam(const QDateTime &Dt)
{
    return Dt.isValid() ? Dt.toString(u"yyyy-MM-dd HH:mm:ss"_qs) : QString();
}

// Packs the fields into one JSON object for the jsonb parameter of Save. A field missing from the
// map has no key at all, while a field present with a null value keeps its key with a JSON null.
QString JsonOf(const QVariantMap &Fields)
{
    QJsonObject o;
    for (auto it = Fields.cbegin(); it != Fields.cend(); ++it) {
        const QVariant &v = it.value();
        // Must come before the type checks: an invalid or null variant is written as an explicit
        // null and does not reach the conversions. Times then go through DateParam, so they look
        // the same in the JSON as in the bound parameters.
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

// The optional arguments keep "not given" apart from "given but empty". Without Executors the
// array is null, with an empty list it is {}. For Parent the boolean :4 tells whether it was
// given, and :5 carries the value, so a given 0 arrives as 0 with the flag true. The result is the
// number the database function returns.
qint64 TRequestRoutines::Save(TbuDBConnection *DB, qint64 Id, const QVariantMap &Fields,
                              const std::optional<QList<qint64>> &Executors, const std::optional<qint64> &Parent)
{
    return Unit(DB, [&] {
        // The values are bound by position, so their order in the list must follow :1 to :5. An Id
        // of 0 becomes null in the statement.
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

// The flag travels as the text true or false and is cast to boolean in the statement, as in
// EditRemark. The result is the number the database function returns.
qint64 TRequestRoutines::AddRemark(TbuDBConnection *DB, qint64 Id, const QString &Message, bool IsPublic)
{
    return Unit(DB, [&] {
        return DB->Select(u"select iz36_cmplnts_api.add_remark(cast(:1 as bigint), :2, cast(:3 as boolean))"_qs,
                          QVariantList{Id, Message, IsPublic ? u"true"_qs : u"false"_qs})
            .toLongLong();
    });
}

void TRequestRoutines::EditRemark(TbuDBConnection *DB, qint64 RemarkId, const QString &Message, bool IsPublic)
{
    Unit(DB, [&] {
        DB->Execute(u"call iz36_cmplnts_api.edit_remark(cast(:1 as bigint), :2, cast(:3 as boolean))"_qs,
                    QVariantList{RemarkId, Message, IsPublic ? u"true"_qs : u"false"_qs}, {});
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

// Lists the routes open to a request from its type and current state. A route without a source
// state fits any state, and one without a new state is kept and reports 0. A route leading to the
// state the request is already in is left out. For a request in state 4, "any to 7" is listed, "4
// to 4" and "5 to 7" are not. Routes with the action code remind are left out too.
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

// A Value of 0 or less and an invalid PlanDt both reach the database function as null, so a caller
// can pass 0 and QDateTime() for a route that needs neither.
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
        // QBuffer takes new data only while closed, so setData comes before open. The bind
        // variable then receives the open stream and, through the move, its ownership; buffer must
        // not be used after that.
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(Content);
        buffer->open(QIODevice::ReadOnly);
        b.Add(ftuBLOB, u"data"_qs, btIn)->SetAsStream(std::move(buffer));
        // The new file's id comes back through this output variable, so it has a value to read
        // only after Execute has run the block.
        b.Add(ftuInt64, u"file_id"_qs, btOut);
        // A call, not a cursor: the file's bytes are not held a second time by a cursor's plan.
        DB->Execute(u"begin :file_id := iz36_cmplnts_api.attach_file(:id, :name, cast(nullif(:dt, '') as timestamp), "
                    ":remark, :data); end;"_qs,
                    {}, &b);
        return b.GetByName(u"file_id"_qs)->AsVariant().toLongLong();
    });
}

void TRequestRoutines::UpdateFile(TbuDBConnection *DB, qint64 Id, qint64 FileId, const QString &FileName,
                                  const QDateTime &FileDate, const QString &Remark, const std::optional<QByteArray> &Content)
{
    // The shared routine takes the same values in another order: the date goes last here, after
    // the content. An absent Content is passed on as absent, which differs from an empty byte
    // array.
    UpdateStoredFile(DB, TStoredFilesOf::Request, Id, FileId, FileName, Remark, Content, FileDate);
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
    return StoredFilesOf(DB, TStoredFilesOf::Request, Id);
}

QByteArray TRequestRoutines::FileContent(TbuDBConnection *DB, qint64 FileId)
{
    return StoredFileContent(DB, FileId);
}

QList<TRequestRemark> TRequestRoutines::Remarks(TbuDBConnection *DB, qint64 Id)
{
    QList<TRequestRemark> out;
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(Id);
    // Oldest remark first; remarks made at the same moment are ordered by id, so the order does
    // not change from one read to the next.
    auto rows = DB->Select(u"select cmplnt_remark_id, coalesce(info, ''), message, is_public from iz36_cmplnt_remarks "
                           "where cmplnt_id = :id order by create_dt, cmplnt_remark_id"_qs,
                           {}, &b);
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2), rows->GetAsInteger(3) == 1});
    return out;
}

// Reads the whole row as JSON, so the map's keys are the table's column names and a new column
// appears without a change here. Times arrive as ISO texts, not as QDateTime.
QVariantMap TRequestRoutines::Request(TbuDBConnection *DB, qint64 Id)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(Id);
    auto rows = DB->Select(u"select cast(to_jsonb(t) as text) from iz36_cmplnts t where t.cmplnt_id = :id"_qs, {}, &b);
    // No request with this id: the caller gets an empty map, whereas a row that exists has a key
    // for each column, null ones included.
    if (rows->Eof())
        return {};
    return QJsonDocument::fromJson(rows->GetAsString(0).toUtf8()).object().toVariantMap();
}

namespace {

// The reading half of DtSql: it parses the ISO text which that expression produces. An empty text
// gives an invalid QDateTime, not a wrong date.
QDateTime Dt(TbuDBRecords *R, int I)
{
    const QString s = R->GetAsString(I);
    return s.isEmpty() ? QDateTime() : QDateTime::fromString(s, Qt::ISODate);
}

// Wraps a column so that its time arrives as ISO text for Dt above. The quoted T is a literal
// letter in the to_char pattern. Column goes into the SQL as it stands, so it has to be a column
// expression written in the code, not a value.
QString DtSql(const QString &Column)
{
    return u"to_char("_qs + Column + u", 'YYYY-MM-DD\"T\"HH24:MI:SS')"_qs;
}

// Runs a query for a choice list. The columns are read by position: id, name, code, flag, with the
// flag true only for 1. Each query passed here must select four columns in that order, which is
// why those without a code or flag fill the places with constants.
QList<TRequestRef> Refs(TbuDBConnection *DB, const QString &Sql, TbuBindVariables *B = nullptr)
{
    QList<TRequestRef> out;
    TbuBindVariables none;
    auto rows = DB->Select(Sql, {}, B ? B : &none);
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2), rows->GetAsInteger(3) == 1});
    return out;
}

} // namespace

// The list is the hot path of the screen: one pass over the requests with the clients' names and
// the relation counts; the few types, states and staff are named here from their own reads.
QList<TRequestListRow> TRequestRoutines::List(TbuDBConnection *DB, const TRequestFilter &Filter)
{
    QList<TRequestListRow> out;
    // A client's list without a client is empty. Going on would bind an id that is no client's.
    if (Filter.ByClient && Filter.ClientId < 1)
        return out;
    QStringList where;
    TbuBindVariables b;
    // ByClient takes precedence over Kind. It takes the client's own requests and those addressed
    // to a group the client belongs to. The kinds otherwise split the requests without overlap: 1
    // has no building, group or client, 2 has a building or group but no client, 3 has a client.
    // Another Kind adds no condition.
    if (Filter.ByClient) {
        b.Add(ftuInt64, u"client_id"_qs, btIn)->SetAsVariant(Filter.ClientId);
        where << u"(t.client_id = :client_id or (t.client_group_id is not null and "
                 "is_client_in_group(:client_id, t.client_group_id) = 1))"_qs;
    } else if (Filter.Kind == 1) {
        where << u"t.known_building_id is null and t.client_group_id is null and t.client_id is null"_qs;
    } else if (Filter.Kind == 2) {
        where << u"(t.known_building_id is not null or t.client_group_id is not null) and t.client_id is null"_qs;
    } else if (Filter.Kind == 3) {
        where << u"t.client_id is not null"_qs;
    }
    // "( я )" is the logged-in user's staff id, read once; a login without staff has none.
    std::optional<qint64> me;
    // Turns rfMe into the staff id and returns other values as they are. The id is asked for at
    // the first rfMe and kept in me, so several fields set to it cost one query, and a filter
    // without it costs none.
    auto id = [&](qint64 V) {
        if (V != rfMe)
            return V;
        if (!me)
            me = CurrentStaffId(DB);
        return *me;
    };
    // One field's condition: an id binds equality, the codes test for null; "( все )" and
    // anything else adds nothing.
    auto code = [&](const QString &Column, const QString &Bind, qint64 V) -> QString {
        if (V == rfNone)
            return Column + u" is null"_qs;
        if (V == rfAny)
            return Column + u" is not null"_qs;
        // A login without staff must match no request here. Falling through to the check for ids
        // of 0 or less would drop the condition and list everybody's requests.
        if (V == rfMe && id(V) <= 0)
            return u"false"_qs;
        V = id(V);
        if (V <= 0)
            return QString();
        // Besides returning text, this adds a variable to b, so each call needs a Bind name of its
        // own and its text has to end up in the query. For t.manager_id with the value 12 the text
        // is "t.manager_id = :manager_id" and 12 is bound.
        b.Add(ftuInt64, Bind, btIn)->SetAsVariant(V);
        return Column + u" = :"_qs + Bind;
    };
    // Skips empty parts, so a field without a condition leaves no gap between the "and" words when
    // the parts are joined.
    auto add = [&](const QString &Part) {
        if (!Part.isEmpty())
            where << Part;
    };
    add(code(u"t.known_building_id"_qs, u"building_id"_qs, Filter.BuildingId));
    // For the type and the state only positive ids lead to a condition; 0 and negative values
    // leave the field unfiltered.
    if (Filter.TypeId > 0)
        add(code(u"t.cmplnt_type_id"_qs, u"type_id"_qs, Filter.TypeId));
    if (Filter.StateId > 0)
        add(code(u"t.cmplnt_state_id"_qs, u"state_id"_qs, Filter.StateId));
    // Unlike the two fields above, this one also lets rfNone through, which finds the requests
    // whose public state is null.
    if (Filter.WebStateId > 0 || Filter.WebStateId == rfNone)
        add(code(u"t.public_cmplnt_state_id"_qs, u"web_state_id"_qs, Filter.WebStateId));
    add(code(u"t.manager_id"_qs, u"manager_id"_qs, Filter.ManagerId));
    add(code(u"t.department_id"_qs, u"department_id"_qs, Filter.DepartmentId));
    add(code(u"t.personal_group_id"_qs, u"personal_group_id"_qs, Filter.PersonalGroupId));
    // The executor is the main one or one of the additional executors.
    if (const QString p = code(u"t.personal_id"_qs, u"personal_id"_qs, Filter.PersonalId); !p.isEmpty()) {
        // The parenthesis of exists is left open on purpose: each branch below closes it, and the
        // last one first adds its own condition inside.
        const QString pbs = u"exists (select 1 from iz36_cmplnt_pbs p where p.cmplnt_id = t.cmplnt_id"_qs;
        // "Any" needs a main executor or at least one additional one; "none" needs both to be
        // missing, hence "or" here and "and not" in the next branch.
        if (Filter.PersonalId == rfAny)
            add(u"("_qs + p + u" or "_qs + pbs + u"))"_qs);
        else if (Filter.PersonalId == rfNone)
            add(p + u" and not "_qs + pbs + u")"_qs);
        else if (p == u"false"_qs)
            add(p);
        else {
            // The same person is bound a second time under another name, because code() has
            // already added :personal_id for the main executor. For rfMe, id() gives the value
            // kept from that call.
            b.Add(ftuInt64, u"p_personal_id"_qs, btIn)->SetAsVariant(id(Filter.PersonalId));
            add(u"("_qs + p + u" or "_qs + pbs + u" and p.personal_id = :p_personal_id))"_qs);
        }
    }
    // From is included and To is not. From 01.03 00:00 to 01.04 00:00 covers the whole of March,
    // and neighbouring periods share no request.
    if (Filter.From.isValid()) {
        b.Add(ftuWideString, u"dt_from"_qs, btIn)->SetAsVariant(DateParam(Filter.From));
        where << u"t.create_dt >= cast(:dt_from as timestamp)"_qs;
    }
    if (Filter.To.isValid()) {
        b.Add(ftuWideString, u"dt_to"_qs, btIn)->SetAsVariant(DateParam(Filter.To));
        where << u"t.create_dt < cast(:dt_to as timestamp)"_qs;
    }
    // The number may be a request's or a remark's: 120 finds request 120 and also request 45 if
    // one of its remarks has the id 120.
    if (Filter.Number > 0) {
        b.Add(ftuInt64, u"num"_qs, btIn)->SetAsVariant(Filter.Number);
        where << u"(t.cmplnt_id = :num or exists (select 1 from iz36_cmplnt_remarks r "
                 "where r.cmplnt_id = t.cmplnt_id and r.cmplnt_remark_id = :num))"_qs;
    }

    // The name lookups, the clock and the list itself are read in one unit, and the cursor is read
    // to its end inside it. The bind variables in b and the result out are captured by reference
    // from the method.
    ReadUnit(DB, [&] {
        struct TState
        {
            QString Name;
            // -1 stands for "no colour", the same value the query below puts in place of a null.
            int Color = -1, BkColor = -1;
        };
        QHash<qint64, TState> states;
        QHash<qint64, QString> types, staff;
        {
            // One empty set of variables serves the three lookups. The enclosing block ends the
            // last lookup's cursor before the main query opens.
            TbuBindVariables none;
            auto rows = DB->Select(u"select cmplnt_state_id, name, coalesce(color, -1), coalesce(bkcolor, -1) from iz36_cmplnt_states"_qs,
                                   {}, &none);
            for (; !rows->Eof(); rows->Next())
                states.insert(rows->GetAsInteger(0), {rows->GetAsString(1), int(rows->GetAsInteger(2)), int(rows->GetAsInteger(3))});
            rows = DB->Select(u"select cmplnt_type_id, name from iz36_cmplnt_types"_qs, {}, &none);
            for (; !rows->Eof(); rows->Next())
                types.insert(rows->GetAsInteger(0), rows->GetAsString(1));
            rows = DB->Select(u"select personal_id, last_name from personal"_qs, {}, &none);
            for (; !rows->Eof(); rows->Next())
                staff.insert(rows->GetAsInteger(0), rows->GetAsString(1));
        }

        // How long a request is open is counted here against the server's clock.
        const double now = [&] {
            TbuBindVariables none;
            return DB->Select(u"select localtimestamp(0)"_qs, {}, &none)->GetAsDateTime(0);
        }();
        // A null id reads as 0, the row's "none". The rows come unsorted: ordered here, the server
        // streams them without sorting them first.
        const QString sql =
            u"select t.cmplnt_id, t.par_cmplnt_id, t.cmplnt_state_id, t.public_cmplnt_state_id, t.cmplnt_type_id, "
            "t.client_id, t.personal_id, t.create_dt, t.change_dt, t.plan_dt, t.closed_dt, c.name, t.subject, t.rels_cnt "
            "from iz36_cmplnts t left join clients c on c.client_id = t.client_id "_qs
            + (where.isEmpty() ? QString() : u"where "_qs + where.join(u" and "_qs));
        // The loop below reads the columns by position, so a column added to the select belongs at
        // its end, or the numbers below must shift with it. The left join keeps the requests that
        // have no client.
        auto rows = DB->Select(sql, {}, &b);
        out.reserve(rows->RowCount());
        // A null time reads as 0, the row's "none".
        auto dt = [&rows](int I) { return rows->GetAsDateTime(I); };
        for (; !rows->Eof(); rows->Next()) {
            TRequestListRow r;
            r.Id = rows->GetAsInteger(0);
            r.ParentId = rows->GetAsInteger(1);
            r.StateId = rows->GetAsInteger(2);
            // With a null or unknown state the name and both colours stay at the row's own
            // defaults.
            if (const auto state = states.constFind(r.StateId); state != states.cend()) {
                r.StateName = state->Name;
                r.StateColor = state->Color;
                r.StateBkColor = state->BkColor;
            }
            if (const qint64 web = rows->GetAsInteger(3))
                r.WebStateName = states.value(web).Name;
            // An id missing from the lookup gives an empty name. The row is still listed.
            r.TypeName = types.value(rows->GetAsInteger(4));
            r.ClientId = rows->GetAsInteger(5);
            if (const qint64 p = rows->GetAsInteger(6))
                r.Personal = staff.value(p);
            r.CreateDt = dt(7);
            r.ChangeDt = dt(8);
            r.PlanDt = dt(9);
            r.ClosedDt = dt(10);
            r.ClientName = rows->GetAsString(11);
            r.Subject = rows->GetAsString(12);
            // Day numbers are in days, so the difference times 86400 gives seconds, rounded
            // because the fractions are inexact. An open request counts up to now, a closed one to
            // its closing. A creation time later than the clock gives 0, not a negative age. For
            // example 2.5 days is 216000 seconds and OpenedDays 2.
            const qint64 secs = std::max<qint64>(0, std::llround(((r.ClosedDt != 0 ? r.ClosedDt : now) - r.CreateDt) * 86400.0));
            r.OpenedDays = int(secs / 86400);
            r.OpenedSecs = secs;
            r.RelsCount = int(rows->GetAsInteger(13));
            out.append(std::move(r));
        }
    });
    // Sorted after the unit has returned, so a transaction begun by ReadUnit is already over while
    // the rows are put in order.
    NewestFirst(out);
    return out;
}

QList<TRequestHistoryRow> TRequestRoutines::History(TbuDBConnection *DB, qint64 Id)
{
    QList<TRequestHistoryRow> out;
    // An id of 0 or less is answered with an empty history, without a query. Relations and
    // InfoRows do the same.
    if (Id <= 0)
        return out;
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(Id);
    // Changes saved at the same moment are kept in order by change_pos. DtSql and Dt have to be
    // used together on the first column.
    auto rows = DB->Select(u"select "_qs + DtSql(u"change_dt"_qs)
                               + u", coalesce(changer_name, ''), field_name, coalesce(old_value, ''), coalesce(new_value, '') "
                                 "from iz36_cmplnts_history where cmplnt_id = :id order by change_dt, change_pos"_qs,
                           {}, &b);
    for (; !rows->Eof(); rows->Next())
        out.append({Dt(rows.get(), 0), rows->GetAsString(1), rows->GetAsString(2), rows->GetAsString(3), rows->GetAsString(4)});
    return out;
}

// A request may stand on either side of a relation, so both columns are searched and both ids
// returned; the caller finds the other end by comparing them with Id. The caption is the relation
// type's remark, or its name where the remark is null.
QList<TRequestRelation> TRequestRoutines::Relations(TbuDBConnection *DB, qint64 Id)
{
    QList<TRequestRelation> out;
    if (Id <= 0)
        return out;
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(Id);
    auto rows = DB->Select(u"select r.a_cmplnt_id, r.b_cmplnt_id, coalesce(t.remark, t.name) from iz36_cmplnt_rels r "
                           "join iz36_cmplnt_rel_types t on t.cmplnt_rel_type_id = r.cmplnt_rel_type_id "
                           "where r.a_cmplnt_id = :id or r.b_cmplnt_id = :id order by r.cmplnt_rel_id"_qs,
                           {}, &b);
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsInteger(1), rows->GetAsString(2)});
    return out;
}

QList<TRequestRef> TRequestRoutines::States(TbuDBConnection *DB, qint64 TypeId)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"t"_qs, btIn)->SetAsVariant(TypeId);
    // Rows with is_public 0 come before those with 1, then by position, with states lacking a
    // position after the others, then by code.
    return Refs(DB, u"select cmplnt_state_id, name, coalesce(code, ''), is_public from iz36_cmplnt_states "
                    "where cmplnt_type_id = :t order by is_public, position nulls last, code"_qs,
                &b);
}

QList<TRequestRef> TRequestRoutines::Types(TbuDBConnection *DB)
{
    return Refs(DB, u"select cmplnt_type_id, name, code, is_public from iz36_cmplnt_types order by name"_qs);
}

bool TRequestRoutines::TypeIsStrict(TbuDBConnection *DB, qint64 TypeId)
{
    // max over no rows still yields one row, with null, and coalesce makes it 0. An unknown type
    // is therefore simply not strict. StateReadOnly and MethodValueName rely on the same rule.
    return DB->Select(u"select coalesce(max(strict_subj), 0) from iz36_cmplnt_types where cmplnt_type_id = cast(:1 as bigint)"_qs,
                      QVariantList{TypeId})
               .toInt()
           == 1;
}

QList<TRequestRef> TRequestRoutines::Subjects(TbuDBConnection *DB, qint64 TypeId)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"t"_qs, btIn)->SetAsVariant(TypeId);
    return Refs(DB, u"select cmplnt_subj_id, subject, '', 0 from iz36_cmplnt_subjs where cmplnt_type_id = :t order by subject"_qs, &b);
}

QList<TRequestRef> TRequestRoutines::Methods(TbuDBConnection *DB)
{
    return Refs(DB, u"select cmplnt_method_id, name, code, 0 from iz36_cmplnt_methods order by name"_qs);
}

QString TRequestRoutines::MethodValueName(TbuDBConnection *DB, qint64 MethodId)
{
    return DB->Select(u"select coalesce(max(value_name), '') from iz36_cmplnt_methods where cmplnt_method_id = cast(:1 as bigint)"_qs,
                      QVariantList{MethodId})
        .toString();
}

// Offers the staff who are not dismissed and are active, plus Keep whatever his status. A request
// that already names a former employee can thus still show him in its choice. "order by 2, 1"
// sorts by the formatted name, then by id.
QList<TRequestRef> TRequestRoutines::Staff(TbuDBConnection *DB, qint64 Keep)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"keep"_qs, btIn)->SetAsVariant(Keep);
    return Refs(DB, u"select personal_id, bvx_fmt.personal(personal_id), coalesce(user_login, ''), 0 from personal "
                    "where (fire_date is null and user_active = 1) or personal_id = :keep order by 2, 1"_qs,
                &b);
}

QList<TRequestRef> TRequestRoutines::StaffGroups(TbuDBConnection *DB)
{
    return Refs(DB, u"select personal_group_id, name, '', 0 from personal_groups order by name"_qs);
}

QList<TRequestRef> TRequestRoutines::Departments(TbuDBConnection *DB)
{
    return Refs(DB, u"select department_id, name, '', 0 from comp_departments order by name, department_id"_qs);
}

QList<TRequestRef> TRequestRoutines::Buildings(TbuDBConnection *DB)
{
    return Refs(DB, u"select known_building_id, name, '', 0 from known_buildings order by name, known_building_id"_qs);
}

// Private groups appear only for the staff member they belong to, except the group in Keep, which
// is listed for everybody so that a value already chosen does not vanish from the choice.
QList<TRequestRef> TRequestRoutines::ClientGroups(TbuDBConnection *DB, qint64 Keep)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"keep"_qs, btIn)->SetAsVariant(Keep);
    return Refs(DB, u"select client_group_id, name, '', 0 from client_groups "
                    "where private = 0 or personal_id = bvx_current_personal_id() or client_group_id = :keep "
                    "order by name, client_group_id"_qs,
                &b);
}

// A Group of 0 or less means all staff. Membership counts through the person's own group column or
// through the extra memberships; exists is used and not a join, so a person found both ways is
// listed once. The fourth column marks those dismissed or inactive and is sorted first, which puts
// them at the end.
QList<TRequestRef> TRequestRoutines::StaffOfGroup(TbuDBConnection *DB, qint64 Group)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"g"_qs, btIn)->SetAsVariant(Group);
    return Refs(DB, u"select p.personal_id, bvx_fmt.personal(p.personal_id), coalesce(p.user_login, ''), "
                    "case when p.fire_date is null and p.user_active = 1 then 0 else 1 end from personal p "
                    "where :g <= 0 or p.personal_group_id = :g or exists (select 1 from personal_groups_belongs b "
                    "where b.personal_id = p.personal_id and b.personal_group_id = :g) "
                    "order by 4, 2, 1"_qs,
                &b);
}

// Keep and the current user are listed whatever the filters say; the outer "or" with its
// parentheses ensures that. The others must meet every filter, where a Department or Group of 0 or
// less switches that filter off. With department 3, group 0 and WithFired false, the result is the
// active staff of department 3 plus those two. Inactive people are flagged but sorted by name
// among the others.
QList<TRequestRef> TRequestRoutines::ExecutorChoices(TbuDBConnection *DB, qint64 Department, qint64 Group, qint64 Keep,
                                                     bool WithFired)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"d"_qs, btIn)->SetAsVariant(Department);
    b.Add(ftuInt64, u"g"_qs, btIn)->SetAsVariant(Group);
    b.Add(ftuInt64, u"keep"_qs, btIn)->SetAsVariant(Keep);
    b.Add(ftuInt64, u"fired"_qs, btIn)->SetAsVariant(WithFired ? 1 : 0);
    return Refs(DB, u"select p.personal_id, bvx_fmt.personal(p.personal_id), coalesce(p.user_login, ''), "
                    "case when p.fire_date is null and p.user_active = 1 then 0 else 1 end from personal p "
                    "where p.personal_id = :keep or p.personal_id = bvx_current_personal_id() "
                    "or ((:d <= 0 or p.department_id = :d) "
                    "and (:g <= 0 or p.personal_group_id = :g or exists (select 1 from personal_groups_belongs b "
                    "where b.personal_id = p.personal_id and b.personal_group_id = :g)) "
                    "and (:fired = 1 or (p.fire_date is null and p.user_active = 1))) "
                    "order by 2, 1"_qs,
                &b);
}

QList<TRequestRef> TRequestRoutines::Contracts(TbuDBConnection *DB, qint64 ClientId)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"c"_qs, btIn)->SetAsVariant(ClientId);
    // A contract without an ident is shown by its id, so no entry in the choice is nameless.
    return Refs(DB, u"select contract_id, coalesce(ident, contract_id::text), '', 0 from client_contracts "
                    "where client_id = :c order by 2, 1"_qs,
                &b);
}

QList<TRequestRef> TRequestRoutines::Representatives(TbuDBConnection *DB, qint64 ClientId)
{
    if (ClientId <= 0)
        return {};
    TbuBindVariables b;
    b.Add(ftuInt64, u"c"_qs, btIn)->SetAsVariant(ClientId);
    // Joins the client's contact persons with names entered in the client's requests, at most 23
    // of them; the inner select is there so that the limit applies to that part and not to the
    // whole union. A name entered without a person has the id 0. Distinct works on id and name
    // together, so the same name with 0 and with a person's id gives two entries. concat_ws skips
    // null name parts.
    return Refs(DB, u"select distinct id, name, '', 0 from ("
                    "select p.person_id id, trim(concat_ws(' ', p.last_name, p.first_name, p.sec_name)) name "
                    "from contact_persons p where p.client_id = :c "
                    "union all select * from (select distinct coalesce(t.person_id, 0), t.person_name "
                    "from iz36_cmplnts t where t.client_id = :c and t.person_name <> '' limit 23) x) u "
                    "where name <> '' order by name, id"_qs,
                &b);
}

// Suggests values for a contact method: the client's parameters, the client's contacts and the
// contacts of the client's persons whose code fits the method, plus up to 23 values used in the
// client's requests with that method.
QStringList TRequestRoutines::MethodValues(TbuDBConnection *DB, qint64 ClientId, qint64 MethodId)
{
    QStringList out;
    if (ClientId <= 0 || MethodId <= 0)
        return out;
    const QString code =
        DB->Select(u"select upper(code) from iz36_cmplnt_methods where cmplnt_method_id = cast(:1 as bigint)"_qs,
                   QVariantList{MethodId})
            .toString();
    // The first match decides, so a code with both CALL and FAX counts as a phone. A method that
    // fits none leaves the pattern empty; the :pcode conditions then switch off the three contact
    // sources, and only values from requests remain.
    QString pattern;
    if (code.contains(u"CALL"_qs) || code.contains(u"PHONE"_qs))
        pattern = u"%PHONE%"_qs;
    else if (code.contains(u"FAX"_qs))
        pattern = u"%FAX%"_qs;
    else if (code.contains(u"EMAIL"_qs))
        pattern = u"%EMAIL%"_qs;
    TbuBindVariables b;
    b.Add(ftuInt64, u"c"_qs, btIn)->SetAsVariant(ClientId);
    b.Add(ftuInt64, u"m"_qs, btIn)->SetAsVariant(MethodId);
    b.Add(ftuWideString, u"pcode"_qs, btIn)->SetAsVariant(pattern);
    auto rows = DB->Select(u"select distinct v from ("
                           "select cp.value v from client_params cp where cp.client_id = :c and :pcode <> '' "
                           "and upper(cp.param_code) like :pcode "
                           "union all select cc.value from client_contacts cc where cc.client_id = :c and :pcode <> '' "
                           "and upper(cc.param_code) like :pcode "
                           "union all select pc.value from person_contacts pc join contact_persons p on p.person_id = pc.person_id "
                           "where p.client_id = :c and :pcode <> '' and upper(pc.param_code) like :pcode "
                           "union all select * from (select distinct t.method_value from iz36_cmplnts t where t.client_id = :c "
                           "and t.cmplnt_method_id = :m and t.method_value <> '' limit 23) x) u order by v"_qs,
                           {}, &b);
    const bool phone = pattern == u"%PHONE%"_qs || pattern == u"%FAX%"_qs;
    for (; !rows->Eof(); rows->Next()) {
        // The query's distinct compares the raw texts, so duplicates are looked for again after
        // formatting: 4951234567 and 495-123-45-67 both become 495-123-45-67 and are offered once.
        const QString v = phone ? FormatRequestPhone(rows->GetAsString(0)) : rows->GetAsString(0);
        if (!out.contains(v))
            out << v;
    }
    return out;
}

// A contract decides before the client: its own building if it has one, else that of the
// contract's client, and ClientId is then not looked at. With neither id the result is an invalid
// QVariant.
QVariant TRequestRoutines::BuildingOf(TbuDBConnection *DB, qint64 ClientId, qint64 ContractId)
{
    if (ContractId > 0)
        return DB->Select(u"select coalesce(cc.known_building_id, c.known_building_id) from client_contracts cc "
                          "join clients c on c.client_id = cc.client_id where cc.contract_id = cast(:1 as bigint)"_qs,
                          QVariantList{ContractId});
    if (ClientId > 0)
        return ClientBuilding(DB, ClientId);
    return QVariant();
}

// Reads the additional executors' table alone. The main executor, kept in the request's own
// personal_id, is not added here.
QList<qint64> TRequestRoutines::Executors(TbuDBConnection *DB, qint64 Id)
{
    QList<qint64> out;
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(Id);
    auto rows = DB->Select(u"select personal_id from iz36_cmplnt_pbs where cmplnt_id = :id order by personal_id"_qs, {}, &b);
    for (; !rows->Eof(); rows->Next())
        out << rows->GetAsInteger(0);
    return out;
}

QList<QPair<QString, QString>> TRequestRoutines::InfoRows(TbuDBConnection *DB, qint64 Id)
{
    QList<QPair<QString, QString>> out;
    if (Id <= 0)
        return out;
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(Id);
    // The lateral values list turns one request into caption and value rows. pos only sets their
    // order, so gaps in the numbers do no harm. The list's value column has one type, hence the
    // casts to text. Null values are dropped together with their captions, while an empty text
    // keeps its row. Rows 21 and 22 measure up to the closing, or up to the server's clock while
    // the request is open.
    auto rows = DB->Select(
        u"select v.caption, v.value from iz36_cmplnts t cross join lateral (values "
        "(1, 'Номер', t.cmplnt_id::text), (2, 'Создано', to_char(t.create_dt, 'DD.MM.YYYY HH24:MI')), "
        "(3, 'Изменено', to_char(t.change_dt, 'DD.MM.YYYY HH24:MI')), (4, 'Закрыто', to_char(t.closed_dt, 'DD.MM.YYYY HH24:MI')), "
        "(5, 'A:Инициатор', t.it_name), "
        "(6, 'Тип заявки', (select x.name from iz36_cmplnt_types x where x.cmplnt_type_id = t.cmplnt_type_id)), "
        "(7, 'Состояние', iz36_cmplnts_api.state_name(t.cmplnt_state_id)), "
        "(8, 'Способ', (select x.name from iz36_cmplnt_methods x where x.cmplnt_method_id = t.cmplnt_method_id)), "
        "(9, 'Значение', t.method_value), (10, 'Представитель', t.person_name), "
        "(11, 'Группа клиентов', (select cg.name from client_groups cg where cg.client_group_id = t.client_group_id)), "
        "(12, 'Клиент', (select c.name from clients c where c.client_id = t.client_id)), "
        "(13, 'Договор', (select cc.ident from client_contracts cc where cc.contract_id = t.contract_id)), "
        "(16, 'Ответственный менеджер', bvx_fmt.personal(t.manager_id)), "
        "(17, 'Назначенная группа', (select g.name from personal_groups g where g.personal_group_id = t.personal_group_id)), "
        "(18, 'Назначенный исполнитель', bvx_fmt.personal(t.personal_id)), "
        "(19, 'Назначенные исполнители', (select string_agg(bvx_fmt.personal(p.personal_id), ', ' order by p.cmplnt_pb_id) "
        "from iz36_cmplnt_pbs p where p.cmplnt_id = t.cmplnt_id)), "
        "(20, 'Запланировано', to_char(t.plan_dt, 'DD.MM.YYYY HH24:MI')), "
        "(21, 'Открыто, дней', extract(day from coalesce(t.closed_dt, localtimestamp(0)) - t.create_dt)::integer::text), "
        "(22, 'Открыто, чч:мм:сс', bvx_fmt.duration(extract(epoch from coalesce(t.closed_dt, localtimestamp(0)) - t.create_dt)::bigint)), "
        "(23, 'Суть', t.subject), (24, 'Подробности', t.message)) v (pos, caption, value) "
        "where t.cmplnt_id = :id and v.value is not null order by v.pos"_qs,
        {}, &b);
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsString(0) + u":"_qs, rows->GetAsString(1)});
    return out;
}

// A login without staff gives 0 and not null. List depends on this to tell that rfMe matches
// nobody.
qint64 TRequestRoutines::CurrentStaffId(TbuDBConnection *DB)
{
    return DB->Select(u"select coalesce(bvx_current_personal_id(), 0)"_qs, QVariantList{}).toLongLong();
}

QString TRequestRoutines::ClientName(TbuDBConnection *DB, qint64 ClientId)
{
    return DB->Select(u"select name from clients where client_id = cast(:1 as bigint)"_qs, QVariantList{ClientId}).toString();
}

// Returned as a QVariant so that a client without a building stays distinguishable from an id;
// BuildingOf hands it on unchanged.
QVariant TRequestRoutines::ClientBuilding(TbuDBConnection *DB, qint64 ClientId)
{
    return DB->Select(u"select known_building_id from clients where client_id = cast(:1 as bigint)"_qs, QVariantList{ClientId});
}

QString TRequestRoutines::StateName(TbuDBConnection *DB, qint64 StateId)
{
    return DB->Select(u"select iz36_cmplnts_api.state_name(cast(:1 as bigint))"_qs, QVariantList{StateId}).toString();
}

bool TRequestRoutines::StateReadOnly(TbuDBConnection *DB, qint64 StateId)
{
    return DB->Select(u"select coalesce(max(s.readonly), 0) from iz36_cmplnt_states s where s.cmplnt_state_id = cast(:1 as bigint)"_qs,
                      QVariantList{StateId})
               .toInt()
           == 1;
}

// Turns a day number of the list into text, with 0 as "no time". 45000.75 gives day 45000, which
// is 15.03.2023, and 64800000 ms, which is 1080 minutes: "15.03.2023 18:00".
QString RequestListTime(double Dt)
{
    if (Dt == 0)
        return QString();
    // Day numbers count from 30.12.1899; the fraction is the time of day.
    const qint64 day = qint64(std::floor(Dt));
    // Rounding can reach a full 86400000 when the fraction is just below 1. The division in the
    // next line then carries one day over, and the remainder gives 00:00 instead of 24:00.
    const qint64 ms = qint64(std::llround((Dt - double(day)) * 86400000.0));
    const QDate date = QDate(1899, 12, 30).addDays(day + ms / 86400000);
    // Seconds are cut off, not rounded, so the shown minute is never ahead of the time.
    const int minutes = int(ms % 86400000 / 60000);
    return date.toString(u"dd.MM.yyyy"_qs) + u" "_qs + QString::number(minutes / 60).rightJustified(2, QLatin1Char('0'))
           + QLatin1Char(':') + QString::number(minutes % 60).rightJustified(2, QLatin1Char('0'));
}

// Formats as hours, minutes and seconds: 3725 gives 01:02:05. Secs must not be negative, as the
// digits are taken from plain remainders; List keeps its value at 0 or above.
QString FormatRequestDuration(qint64 Secs)
{
    // Written into one buffer: the list formats one such text for each of its rows.
    const qint64 m = Secs % 3600 / 60, sec = Secs % 60;
    // Room enough for any count: the largest qint64 holds 16 digits of hours, and the minutes,
    // seconds and colons take 6 more characters.
    char16_t buf[32];
    char16_t *const end = buf + 32;
    char16_t *p = end;
    // Filled from the end backwards, so the list names the last digit first; -1 stands for a
    // colon.
    for (const qint64 d : {sec % 10, sec / 10, qint64(-1), m % 10, m / 10, qint64(-1)})
        *--p = d < 0 ? u':' : char16_t(u'0' + d);
    qint64 h = Secs / 3600;
    // The loop body runs at least once, so zero hours still write a digit. Hours are not split
    // into days: 360000 seconds give 100:00:00.
    do {
        *--p = char16_t(u'0' + h % 10);
        h /= 10;
    } while (h > 0);
    // Fewer than 8 characters means a single hour digit, which gets its leading zero: 0:00:05
    // becomes 00:00:05.
    if (end - p < 8)
        *--p = u'0';
    return QString(reinterpret_cast<const QChar *>(p), end - p);
}

QString QuoteRequestRemark(const QString &Message)
{
    QString out;
    QString text = Message;
    // Line ends are first brought to one form, otherwise a carriage return would stay at the end
    // of each quoted line. "a" and "b" on two lines give "> a" and "> b", each closed with CR LF.
    // An empty message still gives one quoted empty line.
    text.replace(u"\r\n"_qs, u"\n"_qs);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        out += u"> "_qs + line + u"\r\n"_qs;
    return out;
}

// Groups each long run of digits and copies everything else as it stands: +84951234567 becomes
// +8-495-123-45-67. Formatting the result again changes nothing, because its runs are then too
// short.
QString FormatRequestPhone(const QString &Value)
{
    QString out;
    int i = 0;
    while (i < Value.size()) {
        // isDigit also accepts the digits of other scripts, so the code limit restricts the runs
        // to 0 to 9; other digits are copied like any character.
        if (!Value.at(i).isDigit() || Value.at(i).unicode() > 127) {
            out += Value.at(i++);
            continue;
        }
        int j = i;
        while (j < Value.size() && Value.at(j).isDigit() && Value.at(j).unicode() <= 127)
            ++j;
        const QString run = Value.mid(i, j - i);
        // Runs under 7 digits, such as extensions or the parts of a number already divided, are
        // left alone. The shortest run that is grouped, 1234567, gives 123-45-67.
        if (run.size() < 7) {
            out += run;
        } else {
            // From the right: two groups of 2, then groups of 3; the leftmost takes the rest.
            QStringList groups;
            int end = run.size();
            int taken = 0;
            while (end > 0) {
                const int size = taken < 2 ? 2 : 3;
                // The leftmost group may have fewer digits than its size, so its start is held at
                // 0.
                const int start = std::max(0, end - size);
                groups.prepend(run.mid(start, end - start));
                end = start;
                ++taken;
            }
            out += groups.join(QLatin1Char('-'));
        }
        // Goes on after the whole run; j is past i here, so the loop always advances.
        i = j;
    }
    return out;
}

// Each text is escaped before line feeds become line breaks. In the other order the inserted tags
// would be escaped too and shown as text. Without rows the result is an empty table.
QString RequestInfoHtml(const QList<QPair<QString, QString>> &Rows)
{
    QString html = u"<table>"_qs;
    for (const auto &row : Rows)
        html += u"<tr><td><b>"_qs + row.first.toHtmlEscaped() + u"</b></td><td>"_qs
                + row.second.toHtmlEscaped().replace(QLatin1Char('\n'), u"<br>"_qs) + u"</td></tr>"_qs;
    return html + u"</table>"_qs;
}
