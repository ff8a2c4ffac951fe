#pragma once
// The report data module of a program: the catalogue of its templates (loaded lazily, refreshed
// on demand), templates through the per-user cache trusted by content hash, runs (common,
// context, print), the designer saving to the database, and the report menus (main menu, data
// frames' menus, linked menus).

#include "reports/data/report_params.h"
#include "reports/data/report_store.h"
#include "reportui/report_designer.h"
#include "reportui/report_preview.h"

#include <QObject>
#include <QPointer>

class QMenu;
class TswDataFrame;

class TDR : public QObject
{
    Q_OBJECT
public:
    explicit TDR(QWidget *Parent = nullptr);
    ~TDR() override;
    // The program's module; null when none was made.
    static TDR *Instance();

    qint64 ApplicationID();
    void RefreshReports(bool Force);
    // Reloads the catalogue and rebuilds every report menu.
    Q_INVOKABLE void Refresh();
    // Whether any application links a template to the code (ObjectName, or ObjectName:Context).
    Q_INVOKABLE bool ReportsExists(const QString &ObjectCode);
    bool ReportsExists(const QString &ObjectName, const QString &Context);
    bool ReportsExists(class TbuDataContainer *Container, const QString &Context);
    // The templates that any application links to the code, in the codes' and then the links'
    // order; the list is emptied first when ClearList.
    void BuildReportsList(const QString &ObjectName, const QString &Context, QList<TReportLink> &List, bool ClearList);
    void BuildReportsList(class TbuDataContainer *Container, const QString &Context, QList<TReportLink> &List,
                          bool ClearList);
    const QList<TReportFolder> &Folders();
    const QList<TReportRow> &Reports();
    // Templates linked to a code of the running program, in name order.
    QList<TReportLink> LinkedReports(const QString &ObjectCode);
    QString GetReportName(qint64 ReportID);
    // The codes of the running program that have templates linked, in order.
    QStringList LinkedCodes();

    // Catalogue changes, each its own unit of work; the catalogue and menus follow.
    // AppID -1: the running program's application.
    qint64 CreateFolder(qint64 ParentID, const QString &Name, qint64 AppID = -1);
    qint64 CreateTemplate(qint64 GroupID, const QString &Name, const TrTemplate &Template, qint64 AppID = -1);
    void DeleteTemplate(qint64 ReportID);
    // Any other change of the catalogue as one unit of work; the catalogue and menus follow.
    void ChangeCatalogue(const std::function<void()> &Work);
    // The context codes of the running program.
    QList<TReportCode> Codes();
    // The template manager of the running program.
    void ShowReportsManager(QWidget *Owner, bool ShowAllApps = false);
    static std::function<void(class TfrmReportsManager *)> &OnShowManager();

    TrTemplate LoadReportForm(qint64 ReportID);
    // Stores the template as its row's bytes in a unit of work of its own.
    void SaveReportForm(qint64 ReportID, const TrTemplate &Template);
    bool CacheEnabled() const { return m_cacheEnabled; }
    // "-cachetoexedir" on the command line: the cache files lie beside the program (ExeDir), with
    // no fall-back; a copy is still trusted only by its content's hash.
    bool CacheToExeDir = false;
    QString ExeDir; // empty: the program's own folder
    // Where the last load took the bytes from: "cache" or "database".
    const QString &LastLoadSource() const { return m_lastSource; }

    TbvxReportParams &Params() { return m_params; }
    // The rows of the last master band of the last prepared report; -1 when it has none.
    int LastMasterRows() const { return m_lastMasterRows; }
    using TPrepareCallback = std::function<void(TrEngine &)>;
    // Loads and prepares a template with the parameter set as it stands; false when stopped.
    bool PrepareReport(qint64 ReportID, TrPreparedPages &Pages, const TPrepareCallback &Callback = {});
    void ShowCommonReport(QWidget *Owner, qint64 ReportID, const QString &Code = QString());
    void ShowContextReport(QWidget *Owner, qint64 ReportID, const QVariantMap &Record, const QString &ContextName,
                           const QString &ContextCode, const TPrepareCallback &Callback = {});
    void PrintReport(QWidget *Owner, qint64 ReportID, const QVariantMap &Record, const QString &Code);
    // How the last run of ShowContextReport or PrintReport ended, for callers whose work depends
    // on it (the run itself still shows its errors through ShowError).
    enum class TRunResult { Done, Stopped, Failed };
    TRunResult LastRunResult() const { return m_lastRun; }
    // The message of the last run that failed; empty after one that did not.
    const QString &LastRunError() const { return m_lastRunError; }
    // Opens the designer; read-only without the right to edit templates. A save that the
    // database refuses offers a file; after "Сохранить как..." every save goes to a file.
    // Code: the context code the template is designed for (the script's ContextCode).
    void DesignReport(QWidget *Owner, qint64 ReportID, const QString &Code = QString());
    qint64 DesignReport(QWidget *Owner, qint64 ReportID, const TrTemplate &Template, qint64 GroupID, qint64 AppID);
    // The designer on an empty template "Новый отчёт": its row is made in the folder by the first
    // save (none when the designer closes unsaved). The id made, 0 when nothing was saved.
    qint64 DesignNewReport(QWidget *Owner, qint64 GroupID, qint64 AppID);
    // Writes a template file (our XML) in one piece.
    static void SaveTemplateFile(const TrTemplate &Template, const QString &FileName);

