// The reports manager's commands on folders and templates: making, copying, the files they are read
// from and written to, deleting, and the moves by drag and drop (see reports_manager.h).
#include "reports/reports_manager.h"

#include "reports/report_properties.h"
#include "reports/report_module.h"
#include "session/permissions.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidgetItemIterator>

// Collects the template names of the current folder from the loaded catalogue, so that both import
// paths can hand them to UniqueReportName. The application is compared as well as the folder,
// because folder 0 stands for the top level of every application and would otherwise mix their
// names.
QStringList TfrmReportsManager::FolderReportNames() const
{
    QStringList names;
    for (const TReportRow &r : CatReports())
        if (r.GroupID == m_groupID && r.ApplicationID == m_appID)
            names << r.Name;
    return names;
}

// Makes a folder below the current one and then makes the new folder current. A name of blanks
// ends the command in the same way as an empty one, since the text is trimmed before the test.
void TfrmReportsManager::CreateFolder()
{
    if (m_select || !m_dr->Allow(QStringLiteral("report_groups"), avNew))
        return;
    const QString name = AskText(QStringLiteral("Название папки"), QString()).trimmed();
    if (name.isEmpty())
        return;
    try {
        // The current folder changes after the store call has returned. A failed creation
        // therefore leaves m_groupID as it was, and Rebuild runs with the new folder already
        // current.
        m_groupID = m_dr->CreateFolder(m_groupID, name, m_appID);
        Rebuild();
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
}

void TfrmReportsManager::RenameFolder()
{
    // The folder row of the list when the list was entered last, else the current folder.
    const qint64 id = FocusedFolderID();
    // The test id <= 0 covers two cases of FocusedFolderID: 0 for the top level, which has no row
    // to rename, and -1 for no focused folder.
    if (m_select || id <= 0 || !m_dr->Allow(QStringLiteral("report_groups"), avEdit))
        return;
    QString old;
    for (const TReportFolder &f : CatFolders())
        if (f.GroupID == id)
            old = f.Name;
    const QString name = AskText(QStringLiteral("Название папки"), old).trimmed();
    // An unchanged name ends here, so the catalogue is not written for nothing.
    if (name.isEmpty() || name == old)
        return;
    try {
        // RenameGroup takes the parent together with the name. The present parent is looked up and
        // passed back so that renaming does not move the folder.
        const qint64 parent = ParentOf(id);
        m_dr->ChangeCatalogue([&] { TReportStore::RenameGroup(id, parent, name); });
        Rebuild();
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
}

// Creates the row in the current folder and application. Nothing is caught here, so a caller has
// to handle the exception of a failed creation.
qint64 TfrmReportsManager::AddTemplate(const QString &Name, const TrTemplate &Template)
{
    return m_dr->CreateTemplate(m_groupID, Name, Template, m_appID);
}

void TfrmReportsManager::CreateTemplate()
{
    if (m_select || !m_dr->Allow(QStringLiteral("reports"), avNew))
        return;
    // The designer's first save makes the row in the current folder; an unsaved close leaves none.
    if (const qint64 made = m_dr->DesignNewReport(this, m_groupID, m_appID))
        SetCurrentReport(made);
}

// Copies a template through the same dialog and unit of work as an import from a file: the
// source's properties become the dialog's starting values and its body is passed beside them.
void TfrmReportsManager::CopyTemplate()
{
    const qint64 id = CurrentReportID();
    if (m_select || !id || !m_dr->Allow(QStringLiteral("reports"), avNew))
        return;
    try {
        TReportProps props;
        if (!TReportStore::ReportProps(id, props))
            throw EbvxException(QStringLiteral("Шаблон отчёта с кодом %1 не найден").arg(id));
        // A new row of the source's values: no key, author, changer or dates of its own yet.
        props.ReportID = 0;
        // "Счёт" is offered as "Счёт (копия)", and copying that one again adds the suffix a second
        // time. It is a starting value for the dialog, whose own values are what gets stored.
        props.Name += QStringLiteral(" (копия)");
        props.CreatedDt = props.ChangedDt = QDateTime();
        props.OwnerName.clear();
        props.ChangerName.clear();
        // The source's body is loaded as an argument, before the dialog opens. A template that
        // cannot be loaded therefore ends in the error message before the user has filled anything
        // in.
        if (const qint64 made = InsertThroughProperties(props, m_dr->LoadReportForm(id)))
            SetCurrentReport(made);
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
}

// Shared end of copying and of importing one file. The dialog calls OnSave with the edited values,
// OnSave writes the row and the template, and the new id comes back through a captured variable.
qint64 TfrmReportsManager::InsertThroughProperties(const TReportProps &Props, const TrTemplate &Body)
{
    TfrmReport dlg(Props, TReportStore::States(), true, this);
    dlg.SetCompanies(TReportStore::Companies(), TReportStore::CompanyInfos(), TReportStore::UserCompanyInfoID() > 0);
    dlg.ShowError = ShowError;
    // Written inside OnSave and read after the dialog has closed, so it has to outlive the
    // callback. It stays 0 when OnSave does not run.
    qint64 made = 0;
    const qint64 app = m_appID;
    // The row and its template are one unit: Cancel, or a failure, leaves nothing behind.
    dlg.OnSave = [&](const TReportProps &P) {
        m_dr->ChangeCatalogue([&] {
            made = TReportStore::CreateReport(app, P.GroupID, P.Name, P.Remark);
            // CreateReport takes just the application, folder, name and remark. The state and the
            // companies need this second write to the same row, and both later steps need the id
            // that CreateReport returned.
            TReportStore::UpdateReport(made, P.GroupID, P.Name, P.Remark, P.StateCh, P.CompanyID, P.CompanyInfoID);
            TReportStore::SaveTemplate(made, Body.ToXml(), Body.Version);
        });
    };
    // ShowProperties replaces the modal loop when it is set. It gets the dialog by reference, so
    // it can fill the fields and trigger OnSave as a user would.
    const bool ok = ShowProperties ? ShowProperties(dlg) : dlg.exec() == QDialog::Accepted;
    return ok ? made : 0;
}

// Opens the designer with the code chosen in the link tree as context, then selects the template
// again, whether or not anything was saved.
void TfrmReportsManager::EditTemplate()
{
    if (const qint64 id = CurrentReportID()) {
        m_dr->DesignReport(this, id, CurrentContextCode());
        SetCurrentReport(id);
    }
}

// Edits the properties of an existing row and leaves its template body alone. False means that no
// template is current, that the dialog was cancelled or that an error was shown.
bool TfrmReportsManager::TemplateProperties()
{
    const qint64 id = CurrentReportID();
    if (!id)
        return false;
    try {
        TReportProps props;
        if (!TReportStore::ReportProps(id, props))
            throw EbvxException(QStringLiteral("Шаблон отчёта с кодом %1 не найден").arg(id));
        TfrmReport dlg(props, TReportStore::States(), false, this);
        dlg.SetCompanies(TReportStore::Companies(), TReportStore::CompanyInfos(), TReportStore::UserCompanyInfoID() > 0);
        // The text fields become read-only instead of disabled, so their text can still be
        // selected and copied. Combo boxes have no such mode and are disabled. With OK disabled as
        // well, the button cannot lead to OnSave.
        if (ReadOnly()) {
            dlg.edName->setReadOnly(true);
            dlg.memRemark->setReadOnly(true);
            dlg.cmbState->setEnabled(false);
            dlg.cbCompany->setEnabled(false);
            dlg.cbCompanyInfo->setEnabled(false);
            dlg.Buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
        }
        dlg.ShowError = ShowError;
        // Saving uses the id carried in P, so the row written is the one the dialog was opened on
        // even if the tree's current row has changed meanwhile.
        dlg.OnSave = [this](const TReportProps &P) {
            m_dr->ChangeCatalogue([&] { TReportStore::UpdateReport(P.ReportID, P.GroupID, P.Name, P.Remark, P.StateCh,
                                                                  P.CompanyID, P.CompanyInfoID); });
        };
        const bool ok = ShowProperties ? ShowProperties(dlg) : dlg.exec() == QDialog::Accepted;
        if (ok)
            SetCurrentReport(id);
        return ok;
    } catch (const Exception &e) {
        ShowError(e.Message());
        return false;
    }
}

void TfrmReportsManager::PreviewTemplate()
{
    if (const qint64 id = CurrentReportID())
        m_dr->ShowCommonReport(this, id, CurrentContextCode());
}

namespace {

// Reads and parses the file without storing anything. A file that cannot be opened becomes an
// exception with the system's reason, which the callers turn into a message.
TrTemplate ReadTemplateFile(const QString &File)
{
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(File, f.errorString()));
    return TrTemplate::FromXml(f.readAll());
}

// What a template would run, for the user to see before it is stored.
QString CodeOf(const TrTemplate &T, const QString &Title)
{
    // The two- and three-string forms of arg used below replace all their markers in one pass. A
    // query containing like '%1%' is thus shown as written; chained single calls would substitute
    // into the query text itself.
    QString details;
    for (const TrDataSetDef &d : T.DataSets) {
        if (!d.Sql.isEmpty())
            details += QStringLiteral("-- %1\n%2\n\n").arg(d.Name, d.Sql);
        // The data components' own queries and conditions run too.
        for (const char *prop : {"SQLSelect", "WhereCondition", "Query"})
            if (!d.Props.value(QLatin1String(prop)).trimmed().isEmpty())
                details += QStringLiteral("-- %1.%2\n%3\n\n").arg(d.Name, QLatin1String(prop), d.Props.value(QLatin1String(prop)));
    }
    if (!T.Script.isEmpty())
        details += QStringLiteral("-- сценарий\n") + T.Script + QLatin1Char('\n');
    // A template with nothing to run still gets a line of its own, so the confirmation names every
    // file and does not leave a bare title.
    if (details.isEmpty())
        details = QStringLiteral("Шаблон без запросов и сценария.\n");
    // The details are appended after arg has run on the title line, so percent signs in queries or
    // script are not taken for markers.
    return QStringLiteral("==== %1\n").arg(Title) + details;
}

} // namespace

// Chooses the file and leaves the rest to LoadFileThroughProperties. An empty path means that the
// choice was cancelled.
bool TfrmReportsManager::LoadFromFile()
{
    if (ReadOnly())
        return false;
    const QString file = AskFile(false);
    if (file.isEmpty())
        return false;
    return LoadFileThroughProperties(file);
}

// Reads the file, shows its code, then opens the properties dialog; the row is written when that
// dialog saves. The mode is checked here again because the method is public and can be called
// without LoadFromFile.
bool TfrmReportsManager::LoadFileThroughProperties(const QString &File)
{
    if (ReadOnly())
        return false;
    try {
        const TrTemplate t = ReadTemplateFile(File);
        if (!ConfirmImport(CodeOf(t, QFileInfo(File).fileName())))
            return false;
        TReportProps props;
        props.GroupID = m_groupID;
        props.StateCh = QStringLiteral("I");
        // The name is derived from the file and from the names already in the folder, and is a
        // suggestion that the dialog can change.
        props.Name = UniqueReportName(File, FolderReportNames(), QDate::currentDate());
        const qint64 made = InsertThroughProperties(props, t);
        // Zero means the dialog was left without OK. That is not an error, so no message is shown.
        if (!made)
            return false;
        SetCurrentReport(made);
        return true;
    } catch (const Exception &e) {
        ShowError(e.Message());
        return false;
    }
}

// Works in three steps: read every file, ask once about all of them, then store them in one unit.
// A file that cannot be read stops the import before the question and before any write.
bool TfrmReportsManager::ImportReportFiles(const QStringList &Files)
{
    if (ReadOnly() || Files.isEmpty())
        return false;
    QList<qint64> added;
    try {
        // Runs parallel to Files: templates[i] is the body of Files[i]. The storing loop relies on
        // this, so no file may be skipped while reading.
        QList<TrTemplate> templates;
        QString details;
        for (const QString &file : Files) {
            templates.append(ReadTemplateFile(file));
            details += CodeOf(templates.last(), QFileInfo(file).fileName());
        }
        if (!ConfirmImport(details))
            return false;
        // All the files or none: a failed one takes the others back out.
        QStringList names = FolderReportNames();
        m_dr->ChangeCatalogue([&] {
            for (qsizetype i = 0; i < Files.size(); ++i) {
                const QString name = UniqueReportName(Files[i], names, QDate::currentDate());
                // Each new name joins the list at once. For a/Счёт.xml and b/Счёт.xml the second
                // call thereby sees the name given to the first, which the loaded catalogue does
                // not hold yet.
                names << name;
                const qint64 id = TReportStore::CreateReport(m_appID, m_groupID, name, QString());
                TReportStore::SaveTemplate(id, templates[i].ToXml(), templates[i].Version);
                added << id;
            }
        });
    } catch (const Exception &e) {
        // The ids were collected before the failure. If the third of three files fails, two ids
        // are here although their rows were taken back, so they must not reach the selection code
        // below.
        added.clear();
        ShowError(e.Message());
    }
    if (added.isEmpty())
        return false;
    SetCurrentReport(added.last());
    // SetCurrentReport has made the last import current. The selection is then rebuilt by hand so
    // that all imported templates are marked, not just that one.
    m_templates->clearSelection();
    for (qint64 id : added)
        if (QTreeWidgetItem *i = FindItem(m_templates, 1, id))
            i->setSelected(true);
    return added.size() == Files.size();
}

// Replaces the body of the current template while its id stays the same. There are two questions:
// one about replacing, before a file is chosen, and one showing the code of the file that was
// read.
bool TfrmReportsManager::LoadInsteadOfSelected()
{
    const qint64 id = CurrentReportID();
    if (m_select || id <= 0 || !m_dr->Allow(QStringLiteral("reports"), avEdit))
        return false;
    if (!Confirm(QStringLiteral("Выделенный шаблон будет заменён, продолжить?")))
        return false;
    const QString file = AskFile(false);
    if (file.isEmpty())
        return false;
    try {
        const TrTemplate t = ReadTemplateFile(file);
        if (!ConfirmImport(CodeOf(t, QFileInfo(file).fileName())))
            return false;
        m_dr->SaveReportForm(id, t);
        SetCurrentReport(id);
        return true;
    } catch (const Exception &e) {
        ShowError(e.Message());
        return false;
    }
}

bool TfrmReportsManager::SaveToFile()
{
    const QList<qint64> ids = SelectedReportIDs();
    if (ids.size() > 1) {
        QString folder = AskFolder();
        if (folder.isEmpty())
            return false;
        // "/data/out//" becomes "/data/out", while a lone "/" is kept, because cutting it would
        // leave an empty path.
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        // Success means every selected template was written: with three selected and two saved the
        // result is false, although the two files remain.
        return ExportReports(ids, folder) == ids.size();
    }
    // With one selected row or none, the current template is written and the user chooses the full
    // file name instead of a folder.
    const qint64 id = CurrentReportID();
    if (!id)
        return false;
    const QString file = AskFile(true);
    if (file.isEmpty())
        return false;
    try {
        TDR::SaveTemplateFile(m_dr->LoadReportForm(id), file);
        return true;
    } catch (const Exception &e) {
        ShowError(e.Message());
        return false;
    }
}

// Writes the templates one after another and returns how many were written. The first failure ends
// the loop; files already written stay in the folder.
int TfrmReportsManager::ExportReports(const QList<qint64> &IDs, const QString &Folder)
{
    int saved = 0;
    try {
        for (qint64 id : IDs) {
            // The test for a taken name looks at the disk. Files written earlier in this loop
            // count too, so two templates whose names give the same file name do not overwrite
            // each other.
            const QString path = UniqueFileName(Folder, SafeFileName(m_dr->GetReportName(id)), CurrentReportID(),
                                                [](const QString &P) { return QFileInfo::exists(P); });
            TDR::SaveTemplateFile(m_dr->LoadReportForm(id), path);
            ++saved;
        }
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
    // Runs after a failure as well, so the user sees the error first and then how many files were
    // written before it.
    ShowInfo(QStringLiteral("Сохранено файлов: %1").arg(saved));
    return saved;
}

// Sends the command to the tree focused last. A focused top level gives 0 and still goes to
// DeleteFolder, which refuses it; testing for > 0 here would let the command fall through to the
// selected templates.
void TfrmReportsManager::DeleteTemplate()
{
    if (m_lastTree == m_links)
        DeleteLink();
    else if (FocusedFolderID() >= 0)
        DeleteFolder();
    else
        DeleteReports();
}

void TfrmReportsManager::DeleteReports()
{
    if (m_select || !m_dr->Allow(QStringLiteral("reports"), avDelete))
        return;
    QList<qint64> ids = SelectedReportIDs();
    // Without a selection the current template is taken, so the command also works when a row has
    // the focus but is not marked.
    if (ids.isEmpty() && CurrentReportID() > 0)
        ids << CurrentReportID();
    if (ids.isEmpty())
        return;
    if (!Confirm(ids.size() == 1 ? QStringLiteral("Вы действительно хотите удалить шаблон?")
                                 : QStringLiteral("Вы действительно хотите удалить выделенные шаблоны?")))
        return;
    // The row nearest to the focused one that stays: the next, else the one before.
    qint64 next = 0;
    // The neighbour is found before the deletion, while the rows still exist. Without a current
    // item the index is -1, neither loop runs, and next stays 0.
    const int at = m_templates->indexOfTopLevelItem(m_templates->currentItem());
    auto staying = [&](int I) {
        const TReportNode n = TReportTree::NodeOf(m_templates->topLevelItem(I));
        return n.Kind == 1 && !ids.contains(n.ID);
    };
    // Looks downwards first, then upwards. With templates T1 to T4, T3 and T4 selected and T3
    // focused, this loop finds nothing and the next one stops at T2. Folder rows and ".." are
    // passed over because their kind is not 1.
    for (int i = at + 1; at >= 0 && i < m_templates->topLevelItemCount() && !next; ++i)
        if (staying(i))
            next = TReportTree::NodeOf(m_templates->topLevelItem(i)).ID;
    for (int i = at - 1; i >= 0 && !next; --i)
        if (staying(i))
            next = TReportTree::NodeOf(m_templates->topLevelItem(i)).ID;
    try {
        // One unit for all the ids: when one deletion is refused, the earlier ones are undone with
        // it.
        m_dr->ChangeCatalogue([&] {
            for (qint64 id : ids)
                TReportStore::DeleteReport(id);
        });
    } catch (const Exception &e) {
        ShowError(e.Message());
        Rebuild();
        return;
    }
    if (next)
        SetCurrentReport(next);
    else
        Rebuild();
}

void TfrmReportsManager::DeleteFolder()
{
    const qint64 id = FocusedFolderID();
    if (m_select || id <= 0 || !m_dr->Allow(QStringLiteral("report_groups"), avDelete))
        return;
    if (!Confirm(QStringLiteral("Вы действительно хотите удалить папку?")))
        return;
    // Read before the deletion, because afterwards the catalogue no longer holds the folder from
    // which its parent could be found.
    const qint64 parent = ParentOf(id);
    try {
        // A folder that still holds folders or templates is refused by the database.
        m_dr->ChangeCatalogue([&] { TReportStore::DeleteGroup(id); });
        // The current folder moves up just when it is the one deleted. Deleting a folder row
        // inside the open folder leaves that folder open.
        if (id == m_groupID)
            m_groupID = parent;
        Rebuild();
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
}

// In a link node ID is the template and ObjID the context code, so ID is what gets selected. On a
// context code row nothing happens.
void TfrmReportsManager::GoToLinkedTemplate()
{
    const TReportNode n = TReportTree::NodeOf(m_links->currentItem());
    if (m_links->currentItem() && n.Kind == 4)
        SetCurrentReport(n.ID);
}

// Removes one template from one context code; the template itself stays. This asks for the edit
// right on links, not for a delete right.
void TfrmReportsManager::DeleteLink()
{
    QTreeWidgetItem *node = m_links->currentItem();
    const TReportNode n = TReportTree::NodeOf(node);
    if (m_select || !node || n.Kind != 4 || !m_dr->Allow(QStringLiteral("report_links"), avEdit))
        return;
    if (!Confirm(QStringLiteral("Вы действительно хотите удалить связь?")))
        return;
    // The node focused next: the next sibling, else the node above.
    QTreeWidgetItem *parent = node->parent();
    const int at = parent ? parent->indexOfChild(node) : -1;
    // With links A, B and C below a code, deleting B picks C, deleting C picks B, and deleting a
    // sole link picks the code's own row.
    QTreeWidgetItem *near = parent && at + 1 < parent->childCount() ? parent->child(at + 1) : m_links->itemAbove(node);
    // The node's values are copied because the tree is refilled below and its items may be gone by
    // then. After that, near is just tested for null and must not be dereferenced.
    const TReportNode focus = TReportTree::NodeOf(near);
    try {
        m_dr->ChangeCatalogue([&] { TReportStore::UnlinkReport(n.ID, n.ObjID); });
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
    // Refilled after a failure too, so the tree shows the stored links either way.
    FillLinks();
    if (near)
        for (QTreeWidgetItemIterator it(m_links); *it; ++it) {
            const TReportNode k = TReportTree::NodeOf(*it);
            // All three values are compared because a template can be linked to several codes:
            // such rows share Kind and ID and differ in ObjID.
            if (k.Kind == focus.Kind && k.ID == focus.ID && k.ObjID == focus.ObjID) {
                m_links->setCurrentItem(*it);
                m_links->scrollToItem(*it);
                break;
            }
        }
}

// ---- drag and drop ----

bool TfrmReportsManager::DragAllowed(const TReportNode &Source) const
{
    if (ReadOnly())
        return false;
    // Kind has a meaning only together with the tree: 3 is a folder in the folder tree but a
    // context code in the link tree. The tree is therefore decided first.
    switch (Source.Tree) {
    case TReportNode::Folders:
        return Source.Kind == 3;
    case TReportNode::Templates:
        // The ".." row has kind -1 and cannot be dragged.
        return Source.Kind == 0 || Source.Kind == 1;
    default:
        return Source.Kind == 4;
    }
}

// Decides whether one node may land on another, without changing anything. Drop repeats this check
// for its first source, so a rule added here also holds for the move itself.
bool TfrmReportsManager::CanDrop(const TReportNode &Source, const TReportNode &Target) const
{
    if (!DragAllowed(Source))
        return false;
    // A folder can be dragged from the folder tree or from the list, with a different kind number
    // in each. The flags below hide that difference from the rules that follow.
    const bool sourceFolder = (Source.Tree == TReportNode::Folders && Source.Kind == 3) || (Source.Tree == TReportNode::Templates && Source.Kind == 0);
    const bool sourceTemplate = Source.Tree == TReportNode::Templates && Source.Kind == 1;
    const bool sourceLink = Source.Tree == TReportNode::Links && Source.Kind == 4;
    const bool targetFolder = (Target.Tree == TReportNode::Folders && (Target.Kind == 1 || Target.Kind == 2 || Target.Kind == 3)) ||
                              (Target.Tree == TReportNode::Templates && Target.Kind == 0);
    const bool targetCode = Target.Tree == TReportNode::Links && Target.Kind == 3;
    if (Source.Tree == Target.Tree && Source.Kind == Target.Kind && Source.ID == Target.ID && Source.ObjID == Target.ObjID)
        return false; // onto itself
    // Folders and templates stay within their application.
    if ((sourceFolder || sourceTemplate) && targetFolder && SourceApp(Source) != TargetApp(Target))
        return false;
    const qint64 group = TargetGroup(Target);
    // If folder 5 lies in folder 2, dropping it on 2 is refused because it is there already, and
    // dropping it on folder 7 inside 5 is refused because that would make a loop.
    if (sourceFolder)
        // Not where it lies already, not onto itself nor anywhere inside it.
        return targetFolder && ParentOf(Source.ID) != group && !IsInside(group, Source.ID);
    if (sourceTemplate) {
        if (targetCode)
            return true;
        if (!targetFolder)
            return false;
        // The present folder comes from the catalogue, since a node does not carry it. A template
        // not found there cannot be dropped.
        for (const TReportRow &r : CatReports())
            if (r.ReportID == Source.ID)
                return r.GroupID != group;
        return false;
    }
    // ObjID is the code the link hangs on now, so a link {ID 12, ObjID 3} can go to any code
    // except 3.
    if (sourceLink)
        return targetCode && Target.ID != Source.ObjID;
    return false;
}

// Asks, stores and then selects the result. Only the first source is checked by CanDrop; in a move
// of several, the loop checks each folder for itself. Copy matters for links alone, as folders and
// templates are moved.
bool TfrmReportsManager::Drop(const QList<TReportNode> &Sources, const TReportNode &Target, bool Copy)
{
    if (Sources.isEmpty() || !CanDrop(Sources.first(), Target))
        return false;
    const TReportNode &S = Sources.first();
    try {
        if (Target.Tree == TReportNode::Links) {
            // A link to the target code, unless there is one.
            for (const TReportLink &l : m_dr->Links())
                if (l.ReportID == S.ID && l.ObjID == Target.ID) {
                    // The link exists already, so either answer stores nothing; agreeing brings
                    // the message that says why.
                    if (Confirm(S.Tree == TReportNode::Links ? (Copy ? QStringLiteral("Копировать связь?") : QStringLiteral("Переместить связь?"))
                                                             : QStringLiteral("Создать связь?")))
                        ShowInfo(QStringLiteral("Связь уже есть"));
                    return false;
                }
            // A template row and a link row both keep the template's id in ID. That is why
            // creating and copying a link end in the same store call, while moving one also needs
            // the old code.
            if (S.Tree == TReportNode::Templates) {
                if (!Confirm(QStringLiteral("Создать связь?")))
                    return false;
                m_dr->ChangeCatalogue([&] { TReportStore::LinkReportObj(S.ID, Target.ID); });
            } else if (Copy) {
                if (!Confirm(QStringLiteral("Копировать связь?")))
                    return false;
                m_dr->ChangeCatalogue([&] { TReportStore::LinkReportObj(S.ID, Target.ID); });
            } else {
                if (!Confirm(QStringLiteral("Переместить связь?")))
                    return false;
                m_dr->ChangeCatalogue([&] { TReportStore::MoveLink(S.ID, S.ObjID, Target.ID); });
            }
            FillLinks();
            if (QTreeWidgetItem *code = FindItem(m_links, 3, Target.ID))
                m_links->setCurrentItem(code);
            return true;
        }
        const qint64 target = TargetGroup(Target);
        // Rows that cannot move are skipped without a message: the target folder itself, a folder
        // that contains the target, and "..", whose kind matches neither branch.
        if (Sources.size() > 1 && S.Tree == TReportNode::Templates) {
            if (!Confirm(QStringLiteral("Переместить объекты?")))
                return false;
            // All in one unit of work; a folder is never moved below itself.
            m_dr->ChangeCatalogue([&] {
                for (const TReportNode &n : Sources) {
                    if (n.Kind == 0 && n.ID != target && !IsInside(target, n.ID))
                        TReportStore::MoveGroup(n.ID, target);
                    else if (n.Kind == 1)
                        TReportStore::MoveReport(n.ID, target);
                }
            });
            // The target folder is opened first, because the moved rows can be found and marked
            // only in the list that now shows them.
            SetCurrentGroup(target);
            for (const TReportNode &n : Sources)
                if (QTreeWidgetItem *i = FindItem(m_templates, n.Kind, n.ID))
                    i->setSelected(true);
            return true;
        }
        // Link targets have been dealt with above and links drop on nothing else, so what is left
        // is a template here or a folder below.
        if (S.Kind == 1) {
            if (!Confirm(QStringLiteral("Переместить шаблон?")))
                return false;
            m_dr->ChangeCatalogue([&] { TReportStore::MoveReport(S.ID, target); });
            SetCurrentReport(S.ID);
            return true;
        }
        if (!Confirm(QStringLiteral("Переместить папку?")))
            return false;
        m_dr->ChangeCatalogue([&] { TReportStore::MoveGroup(S.ID, target); });
        // A folder dragged from the list is shown as a row in its new parent; one dragged in the
        // folder tree is opened itself.
        if (S.Tree == TReportNode::Templates) {
            SetCurrentGroup(target);
            if (QTreeWidgetItem *row = FindItem(m_templates, 0, S.ID))
                m_templates->setCurrentItem(row);
        } else {
            SetCurrentGroup(S.ID);
        }
        return true;
    } catch (const Exception &e) {
        ShowError(e.Message());
        // The trees are rebuilt from the catalogue, so they do not keep showing a move that
        // failed.
        Rebuild();
        return false;
    }
}
