/*
 * Reads report templates, their folders and their links with plain selects, and changes them
 * through bvx_reports routines on the server. Rows and Call carry most of that traffic on the
 * session's connection, and an id of 0 stands for "none" on the C++ side where the tables hold
 * NULL. Template queries take another path: RunQuery and OpenCursor first try a read-only
 * connection, then fall back to the session's own. Both set a savepoint before the select and roll
 * it back afterwards, RunQuery before it returns and a cursor when it is destroyed. Cursors share
 * one list of marks, which decides when each savepoint may go.
 */
#include "reports/data/report_store.h"
#include "reports/data/report_client_lookups.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"
#include "report/report_decimal.h"
#include "session/read_route.h"
#include "session/session.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Looks the connection up at each call instead of keeping it, and raises when there is none, so
// callers can use the result without a null check.
TbuDBConnection *Db()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
    return db;
}

// An empty Binds goes to Select as a null pointer, not as an empty set of variables. Keys are the
// placeholder names without the colon.
std::unique_ptr<TbuDBRecords> Rows(const QString &Sql, const QVariantMap &Binds = {})
{
    TbuBindVariables b;
    for (auto it = Binds.begin(); it != Binds.end(); ++it)
        b.Add(it.key(), it.value());
    return Db()->Select(Sql, {}, Binds.isEmpty() ? nullptr : &b);
}

// Turns one column of the current row into the value a report works with. NULL gives an invalid
// QVariant whatever the column type, so callers can tell it from 0 or an empty text.
QVariant ExactValue(const TbuDBRecords &R, int Column)
{
    if (R.IsNull(Column))
        return QVariant();
    switch (R.GetFieldType(Column)) {
    case dftInteger:
    case dftInteger64:
        return R.GetAsInteger(Column);
    case dftFloat: {
        // Money and quantities read from their text: exact, never through a double.
        TrDecimal d;
        if (TrDecimal::TryParse(R.GetAsString(Column), d))
            return QVariant::fromValue(d);
        // Text that TrDecimal can't parse is handed on as it came, so the value is not lost, but
        // the caller then gets a string where it may expect a number.
        return R.GetAsString(Column);
    }
    case dftDate: {
        const QVariant v = R.GetAsVariant(Column);
        // A date column that arrives as date and time is cut to its date; column types without a
        // case of their own, below, keep whatever the driver gives.
        return v.typeId() == QMetaType::QDateTime ? QVariant(v.toDateTime().date()) : v;
    }
    default:
        return R.GetAsVariant(Column);
    }
}

// ReportRow reads these columns by position, so a change here needs the same change there. The
// left joins keep reports whose state or person is missing: the texts then come back empty and the
// colour as -1. The changer falls back to the owner, and the change time to the creation time. The
// closing space lets callers append their where or order by directly.
const QString kReportColumns = QStringLiteral(
    "select r.report_id, coalesce(r.application_id, 0), coalesce(r.report_group_id, 0), r.name, coalesce(r.remark, ''), "
    "coalesce(r.version, ''), r.state_ch, coalesce(s.name, ''), r.modified_dt, r.rawsize, coalesce(r.rawhash, ''), "
    "coalesce(trim(p.last_name || ' ' || coalesce(left(p.first_name, 1) || '.', '')), ''), coalesce(r.changed_dt, r.created_dt), "
    "coalesce(s.color, -1) "
    "from reports r left join report_states s on s.state_ch = r.state_ch "
    "left join personal p on p.personal_id = coalesce(r.changer_id, r.owner_id) ");

TReportRow ReportRow(const TbuDBRecords &R)
{
    TReportRow r;
    r.ReportID = R.GetAsInteger(0);
    r.ApplicationID = R.GetAsInteger(1);
    r.GroupID = R.GetAsInteger(2);
    r.Name = R.GetAsString(3);
    r.Remark = R.GetAsString(4);
    r.Version = R.GetAsString(5);
    r.StateCh = R.GetAsString(6);
    r.StateName = R.GetAsString(7);
    r.ModifiedDt = R.IsNull(8) ? QDateTime() : R.GetAsVariant(8).toDateTime();
    r.RawSize = R.GetAsInteger(9);
    // The hash is hex text in the table and raw bytes here; an empty text gives an empty array.
    r.RawHash = QByteArray::fromHex(R.GetAsString(10).toLatin1());
    r.ChangerName = R.GetAsString(11);
    r.ChangedDt = R.IsNull(12) ? QDateTime() : R.GetAsVariant(12).toDateTime();
    r.StateColor = int(R.GetAsInteger(13));
    return r;
}

