// Background tasks and the calendar in the database (see the header).
#include "tasks/data/task_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A unit of its own unless the caller already holds one.
template <typename F>
auto Unit(TbuDBConnection *DB, F &&Change) -> decltype(Change())
{
    // Tells whether this call opens the transaction. If the caller already did, nothing is
    // committed or rolled back here, and several routines can be combined into one unit that the
    // caller ends.
    const bool own = !DB->InTransaction();
    if (own)
        DB->StartTransaction();
    try {
        // A void result cannot be held in a variable across the commit, so the two cases need
        // separate branches, chosen at compile time.
        if constexpr (std::is_void_v<decltype(Change())>) {
            Change();
            if (own)
                DB->Commit();
        } else {
            // The result is held until the commit has succeeded. If the commit throws, the caller
            // gets the exception and never sees an id that was not stored.
            auto r = Change();
            if (own)
                DB->Commit();
            return r;
        }
    } catch (...) {
        // Asked again because the failure may already have ended the transaction, for instance
        // when the commit itself failed.
        if (own && DB->InTransaction())
            DB->Rollback();
        // The exception goes on to the caller in each case; a caller with its own transaction has
        // to roll it back.
        throw;
    }
}

// Reads leave no transaction open behind them.
template <typename F>
auto Read(TbuDBConnection *DB, F &&Select) -> decltype(Select())
{
    // Recorded before the query, since a select may open a transaction by itself. Only one that
    // was not there before is ended below, so a read inside a caller's unit leaves that unit open.
    const bool own = !DB->InTransaction();
    try {
        // The callback must return plain values and not a cursor: its record set is destroyed when
        // it returns, before the rollback ends the transaction under it.
        auto r = Select();
        // Nothing was changed, so a rollback is enough to end the transaction.
        if (own && DB->InTransaction())
            DB->Rollback();
        return r;
    } catch (...) {
        if (own && DB->InTransaction())
            DB->Rollback();
        throw;
    }
}

// The Qt counterpart of the pattern in DtSql, for text such as "2024-03-08 14:05:00". Change both
// together, or Dt would return invalid times for stored values.
const QString kDt = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A database null becomes a null QString, which also counts as empty, so callers need no null
// test.
QString Text(const TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? QString() : R.GetAsWString(Column);
}

// A null reads as 0. For ids such as day_group_id this makes 0 the value for none.
qint64 Int(const TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? 0 : R.GetAsInteger(Column);
}

// Timestamps travel as text of the server's wall clock.
QDateTime Dt(const TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? QDateTime() : QDateTime::fromString(R.GetAsWString(Column), kDt);
}

// The column is pasted into the statement as SQL, not bound, so it has to be a fixed name written
// in the code, as it is at each call here.
QString DtSql(const QString &Column)
{
    return QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(Column);
}

// An unset time becomes an explicit JSON null, so the key is still present. Counterpart of Dt,
// which turns a null into an invalid time.
QJsonValue DtJson(const QDateTime &D)
{
    return D.isValid() ? QJsonValue(D.toString(kDt)) : QJsonValue(QJsonValue::Null);
}

