/*
 * Holds the report catalogue in memory and takes a template from the database or the cache to a
 * preview, a printer or the designer. The show and print methods fill m_params, call PrepareReport
 * and reset m_params when done, so one run's context does not reach the next. PrepareReport builds
 * the engine in a fixed order: variables, the caller's callback, data components, script bindings,
 * progress, then the run. Changes to the catalogue go through InOwnTransaction and then reload the
 * lists from which the menus are built. One instance, g_instance, serves the data frames through
 * static hooks.
 */
#include "reports/report_module.h"
#include "reports/report_picker_functions.h"
#include "reports/report_script_functions.h"

#include "report/report_dialog.h"
#include "reportui/report_dialog_form.h"
#include "reports/data/report_dbf_export.h"
#include "reports/data/document_references.h"

#include "report/report_bindings.h"
#include "report/report_library.h"
#include "reports/data/report_script_bindings.h"
#include "reports/report_component_editors.h"
#include "reports/reports_manager.h"
#include "reports/report_params_script.h"

#include "report/report_script.h"

#include "base/db_connection.h"
#include "base/work_limits.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/data_form.h"
#include "ui/data_frame.h"
#include "ui/form_layout.h"
#include "ui/font_text.h"
#include "base/global_config.h"
#include "ui/grid_frames.h"

#include <QApplication>
#include <cstdio>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QProgressDialog>
#include <QFileDialog>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTimer>

#include <set>

namespace {

// The TDR made last. A QPointer, so it turns null by itself when that object is destroyed.
QPointer<TDR> g_instance;
const QString kCacheFolder = QStringLiteral("reports");

QString CacheName(qint64 ReportID) { return QStringLiteral("%1.xml").arg(ReportID); }

// A unit of work of its own: commits only what it began.
template <class F>
void InOwnTransaction(F &&Work)
{
    // With a transaction already open the work simply joins it, and commit or rollback stays with
    // whoever began it. Without a connection the work runs bare.
    TbuDBConnection *db = CurrentDBConnection();
    const bool own = db && !db->InTransaction();
    if (own) {
        db->StartTransaction();
        // A select opens no transaction of its own and one that began it commits at once: the
        // routines called through selects (create_report) must join this unit, so it starts
        // with a statement that opens it on the server.
        db->Execute(QStringLiteral("savepoint bvx_report_unit"), {}, static_cast<TbuBindVariables *>(nullptr));
    }
    try {
        Work();
        if (own)
            db->Commit();
    } catch (...) {
        if (own && db->InTransaction())
            db->Rollback();
        throw;
    }
}

} // namespace

// This name is what object codes are made from, so links find a container by its RefName, and by
// Name only when that is empty.
QString ContainerObjectName(TbuDataContainer *Container)
{
    if (!Container)
        return QString();
    return Container->RefName().isEmpty() ? Container->Name() : Container->RefName();
}

QString ContainerObjectName(TswDataFrame *Frame)
{
    return ContainerObjectName(Frame ? Frame->Container() : nullptr);
}

TDR::TDR(QWidget *Parent) : QObject(Parent)
{
    setObjectName(QStringLiteral("DR"));
    g_instance = this;
    // The switch sends both StoreInCache and LoadReportForm to a file in the program's folder, or
    // in ExeDir when that is set.
    for (const QString &a : QCoreApplication::arguments())
        if (a.compare(QLatin1String("-cachetoexedir"), Qt::CaseInsensitive) == 0)
            CacheToExeDir = true;
    RegisterReportsBindings();
    RegisterScriptFunctions();
    RegisterPickerFunctions();
    RegisterDbfExport();
    RegisterDocumentReferenceRoutines();
    // The designer's editors of the data components reach the program's containers.
    TrDesigner::TableNamesHook() = [] { return ContainerNames(CurrentDatabase()); };
    TrDesigner::FieldsHook() = [](const TrDataSetDef &Def) { return ContainerFields(CurrentDatabase(), Def); };
    TrDesigner::EditComponentHook() = [](QWidget *Owner, TrDataSetDef &Def) { return EditComponent(Owner, Def, CurrentDatabase()); };
    ShowError = [](const QString &Message) { QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Отчёты"), Message); };
    Confirm = [](const QString &Text) {
        return QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Отчёты"), Text,
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    // An empty answer means that the user gave no file; the designer's save then reports that
    // nothing was saved.
    AskTemplateFile = [](const QString &Suggested) {
        QFileDialog dlg(QApplication::activeWindow(), QStringLiteral("Сохранить шаблон"));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setNameFilter(QStringLiteral("Шаблоны отчётов (*.xml)"));
        dlg.setDefaultSuffix(QStringLiteral("xml"));
        dlg.selectFile(Suggested);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first() : QString();
    };
    // New text objects of the designer take the settings' default report font.
    if (GlobalConfig()) {
        const QString font = GlobalConfig()->ReadString(QStringLiteral("forms"), QStringLiteral("default_report_font"), QString());
        TbvxFont f;
        if (!font.isEmpty() && StringToFont(font, f)) {
            TrDesigner::DefaultFontFamily() = f.Font.family();
            // A font sized in pixels has a point size of -1; the family is then taken and the size
            // left alone.
            if (f.Font.pointSizeF() > 0)
                TrDesigner::DefaultFontSize() = f.Font.pointSizeF();
        }
    }
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(55);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] {
        // The preview may have closed since it asked: the pointer is then null.
        QPointer<TrPreviewWindow> w = m_toRefresh;
        // Cleared before the refresh, so a request that arrives while it runs is not wiped out
        // afterwards.
        m_toRefresh = nullptr;
        if (!w)
            return;
        try {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            w->Refresh();
            QApplication::restoreOverrideCursor();
        } catch (const Exception &e) {
            QApplication::restoreOverrideCursor();
            ShowError(e.Message());
        }
    });
    // The data frames' report menus and their runs come here.
    TswDataFrame::AutoBuildReportsMenu() = [](TswDataFrame *Frame) {
        // The hooks are static, so they go through g_instance, which is null once the object is
        // gone, and not through a captured this.
        if (g_instance)
            g_instance->AutoBuildReportsMenu(Frame);
    };
    TswDataFrame::ShowContextReport() = [](TswDataFrame *Frame, qint32 ReportID) {
        if (g_instance)
            g_instance->ShowContextReport(Frame, ReportID, g_instance->RecordOf(Frame), ContainerObjectName(Frame),
                                          Frame->Context());
    };
}