qint64 Id(qint64 V) { return V; }

} // namespace

// A run of forbidden characters becomes a single underscore: "a<>b" gives "a_b", and "a/b:c" gives
// "a_b_c". The replacement works on a copy, as replace changes the string it is called on.
QString SafeFileName(const QString &Name)
{
    static const QRegularExpression bad(QStringLiteral("[\"*/:<>?\\\\|]+"));
    return QString(Name).replace(bad, QStringLiteral("_"));
}

// Tries the bare name, then the name with the date, then numbers from 2 up. With "Sales.xml" and a
// folder that holds "Sales", the result is "Sales [dd.MM.yyyy]" filled with Today; if that is
// taken too, " {2}" is added. Only the last suffix is dropped, so "a.b.xml" starts from "a.b". The
// comparison is case-sensitive.
QString UniqueReportName(const QString &FileName, const QStringList &FolderNames, const QDate &Today)
{
    const QString base = QFileInfo(FileName).completeBaseName();
    if (!FolderNames.contains(base))
        return base;
    const QString dated = QStringLiteral("%1 [%2]").arg(base, Today.toString(QStringLiteral("dd.MM.yyyy")));
    QString candidate = dated;
    // The number is put into the suffix alone, before joining, so a percent sign in the report's
    // name is not taken for a placeholder.
    for (int n = 2; FolderNames.contains(candidate); ++n)
        candidate = dated + QStringLiteral(" {%1}").arg(n);
    return candidate;
}

// For the name "Sales" and id 7 the candidates are "Sales.xml", "Sales_7.xml", "Sales_7_2.xml",
// "Sales_7_3.xml" and so on, each under Folder. The search ends only when Exists answers false.
// Name is used as given, so forbidden characters have to be replaced beforehand, as SafeFileName
// does.
QString UniqueFileName(const QString &Folder, const QString &Name, qint64 CurrentID,
                       const std::function<bool(const QString &)> &Exists)
{
    const QString name = QStringLiteral("%1_%2").arg(Name).arg(CurrentID);
    QString candidate = QStringLiteral("%1/%2.xml").arg(Folder, Name);
    if (!Exists(candidate))
        return candidate;
    candidate = QStringLiteral("%1/%2.xml").arg(Folder, name);
    for (int n = 2; Exists(candidate); ++n)
        candidate = QStringLiteral("%1/%2_%3.xml").arg(Folder, name).arg(n);
    return candidate;
}

QString MakeObjectCode(const QString &ObjectName, const QString &Context)
{
    return Context.isEmpty() ? ObjectName : ObjectName + QLatin1Char(':') + Context;
}

// Reverses MakeObjectCode by cutting at the first colon: "Form:a:b" gives "Form" and "a:b", so a
// context may hold colons but an object name may not. Without a colon the whole code is the name
// and the context is empty. Code must not be the same string as ObjectName, which is assigned
// before the context is cut out.
void SplitObjectCode(const QString &Code, QString &ObjectName, QString &Context)
{
    const qsizetype i = Code.indexOf(QLatin1Char(':'));
    ObjectName = i < 0 ? Code : Code.left(i);
    Context = i < 0 ? QString() : Code.mid(i + 1);
}

// Gives 0 for an unknown program name. Folders and Reports read 0 as "rows without an
// application", so a caller that must tell the two apart has to check for it.
qint64 TReportStore::ApplicationID(const QString &ProgramName)
{
    auto r = Rows(QStringLiteral("select application_id from applications where name = :name"), {{QStringLiteral("name"), ProgramName}});
    return r->Eof() ? 0 : r->GetAsInteger(0);
}

// Sorted by name and not by depth, so a folder can come before its parent; code that builds a tree
// from the list can't count on parents coming first. A parent of 0 means the folder has none.
QList<TReportFolder> TReportStore::Folders(qint64 ApplicationID)
{
    QList<TReportFolder> list;
    auto r = Rows(QStringLiteral("select report_group_id, coalesce(application_id, 0), coalesce(parent_id, 0), name "
                                 "from report_groups where coalesce(application_id, 0) = :app order by name, report_group_id"),
                  {{QStringLiteral("app"), QVariant::fromValue(Id(ApplicationID))}});
    for (; !r->Eof(); r->Next())
        list.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsInteger(2), r->GetAsString(3)});
    return list;
}

