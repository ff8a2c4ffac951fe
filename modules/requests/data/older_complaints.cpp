// The older complaints in the database (see the header).
#include "requests/data/older_complaints.h"

#include "requests/data/data_units.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <QBuffer>
#include <QHash>
#include <algorithm>
#include <QStringList>

#include <QTimeZone>

#include <limits>
#include <memory>
#include <numeric>
#include <type_traits>
#include <vector>

using namespace requests_data;

namespace {

// Gives the text that List and Save cast to a timestamp on the server. It carries no zone and
// drops milliseconds, so 14:07:09.480 is sent as 14:07:09. Callers test the date and time for
// validity first.
QString DateParam(const QDateTime &Dt)
{
    return Dt.toString(u"yyyy-MM-dd HH:mm:ss"_qs);
}

// "YYYY-MM-DDTHH24:MI:SS" in the given zone; anything else is an invalid date and time.
QDateTime LocalDateTime(const QString &T, const QTimeZone &Zone)
{
    // The length is tested first, so the indexes up to 16 are in range for the separator checks.
    // Text of another shape, an empty string included, goes to Qt's own ISO parser and takes no
    // part in the given zone.
    if (T.size() != 19 || T[4] != u'-' || T[7] != u'-' || T[10] != u'T' || T[13] != u':' || T[16] != u':')
        return QDateTime::fromString(T, Qt::ISODate);
    // Cuts a number out at a fixed position without copying the text: in "2024-03-05T14:07:09",
    // n(5, 2) is 3 and n(14, 2) is 7. A piece that is not a number reads as 0, which as a month or
    // day makes the date invalid.
    const auto n = [&T](qsizetype From, qsizetype Len) { return QStringView(T).mid(From, Len).toInt(); };
    const QDate d(n(0, 4), n(5, 2), n(8, 2));
    const QTime t(n(11, 2), n(14, 2), n(17, 2));
    if (!d.isValid() || !t.isValid())
        return QDateTime();
    // Without a usable zone the value is taken as Qt's local time.
    return Zone.isValid() ? QDateTime(d, t, Zone) : QDateTime(d, t);
}

// The low byte is red, the reverse of the usual RRGGBB notation: 255 gives pure red and 16711680
// (0xFF0000) pure blue. Bits above the lowest 24 are ignored.
QColor FromColorRef(qint64 C)
{
    // Colours are stored as 0x00BBGGRR.
    return QColor(int(C & 0xff), int((C >> 8) & 0xff), int((C >> 16) & 0xff));
}

} // namespace

