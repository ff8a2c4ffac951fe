#pragma once
// The template manager: the folders of the running program, the templates and sub-folders of
// the chosen folder (list or table view) and the context codes with the templates linked to
// them; folders, templates and links are moved by drag and drop. A template is code that runs
// in every user's session, so loading one from a file needs the right to edit templates and
// shows its queries and script before anything is stored. In select mode (the template chooser)
// it changes nothing and nothing can be dragged.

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
    // Folders: 1 the top node, 3 a folder. Templates: -1 "..", 0 a folder, 1 a template.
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
    // One file chosen by AskFile; LoadFiles imports several at once.
    bool LoadFromFile();
    bool ImportReportFiles(const QStringList &Files);
    // The selected template into its file, or several into a folder (AskFolder).
    bool SaveToFile();
    int ExportReports(const QList<qint64> &IDs, const QString &Folder);
    // "Загрузить вместо выделенного...": a file's template becomes the selected one's.
    bool LoadInsteadOfSelected();
    // Deletes the folder or the template of the tree that had the focus last.
    void DeleteTemplate();
    void DeleteFolder();
    void GoToLinkedTemplate();
    void DeleteLink();
    void SetTableView(bool Table);
    bool TableView() const { return m_table; }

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

private:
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
    qint64 m_groupID = 0;
    QTreeWidget *m_lastTree = nullptr;
    TReportTree *m_folders, *m_templates, *m_links;
};