// Reports outside any folder come first, then folder by folder in order of id, by name within
// each. The report id settles equal names, which keeps the order stable between calls.
QList<TReportRow> TReportStore::Reports(qint64 ApplicationID)
{
    QList<TReportRow> list;
    auto r = Rows(kReportColumns + QStringLiteral("where coalesce(r.application_id, 0) = :app "
                                                   "order by r.report_group_id nulls first, r.name, r.report_id"),
                  {{QStringLiteral("app"), QVariant::fromValue(Id(ApplicationID))}});
    for (; !r->Eof(); r->Next())
        list.append(ReportRow(*r));
    return list;
}

QList<TReportFolder> TReportStore::AllFolders()
{
    QList<TReportFolder> list;
    auto r = Rows(QStringLiteral("select report_group_id, coalesce(application_id, 0), coalesce(parent_id, 0), name "
                                 "from report_groups order by name, report_group_id"));
    for (; !r->Eof(); r->Next())
        list.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsInteger(2), r->GetAsString(3)});
    return list;
}

QList<TReportRow> TReportStore::AllReports()
{
    QList<TReportRow> list;
    auto r = Rows(kReportColumns + QStringLiteral("order by r.report_group_id nulls first, r.name, r.report_id"));
    for (; !r->Eof(); r->Next())
        list.append(ReportRow(*r));
    return list;
}

// Lists only applications that own at least one folder or report. Rows with no application have no
// entry here, although AllFolders and AllReports do return them.
QList<QPair<qint64, QString>> TReportStore::Applications()
{
    QList<QPair<qint64, QString>> list;
    auto r = Rows(QStringLiteral(
        "select a.application_id, a.name from applications a "
        "where exists (select 1 from report_groups g where g.application_id = a.application_id) "
        "   or exists (select 1 from reports t where t.application_id = a.application_id) "
        "order by a.name, a.application_id"));
    for (; !r->Eof(); r->Next())
        list.append({r->GetAsInteger(0), r->GetAsString(1)});
    return list;
}

// When the report does not exist, Row keeps whatever it held before, so the result has to be
// checked before Row is used.
bool TReportStore::FindReport(qint64 ReportID, TReportRow &Row)
{
    auto r = Rows(kReportColumns + QStringLiteral("where r.report_id = :id"), {{QStringLiteral("id"), QVariant::fromValue(ReportID)}});
    if (r->Eof())
        return false;
    Row = ReportRow(*r);
    return true;
}

// Here an ApplicationID of 0 means every link, unlike Folders and Reports, where it selects rows
// without an application. The filter looks at the report's application, while the ApplicationID in
// each result is that of the linked object, so the two can differ. Links of one object stand next
// to each other.
QList<TReportLink> TReportStore::Links(qint64 ApplicationID)
{
    QList<TReportLink> list;
    auto r = Rows(QStringLiteral("select l.report_id, l.obj_id, coalesce(o.application_id, 0), o.obj_code, r.name, "
                                 "coalesce(r.remark, '') from rep_app_sec l join app_sec_objects o on o.obj_id = l.obj_id "
                                 "join reports r on r.report_id = l.report_id "
                                 "where :app = 0 or coalesce(r.application_id, 0) = :app order by l.obj_id, r.name, r.report_id"),
                  {{QStringLiteral("app"), QVariant::fromValue(Id(ApplicationID))}});
    for (; !r->Eof(); r->Next()) {
        TReportLink l;
        l.ReportID = r->GetAsInteger(0);
        l.ObjID = r->GetAsInteger(1);
        l.ApplicationID = r->GetAsInteger(2);
        l.ObjCode = r->GetAsString(3);
        l.ReportName = r->GetAsString(4);
        l.ReportRemark = r->GetAsString(5);
        list.append(l);
    }
    return list;
}