// Builds one statement from the filter, reads the rows in whatever order the server sends them,
// fills in names from lookup tables held in memory, and sorts at the end. Row uses it too, so a
// change to the columns or conditions also affects the reading of a single complaint.
QList<TComplaintRow> TOlderComplaints::List(TbuDBConnection *DB, const TComplaintFilter &Filter)
{
    QList<TComplaintRow> out;
    if (Filter.ByClient && Filter.ClientId < 1)
        return out;
    // Each condition adds its text to where and its value to b in the same branch; the texts are
    // joined with "and", so the filter's parts narrow one another.
    TbuBindVariables b;
    QStringList where;
    // Unlike BindId, this sends 0 as 0 and not as null: a comparison with null matches no row,
    // whatever the column holds.
    auto bindId = [&](const QString &Name, qint64 V) { b.Add(ftuInt64, Name, btIn)->SetAsVariant(V); };
    if (Filter.ByClient) {
        bindId(u"client"_qs, Filter.ClientId);
        where << u"cm.client_id = :client"_qs;
    }
    // -1 means not asked yet, since 0 is a proper answer of Me for a login without a staff id. The
    // query runs only if a condition needs it, and once even when OwnOnly and cmfMe are both set.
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
    // An empty manager needs "is null", because "=" does not match null. cmfAll and 0 fall through
    // all the branches and add no condition; a positive value such as 17 is compared as a staff
    // id.
    if (Filter.Manager == cmfNone) {
        where << u"cm.manager is null"_qs;
    } else if (Filter.Manager == cmfMe) {
        bindId(u"me_manager"_qs, myId());
        where << u"cm.manager = :me_manager"_qs;
    } else if (Filter.Manager > 0) {
        bindId(u"manager"_qs, Filter.Manager);
        where << u"cm.manager = :manager"_qs;
    }
    // The start is inclusive and the end below is exclusive. To list the whole of 5 March, From is
    // 5 March 00:00:00 and To is 6 March 00:00:00; a complaint at exactly that second moment is
    // left out.
    if (Filter.From.isValid()) {
        b.Add(ftuWideString, u"dt_from"_qs, btIn)->SetAsVariant(DateParam(Filter.From));
        where << u"cm.complaint_dt >= cast(:dt_from as timestamp)"_qs;
    }
    if (Filter.To.isValid()) {
        b.Add(ftuWideString, u"dt_to"_qs, btIn)->SetAsVariant(DateParam(Filter.To));
        where << u"cm.complaint_dt < cast(:dt_to as timestamp)"_qs;
    }
    // Combines with the other conditions, so together with OwnOnly it finds nothing when the
    // complaint belongs to someone else.
    if (Filter.Id > 0) {
        bindId(u"id"_qs, Filter.Id);
        where << u"cm.complaint_id = :id"_qs;
    }
    // A client's or one complaint's counts are read per row from the links' indexes; the list of
    // everyone's joins them counted once per table.
    const bool narrow = Filter.ByClient || Filter.Id > 0;
    // Both forms must yield two columns in the same order, remarks and then files, because the
    // loop reads them as columns 14 and 15 in either case.
    const QString counts = narrow
                               ? u"(select count(*) from complaint_remarks r where r.complaint_id = cm.complaint_id), "
                                 "(select count(*) from complaint_files f where f.complaint_id = cm.complaint_id) "_qs
                               : u"coalesce(rc.n, 0), coalesce(fc.n, 0) "_qs;
    // Each subquery has one row per complaint, so the joins do not multiply rows: a complaint with
    // 3 remarks and 2 files stays one row, where joining the two tables directly would give 6. The
    // left joins keep complaints that have neither, and coalesce turns their missing counts into
    // 0.
    const QString countJoins =
        narrow ? QString()
               : u" left join (select complaint_id, count(*) n from complaint_remarks group by complaint_id) rc "
                 "on rc.complaint_id = cm.complaint_id "
                 "left join (select complaint_id, count(*) n from complaint_files group by complaint_id) fc "
                 "on fc.complaint_id = cm.complaint_id"_qs;
    // The loop below reads these columns by position, so adding or moving one means renumbering
    // the reads after it. The date travels as text in the shape LocalDateTime takes apart. The
    // inner join leaves out a complaint whose client has no row in clients.
    const QString sql =
        u"select cm.complaint_id, coalesce(cm.parent_complaint_id, 0), cm.client_id, c.name, "
        "coalesce(cm.manager, 0), coalesce(cm.owner, 0), "
        "to_char(cm.complaint_dt, 'YYYY-MM-DD\"T\"HH24:MI:SS'), coalesce(cm.person_name, ''), cm.direction, "
        "coalesce(cm.state_code, ''), coalesce(cm.method_code, ''), coalesce(cm.value, ''), coalesce(cm.subject, ''), "
        "coalesce(cm.message, ''), "_qs
        + counts +
        u"from complaints cm join clients c on c.client_id = cm.client_id"_qs
        + countJoins
        + (where.isEmpty() ? QString() : u" where "_qs + where.join(u" and "_qs));
    // The order is made here: the server would sort every wide row, past its sort memory on a
    // long list (and the sort's cost would have the statement compiled first), where this sorts
    // their keys.
    std::vector<std::pair<qint64, qint64>> keys;
    // The local zone read once: a date and time in local time asks the C library, which looks
    // the zone file up each time.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // The states, ways and managers are few: their names are read once, not joined to each row.
    QHash<QString, TComplaintState> states;
    for (const TComplaintState &st : States(DB))
        states.insert(st.Code, st);
    QHash<QString, QString> methods;
    for (const TComplaintMethod &m : Methods(DB))
        methods.insert(m.Code, m.Name);
    QHash<qint64, QString> staff;
    for (const TComplaintStaff &p : Staff(DB))
        staff.insert(p.Id, p.ShortName);
    auto rows = DB->Select(sql, {}, &b);
    for (; !rows->Eof(); rows->Next()) {
        TComplaintRow r;
        r.Id = rows->GetAsInteger(0);
        r.ParentId = rows->GetAsInteger(1);
        r.ClientId = rows->GetAsInteger(2);
        r.ClientName = rows->GetAsString(3);
        r.Manager = rows->GetAsInteger(4);
        r.Owner = rows->GetAsInteger(5);
        r.Dt = LocalDateTime(rows->GetAsString(6), zone);
        r.PersonName = rows->GetAsString(7);
        // Blanks around the code would make the comparison with "O" fail. Every other value is
        // shown as incoming.
        r.Direction = rows->GetAsString(8).trimmed();
        r.DirectionName = r.Direction == u"O"_qs ? u"Исходящий"_qs : u"Входящий"_qs;
        r.StateCode = rows->GetAsString(9);
        // A code absent from the states keeps the row's defaults: an empty name, an invalid colour
        // and not read-only.
        if (const auto st = states.constFind(r.StateCode); st != states.cend()) {
            r.StateName = st->Name;
            r.Color = st->Color;
            r.ReadOnlyState = st->ReadOnly;
        }
        r.MethodCode = rows->GetAsString(10);
        r.MethodName = methods.value(r.MethodCode);
        r.Value = rows->GetAsString(11);
        r.Subject = rows->GetAsString(12);
        r.Message = rows->GetAsString(13);
        // A manager not found among the staff, such as 0 for none, gets an empty name.
        r.ManagerName = staff.value(r.Manager);
        r.CommentsCount = int(rows->GetAsInteger(14));
        r.FilesCount = int(rows->GetAsInteger(15));
        // Taken before the row is moved into the list, and appended in step with it, so keys[i]
        // belongs to out[i]. A row without a valid date gets the smallest possible moment and
        // therefore lands at the end.
        keys.emplace_back(r.Dt.isValid() ? r.Dt.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), r.Id);
        out.append(std::move(r));
    }
    // Newest first, and of one moment the higher id first.
    std::vector<qsizetype> order(out.size());
    // Positions are sorted instead of the rows, so wide rows are not swapped about during the
    // sort.
    std::iota(order.begin(), order.end(), 0);
    // Pairs compare by moment and then by id. With the keys (1000, 5), (2000, 3), (2000, 8) the
    // order becomes 2, 1, 0, which lists the ids 8, 3, 5.
    std::sort(order.begin(), order.end(), [&keys](qsizetype A, qsizetype B) { return keys[size_t(A)] > keys[size_t(B)]; });
    QList<TComplaintRow> sorted;
    sorted.reserve(out.size());
    // Each position occurs once in order, so no row is moved from twice; out must not be read
    // after this.
    for (qsizetype i : order)
        sorted.append(std::move(out[i]));
    return sorted;
}

