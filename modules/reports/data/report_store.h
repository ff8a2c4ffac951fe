#pragma once
// The report catalogue as the database keeps it: folders, templates (their bytes apart), context
// codes and links; the routines that change it; and the template queries, run on the session's
// connection inside a savepoint that is rolled back afterwards.

#include "report/report_engine.h"

#include <QDateTime>

#include <functional>
#include <QList>
#include <QString>

struct TReportFolder
{
    qint64 GroupID = 0, ApplicationID = 0, ParentID = 0;
    QString Name;
};

struct TReportRow
{
    qint64 ReportID = 0, ApplicationID = 0, GroupID = 0;
    QString Name, Remark, Version, StateCh, StateName;
    QDateTime ModifiedDt;
    qint64 RawSize = 0;
    QByteArray RawHash; // SHA-256 of the bytes, as raw bytes; empty without bytes
    QString ChangerName;  // the last changer, else the creator
    QDateTime ChangedDt;  // the last change, else the creation
    int StateColor = -1;  // BGR of the state; -1 without
};

// What the template properties dialog shows and edits.
struct TReportProps
{
    qint64 ReportID = 0, GroupID = 0, RawSize = 0;
    qint64 CompanyID = 0, CompanyInfoID = 0; // 0: none
    QString Name, Remark, StateCh, Version, OwnerName, ChangerName;
    QDateTime CreatedDt, ChangedDt;
};

// A company, or one set of a company's requisites (CompanyID 0: of any company).
struct TReportCompany
{
    qint64 ID = 0, CompanyID = 0;
    QString Name;
};

struct TReportState
{
    QString StateCh, Name;
};

struct TReportLink
{
    qint64 ReportID = 0, ObjID = 0, ApplicationID = 0;
    QString ObjCode, ReportName, ReportRemark;
};

struct TReportCode
{
    qint64 ObjID = 0, ApplicationID = 0;
    QString ObjCode, ObjName;
    QString Area; // the pane folders of the object, "\\"-separated
};

class TReportStore
{
public:
    // The running program's application id (0 when the program has no row).
    static qint64 ApplicationID(const QString &ProgramName);

    static QList<TReportFolder> Folders(qint64 ApplicationID);  // by name
    static QList<TReportRow> Reports(qint64 ApplicationID);     // by folder, name
    // Every application's folders and templates, in the same orders.
    static QList<TReportFolder> AllFolders();
    static QList<TReportRow> AllReports();
    // The applications that have at least one folder or template (id, name), by name.
    static QList<QPair<qint64, QString>> Applications();
    // Links of every application (ApplicationID 0) or of one, by code and report name.
    static QList<TReportLink> Links(qint64 ApplicationID);
    static bool FindReport(qint64 ReportID, TReportRow &Row);

    static bool ReportProps(qint64 ReportID, TReportProps &Props);
    static QList<TReportState> States();
    static QList<TReportCompany> Companies();    // by name
    static QList<TReportCompany> CompanyInfos(); // by code
    // The company-requisites id the logged-in user is bound to (0: none).
    static qint64 UserCompanyInfoID();
    // Name, remark, folder, state and company; the database checks the right to edit templates
    // and that the requisites belong to the company.
    static void UpdateReport(qint64 ReportID, qint64 GroupID, const QString &Name, const QString &Remark,
                             const QString &StateCh, qint64 CompanyID = 0, qint64 CompanyInfoID = 0);

    static QByteArray TemplateBytes(qint64 ReportID);
    // Stores the bytes; returns the server's new modified date.
    static QDateTime SaveTemplate(qint64 ReportID, const QByteArray &Bytes, const QString &Version);
    static qint64 CreateReport(qint64 ApplicationID, qint64 GroupID, const QString &Name, const QString &Remark);
    static void DeleteReport(qint64 ReportID);
    static qint64 CreateFolder(qint64 ApplicationID, qint64 ParentID, const QString &Name);
    static void LinkReport(qint64 ReportID, qint64 ApplicationID, const QString &ObjCode);
    // The context codes of an application, by code.
    static QList<TReportCode> Codes(qint64 ApplicationID);
    static void LinkReportObj(qint64 ReportID, qint64 ObjID);
    static void UnlinkReport(qint64 ReportID, qint64 ObjID);
    static void MoveLink(qint64 ReportID, qint64 ObjID, qint64 NewObjID);
    static void MoveReport(qint64 ReportID, qint64 GroupID);
    static void MoveGroup(qint64 GroupID, qint64 ParentID);
    static void RenameGroup(qint64 GroupID, qint64 ParentID, const QString &Name);
    static void DeleteGroup(qint64 GroupID);

    // Runs a template's query with typed binds; nothing it does stays. A query that reads none
    // of the session's temporary tables goes the read-only route (session/read_route.h).
    static std::unique_ptr<TrDataSet> RunQuery(const TrDataSetDef &Def, const QVariantMap &Params);
    static std::unique_ptr<TrDataSet> RunQueryOn(class TbuDBConnection &Connection, const TrDataSetDef &Def,
                                                 const QVariantMap &Params);
    // The same select held open as a forward cursor (the single-pass query): rows are fetched in
    // batches as they are read, and what the select did is undone when the result is freed.
    static std::unique_ptr<TrDataSet> OpenCursor(const TrDataSetDef &Def, const QVariantMap &Params);
    static std::unique_ptr<TrDataSet> OpenCursorOn(class TbuDBConnection &Connection, const TrDataSetDef &Def,
                                                   const QVariantMap &Params);
};

// A file name from a template's name: every run of the characters " * / : < > ? \\ | becomes one "_".
QString SafeFileName(const QString &Name);
// A template name for an imported file that no template of the folder has yet: the file's base
// name, else "name [dd.MM.yyyy]" (Today), else that with " {2}", " {3}", ...
QString UniqueReportName(const QString &FileName, const QStringList &FolderNames, const QDate &Today);
// A free path for a template file in Folder: "name.xml", else "name_<CurrentID>.xml", else
// "name_<CurrentID>_2.xml", ...
QString UniqueFileName(const QString &Folder, const QString &Name, qint64 CurrentID,
                       const std::function<bool(const QString &)> &Exists);

// "name" or "name:context" and back (the context is empty without ":").
QString MakeObjectCode(const QString &ObjectName, const QString &Context);
void SplitObjectCode(const QString &Code, QString &ObjectName, QString &Context);