// Tells two cases apart: an unknown id raises, while a report whose template was never stored
// returns an empty array.
QByteArray TReportStore::TemplateBytes(qint64 ReportID)
{
    auto r = Rows(QStringLiteral("select rawdata from reports where report_id = :id"), {{QStringLiteral("id"), QVariant::fromValue(ReportID)}});
    if (r->Eof())
        throw EbvxException(QStringLiteral("Шаблон отчёта с кодом %1 не найден").arg(ReportID));
    if (r->IsNull(0))
        return QByteArray();
    return r->GetAsVariant(0).toByteArray();
}

// Bytes must be valid UTF-8: fromUtf8 puts replacement characters where it can't decode, and the
// server would then store those instead of the given bytes. The result is the time the server
// function returns, not one taken from the local clock.
QDateTime TReportStore::SaveTemplate(qint64 ReportID, const QByteArray &Bytes, const QString &Version)
{
    TbuBindVariables b;
    b.Add(QStringLiteral("id"), QVariant::fromValue(ReportID));
    // Templates are UTF-8 text: they travel as text and are stored as its bytes.
    b.Add(QStringLiteral("raw"), QString::fromUtf8(Bytes));
    b.Add(QStringLiteral("ver"), Version);
    return Db()->Select(QStringLiteral("select bvx_reports.save_template(:id, convert_to(:raw, 'UTF8'), :ver)"), &b).toDateTime();
}

// An application or folder id of 0 is sent as NULL, the reverse of the coalesce in the selects
// above. Returns the value the server function gives back as the new report's id.
qint64 TReportStore::CreateReport(qint64 ApplicationID, qint64 GroupID, const QString &Name, const QString &Remark)
{
    TbuBindVariables b;
    b.Add(QStringLiteral("app"), ApplicationID ? QVariant::fromValue(ApplicationID) : QVariant());
    b.Add(QStringLiteral("grp"), GroupID ? QVariant::fromValue(GroupID) : QVariant());
    b.Add(QStringLiteral("name"), Name);
    b.Add(QStringLiteral("remark"), Remark);
    return Db()->Select(QStringLiteral("select bvx_reports.create_report(:app, :grp, :name, :remark)"), &b).toLongLong();
}

void TReportStore::DeleteReport(qint64 ReportID)
{
    TbuBindVariables b;
    b.Add(QStringLiteral("id"), QVariant::fromValue(ReportID));
    Db()->Execute(QStringLiteral("call bvx_reports.delete_report(:id)"), {}, &b);
}

qint64 TReportStore::CreateFolder(qint64 ApplicationID, qint64 ParentID, const QString &Name)
{
    TbuBindVariables b;
    b.Add(QStringLiteral("app"), ApplicationID ? QVariant::fromValue(ApplicationID) : QVariant());
    b.Add(QStringLiteral("parent"), QVariant::fromValue(ParentID));
    b.Add(QStringLiteral("name"), Name);
    return Db()->Select(QStringLiteral("select bvx_reports.create_group(:app, :parent, :name)"), &b).toLongLong();
}

// Names the object by application and code; LinkReportObj does the same job for callers that
// already have the object's id.
void TReportStore::LinkReport(qint64 ReportID, qint64 ApplicationID, const QString &ObjCode)
{
    TbuBindVariables b;
    b.Add(QStringLiteral("id"), QVariant::fromValue(ReportID));
    b.Add(QStringLiteral("app"), ApplicationID ? QVariant::fromValue(ApplicationID) : QVariant());
    b.Add(QStringLiteral("code"), ObjCode);
    Db()->Execute(QStringLiteral("call bvx_reports.link_report(:id, :app, :code)"), {}, &b);
}

// Compares application_id directly, without coalesce, so objects that have no application are not
// found by passing 0. An object without a name is shown by its code.
QList<TReportCode> TReportStore::Codes(qint64 ApplicationID)
{
    QList<TReportCode> list;
    auto r = Rows(QStringLiteral("select obj_id, coalesce(application_id, 0), obj_code, coalesce(obj_name, obj_code), "
                                 "coalesce(area, '') from app_sec_objects where application_id = :app order by obj_code, obj_id"),
                  {{QStringLiteral("app"), QVariant::fromValue(Id(ApplicationID))}});
    for (; !r->Eof(); r->Next())
        list.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2), r->GetAsString(3), r->GetAsString(4)});
    return list;
}