// Sorted by the formatted name, then by id, so that namesakes keep a steady order.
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

// "Invoice" becomes "Re: Invoice", "Re: Invoice" becomes "Re2: Invoice", and "Re 4: Invoice"
// becomes "Re5: Invoice". The match is case-sensitive, so "RE: x" gets a new "Re: " in front.
QString TOlderComplaints::ReplySubject(const QString &Subject)
{
    // Is -1 when there is no colon, which the test for at least 2 below rejects along with a colon
    // too early to follow "Re".
    const qsizetype colon = Subject.indexOf(u':');
    // Only "Re", "ReN" and "Re N" before the first colon count: "Reklama: x" is a subject of its own.
    if (Subject.startsWith(u"Re"_qs) && colon >= 2) {
        const QString counter = Subject.mid(2, colon - 2).trimmed();
        // An empty counter is a plain "Re:", which counts as 1 and so becomes 2.
        bool ok = counter.isEmpty();
        int n = 1;
        // The digit test keeps out signs, which toInt would accept: "Re-3: x" is not a counter. A
        // number too large for an int leaves ok false, and the subject gets "Re: " in front
        // instead.
        if (!ok && std::all_of(counter.cbegin(), counter.cend(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
            n = counter.toInt(&ok);
        if (ok)
            return u"Re"_qs + QString::number(n + 1) + Subject.mid(colon);
    }
    return u"Re: "_qs + Subject;
}

namespace {

// Collects the first column of each row; shared by Subjects, Persons and Values.
QStringList Texts(TbuDBConnection *DB, const QString &Sql, TbuBindVariables &B)
{
    QStringList out;
    auto rows = DB->Select(Sql, {}, &B);
    for (; !rows->Eof(); rows->Next())
        out.append(rows->GetAsString(0));
    return out;
}

} // namespace

TComplaintRow TOlderComplaints::Row(TbuDBConnection *DB, qint64 Id, bool OwnOnly)
{
    TComplaintFilter f;
    f.Id = Id;
    f.OwnOnly = OwnOnly;
    // The test on Id is needed because List takes an Id of 0 as no restriction, and would then
    // read every complaint only to return the first.
    const QList<TComplaintRow> rows = Id > 0 ? List(DB, f) : QList<TComplaintRow>{};
    return rows.isEmpty() ? TComplaintRow{} : rows.first();
}

// Insert and update share one set of binds and one list of values. The owner is not among the
// columns, so C.Owner is not sent; neither are the names and counts that List fills in.
qint64 TOlderComplaints::Save(TbuDBConnection *DB, const TComplaintRow &C)
{
    return Unit(DB, [&] {
        TbuBindVariables b;
        BindId(b, u"parent"_qs, C.ParentId);
        BindId(b, u"manager"_qs, C.Manager);
        BindText(b, u"state"_qs, C.StateCode);
        // An invalid date goes as an empty text, which the statement turns into null and then into
        // the server's current time in whole seconds. This holds for an update as well as for a
        // new complaint.
        BindText(b, u"dt"_qs, C.Dt.isValid() ? DateParam(C.Dt) : QString());
        BindId(b, u"client"_qs, C.ClientId);
        BindText(b, u"person"_qs, C.PersonName);
        // Anything but "O" is stored as incoming, an empty direction included.
        BindText(b, u"direction"_qs, C.Direction == u"O"_qs ? u"O"_qs : u"I"_qs);
        BindText(b, u"method"_qs, C.MethodCode);
        BindText(b, u"value"_qs, C.Value);
        BindText(b, u"subject"_qs, C.Subject);
        BindText(b, u"message"_qs, C.Message);
        const QString values =
            u":parent, :manager, nullif(:state, ''), coalesce(cast(nullif(:dt, '') as timestamp), localtimestamp(0)), "
            ":client, nullif(:person, ''), :direction, nullif(:method, ''), nullif(:value, ''), nullif(:subject, ''), "
            "nullif(:message, '')"_qs;
        // Must name the columns in the same order as the values above, since both statements pair
        // them by position.
        const QString columns = u"parent_complaint_id, manager, state_code, complaint_dt, client_id, person_name, "
                                "direction, method_code, value, subject, message"_qs;
        // The ids come from the sequence first: statements that write are not read as cursors.
        const qint64 id = C.Id > 0 ? C.Id : NextId(DB, u"complaints_seq"_qs);
        BindId(b, u"id"_qs, id);
        if (C.Id <= 0) {
            DB->Execute(u"insert into complaints (complaint_id, "_qs + columns + u") values (:id, "_qs + values + u")"_qs,
                        {}, &b);
        } else if (DB->Execute(u"update complaints set ("_qs + columns + u") = ("_qs + values +
                                   u") where complaint_id = :id"_qs,
                               {}, &b)
                   == 0) {
            // Reached when the id no longer has a row. The exception leaves through Unit, which
            // rolls back a transaction it began itself; a transaction of the caller's stays open
            // for the caller to end.
            throw Exception(u"Контакт не найден в БД"_qs);
        }
        return id;
    });
}

// The number of deleted rows is not looked at, so an id that matches nothing raises no error here.
void TOlderComplaints::Delete(TbuDBConnection *DB, qint64 Id)
{
    Unit(DB, [&] {
        TbuBindVariables b;
        BindId(b, u"id"_qs, Id);
        DB->Execute(u"delete from complaints where complaint_id = :id"_qs, {}, &b);
    });
}

QList<TComplaintState> TOlderComplaints::States(TbuDBConnection *DB)
{
    QList<TComplaintState> out;
    TbuBindVariables none;
    // A missing colour is read as -1, because 0 is a colour of its own, black.
    auto rows = DB->Select(u"select state_code, name, coalesce(color, -1), readonly from complaint_states "
                           "order by position, state_code"_qs,
                           {}, &none);
    for (; !rows->Eof(); rows->Next()) {
        TComplaintState s{rows->GetAsString(0), rows->GetAsString(1), {}, rows->GetAsInteger(3) == 1};
        // Below 0 the colour stays invalid, which is how List's rows show a state without one.
        if (const qint64 c = rows->GetAsInteger(2); c >= 0)
            s.Color = FromColorRef(c);
        out.append(s);
    }
    return out;
}

QList<TComplaintMethod> TOlderComplaints::Methods(TbuDBConnection *DB)
{
    QList<TComplaintMethod> out;
    TbuBindVariables none;
    auto rows = DB->Select(u"select method_code, name, value_name from complaint_methods order by name, method_code"_qs,
                           {}, &none);
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsString(0), rows->GetAsString(1), rows->GetAsString(2)});
    return out;
}

QStringList TOlderComplaints::Subjects(TbuDBConnection *DB)
{
    TbuBindVariables none;
    // Grouping offers a repeated subject once, and max ranks it by the highest is_web among its
    // rows.
    return Texts(DB, u"select subject from complaint_subjects group by subject order by max(is_web) desc, subject"_qs,
                 none);
}

QStringList TOlderComplaints::Persons(TbuDBConnection *DB, qint64 ClientId, bool ContactsOnly)
{
    if (ClientId <= 0)
        return {};
    TbuBindVariables b;
    BindId(b, u"c"_qs, ClientId);
    // With 0 the condition ":typed = 1" fails for each row, so the half with earlier complaints is
    // empty and the statement's text need not change.
    b.Add(ftuInt64, u"typed"_qs, btIn)->SetAsVariant(qint64(ContactsOnly ? 0 : 1));
    // The typed names are cut after they are made distinct.
    return Texts(DB, u"select name from ("
                     "select trim(concat_ws(' ', p.last_name, p.first_name, p.sec_name)) name "
                     "from contact_persons p where p.client_id = :c "
                     "union select * from (select distinct cm.person_name from complaints cm "
                     "where cm.client_id = :c and cm.person_name <> '' and :typed = 1 order by 1 limit 23) x) u "
                     "where name <> '' order by name"_qs,
                 b);
}

QStringList TOlderComplaints::Values(TbuDBConnection *DB, qint64 ClientId, const QString &MethodCode)
{
    if (ClientId <= 0 || MethodCode.isEmpty())
        return {};
    TbuBindVariables b;
    BindId(b, u"c"_qs, ClientId);
    BindText(b, u"m"_qs, MethodCode);
    // The limit follows the sort, so these are the first 23 values in alphabetical order, not the
    // latest ones.
    return Texts(DB, u"select distinct cm.value from complaints cm where cm.client_id = :c and cm.method_code = :m "
                     "and cm.value <> '' order by 1 limit 23"_qs,
                 b);
}

QList<TComplaintRemark> TOlderComplaints::Remarks(TbuDBConnection *DB, qint64 ComplaintId)
{
    QList<TComplaintRemark> out;
    TbuBindVariables b;
    BindId(b, u"id"_qs, ComplaintId);
    // Ordering uses the stored time, not the text sent: AddRemark keeps milliseconds, so remarks
    // made at 14:07:09.120 and 14:07:09.480 both read 14:07:09 here yet stay in sequence.
    auto rows = DB->Select(u"select r.remark_id, r.complaint_id, r.owner, "
                           "to_char(r.create_dt, 'YYYY-MM-DD\"T\"HH24:MI:SS'), "
                           "coalesce(bvx_fmt.personal(r.owner), ''), coalesce(r.remark, '') "
                           "from complaint_remarks r where r.complaint_id = :id order by r.create_dt, r.remark_id"_qs,
                           {}, &b);
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsInteger(1), rows->GetAsInteger(2),
                    QDateTime::fromString(rows->GetAsString(3), Qt::ISODate), rows->GetAsString(4),
                    rows->GetAsString(5)});
    return out;
}

