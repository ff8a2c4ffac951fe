#pragma once
// The template manager: the folders of the running program, the templates and sub-folders of
// the chosen folder (list or table view) and the context codes with the templates linked to
// them; folders, templates and links are moved by drag and drop. A template is code that runs
// in every user's session, so loading one from a file needs the right to edit templates and
// shows its queries and script before anything is stored. In select mode (the template chooser)
// it changes nothing and nothing can be dragged.

#include "reports/data/report_store.h"

#include <QDialog>
#include <QTreeWidget>

#include <functional>

class QAction;
class QMimeData;
class TDR;
class TfrmReportsManager;

// A node of the manager's trees: which tree, its kind and its ids.
struct TReportNode
{
    enum TTree { Folders = 0, Templates = 1, Links = 2 };
    int Tree = Folders;
    // Folders: 1 the top node, 2 an application (all applications shown), 3 a folder.
    // Templates: -1 "..", 0 a folder, 1 a template.
    // Links: 3 a context code, 4 a template linked to it.
    int Kind = 0;
    qint64 ID = 0;    // folder, template or code id (0: the top level)
    qint64 ObjID = 0; // a linked template's code
};

// The trees of the manager: their drags carry nodes, their drops ask the manager.
class TReportTree : public QTreeWidget
{
    Q_OBJECT
public:
    TReportTree(TfrmReportsManager *Manager, int Tree, QWidget *Parent);
    static TReportNode NodeOf(const QTreeWidgetItem *Item);
    QMimeData *MimeFor(const QList<QTreeWidgetItem *> &Items) const { return mimeData(Items); }

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &Items) const override;
    void startDrag(Qt::DropActions Actions) override;
    void dragEnterEvent(QDragEnterEvent *E) override;
    void dragMoveEvent(QDragMoveEvent *E) override;
    void dropEvent(QDropEvent *E) override;

private:
    TfrmReportsManager *m_manager;
    int m_tree;
};

class TfrmReportsManager : public QDialog
{
    Q_OBJECT
public:
    TfrmReportsManager(TDR *Dr, QWidget *Parent = nullptr, bool SelectMode = false);

    // Before showing: the current application and whether every application's folders are
    // shown (application nodes on top) or only that one's.
    void PreLoad(qint64 ApplicationID, bool ShowAllApps);
    bool ShowAllApps() const { return m_allApps; }
    qint64 CurrentAppID() const { return m_appID; }
    void Rebuild();
    bool SelectMode() const { return m_select; }
    bool ReadOnly() const;
    qint64 CurrentGroupID() const { return m_groupID; }
    qint64 CurrentReportID() const;
    void SetCurrentReport(qint64 ReportID);
    void SetCurrentGroup(qint64 GroupID);
    // The templates selected in the template tree.
    QList<qint64> SelectedReportIDs() const;

    void CreateFolder();
    void RenameFolder();
    void CreateTemplate();
    void CopyTemplate();
    void EditTemplate();
    // "Свойства шаблона" of the selected template; read-only without the right to edit.
    bool TemplateProperties();
    void PreviewTemplate();
    // The context code that designing and viewing pass: the linked template's code in the link tree.
    QString CurrentContextCode() const;
    // One file chosen by AskFile; LoadFiles imports several at once.
    bool LoadFromFile();
    // One file's template as a new row through the properties dialog; Cancel stores nothing.
    bool LoadFileThroughProperties(const QString &File);
    // A new row of Props holding Body, made when the properties dialog ends with OK; its id, else 0.
    qint64 InsertThroughProperties(const TReportProps &Props, const class TrTemplate &Body);
    bool ImportReportFiles(const QStringList &Files);
    // The selected template into its file, or several into a folder (AskFolder).
    bool SaveToFile();
    int ExportReports(const QList<qint64> &IDs, const QString &Folder);
    // "Загрузить вместо выделенного...": a file's template becomes the selected one's.
    bool LoadInsteadOfSelected();
    // Deletes the folder or the template of the tree that had the focus last.
    void DeleteTemplate();
    // The focused folder (a folder row of the list, else the folder tree's), after the question.
    void DeleteFolder();
    // The selected templates of the list, after one question; the nearest row stays current.
    void DeleteReports();
    // Shows and enables the commands for what is focused and selected, the mode and the rights.
    void UpdateActions();
    QAction *Action(const char *Name) const;
    // Runs a command when it is shown and enabled.
    bool Fire(const char *Name);
    // The folder the folder commands work on (0: the top); -1 when no folder is focused.
    qint64 FocusedFolderID() const;
    // The context menus of the three trees.
    class QMenu *pmFolders = nullptr, *pmReports = nullptr, *pmLinks = nullptr, *mnuView = nullptr;
    void GoToLinkedTemplate();
    void DeleteLink();
    void SetTableView(bool Table);
    bool TableView() const { return m_table; }
    // The folder and link panes ("Папки", "Связи"); the link pane stays hidden in select mode.
    void ShowFolders(bool Show);
    void ShowLinks(bool Show);
    // Pane sizes and view style in the settings (section "ReportsManager"), kept between runs.
    void LoadState();
    void SaveState();
    class QSplitter *Splitter() const { return m_split; }