TDR::~TDR()
{
    // Hooks set by a TDR made later belong to it and must stay.
    if (g_instance == this) {
        TswDataFrame::AutoBuildReportsMenu() = nullptr;
        TswDataFrame::ShowContextReport() = nullptr;
    }
}

TDR *TDR::Instance() { return g_instance; }

// When set, the hook gets the window in place of exec. The window comes with WA_DeleteOnClose, so
// closing it frees it. The designer and manager hooks work the same way, but the chooser is a
// local of SelectReport and must not be kept after its hook returns.
std::function<void(TrPreviewWindow *)> &TDR::OnShowPreview()
{
    static std::function<void(TrPreviewWindow *)> f;
    return f;
}

std::function<void(TrDesigner *)> &TDR::OnShowDesigner()
{
    static std::function<void(TrDesigner *)> f;
    return f;
}

std::function<bool(TfrmReportsManager *)> &TDR::OnShowChooser()
{
    static std::function<bool(TfrmReportsManager *)> f;
    return f;
}

// Below 0 means not asked yet. The connection's own id is taken first, then a lookup by its
// application name; whatever comes out, 0 included, is kept until Refresh sets -1 again.
qint64 TDR::ApplicationID()
{
    if (m_appID < 0) {
        TBrovixConnection *c = CurrentConnection();
        m_appID = c && c->ApplicationID() > 0 ? c->ApplicationID() : 0;
        if (m_appID == 0 && c)
            m_appID = TReportStore::ApplicationID(c->ApplicationName());
    }
    return m_appID;
}

void TDR::RefreshReports(bool Force)
{
    if (m_loaded && !Force)
        return;
    m_folders = TReportStore::Folders(ApplicationID());
    m_reports = TReportStore::Reports(ApplicationID());
    m_links = TReportStore::Links(ApplicationID());
    // Set after the three reads, so a first load that throws is tried again at the next call.
    // Dropping m_allLoaded makes BuildReportsList read its own list anew as well.
    m_loaded = true;
    m_allLoaded = false;
}

void TDR::Refresh()
{
    // The order counts: the id decides what the lists are read for, and the menus are built from
    // the lists.
    m_appID = -1;
    RefreshReports(true);
    RefreshMainMenu();
    RefreshLinkedMenues();
    // Every data frame on the screen rebuilds its report menu, and every window what it offers
    // by the linked reports.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        for (TswDataFrame *f : w->findChildren<TswDataFrame *>())
            f->RefreshReports();
        if (auto *form = qobject_cast<TswDataForm *>(w))
            form->RefreshReports();
    }
}

bool TDR::ReportsExists(const QString &ObjectCode)
{
    QString name, context;
    SplitObjectCode(ObjectCode, name, context);
    QList<TReportLink> list;
    try {
        // Looks in the list BuildReportsList keeps, not in the one application's links, and an
        // error while reading it counts as no reports.
        BuildReportsList(name, context, list, true);
    } catch (const std::exception &) {
        return false;
    }
    return !list.isEmpty();
}

bool TDR::ReportsExists(const QString &ObjectName, const QString &Context)
{
    return ReportsExists(MakeObjectCode(ObjectName, Context));
}

bool TDR::ReportsExists(TbuDataContainer *Container, const QString &Context)
{
    return Container && ReportsExists(ContainerObjectName(Container), Context);
}

// ClearList false lets a caller gather the links of several codes in one list; a link found twice
// is then listed twice.
void TDR::BuildReportsList(const QString &ObjectName, const QString &Context, QList<TReportLink> &List, bool ClearList)
{
    if (!m_allLoaded) {
        m_allLinks = TReportStore::Links(0);
        m_allLoaded = true;
    }
    if (ClearList)
        List.clear();
    // The links come by code row, then by template name: the codes' order, then the links'.
    const QString code = MakeObjectCode(ObjectName, Context);
    for (const TReportLink &l : m_allLinks)
        if (l.ObjCode == code)
            List.append(l);
}