namespace {

// Binds have to cover the placeholders in Sql under the same names, without the colon. Any result
// is dropped, so this suits procedures, not functions whose value is needed.
void Call(const QString &Sql, const QList<QPair<QString, QVariant>> &Binds)
{
    TbuBindVariables b;
    for (const auto &[n, v] : Binds)
        b.Add(n, v);
    Db()->Execute(Sql, {}, &b);
}

// Counterpart of the coalesce(..., 0) in the selects: an id read as 0 goes back as NULL and not as
// a reference to a row 0.
QVariant IdOrNull(qint64 V) { return V ? QVariant::fromValue(V) : QVariant(); }

} // namespace

void TReportStore::LinkReportObj(qint64 ReportID, qint64 ObjID)
{
    Call(QStringLiteral("call bvx_reports.link_report_obj(:id, :obj)"), {{"id", QVariant::fromValue(ReportID)}, {"obj", QVariant::fromValue(ObjID)}});
}

void TReportStore::UnlinkReport(qint64 ReportID, qint64 ObjID)
{
    Call(QStringLiteral("call bvx_reports.unlink_report(:id, :obj)"), {{"id", QVariant::fromValue(ReportID)}, {"obj", QVariant::fromValue(ObjID)}});
}

void TReportStore::MoveLink(qint64 ReportID, qint64 ObjID, qint64 NewObjID)
{
    Call(QStringLiteral("call bvx_reports.move_link(:id, :obj, :new)"),
         {{"id", QVariant::fromValue(ReportID)}, {"obj", QVariant::fromValue(ObjID)}, {"new", QVariant::fromValue(NewObjID)}});
}

// Unlike ReportRow, owner and changer are kept apart with no fallback: a report nobody has changed
// has an empty ChangerName and an invalid ChangedDt. Props is left alone when the report is not
// found. Fields are read by position and must follow the order of the select.
bool TReportStore::ReportProps(qint64 ReportID, TReportProps &Props)
{
    auto r = Rows(QStringLiteral(
                      "select r.report_id, coalesce(r.report_group_id, 0), r.rawsize, r.name, coalesce(r.remark, ''), r.state_ch, "
                      "coalesce(r.version, ''), "
                      "coalesce(trim(o.last_name || ' ' || coalesce(left(o.first_name, 1) || '.', '')), ''), "
                      "coalesce(trim(c.last_name || ' ' || coalesce(left(c.first_name, 1) || '.', '')), ''), "
                      "r.created_dt, r.changed_dt, coalesce(r.company_id, 0), coalesce(r.company_info_id, 0) "
                      "from reports r left join personal o on o.personal_id = r.owner_id "
                      "left join personal c on c.personal_id = r.changer_id where r.report_id = :id"),
                  {{QStringLiteral("id"), QVariant::fromValue(ReportID)}});
    if (r->Eof())
        return false;
    Props.ReportID = r->GetAsInteger(0);
    Props.GroupID = r->GetAsInteger(1);
    Props.RawSize = r->GetAsInteger(2);
    Props.Name = r->GetAsString(3);
    Props.Remark = r->GetAsString(4);
    Props.StateCh = r->GetAsString(5);
    Props.Version = r->GetAsString(6);
    Props.OwnerName = r->GetAsString(7);
    Props.ChangerName = r->GetAsString(8);
    Props.CreatedDt = r->IsNull(9) ? QDateTime() : r->GetAsVariant(9).toDateTime();
    Props.ChangedDt = r->IsNull(10) ? QDateTime() : r->GetAsVariant(10).toDateTime();
    Props.CompanyID = r->GetAsInteger(11);
    Props.CompanyInfoID = r->GetAsInteger(12);
    return true;
}

// A program that has not set this lookup gets an empty list instead of an exception, and the
// connection is not even asked for.
QList<TReportCompany> TReportStore::Companies()
{
    const auto &companies = ReportClientLookups().Companies;
    return companies ? companies(Db()) : QList<TReportCompany>{};
}

QList<TReportCompany> TReportStore::CompanyInfos()
{
    const auto &infos = ReportClientLookups().CompanyInfos;
    return infos ? infos(Db()) : QList<TReportCompany>{};
}

qint64 TReportStore::UserCompanyInfoID()
{
    auto r = Rows(QStringLiteral("select coalesce(company_info_id, 0) from personal where personal_id = bvx_current_personal_id()"));
    return r->Eof() ? 0 : r->GetAsInteger(0);
}