    // Drag and drop, as the trees ask: the sources (the first is the focused row) onto a node.
    bool DragAllowed(const TReportNode &Source) const;
    bool CanDrop(const TReportNode &Source, const TReportNode &Target) const;
    bool Drop(const QList<TReportNode> &Sources, const TReportNode &Target, bool Copy);

    TReportTree *Folders() const { return m_folders; }
    TReportTree *Templates() const { return m_templates; }
    TReportTree *Links() const { return m_links; }
    QTreeWidgetItem *FindItem(QTreeWidget *Tree, int Kind, qint64 ID) const;

    // Seams (dialogs): a text typed by the user, a file to open or to save, several files to
    // open, a folder, the import confirmation that shows what the templates would run, an
    // OK/Cancel question and messages.
    std::function<QString(const QString &Caption, const QString &Initial)> AskText;
    std::function<QString(bool Save)> AskFile;
    std::function<QStringList()> AskFiles;
    std::function<QString()> AskFolder;
    std::function<bool(const QString &Details)> ConfirmImport;
    std::function<bool(const QString &Question)> Confirm;
    std::function<void(const QString &)> ShowInfo;
    std::function<void(const QString &)> ShowError;
    // Shows the properties dialog modally; true on OK.
    std::function<bool(class TfrmReport &)> ShowProperties;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void done(int Result) override;
    void showEvent(QShowEvent *Event) override;

private:
    // The catalogue the trees show: the running program's, or every application's.
    const QList<TReportFolder> &CatFolders() const;
    const QList<TReportRow> &CatReports() const;
    qint64 AppOfFolder(qint64 GroupID) const;
    // A drop target's folder (0: an application's top) and application.
    qint64 TargetGroup(const TReportNode &T) const;
    qint64 TargetApp(const TReportNode &T) const;
    qint64 SourceApp(const TReportNode &S) const;
    void FillTemplates();
    void FillLinks();
    bool IsInside(qint64 Folder, qint64 Ancestor) const;
    qint64 ParentOf(qint64 GroupID) const;
    QStringList FolderReportNames() const;
    qint64 AddTemplate(const QString &Name, const class TrTemplate &Template);
    void ActivateTemplateRow(QTreeWidgetItem *Item);
    TDR *m_dr;
    bool m_select;
    bool m_table = false;
    bool m_allApps = false;
    bool m_stateLoaded = false;
    // Saved pane widths, applied once the splitter has its width.
    int m_wantFolders = -1, m_wantLinks = -1;
    void ApplyPaneSizes();
    qint64 m_appID = 0;
    qint64 m_groupID = 0;
    QList<TReportFolder> m_allFolders;
    QList<TReportRow> m_allReports;
    QList<QPair<qint64, QString>> m_apps;
    class QSplitter *m_split = nullptr;
    QTreeWidget *m_lastTree = nullptr;
    TReportTree *m_folders, *m_templates, *m_links;
    class QPushButton *btnOk = nullptr;
};