void TDR::BuildReportsList(TbuDataContainer *Container, const QString &Context, QList<TReportLink> &List, bool ClearList)
{
    if (!Container) {
        if (ClearList)
            List.clear();
        return;
    }
    BuildReportsList(ContainerObjectName(Container), Context, List, ClearList);
}

const QList<TReportFolder> &TDR::Folders()
{
    RefreshReports(false);
    return m_folders;
}

const QList<TReportLink> &TDR::Links()
{
    RefreshReports(false);
    return m_links;
}

const QList<TReportRow> &TDR::Reports()
{
    RefreshReports(false);
    return m_reports;
}

QList<TReportLink> TDR::LinkedReports(const QString &ObjectCode)
{
    RefreshReports(false);
    QList<TReportLink> list;
    for (const TReportLink &l : m_links)
        if (l.ObjCode == ObjectCode && l.ApplicationID == ApplicationID())
            list.append(l);
    // Names compare by character code, not by the rules of a language; links with equal names keep
    // the order they had.
    std::stable_sort(list.begin(), list.end(), [](const TReportLink &a, const TReportLink &b) { return a.ReportName < b.ReportName; });
    return list;
}

QString TDR::GetReportName(qint64 ReportID)
{
    for (const TReportRow &r : Reports())
        if (r.ReportID == ReportID)
            return r.Name;
    // m_reports is read for the current application; a report not in it is looked up in the store,
    // and an unknown id gives an empty name.
    TReportRow row;
    return TReportStore::FindReport(ReportID, row) ? row.Name : QString();
}

QStringList TDR::LinkedCodes()
{
    RefreshReports(false);
    QStringList codes;
    for (const TReportLink &l : m_links)
        if (l.ApplicationID == ApplicationID() && !codes.contains(l.ObjCode))
            codes << l.ObjCode;
    codes.sort();
    return codes;
}

qint64 TDR::CreateFolder(qint64 ParentID, const QString &Name, qint64 AppID)
{
    qint64 id = 0;
    // A negative AppID means the current application. Refresh waits until the work is done, and an
    // error skips it.
    InOwnTransaction([&] { id = TReportStore::CreateFolder(AppID < 0 ? ApplicationID() : AppID, ParentID, Name); });
    Refresh();
    return id;
}

qint64 TDR::CreateTemplate(qint64 GroupID, const QString &Name, const TrTemplate &Template, qint64 AppID)
{
    qint64 id = 0;
    // The row and its bytes are one piece of work: no row without its template.
    InOwnTransaction([&] {
        id = TReportStore::CreateReport(AppID < 0 ? ApplicationID() : AppID, GroupID, Name, QString());
        TReportStore::SaveTemplate(id, Template.ToXml(), Template.Version);
    });
    Refresh();
    return id;
}

void TDR::DeleteTemplate(qint64 ReportID)
{
    InOwnTransaction([&] { TReportStore::DeleteReport(ReportID); });
    Refresh();
}

void TDR::ChangeCatalogue(const std::function<void()> &Work)
{
    try {
        InOwnTransaction(Work);
    } catch (...) {
        // Memory follows the database: the catalogue as it stands after the rollback.
        try {
            // An error of the reload is swallowed so that the throw below still passes on the one
            // from Work.
            Refresh();
        } catch (...) {
        }
        throw;
    }
    Refresh();
}

QList<TReportCode> TDR::Codes() { return TReportStore::Codes(ApplicationID()); }

std::function<void(TfrmReportsManager *)> &TDR::OnShowManager()
{
    static std::function<void(TfrmReportsManager *)> f;
    return f;
}

void TDR::ShowReportsManager(QWidget *Owner, bool ShowAllApps)
{
    try {
        auto *m = new TfrmReportsManager(this, Owner);
        if (ShowAllApps)
            m->PreLoad(ApplicationID(), true);
        m->setAttribute(Qt::WA_DeleteOnClose);
        if (OnShowManager())
            OnShowManager()(m);
        else
            m->exec();
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
}

QString TDR::ExeCachePath(qint64 ReportID) const
{
    return QDir(ExeDir.isEmpty() ? QCoreApplication::applicationDirPath() : ExeDir).filePath(CacheName(ReportID));
}

void TDR::StoreInCache(qint64 ReportID, const QByteArray &Bytes)
{
    // The cache never fails a load or a save: on any error it is off for the program's run.
    try {
        if (CacheToExeDir) {
            // Written beside and renamed over: a link planted in the folder is replaced, never
            // followed to a file of the user's.
            const QString path = ExeCachePath(ReportID);
            // Made in the target's own folder, because rename works within one file system. The
            // flush puts all bytes in the file before it gets its final name.
            QTemporaryFile f(path + QStringLiteral(".XXXXXX"));
            bool ok = f.open() && f.write(Bytes) == Bytes.size() && f.flush();
            // rename() replaces the name itself, a link included (QSaveFile would write through it).
            ok = ok && std::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()) == 0;
            // After the rename the temporary name is gone, so nothing is left for the automatic
            // removal to take; on failure the removal clears up the leftover file.
            if (ok)
                f.setAutoRemove(false);
            else
                m_cacheEnabled = false;
            return;
        }
        std::unique_ptr<QFile> f = CreateCacheFile(kCacheFolder, CacheName(ReportID));
        // Turning the cache off also stops LoadReportForm from reading it, so from here on
        // templates come from the database.
        if (!f || f->write(Bytes) != Bytes.size() || !f->flush())
            m_cacheEnabled = false;
    } catch (const std::exception &) {
        m_cacheEnabled = false;
    }
}