bool TOlderComplaints::AddRemark(TbuDBConnection *DB, qint64 ComplaintId, const QString &Text)
{
    if (Text.trimmed().isEmpty())
        return false;
    Unit(DB, [&] {
        TbuBindVariables b;
        BindId(b, u"id"_qs, ComplaintId);
        BindText(b, u"remark"_qs, Text);
        // The author comes from the same server function that Me asks, but without its fallback to
        // 0, so a login without a staff id writes a null owner.
        DB->Execute(u"insert into complaint_remarks (complaint_id, create_dt, owner, remark) "
                    "values (:id, localtimestamp(3), bvx_current_personal_id(), :remark)"_qs,
                    {}, &b);
    });
    return true;
}

void TOlderComplaints::UpdateRemark(TbuDBConnection *DB, qint64 RemarkId, const QString &Text)
{
    Unit(DB, [&] {
        TbuBindVariables b;
        BindId(b, u"id"_qs, RemarkId);
        BindText(b, u"remark"_qs, Text);
        // An emptied remark is stored as null, and Remarks reads it back as an empty text. The row
        // itself stays, and the statement leaves its time and owner alone.
        DB->Execute(u"update complaint_remarks set remark = nullif(:remark, '') where remark_id = :id"_qs, {}, &b);
    });
}