// The comparison in the order by yields true or false, and descending order puts true first, so
// state 'I' leads the list and the others follow by name.
QList<TReportState> TReportStore::States()
{
    QList<TReportState> list;
    auto r = Rows(QStringLiteral("select state_ch, name from report_states order by state_ch = 'I' desc, name"));
    for (; !r->Eof(); r->Next())
        list.append({r->GetAsString(0), r->GetAsString(1)});
    return list;
}

// Sends the whole set of properties each time, so a caller that changes one has to pass the
// current values of the rest. Zero ids and an empty state go as NULL, whereas an empty name or
// remark goes as it is.
void TReportStore::UpdateReport(qint64 ReportID, qint64 GroupID, const QString &Name, const QString &Remark,
                                const QString &StateCh, qint64 CompanyID, qint64 CompanyInfoID)
{
    Call(QStringLiteral("call bvx_reports.update_report(:id, :grp, :name, :remark, :state, :company, :info)"),
         {{"id", QVariant::fromValue(ReportID)}, {"grp", IdOrNull(GroupID)}, {"name", Name}, {"remark", Remark},
          {"state", StateCh.isEmpty() ? QVariant() : QVariant(StateCh)}, {"company", IdOrNull(CompanyID)},
          {"info", IdOrNull(CompanyInfoID)}});
}

void TReportStore::MoveReport(qint64 ReportID, qint64 GroupID)
{
    Call(QStringLiteral("call bvx_reports.move_report(:id, :grp)"), {{"id", QVariant::fromValue(ReportID)}, {"grp", IdOrNull(GroupID)}});
}

// A ParentID of 0 goes as NULL, which Folders reads back as 0, a folder without a parent.
void TReportStore::MoveGroup(qint64 GroupID, qint64 ParentID)
{
    Call(QStringLiteral("call bvx_reports.move_group(:id, :parent)"), {{"id", QVariant::fromValue(GroupID)}, {"parent", IdOrNull(ParentID)}});
}

// The parent travels with the name in the same call, so a caller has to supply it even for a plain
// rename.
void TReportStore::RenameGroup(qint64 GroupID, qint64 ParentID, const QString &Name)
{
    Call(QStringLiteral("call bvx_reports.update_group(:id, :parent, :name)"),
         {{"id", QVariant::fromValue(GroupID)}, {"parent", IdOrNull(ParentID)}, {"name", Name}});
}

void TReportStore::DeleteGroup(qint64 GroupID)
{
    Call(QStringLiteral("call bvx_reports.delete_group(:id)"), {{"id", QVariant::fromValue(GroupID)}});
}