// The row comes first, since its hash decides whether a cached copy may be used. A row without a
// hash leads to the database every time, as does a missing, unreadable or altered file; while the
// cache is on, the bytes read there then replace the old copy.
TrTemplate TDR::LoadReportForm(qint64 ReportID)
{
    TReportRow row;
    if (!TReportStore::FindReport(ReportID, row))
        throw EbvxException(QStringLiteral("Шаблон отчёта с кодом %1 не найден").arg(ReportID));
    QByteArray bytes;
    bool cached = false;
    if (m_cacheEnabled && !row.RawHash.isEmpty()) {
        // The copy is trusted only when its content has the row's hash.
        QString path;
        bool found = false;
        if (CacheToExeDir) {
            path = ExeCachePath(ReportID);
            found = QFileInfo(path).isFile();
        } else {
            found = FindCachedFile(kCacheFolder, CacheName(ReportID), row.RawHash, path);
        }
        if (found) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                bytes = f.readAll();
                cached = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) == row.RawHash;
            }
        }
    }
    if (!cached) {
        bytes = TReportStore::TemplateBytes(ReportID);
        if (m_cacheEnabled && !bytes.isEmpty())
            StoreInCache(ReportID, bytes);
    }
    m_lastSource = cached ? QStringLiteral("cache") : QStringLiteral("database");
    TrTemplate t = TrTemplate::FromXml(bytes);
    if (t.Name.isEmpty())
        t.Name = row.Name;
    return t;
}

// Serialised once, so the database and the cache get the same bytes, and the cache is written
// after the database work has succeeded. RefreshReports reloads the lists but leaves the menus as
// they are.
void TDR::SaveReportForm(qint64 ReportID, const TrTemplate &Template)
{
    const QByteArray bytes = Template.ToXml();
    InOwnTransaction([&] { TReportStore::SaveTemplate(ReportID, bytes, Template.Version); });
    if (m_cacheEnabled)
        StoreInCache(ReportID, bytes);
    RefreshReports(true);
}

// The first source that is set decides: EditRight, then RightHook, then the stored permission,
// whose default here is no.
bool TDR::CanEditReports() const
{
    if (EditRight)
        return EditRight();
    if (RightHook)
        return RightHook(QStringLiteral("reports"), avEdit);
    return TbvxPermissions::Allow(QStringLiteral("reports"), avEdit, QString(), false);
}

// Here RightHook comes before EditRight, the other way round from CanEditReports. Viewing is
// allowed by default and never asks EditRight; for other verbs the default passed is the right to
// edit reports.
bool TDR::Allow(const QString &Container, int Verb) const
{
    if (RightHook)
        return RightHook(Container, Verb);
    if (Verb == avView)
        return TbvxPermissions::Allow(Container, avView, QString(), true);
    // The one edit switch of the program (tests) covers every change.
    if (EditRight)
        return EditRight();
    // A container without a right of its own follows the right to edit templates.
    return TbvxPermissions::Allow(Container, TAllowVerb(Verb), QString(), CanEditReports());
}