// Meant for arrays and objects only: another kind of value would come out as an empty object. An
// empty array stays "[]".
QString Json(const QJsonValue &V)
{
    if (V.isArray())
        return QString::fromUtf8(QJsonDocument(V.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(V.toObject()).toJson(QJsonDocument::Compact));
}

// Column order is a contract with TaskOf, which reads by position. The text also carries the from
// clause, so callers add only a where or order by. A new column has to go in the same place in
// both.
QString TaskColumns()
{
    return QStringLiteral("win_srv_queue_id, name, remark, queue_type, queue_type_name, process_state, "
                          "process_state_name, process_msg, is_debug, is_enabled, queue_priority, seq, %1, %2, audsid "
                          "from win_srv_queue_view")
        .arg(DtSql(QStringLiteral("queue_dt")), DtSql(QStringLiteral("process_dt")));
}

// Positions 12 and 13 are the two times that TaskColumns inserts through DtSql; 14 is audsid.
// Nulls arrive as empty text, 0 or an invalid time through the helpers.
TTaskRow TaskOf(const TbuDBRecords &r)
{
    TTaskRow t;
    t.Id = Int(r, 0);
    t.Name = Text(r, 1);
    t.Remark = Text(r, 2);
    t.QueueType = Text(r, 3);
    t.QueueTypeName = Text(r, 4);
    t.State = Text(r, 5);
    t.StateName = Text(r, 6);
    t.Msg = Text(r, 7);
    t.IsDebug = Int(r, 8) != 0;
    t.IsEnabled = Int(r, 9) != 0;
    t.Priority = qint32(Int(r, 10));
    t.Seq = qint32(Int(r, 11));
    t.QueueDt = Dt(r, 12);
    t.ProcessDt = Dt(r, 13);
    t.Audsid = Int(r, 14);
    return t;
}

// Runs a two-column query, code first and display name second, for the choice lists. Both columns
// are read as text.
QList<TTaskRef> Refs(TbuDBConnection *DB, const QString &Sql, const QVariantList &Params = {})
{
    return Read(DB, [&] {
        QList<TTaskRef> list;
        for (auto r = DB->Select(Sql, {}, Params); !r->Eof(); r->Next())
            list.append({Text(*r, 0), Text(*r, 1)});
        return list;
    });
}

} // namespace

// The bit to test against a day group's Weekdays. Friday 8 March 2024 is day 5 and gives 32; a
// Sunday gives 1. Day has to be valid, since an invalid date has day number 0 and would give the
// Sunday bit.
int WeekdayBit(const QDate &Day)
{
    // Qt counts Monday 1 ... Sunday 7; the bit set counts from Sunday 0.
    return 1 << (Day.dayOfWeek() % 7);
}

// The id as second sort key keeps tasks of the same name in a fixed order from one refresh to the
// next.
QList<TTaskRow> TTaskRoutines::Tasks(TbuDBConnection *DB)
{
    return Read(DB, [&] {
        QList<TTaskRow> list;
        for (auto r = DB->Select(QStringLiteral("select ") + TaskColumns() + QStringLiteral(" order by name, win_srv_queue_id"),
                                 {}, QVariantList{});
             !r->Eof(); r->Next())
            list.append(TaskOf(*r));
        return list;
    });
}

std::optional<TTaskRow> TTaskRoutines::Task(TbuDBConnection *DB, qint64 Id)
{
    // The return type is spelled out because the two returns have different types, which the
    // compiler could not unify by itself.
    return Read(DB, [&]() -> std::optional<TTaskRow> {
        auto r = DB->Select(QStringLiteral("select ") + TaskColumns() + QStringLiteral(" where win_srv_queue_id = :1"), {},
                            QVariantList{Id});
        // No row means the task does not exist, or no longer does; that is a normal answer and not
        // an error.
        if (r->Eof())
            return std::nullopt;
        return TaskOf(*r);
    });
}

QList<TTaskSchedule> TTaskRoutines::Schedule(TbuDBConnection *DB, qint64 Id)
{
    return Read(DB, [&] {
        QList<TTaskSchedule> list;
        // %1 and %2 are filled in as text before the statement is sent, while :1 is bound as a
        // parameter by the database layer.
        for (auto r = DB->Select(QStringLiteral("select %1, %2, period, day_group_id from win_srv_queue_schedule "
                                                "where win_srv_queue_id = :1 order by win_srv_queue_schedule_id")
                                     .arg(DtSql(QStringLiteral("start_dt")), DtSql(QStringLiteral("stop_dt"))),
                                 {}, QVariantList{Id});
             !r->Eof(); r->Next())
            list.append({Dt(*r, 0), Dt(*r, 1), Text(*r, 2), Int(*r, 3)});
        return list;
    });
}