namespace {

// Open cursors of the session, oldest first: each sits in a savepoint of its own, and one is
// undone only when every cursor opened after it is gone too (rolling back to an older savepoint
// would close the younger cursors).
struct CursorMark
{
    int Id;
    bool Own;    // the cursor began the transaction
    // Set once the cursor is gone; the mark itself can stay in the list until the younger ones are
    // closed too.
    bool Closed = false;
};
QList<CursorMark> &OpenCursors()
{
    static QList<CursorMark> marks;
    return marks;
}

// Forward-only data set over an open result. It stands on the first row as soon as it is built, so
// a reader checks HasRow, takes the values, then calls FetchNext. Its lifetime is also that of its
// savepoint: destroying it undoes whatever the query changed.
class TReportCursor : public TrDataSet
{
public:
    TReportCursor(QString AName, std::unique_ptr<TbuDBRecords> R, TbuDBConnection *Db, int Id)
        : m_name(std::move(AName)), m_r(std::move(R)), m_db(Db), m_id(Id)
    {
        // R has already been moved from at this point, so the names are read through m_r. They are
        // stored in lower case, and Value compares exactly, so it has to be asked in lower case as
        // well.
        for (int i = 0; i < m_r->FieldCount(); ++i)
            m_fields << m_r->GetFieldName(i).toLower();
    }
    ~TReportCursor() override
    {
        // The result is released before its savepoint is rolled back, while the transaction it was
        // read in still stands. Errors from the undo are swallowed because an exception that
        // leaves a destructor ends the program.
        m_r.reset();
        try {
            Undo(m_db, m_id);
        } catch (...) {
        }
    }
    // Marks the cursor closed, then undoes closed marks from the youngest end. With cursors 1, 2
    // and 3 open on one connection and 1 having begun the transaction, closing 2 only marks it, as
    // 3 is still open. Closing 3 then undoes 3 and 2, and closing 1 rolls the transaction back.
    static void Undo(TbuDBConnection *Db, int Id)
    {
        QList<CursorMark> &marks = OpenCursors();
        for (CursorMark &m : marks)
            if (m.Id == Id)
                m.Closed = true;
        while (!marks.isEmpty() && marks.last().Closed) {
            // The mark leaves the list before any statement runs, so one that fails is not tried
            // again by a later call.
            const CursorMark m = marks.takeLast();
            if (m.Own) {
                // Ending the whole transaction takes its savepoints with it, so nothing has to be
                // released here.
                Db->Rollback();
            } else {
                const QString sp = QStringLiteral("bvx_report_cursor_%1").arg(m.Id);
                // Both statements are needed, in this order: rolling back discards the changes but
                // leaves the savepoint defined, and releasing it without the rollback would keep
                // the changes.
                Db->Execute(QStringLiteral("rollback to savepoint ") + sp, {}, static_cast<TbuBindVariables *>(nullptr));
                Db->Execute(QStringLiteral("release savepoint ") + sp, {}, static_cast<TbuBindVariables *>(nullptr));
            }
        }
    }
    QString Name() const override { return m_name; }
    QStringList Fields() const override { return m_fields; }
    // Counts rows already passed, not rows in the result. For a result of three rows it is 0 on
    // the first, 2 on the last and 3 after the FetchNext that returns false; further calls don't
    // raise it.
    int RowCount() const override { return m_passed; }
    // The row number is ignored, since only the current row can be read. An unknown field and a
    // position past the end both give an invalid QVariant, the same as a NULL.
    QVariant Value(int, const QString &Field) const override
    {
        const qsizetype c = m_fields.indexOf(Field);
        if (c < 0 || m_r->Eof())
            return QVariant();
        return ExactValue(*m_r, int(c));
    }
    bool ForwardOnly() const override { return true; }
    bool HasRow() const override { return !m_r->Eof(); }
    bool FetchNext() override
    {
        if (m_r->Eof())
            return false;
        m_r->Next();
        ++m_passed;
        return !m_r->Eof();
    }

private:
    QString m_name;
    QStringList m_fields;
    std::unique_ptr<TbuDBRecords> m_r;
    // Not owned. It must outlive the cursor, whose destructor still runs statements on it.
    TbuDBConnection *m_db;
    int m_id;
    int m_passed = 0;
};

} // namespace

// Queries that read session tables go straight to the session's own connection, as another
// connection would not see its temporary tables. The others are offered to RunReadOnly first, and
// a false from it leads to the same fallback.
std::unique_ptr<TrDataSet> TReportStore::OpenCursor(const TrDataSetDef &Def, const QVariantMap &Params)
{
    std::unique_ptr<TrDataSet> routed;
    if (!ReadsSessionTables(Def.Sql)
        && RunReadOnly([&](TbuDBConnection *R) { routed = OpenCursorOn(*R, Def, Params); }))
        return routed;
    return OpenCursorOn(*Db(), Def, Params);
}