// Fills Pages from one run. False means that the engine stopped or the script terminated; errors
// pass through to the caller. m_params must be set up beforehand, as the variables, the choice of
// dialogs and the script bindings are taken from it, and it is not reset here.
bool TDR::PrepareReport(qint64 ReportID, TrPreparedPages &Pages, const TPrepareCallback &Callback)
{
    // A report's statements may run longer than a screen's.
    const TWorkLimits limits(CurrentDBConnection(), "report");
    TrEngine engine(LoadReportForm(ReportID));
    engine.SetQueryRunner(&TReportStore::RunQuery);
    // The caller's record reaches the template as typed variables.
    for (auto it = m_params.CurrentRecord.begin(); it != m_params.CurrentRecord.end(); ++it)
        engine.SetVariable(it.key(), it.value());
    if (m_params.CurrentRecord.contains(QStringLiteral("client_id")))
        engine.SetVariable(QStringLiteral("ClientID"), m_params.CurrentRecord.value(QStringLiteral("client_id")).toLongLong());
    engine.SetVariable(QStringLiteral("report_id"), ReportID);
    // The callback finds the record's variables already set and runs before the components are
    // made, so a change it makes to the template, such as a new page setup, still counts.
    if (Callback)
        Callback(engine);
    // The template's data components over the program's containers; its script sees them by
    // name, and its file functions work in the run's private folder only.
    const auto components = CreateComponents(engine.Template(), CurrentDatabase());
    // Statements run only from an approved template: approving is an administrator's decision.
    bool approved = false;
    for (const auto &c : components)
        if (auto *cmd = dynamic_cast<TbvxCommand *>(c.get())) {
            // The row is looked up only if the template holds a TbvxCommand. With no row, or a
            // state other than A, Allowed is false.
            if (!approved) {
                TReportRow row;
                approved = TReportStore::FindReport(ReportID, row) && row.StateCh == QLatin1String("A");
            }
            cmd->Allowed = approved;
        }
    AttachComponents(engine, components, &TReportStore::RunQuery, &TReportStore::OpenCursor);
    // Dialog pages ask the user in runs with a user; batch and task runs keep their defaults.
    if (!OnShowDialog && qobject_cast<QApplication *>(QCoreApplication::instance()) && !m_params.IsBatchRun() &&
        m_params.RunMode != TRunMode::rmTaskExecute)
        engine.OnShowDialog = [](TrDialog &D) { return ShowReportDialog(D, QApplication::activeWindow()); };
    else if (OnShowDialog)
        engine.OnShowDialog = OnShowDialog;
    // The script reads and writes the run's parameters; a script that terminates stops the run.
    TbvxReportParamsScript lent(m_params);
    {
        // A handler already on the engine is kept and called first. lent is a local, so this
        // handler is good for the length of this call only.
        auto before = engine.OnEquipScript;
        engine.OnEquipScript = [before, this, ReportID, &lent](TrScriptBindings &B) {
            if (before)
                before(B);
            lent.SetBindings(&B);
            SetScriptFolder(B, m_params.GetTempFolder());
            SetScriptReportID(B, ReportID);
            SetScriptParams(B, &m_params);
        };
    }
    // Progress goes to the session's event handler, shown like the progress of a statement.
    auto fire = [](TEventMode Mode, const QString &Text) {
        TBrovixConnection *c = CurrentConnection();
        if (!c || !c->OnEvent)
            return;
        TEventInfo info;
        info.EventType = evQuery;
        info.Mode = Mode;
        info.Query = Text;
        c->OnEvent(CurrentDBConnection(), info);
    };
    // A run that takes a while shows a window with a stop button.
    std::unique_ptr<QProgressDialog> window;
    QElapsedTimer clock;
    clock.start();
    // Called by the engine during the run, and false stops it. OnPrepareProgress, when set,
    // decides alone and no window is made. Otherwise the window appears at the first progress call
    // after 700 ms, so a run of 300 ms shows none.
    engine.OnProgress = [&, fire](TrProgressType Type, int Page) {
        fire(emMessage, ProgressText(Type, Page));
        if (OnPrepareProgress)
            return OnPrepareProgress(Type, Page);
        if (!window && clock.elapsed() > 700 && QApplication::instance()) {
            window = std::make_unique<QProgressDialog>(QString(), QStringLiteral("Остановить"), 0, 0, QApplication::activeWindow());
            window->setObjectName(QStringLiteral("frmReportProgress"));
            window->setWindowTitle(GetReportName(ReportID));
            window->setWindowModality(Qt::ApplicationModal);
            window->setMinimumDuration(0);
            window->show();
        }
        if (!window)
            return true;
        window->setLabelText(ProgressText(Type, Page));
        // The run holds this thread, so without processing events the window would not repaint and
        // a click on the stop button would not arrive.
        QCoreApplication::processEvents();
        return !window->wasCanceled();
    };
    // The script reaches lent by this name. The registration points at a local object, so it has
    // to be taken back on both ways out of the run.
    RegisterScriptObject(QStringLiteral("ReportParams"), [&lent]() -> QObject * { return &lent; });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Stays -1 when the run throws, which tells it from a run that found no rows.
        m_lastMasterRows = -1;
        bool ok = engine.Prepare(Pages);
        m_lastMasterRows = engine.MasterRowsCount();
        UnregisterScriptObject(QStringLiteral("ReportParams"));
        // Prepare may succeed although the script asked to terminate; the pages are then thrown
        // away and the run counts as stopped.
        if (ok && lent.Terminated()) {
            Pages.Clear();
            ok = false;
        }
        QApplication::restoreOverrideCursor();
        fire(emAfter, QString());
        return ok;
    } catch (...) {
        UnregisterScriptObject(QStringLiteral("ReportParams"));
        QApplication::restoreOverrideCursor();
        fire(emAfter, QString());
        throw;
    }
}

void TDR::ShowCommonReport(QWidget *Owner, qint64 ReportID, const QString &Code)
{
    // The mode has to be set before the call: ShowContextReport leaves rmCommon alone and turns
    // all others into rmContext.
    m_params.Reset();
    m_params.RunMode = TRunMode::rmCommon;
    ShowContextReport(Owner, ReportID, {}, QString(), Code);
}

