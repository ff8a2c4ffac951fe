#pragma once
// The template manager: the folders of the running program, the templates of the chosen folder
// and the report menus they are linked to; new folders and templates, the designer, a preview,
// and templates to and from files. A template is code that runs in every user's session, so
// loading one from a file needs the right to edit templates and shows its queries and script
// before anything is stored.

#include <QDialog>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class TDR;

class TfrmReportsManager : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmReportsManager(TDR *Dr, QWidget *Parent = nullptr);

    void Rebuild();
    qint64 CurrentGroupID() const { return m_groupID; }
    qint64 CurrentReportID() const;
    void SetCurrentReport(qint64 ReportID);

    void CreateFolder();
    void CreateTemplate();
    void EditTemplate();
    void PreviewTemplate();
    bool LoadFromFile();
    bool SaveToFile();
    void DeleteTemplate();

    QTreeWidget *Folders() const { return m_folders; }
    QTreeWidget *Templates() const { return m_templates; }
    QTreeWidget *Links() const { return m_links; }

    // Seams (dialogs): a text typed by the user, a file to open or to save, and the import
    // confirmation that shows what the template would run.
    std::function<QString(const QString &Caption, const QString &Initial)> AskText;
    std::function<QString(bool Save)> AskFile;
    std::function<bool(const QString &Details)> ConfirmImport;
    std::function<void(const QString &)> ShowError;

private:
    void FillTemplates();
    TDR *m_dr;
    qint64 m_groupID = 0;
    QTreeWidget *m_folders, *m_templates, *m_links;
};