std::unique_ptr<TrDataSet> TReportStore::OpenCursorOn(TbuDBConnection &Connection, const TrDataSetDef &Def, const QVariantMap &Params)
{
    // Only the first word is tested, in any letter case and after optional blanks. The word
    // boundary refuses names that merely begin with "select". A "with" can still head a statement
    // that changes data, which is one reason for the savepoint below.
    static const QRegularExpression select(QStringLiteral("^\\s*(select|with)\\b"), QRegularExpression::CaseInsensitiveOption);
    if (!select.match(Def.Sql).hasMatch())
        throw EbvxException(QStringLiteral("Набор данных \"%1\": запрос шаблона должен быть одним SELECT").arg(Def.Name));
    TbuDBConnection *db = &Connection;
    TbuBindVariables b;
    for (auto it = Params.begin(); it != Params.end(); ++it) {
        QVariant v = it.value();
        if (v.metaType() == QMetaType::fromType<TrDecimal>())
            v = v.value<TrDecimal>().ToString();
        b.Add(it.key(), v);
    }
    // The counter runs across all cursors of the process, so nested ones never share a savepoint
    // name.
    static int next = 0;
    const int id = ++next;
    // Has to be asked before StartTransaction, after which the answer would be true in either
    // case.
    const bool own = !db->InTransaction();
    if (own)
        db->StartTransaction();
    db->Execute(QStringLiteral("savepoint bvx_report_cursor_%1").arg(id), {}, static_cast<TbuBindVariables *>(nullptr));
    // Added only once the savepoint exists, because Undo will name it in its statements.
    OpenCursors().append({id, own});
    try {
        std::unique_ptr<TbuDBRecords> r = db->Select(Def.Sql, {}, Params.isEmpty() ? nullptr : &b);
        // From here on the cursor's destructor does the undoing; the catch below covers only a
        // failure before the cursor exists.
        return std::make_unique<TReportCursor>(Def.Name, std::move(r), db, id);
    } catch (...) {
        try {
            TReportCursor::Undo(db, id);
        } catch (...) {
        }
        // Rethrows the query's own error; one raised while undoing is dropped so that it can't
        // hide the cause.
        throw;
    }
}

// Takes the same route as OpenCursor, but the rows are copied to memory and no savepoint or
// transaction stays open behind the result.
std::unique_ptr<TrDataSet> TReportStore::RunQuery(const TrDataSetDef &Def, const QVariantMap &Params)
{
    std::unique_ptr<TrDataSet> routed;
    if (!ReadsSessionTables(Def.Sql)
        && RunReadOnly([&](TbuDBConnection *R) { routed = RunQueryOn(*R, Def, Params); }))
        return routed;
    return RunQueryOn(*Db(), Def, Params);
}

std::unique_ptr<TrDataSet> TReportStore::RunQueryOn(TbuDBConnection &Connection, const TrDataSetDef &Def,
                                                    const QVariantMap &Params)
{
    // A template reads; it has no statements of its own.
    static const QRegularExpression select(QStringLiteral("^\\s*(select|with)\\b"), QRegularExpression::CaseInsensitiveOption);
    if (!select.match(Def.Sql).hasMatch())
        throw EbvxException(QStringLiteral("Набор данных \"%1\": запрос шаблона должен быть одним SELECT").arg(Def.Name));
    TbuDBConnection *db = &Connection;
    TbuBindVariables b;
    for (auto it = Params.begin(); it != Params.end(); ++it) {
        QVariant v = it.value();
        if (v.metaType() == QMetaType::fromType<TrDecimal>())
            v = v.value<TrDecimal>().ToString(); // exact text; the server reads it as a number
        b.Add(it.key(), v);
    }
    // The query sees the session's temporary tables and pending rows; whatever it changes goes.
    const bool own = !db->InTransaction();
    if (own)
        db->StartTransaction();
    // Also when the transaction is ours: a select alone would commit what it did right away.
    db->Execute(QStringLiteral("savepoint bvx_report_query"), {}, static_cast<TbuBindVariables *>(nullptr));
    auto undo = [&] {
        if (own)
            db->Rollback();
        else {
            db->Execute(QStringLiteral("rollback to savepoint bvx_report_query"), {}, static_cast<TbuBindVariables *>(nullptr));
            db->Execute(QStringLiteral("release savepoint bvx_report_query"), {}, static_cast<TbuBindVariables *>(nullptr));
        }
    };
    try {
        std::unique_ptr<TbuDBRecords> r = db->Select(Def.Sql, {}, Params.isEmpty() ? nullptr : &b);
        QStringList fields;
        for (int i = 0; i < r->FieldCount(); ++i)
            fields << r->GetFieldName(i).toLower();
        // Field names are lower-cased as in TReportCursor, so a template finds its fields the same
        // way in either kind of data set.
        auto ds = std::make_unique<TrMemoryDataSet>(Def.Name, fields);
        for (; !r->Eof(); r->Next()) {
            QVariantList row;
            for (int i = 0; i < fields.size(); ++i)
                row << ExactValue(*r, i);
            ds->AddRow(std::move(row));
        }
        // The order matters: all rows are in memory by now, the result is closed, and only then is
        // the work it belonged to rolled back.
        r.reset();
        undo();
        return ds;
    } catch (...) {
        try {
            undo();
        } catch (...) {
        }
        throw;
    }
}