void TDR::ShowContextReport(QWidget *Owner, qint64 ReportID, const QVariantMap &Record, const QString &ContextName,
                            const QString &ContextCode, const TPrepareCallback &Callback)
{
    if (m_params.RunMode != TRunMode::rmCommon)
        m_params.RunMode = TRunMode::rmContext;
    m_params.ContextName = ContextName;
    m_params.ContextCode = ContextCode;
    m_params.CurrentRecord = Record;
    // Stopped is the starting value, so a PrepareReport that returns false needs no case of its
    // own.
    m_lastRun = TRunResult::Stopped;
    m_lastRunError.clear();
    try {
        TrPreparedPages pages;
        TrPageSetup setup;
        // The engine lives inside PrepareReport alone, so the page setup is copied out through the
        // callback. It is read before the caller's Callback has had a chance to change the
        // template.
        const TPrepareCallback first = [&setup, Callback](TrEngine &E) {
            setup = E.Template().PageSetup();
            if (Callback)
                Callback(E);
        };
        if (PrepareReport(ReportID, pages, first)) {
            m_lastRun = TRunResult::Done;
            auto *w = new TrPreviewWindow(pages, GetReportName(ReportID), Owner);
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->SetPageSetup(setup);
            // A refresh runs the template again as this run started it, on the page the user set.
            const TRunMode mode = m_params.RunMode;
            // The handler is stored in the window it refers to, so it holds a weak pointer and not
            // an owner.
            QPointer<TrPreviewWindow> pw(w);
            const TPrepareCallback again = [pw, Callback](TrEngine &E) {
                if (pw && pw->PageSetupChanged())
                    E.Template().SetPageSetup(pw->PageSetup());
                if (Callback)
                    Callback(E);
            };
            // Captures by value, because m_params and the arguments of this call may be gone when
            // the user refreshes. It sets m_params up again for its run and clears them
            // afterwards, also when the run throws.
            w->OnRefresh = [this, ReportID, Record, ContextName, ContextCode, Callback = again, mode](TrPreparedPages &Pages) {
                m_params.Reset();
                m_params.RunMode = mode;
                m_params.ContextName = ContextName;
                m_params.ContextCode = ContextCode;
                m_params.CurrentRecord = Record;
                bool ok = false;
                try {
                    ok = PrepareReport(ReportID, Pages, Callback);
                } catch (...) {
                    m_params.Reset();
                    throw;
                }
                m_params.Reset();
                return ok;
            };
            if (OnShowPreview())
                OnShowPreview()(w);
            else
                w->exec();
        }
    } catch (const EAbort &) {
        m_lastRun = TRunResult::Stopped;
    } catch (const Exception &e) {
        m_lastRun = TRunResult::Failed;
        m_lastRunError = e.Message();
        ShowError(e.Message());
    }
    m_params.Reset();
    m_params.RunMode = TRunMode::rmContext;
}

void TDR::PrintReport(QWidget *Owner, qint64 ReportID, const QVariantMap &Record, const QString &Code)
{
    QString name, context;
    SplitObjectCode(Code, name, context);
    m_params.RunMode = TRunMode::rmContext;
    m_params.ContextName = name;
    m_params.ContextCode = context;
    m_params.CurrentRecord = Record;
    m_lastRun = TRunResult::Stopped;
    m_lastRunError.clear();
    try {
        TrPreparedPages pages;
        if (PrepareReport(ReportID, pages)) {
            // A local window that is not shown here; it serves to ask for the printer. Declining
            // the question leaves the result at Stopped.
            TrPreviewWindow w(pages, GetReportName(ReportID), Owner);
            QPrinter printer(QPrinter::HighResolution);
            if (w.AskPrinter(printer)) {
                PrintPages(printer, pages);
                m_lastRun = TRunResult::Done;
            }
        }
    } catch (const EAbort &) {
        m_lastRun = TRunResult::Stopped;
    } catch (const Exception &e) {
        m_lastRun = TRunResult::Failed;
        m_lastRunError = e.Message();
        ShowError(e.Message());
    }
    m_params.Reset();
}

void TDR::SaveTemplateFile(const TrTemplate &Template, const QString &FileName)
{
    const QByteArray bytes = Template.ToXml();
    // QSaveFile puts the new content in place at commit, so a failed write leaves an existing file
    // as it was.
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(FileName, f.errorString()));
}