// Also the source for ListingParams, which reads the same table. An empty result means the task
// has no row there; a row with null columns gives empty fields instead.
std::optional<TTaskReportParams> TTaskRoutines::ReportParams(TbuDBConnection *DB, qint64 Id)
{
    return Read(DB, [&]() -> std::optional<TTaskReportParams> {
        auto r = DB->Select(QStringLiteral("select report_id, report_params, export_filter_name, file_name, sender, "
                                           "mail_list, copy_list, subject, message from win_srv_queue_reports "
                                           "where win_srv_queue_id = :1"),
                            {}, QVariantList{Id});
        if (r->Eof())
            return std::nullopt;
        TTaskReportParams p;
        p.ReportId = Int(*r, 0);
        p.ReportParams = Text(*r, 1);
        p.ExportFilterName = Text(*r, 2);
        p.FileName = Text(*r, 3);
        p.Sender = Text(*r, 4);
        p.MailList = Text(*r, 5);
        p.CopyList = Text(*r, 6);
        p.Subject = Text(*r, 7);
        p.Message = Text(*r, 8);
        return p;
    });
}

// Keeps two cases apart: no row gives no value, a row with a null name gives an empty string.
std::optional<QString> TTaskRoutines::ScriptName(TbuDBConnection *DB, qint64 Id)
{
    return Read(DB, [&]() -> std::optional<QString> {
        auto r = DB->Select(QStringLiteral("select script_name from win_srv_queue_sripts where win_srv_queue_id = :1"), {},
                            QVariantList{Id});
        if (r->Eof())
            return std::nullopt;
        return Text(*r, 0);
    });
}

// A listing is stored as a report row whose report_params text holds the listing's own settings.
// This takes that text apart and copies file name, sender, recipients and message from the row
// unchanged.
std::optional<TTaskListingParams> TTaskRoutines::ListingParams(TbuDBConnection *DB, qint64 Id)
{
    const std::optional<TTaskReportParams> r = ReportParams(DB, Id);
    if (!r)
        return std::nullopt;
    // The worker's "key=value" lines; the first line of a key counts, as the worker reads them.
    QHash<QString, QString> values;
    for (const QString &line : r->ReportParams.split(QLatin1Char('\n'))) {
        // Splits at the first "=" only: "list_type=a=b" gives the key "list_type" and the value
        // "a=b". A line without "=" becomes a key with an empty value. Trimming also removes the
        // carriage return of lines ended by CR LF.
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (!key.isEmpty() && !values.contains(key))
            values.insert(key, line.section(QLatin1Char('='), 1).trimmed());
    }
    // Missing or unreadable entries do not fail: the group id becomes 0, the dates become invalid,
    // the texts stay empty.
    TTaskListingParams p;
    p.GroupId = values.value(QStringLiteral("sg_id")).toLongLong();
    p.From = QDate::fromString(values.value(QStringLiteral("begin_dt")), Qt::ISODate);
    p.To = QDate::fromString(values.value(QStringLiteral("end_dt")), Qt::ISODate);
    p.CallTypes = values.value(QStringLiteral("call_types"));
    p.ListType = values.value(QStringLiteral("list_type"));
    p.FileName = r->FileName;
    p.Sender = r->Sender;
    p.MailList = r->MailList;
    p.CopyList = r->CopyList;
    p.Subject = r->Subject;
    p.Message = r->Message;
    return p;
}

QList<TTaskRef> TTaskRoutines::ListTypes(TbuDBConnection *DB)
{
    return Refs(DB, QStringLiteral("select list_type, name from call_list_types order by name, list_type"));
}

// One row per call type: names from several service classes are joined in class order, so "A" and
// "B" show as "A / B".
QList<TTaskRef> TTaskRoutines::CallTypes(TbuDBConnection *DB)
{
    return Refs(DB, QStringLiteral("select call_type, string_agg(name, ' / ' order by service_class) from call_types "
                                   "group by call_type order by call_type"));
}

// An id of 0 or below means no group and returns an empty name without asking the database.
QString TTaskRoutines::ServiceGroupName(TbuDBConnection *DB, qint64 Id)
{
    if (Id <= 0)
        return {};
    return Read(DB, [&] {
        auto r = DB->Select(QStringLiteral("select bvx_client_fmt.c_cc_sg_name(cast(:1 as bigint))"), {}, QVariantList{Id});
        return r->Eof() ? QString() : Text(*r, 0);
    });
}