    // A shown preview prepares its report again once the caller's work is done (55 ms later);
    // a second request before then replaces the first, a preview closed meanwhile is skipped.
    Q_INVOKABLE void RefreshReport(QObject *Preview);
    // The settings section of a template's own user settings.
    static QString GetReportSectionName(qint64 ReportID);
    // The template chooser: the running program's templates; true with the chosen id and name.
    // AllApps: every application's folders are offered.
    bool SelectReport(QWidget *Owner, qint64 &ReportID, QString &Name, bool AllApps = false);
    bool CanEditReports() const;
    // The right to edit templates as the program knows it (the server checks it again on save).
    std::function<bool()> EditRight;
    // A right on a container of the catalogue ("report_groups", "reports", "report_links"):
    // Verb is 0 create, 1 browse, 2 edit, 3 delete (TAllowVerb). A change needs its right granted;
    // browsing is allowed unless refused. RightHook, when set, answers instead (tests).
    bool Allow(const QString &Container, int Verb) const;
    std::function<bool(const QString &Container, int Verb)> RightHook;

    // The main window's report submenu; rebuilt on every refresh while set.
    void SetReportsMainMenu(QMenu *Menu);
    // The main window's say on that submenu: a report it answers false for gets no item there.
    std::function<bool(qint64 ReportID)> OnAllow;
    // The links of the catalogue's templates to codes, as loaded.
    const QList<TReportLink> &Links();
    void RefreshMainMenu();
    // A data frame's report menu from the links of its container's code.
    void AutoBuildReportsMenu(TswDataFrame *Frame);
    // A menu of the templates linked to a code (hidden while there are none).
    void LinkMenuWith(QMenu *Menu, const QString &ObjectName, const QString &Context, TPrepareCallback Callback = {});
    void RefreshLinkedMenues();

    // Seams: the windows go here instead of being shown modally (tests, shots, the manager).
    static std::function<void(TrPreviewWindow *)> &OnShowPreview();
    static std::function<void(TrDesigner *)> &OnShowDesigner();
    // The chooser instead of its modal showing; true stands for OK.
    static std::function<bool(class TfrmReportsManager *)> &OnShowChooser();
    // Messages of failed runs; default: a message box.
    std::function<void(const QString &)> ShowError;
    // An OK/Cancel question; default: a message box.
    std::function<bool(const QString &)> Confirm;
    // The file a template is saved to (empty: cancelled); default: a save dialog.
    std::function<QString(const QString &SuggestedName)> AskTemplateFile;
    // Progress of a prepare, after every page; false stops the run (no preview, no message).
    // Default: a progress window with a stop button once a run takes a while.
    std::function<bool(TrProgressType, int Page)> OnPrepareProgress;
    // Answers the dialog pages of a template instead of the window (tests, the program's own
    // dialogs); false stops the run.
    std::function<bool(class TrDialog &)> OnShowDialog;

private:
    void FillLinkedMenu(QMenu *Menu);
    void StoreInCache(qint64 ReportID, const QByteArray &Bytes);
    QString ExeCachePath(qint64 ReportID) const;
    QVariantMap RecordOf(TswDataFrame *Frame);
    TRunResult m_lastRun = TRunResult::Done;
    QString m_lastRunError;
    bool m_loaded = false;
    bool m_cacheEnabled = true;
    QString m_lastSource;
    qint64 m_appID = -1;
    QList<TReportFolder> m_folders;
    QList<TReportRow> m_reports;
    QList<TReportLink> m_links;
    // Every application's links, for ReportsExists and BuildReportsList; loaded when first asked.
    QList<TReportLink> m_allLinks;
    bool m_allLoaded = false;
    TbvxReportParams m_params;
    int m_lastMasterRows = -1;
    QPointer<QMenu> m_mainMenu;
    QList<QPointer<QMenu>> m_linked;
    QPointer<TrPreviewWindow> m_toRefresh;
    class QTimer *m_refreshTimer = nullptr;
};

// The container's object name of a frame (reference name, else name; empty without container).
QString ContainerObjectName(TswDataFrame *Frame);
QString ContainerObjectName(class TbuDataContainer *Container);