int TOlderComplaints::DeleteRemarks(TbuDBConnection *DB, const QList<qint64> &RemarkIds)
{
    // Runs one statement per id and adds up the rows removed. An id already gone or given twice
    // adds 0: for 7, 7, 9 with both remarks present the result is 2. A failure on one id undoes
    // the earlier ones when the transaction is Unit's own.
    return Unit(DB, [&] {
        int n = 0;
        for (const qint64 id : RemarkIds) {
            TbuBindVariables b;
            BindId(b, u"id"_qs, id);
            n += DB->Execute(u"delete from complaint_remarks where remark_id = :id"_qs, {}, &b);
        }
        return n;
    });
}

QList<TComplaintFile> TOlderComplaints::Files(TbuDBConnection *DB, qint64 ComplaintId)
{
    return StoredFilesOf(DB, TStoredFilesOf::OlderComplaint, ComplaintId);
}

qint64 TOlderComplaints::AttachFile(TbuDBConnection *DB, qint64 ComplaintId, const QString &FileName,
                                    const QDateTime &FileDate, const QByteArray &Content, const QString &Remark)
{
    // The file is stored first because the link needs its id. Sharing one unit means a failed link
    // does not leave behind a stored file that nothing refers to.
    return Unit(DB, [&] {
        const qint64 fileId = StoreNewFile(DB, FileName, FileDate, Remark, Content);
        TbuBindVariables l;
        BindId(l, u"c"_qs, ComplaintId);
        BindId(l, u"f"_qs, fileId);
        DB->Execute(u"insert into complaint_files (complaint_id, file_id) values (:c, :f)"_qs, {}, &l);
        return fileId;
    });
}