// Highest seq first, and inside one seq the messages in ascending order of their id.
QList<TTaskLogRow> TTaskRoutines::Log(TbuDBConnection *DB, qint64 Id)
{
    return Read(DB, [&] {
        QList<TTaskLogRow> list;
        for (auto r = DB->Select(QStringLiteral("select seq, %1, msg from win_srv_queue_process_log "
                                                "where win_srv_queue_id = :1 order by seq desc, win_srv_queue_process_log_id")
                                     .arg(DtSql(QStringLiteral("log_dt"))),
                                 {}, QVariantList{Id});
             !r->Eof(); r->Next())
            list.append({qint32(Int(*r, 0)), Dt(*r, 1), Text(*r, 2)});
        return list;
    });
}

// Joins the task's mail links to the mail queue. It is an inner join, so a link whose mail is no
// longer in the queue does not appear. Columns are read by position, so the select list and the
// assignments below must stay in step.
QList<TTaskMailRow> TTaskRoutines::Mails(TbuDBConnection *DB, qint64 Id)
{
    return Read(DB, [&] {
        QList<TTaskMailRow> list;
        for (auto r = DB->Select(QStringLiteral("select q.mail_queue_id, t.seq, %1, %2, q.sender, q.mail_list, q.copy_list, "
                                                "q.subject, q.process_state, q.process_msg "
                                                "from win_srv_queue_mails t join mail_queue q on q.mail_queue_id = t.mail_queue_id "
                                                "where t.win_srv_queue_id = :1 order by t.seq desc, q.mail_queue_id")
                                     .arg(DtSql(QStringLiteral("q.create_dt")), DtSql(QStringLiteral("q.process_dt"))),
                                 {}, QVariantList{Id});
             !r->Eof(); r->Next()) {
            TTaskMailRow m;
            m.MailId = Int(*r, 0);
            m.Seq = qint32(Int(*r, 1));
            m.CreateDt = Dt(*r, 2);
            m.ProcessDt = Dt(*r, 3);
            m.Sender = Text(*r, 4);
            m.MailList = Text(*r, 5);
            m.CopyList = Text(*r, 6);
            m.Subject = Text(*r, 7);
            m.State = Text(*r, 8);
            m.Msg = Text(*r, 9);
            list.append(m);
        }
        return list;
    });
}

QList<TTaskRef> TTaskRoutines::Types(TbuDBConnection *DB)
{
    return Refs(DB, QStringLiteral("select queue_type, name from win_srv_queue_types order by name"));
}

// Ordered by step and not by name; periods without a step come at the end.
QList<TTaskRef> TTaskRoutines::Periods(TbuDBConnection *DB)
{
    return Refs(DB, QStringLiteral("select period, name from win_srv_queue_periods order by step nulls last"));
}

// Routines without a remark show their script name in its place.
QList<TTaskRef> TTaskRoutines::ScriptRoutines(TbuDBConnection *DB)
{
    return Refs(DB, QStringLiteral("select script_name, coalesce(remark, script_name) from win_srv_queue_script_routines "
                                   "order by script_name"));
}

// Lists the reports linked to the security object named in the query, plus the one with
// StoredReportId. The extra condition keeps the report already saved in a task selectable even
// when it lacks that link; otherwise the current choice would be missing from the list.
QList<TTaskRef> TTaskRoutines::Reports(TbuDBConnection *DB, qint64 StoredReportId)
{
    return Refs(DB,
                QStringLiteral("select r.report_id::text, r.name from reports r "
                               "where exists (select 1 from rep_app_sec l join app_sec_objects o on o.obj_id = l.obj_id "
                               "where l.report_id = r.report_id and o.obj_code = 'win_srv_queue_single_report') "
                               "or r.report_id = :1 order by r.name, r.report_id"),
                QVariantList{StoredReportId});
}