void TDR::DesignReport(QWidget *Owner, qint64 ReportID, const QString &Code)
{
    try {
        m_params.ContextCode = Code;
        DesignReport(Owner, ReportID, LoadReportForm(ReportID), 0, -1);
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
}

qint64 TDR::DesignNewReport(QWidget *Owner, qint64 GroupID, qint64 AppID)
{
    TrTemplate t;
    t.Name = QStringLiteral("Новый отчёт");
    // Id 0 marks a template without a row; the result stays 0 if it is never saved to the
    // database.
    return DesignReport(Owner, 0, t, GroupID, AppID);
}

// Designs an existing template or a new one and returns its id. made and state are shared pointers
// because the save handlers live in the designer, which outlasts this call when a hook shows it
// without waiting; the id returned is the one known at that time.
qint64 TDR::DesignReport(QWidget *Owner, qint64 ReportID, const TrTemplate &Template, qint64 GroupID, qint64 AppID)
{
    // A new template has no row until its first save makes one.
    auto made = std::make_shared<qint64>(ReportID);
    try {
        m_params.RunMode = TRunMode::rmDesign;
        const bool readOnly = !CanEditReports();
        const QString name = ReportID > 0 ? GetReportName(ReportID) : Template.Name;
        auto *d = new TrDesigner(Template, name, readOnly, Owner);
        d->setAttribute(Qt::WA_DeleteOnClose);
        // One opening of the designer: once saved under a file name, saves go to that file.
        struct TState
        {
            bool WasSavedAs = false;
            QString LastFileName;
        };
        auto state = std::make_shared<TState>();
        auto saveAsFile = [this, state, name](const TrTemplate &T, bool Ask) {
            state->WasSavedAs = true;
            QString file = state->LastFileName;
            if (Ask || file.isEmpty()) {
                file = AskTemplateFile(SafeFileName(name));
                if (file.isEmpty())
                    return false;
            }
            try {
                SaveTemplateFile(T, file);
            } catch (const Exception &e) {
                ShowError(e.Message());
                return false;
            }
            state->LastFileName = file;
            return true;
        };
        d->OnSaveAs = [saveAsFile](const TrTemplate &T) { return saveAsFile(T, true); };
        d->OnSave = [this, made, name, GroupID, AppID, state, saveAsFile](const TrTemplate &T) {
            if (state->WasSavedAs)
                return saveAsFile(T, false);
            QString error;
            try {
                // The first save of a new template makes the row and stores its id in made; the
                // second finds, say, 42 there and updates that row rather than making another.
                if (*made > 0)
                    SaveReportForm(*made, T);
                else
                    *made = CreateTemplate(GroupID, name, T, AppID);
                return true;
            } catch (const Exception &e) {
                error = e.Message();
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            // The work is never lost without a question.
            if (Confirm(QStringLiteral("При попытке сохранить шаблон в БД возникла ошибка:\n%1\nСохранить шаблон в файл?").arg(error)))
                return saveAsFile(T, false);
            return false;
        };
        if (OnShowDesigner())
            OnShowDesigner()(d);
        else
            d->exec();
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
    m_params.Reset();
    m_params.RunMode = TRunMode::rmContext;
    return *made;
}

// The refresh is put off by the 55 ms timer. A new request restarts it and replaces the window, so
// several close together lead to one refresh, that of the last preview. An object of another kind
// is ignored.
void TDR::RefreshReport(QObject *Preview)
{
    auto *w = qobject_cast<TrPreviewWindow *>(Preview);
    if (!w)
        return;
    m_toRefresh = w;
    m_refreshTimer->start();
}

// Id 42 gives ReportSupport\UserSettings\42.
QString TDR::GetReportSectionName(qint64 ReportID)
{
    return QStringLiteral("ReportSupport\\UserSettings\\%1").arg(ReportID);
}

// A ReportID above 0 is selected at the start. ReportID and Name are written only when a report
// was chosen and confirmed, so otherwise the caller's values stay.
bool TDR::SelectReport(QWidget *Owner, qint64 &ReportID, QString &Name, bool AllApps)
{
    TfrmReportsManager m(this, Owner, true);
    if (AllApps)
        m.PreLoad(ApplicationID(), true);
    if (ReportID > 0)
        m.SetCurrentReport(ReportID);
    const bool ok = OnShowChooser() ? OnShowChooser()(&m) : m.exec() == QDialog::Accepted;
    if (!ok || m.CurrentReportID() <= 0)
        return false;
    ReportID = m.CurrentReportID();
    Name = GetReportName(ReportID);
    return true;
}

// ---- menus ----

void TDR::SetReportsMainMenu(QMenu *Menu)
{
    m_mainMenu = Menu;
    if (Menu) {
        try {
            RefreshReports(true);
        } catch (const std::exception &) {
            // No catalogue (no connection yet): an empty menu.
        }
        RefreshMainMenu();
    }
}

void TDR::RefreshMainMenu()
{
    QMenu *menu = m_mainMenu;
    if (!menu)
        return;
    // Linked submenus that a window put here stay; the rest is made anew.
    for (QAction *a : menu->actions())
        if (!(a->menu() && a->menu()->property("bvxReportCode").isValid())) {
            // actions() returned a copy of the list, so removing during the loop does no harm.
            // Only what the menu owns is deleted, and a submenu takes its own action with it,
            // hence the else.
            menu->removeAction(a);
            if (a->menu() && a->menu()->parent() == menu)
                delete a->menu();
            else if (a->parent() == menu)
                delete a;
        }
    // Without the right to view, no report entries are added and the menu's own action is hidden.
    const bool browse = TbvxPermissions::Allow(QStringLiteral("reports"), avView, QString(), true);
    menu->menuAction()->setVisible(browse);
    if (!browse)
        return;
    if (!menu->actions().isEmpty())
        menu->addSeparator();
    QWidget *owner = menu->window();
    if (CanEditReports()) {
        QAction *a = menu->addAction(QStringLiteral("Настроить отчёты..."));
        a->setObjectName(QStringLiteral("acReportsManager"));
        // Commands carry negative numbers where report entries carry their ids, which keeps the
        // two apart.
        a->setData(-1);
        connect(a, &QAction::triggered, this, [this, owner] { ShowReportsManager(owner); });
    }
    QAction *refresh = menu->addAction(QStringLiteral("Обновить список отчётов"));
    refresh->setObjectName(QStringLiteral("acReportsRefresh"));
    refresh->setData(-2);
    connect(refresh, &QAction::triggered, this, &TDR::Refresh);
    menu->addSeparator();
    // The folder tree from the top; "." folders hidden, empty ones dropped, loops cut.
    std::set<qint64> seen;
    // Fills one menu with the folders and then the reports of one parent, starting from 0. Hiding
    // a folder hides everything below it, and a report whose folder cannot be reached from 0 does
    // not appear. seen ends the recursion when a folder comes up a second time.
    std::function<void(QMenu *, qint64)> level = [&](QMenu *into, qint64 parent) {
        for (const TReportFolder &f : m_folders) {
            if (f.ParentID != parent || f.Name.startsWith(QLatin1Char('.')) || !seen.insert(f.GroupID).second)
                continue;
            auto *sub = new QMenu(f.Name, into);
            // Filled before it is attached, so a folder left empty, for instance because OnAllow
            // refused all its reports, can be dropped unseen.
            level(sub, f.GroupID);
            if (sub->isEmpty())
                delete sub;
            else
                into->addMenu(sub);
        }
        for (const TReportRow &r : m_reports) {
            if (r.GroupID != parent || (OnAllow && !OnAllow(r.ReportID)))
                continue;
            QAction *a = into->addAction(r.Name);
            a->setToolTip(r.Remark);
            a->setData(r.ReportID);
            a->setObjectName(QStringLiteral("acReport%1").arg(r.ReportID));
            // Copied by value: m_reports may be replaced by a reload before the entry is clicked.
            const qint64 id = r.ReportID;
            connect(a, &QAction::triggered, this, [this, id, owner] { ShowCommonReport(owner, id); });
        }
    };
    level(menu, 0);
}

// Frames other than TswDataFrameVST get no entries, and a failure to read the links leaves the
// menu as it was instead of troubling the window.
void TDR::AutoBuildReportsMenu(TswDataFrame *Frame)
{
    auto *grid = qobject_cast<TswDataFrameVST *>(Frame);
    if (!grid)
        return;
    const QString code = MakeObjectCode(ContainerObjectName(Frame), Frame->Context());
    QList<TReportLink> links;
    try {
        links = LinkedReports(code);
    } catch (const std::exception &) {
        return;
    }
    for (const TReportLink &l : links) {
        TbvxAction *a = grid->AddReportToMenu(int(l.ReportID), l.ReportName, l.ReportRemark);
        a->setData(int(l.ReportID));
        connect(a, &QAction::triggered, grid, [grid, a] { grid->DoExecuteReportAction(a); });
    }
}

QVariantMap TDR::RecordOf(TswDataFrame *Frame)
{
    QVariantMap rec;
    TbuDataContainer *c = Frame ? Frame->Container() : nullptr;
    const TbuRecord r = Frame ? Frame->CurrentRecord() : nullptr;
    if (!c || !r)
        return rec;
    TbuFieldList *fields = c->Fields();
    for (int i = 0; i < fields->Count(); ++i) {
        TbuField *f = fields->At(i);
        // A null field still gets its key with an invalid QVariant, so contains() tells a null
        // field from one that is absent.
        rec.insert(f->Name(), f->IsNull(r) ? QVariant() : f->GetAsVariant(r));
    }
    QVariantMap extra;
    if (Frame->OnPrepareReportParams)
        Frame->OnPrepareReportParams(Frame, extra);
    // The frame's own values come last and win over a field of the same name.
    rec.insert(extra);
    return rec;
}

void TDR::LinkMenuWith(QMenu *Menu, const QString &ObjectName, const QString &Context, TPrepareCallback Callback)
{
    if (!Menu)
        return;
    Menu->setProperty("bvxReportCode", MakeObjectCode(ObjectName, Context));
    if (Menu->title().isEmpty())
        Menu->setTitle(QStringLiteral("Отчёты"));
    // The callback lives with the menu.
    auto *holder = new QObject(Menu);
    holder->setObjectName(QStringLiteral("bvxReportCallback"));
    holder->setProperty("set", bool(Callback));
    static QHash<QObject *, TPrepareCallback> callbacks;
    callbacks.insert(holder, std::move(Callback));
    connect(holder, &QObject::destroyed, [holder] { callbacks.remove(holder); });
    Menu->setProperty("bvxReportHolder", QVariant::fromValue(static_cast<QObject *>(holder)));
    m_linked.append(Menu);
    // The menu's signal covers all its entries, so refilling it needs no new connections. Entries
    // without a positive id are not reports and are passed over.
    connect(Menu, &QMenu::triggered, this, [this, Menu](QAction *a) {
        bool ok = false;
        const qint64 id = a->data().toLongLong(&ok);
        if (!ok || id <= 0)
            return;
        QString name, context;
        SplitObjectCode(Menu->property("bvxReportCode").toString(), name, context);
        QObject *h = Menu->property("bvxReportHolder").value<QObject *>();
        ShowContextReport(Menu->window(), id, {}, name, context, h ? callbacks.value(h) : TPrepareCallback());
    });
    FillLinkedMenu(Menu);
}

void TDR::FillLinkedMenu(QMenu *Menu)
{
    // The menu is emptied first, so when the links cannot be read it ends up empty and hidden.
    Menu->clear();
    QList<TReportLink> links;
    try {
        links = LinkedReports(Menu->property("bvxReportCode").toString());
    } catch (const std::exception &) {
    }
    for (const TReportLink &l : links) {
        QAction *a = Menu->addAction(l.ReportName);
        a->setToolTip(l.ReportRemark);
        a->setData(l.ReportID);
    }
    Menu->menuAction()->setVisible(!Menu->isEmpty());
}

void TDR::RefreshLinkedMenues()
{
    // A destroyed menu leaves a null pointer in the list; these go first because FillLinkedMenu
    // uses its argument unchecked.
    m_linked.removeAll(nullptr);
    for (const QPointer<QMenu> &m : m_linked)
        FillLinkedMenu(m);
}