void TOlderComplaints::DetachFile(TbuDBConnection *DB, qint64 ComplaintId, qint64 FileId)
{
    Unit(DB, [&] {
        TbuBindVariables b;
        BindId(b, u"c"_qs, ComplaintId);
        BindId(b, u"f"_qs, FileId);
        // Both ids are needed: the same file may be linked elsewhere, and those links must stay.
        DB->Execute(u"delete from complaint_files where complaint_id = :c and file_id = :f"_qs, {}, &b);
    });
}

QByteArray TOlderComplaints::FileContent(TbuDBConnection *DB, qint64 FileId)
{
    return StoredFileContent(DB, FileId);
}

void TOlderComplaints::UpdateFile(TbuDBConnection *DB, qint64 ComplaintId, qint64 FileId, const QString &FileName,
                                  const QString &Remark, const std::optional<QByteArray> &Content,
                                  const QDateTime &FileDate)
{
    // Passes the same owner kind as Files, with the complaint's id beside the file's, so the
    // shared routine knows through which link the file is being changed.
    UpdateStoredFile(DB, TStoredFilesOf::OlderComplaint, ComplaintId, FileId, FileName, Remark, Content, FileDate);
}

// Starts from the mode and then only narrows: first by ownership, then by the state. For an owner
// editing a complaint in a read-only state, Editable stays true while Locked becomes true, so the
// state can still be changed away from the read-only one.
TComplaintAccess TOlderComplaints::Access(TComplaintCardMode Mode, bool IsOwner, bool ReadOnlyState,
                                          const TComplaintRights &Rights)
{
    TComplaintAccess a;
    a.Editable = Mode != TComplaintCardMode::View;
    a.Locked = !a.Editable;
    if (Mode == TComplaintCardMode::Insert) {
        // Remarks and files belong to a stored complaint.
        a.Locked = false;
        // Leaves early, so ownership and the state play no part for a new complaint, and the
        // defaults keep remarks hidden and files read-only.
        return a;
    }
    if (!IsOwner && !Rights.NonOwnedEdit) {
        a.Editable = false;
        a.Locked = true;
    }
    // Only Locked is affected by the state; Editable keeps its value.
    if (!a.Locked)
        a.Locked = ReadOnlyState;
    a.RemarksVisible = Rights.RemarksView;
    // In a locked complaint outside View, any one of the three rights keeps remarks open. So a
    // user who may not edit others' complaints but has RemarksNew can still work with remarks,
    // while files stay read-only.
    a.RemarksReadOnly = Mode == TComplaintCardMode::View ||
                        (a.Locked && !(Rights.RemarksEdit || Rights.RemarksNew || Rights.RemarksDelete));
    a.FilesReadOnly = a.Locked;
    return a;
}