// Turns the input into three JSON texts, task, schedule and type-specific parameters, and hands
// them to one database function. Building them touches no database, so the transaction covers just
// that call. Returns the id the function gives back.
qint64 TTaskRoutines::Save(TbuDBConnection *DB, qint64 Id, const TTaskInput &Input)
{
    // An empty remark is sent as null, and the two flags as 1 or 0, matching the numbers TaskOf
    // reads back.
    QJsonObject task{{QStringLiteral("name"), Input.Name},
                     {QStringLiteral("remark"), Input.Remark.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(Input.Remark)},
                     {QStringLiteral("queue_type"), Input.QueueType},
                     {QStringLiteral("is_debug"), Input.IsDebug ? 1 : 0},
                     {QStringLiteral("is_enabled"), Input.IsEnabled ? 1 : 0}};
    // Sent even with no entries, as "[]", so the function gets a list in each case. Unset start
    // and stop times go as null, the day group id as text.
    QJsonArray schedule;
    for (const TTaskSchedule &s : Input.Schedule)
        schedule.append(QJsonObject{{QStringLiteral("start_dt"), DtJson(s.StartDt)},
                                    {QStringLiteral("stop_dt"), DtJson(s.StopDt)},
                                    {QStringLiteral("period"), s.Period},
                                    {QStringLiteral("day_group_id"), QString::number(s.DayGroupId)}});
    // Stays empty unless the task type and the filled part of Input agree. A task of type "script"
    // that carries only listing data, for instance, sends no parameters.
    QString params;
    if (Input.QueueType == QLatin1String("single_report") && Input.Report) {
        const TTaskReportParams &p = *Input.Report;
        // A report id of 0 or below means none chosen and goes as null.
        params = Json(QJsonObject{{QStringLiteral("report_id"), p.ReportId > 0 ? QJsonValue(QString::number(p.ReportId))
                                                                               : QJsonValue(QJsonValue::Null)},
                                  {QStringLiteral("report_params"), p.ReportParams},
                                  {QStringLiteral("export_filter_name"), p.ExportFilterName},
                                  {QStringLiteral("file_name"), p.FileName},
                                  {QStringLiteral("sender"), p.Sender},
                                  {QStringLiteral("mail_list"), p.MailList},
                                  {QStringLiteral("copy_list"), p.CopyList},
                                  {QStringLiteral("subject"), p.Subject},
                                  {QStringLiteral("message"), p.Message}});
    } else if (Input.QueueType == QLatin1String("listing") && Input.Listing) {
        const TTaskListingParams &p = *Input.Listing;
        // Listing dates are sent as plain days such as "2024-03-08", the ISO form ListingParams
        // parses when reading them back.
        const auto day = [](const QDate &D) { return D.isValid() ? QJsonValue(D.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null); };
        // The keys from sg_id to list_type are the same names that ListingParams looks up in the
        // stored text.
        params = Json(QJsonObject{{QStringLiteral("sg_id"), QString::number(p.GroupId)},
                                  {QStringLiteral("begin_dt"), day(p.From)},
                                  {QStringLiteral("end_dt"), day(p.To)},
                                  {QStringLiteral("call_types"), p.CallTypes},
                                  {QStringLiteral("list_type"), p.ListType},
                                  {QStringLiteral("file_name"), p.FileName},
                                  {QStringLiteral("sender"), p.Sender},
                                  {QStringLiteral("mail_list"), p.MailList},
                                  {QStringLiteral("copy_list"), p.CopyList},
                                  {QStringLiteral("subject"), p.Subject},
                                  {QStringLiteral("message"), p.Message}});
    } else if (Input.QueueType == QLatin1String("script") && Input.ScriptName) {
        params = Json(QJsonObject{{QStringLiteral("script_name"), *Input.ScriptName}});
    }
    // Empty parameters are turned into an SQL null by nullif; casting an empty string to jsonb
    // would raise an error.
    return Unit(DB, [&] {
        return DB->Select(QStringLiteral("select bvx_win_srv_queue.save_task(cast(:1 as bigint), cast(:2 as jsonb), "
                                         "cast(:3 as jsonb), cast(nullif(:4, '') as jsonb))"),
                          QVariantList{Id, Json(task), Json(schedule), params})
            .toLongLong();
    });
}

void TTaskRoutines::Call(TbuDBConnection *DB, const QString &Procedure, qint64 Id)
{
    // A procedure name cannot be bound as a parameter and is inserted into the statement text, so
    // only these five are accepted.
    static const QStringList known{QStringLiteral("update_task"), QStringLiteral("start_task"), QStringLiteral("stop_task"),
                                   QStringLiteral("force_exec_task"), QStringLiteral("delete_task")};
    // Checked before Unit, so an unknown name throws without starting a transaction or sending
    // anything.
    if (!known.contains(Procedure))
        throw std::invalid_argument("unknown task procedure");
    Unit(DB, [&] {
        DB->Execute(QStringLiteral("call bvx_win_srv_queue.%1(cast(:1 as bigint))").arg(Procedure), QVariantList{Id}, {});
    });
}

// The list of day groups shown on screen and offered in the special-day dialog; the calendar also
// takes its colours from it. Null weekdays or colour read as 0: no days, no colour.
QList<TDayGroup> TTaskRoutines::DayGroups(TbuDBConnection *DB)
{
    return Read(DB, [&] {
        QList<TDayGroup> list;
        for (auto r = DB->Select(QStringLiteral("select day_group_id, name, weekdays, color from day_groups "
                                                "order by name, day_group_id"),
                                 {}, QVariantList{});
             !r->Eof(); r->Next())
            list.append({Int(*r, 0), Text(*r, 1), int(Int(*r, 2)), int(Int(*r, 3))});
        return list;
    });
}

// Returns the id reported by the database function, which the dialog stores in its copy of the
// group. The int fields are widened to 64 bits to fit the bigint casts.
qint64 TTaskRoutines::SaveDayGroup(TbuDBConnection *DB, const TDayGroup &Group)
{
    return Unit(DB, [&] {
        return DB->Select(QStringLiteral("select bvx_calendar.save_day_group(cast(:1 as bigint), :2, cast(:3 as bigint), "
                                         "cast(:4 as bigint))"),
                          QVariantList{Group.Id, Group.Name, qint64(Group.Weekdays), qint64(Group.Color)})
            .toLongLong();
    });
}

void TTaskRoutines::DeleteDayGroup(TbuDBConnection *DB, qint64 Id)
{
    // Runs in its own transaction, or in the caller's when one is open.
    Unit(DB, [&] { DB->Execute(QStringLiteral("call bvx_calendar.delete_day_group(cast(:1 as bigint))"), QVariantList{Id}, {}); });
}

// The range is half open: for 2024 it takes dates from 2024-01-01 up to but not including
// 2025-01-01. An entry on 31 December is found even if it carries a time of day. The year is bound
// twice, once for each end.
QList<TSpecialDay> TTaskRoutines::SpecialDays(TbuDBConnection *DB, int Year)
{
    return Read(DB, [&] {
        QList<TSpecialDay> list;
        for (auto r = DB->Select(QStringLiteral("select to_char(day_date, 'YYYY-MM-DD'), day_group_id, day_name from special_days "
                                                "where day_date >= make_date(cast(:1 as integer), 1, 1) "
                                                "and day_date < make_date(cast(:2 as integer) + 1, 1, 1) order by day_date"),
                                 {}, QVariantList{Year, Year});
             !r->Eof(); r->Next())
            list.append({QDate::fromString(Text(*r, 0), Qt::ISODate), Int(*r, 1), Text(*r, 2)});
        return list;
    });
}

// Sets or clears one date. The screens pass a group id with a name to mark the day, and group 0
// with an empty name to make it ordinary. The date goes as ISO text without a time, so the cast to
// timestamp gives midnight.
void TTaskRoutines::SetSpecialDay(TbuDBConnection *DB, const QDate &Day, qint64 DayGroupId, const QString &Name)
{
    Unit(DB, [&] {
        DB->Execute(QStringLiteral("call bvx_calendar.set_special_day(cast(:1 as timestamp), cast(:2 as bigint), :3)"),
                    QVariantList{Day.toString(Qt::ISODate), DayGroupId, Name}, {});
    });
}
