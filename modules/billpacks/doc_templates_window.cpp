/*
 * Manages document templates: a tree of groups, a table of the chosen group's templates, a
 * property dialog and a body editor. FGroups and FTemplates hold what TDocTemplatesData last
 * returned. Reload refills both and ends in ShowTemplates, which ends in UpdateActions, so list,
 * selection and buttons change together. A change to a group or template is first written through
 * TDocTemplatesData, then the lists are read again rather than patched. The property dialog keeps
 * its edits to itself until it is accepted; the window then takes Template() and has SaveParams
 * run from the callback of SaveTemplate.
 */
#include "billpacks/doc_templates_window.h"

#include "clientcard/client_templates.h"
#include "clientcard/client_templates_editor.h"
#include "containers/container_database.h"
#include "parameters/entity_params.h"

#include "base/message_sink.h"
#include "base/wait_cursor.h"
#include "ui/data_module.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/session.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Runs Work and shows what it throws as a message over W, so code started by a Qt signal can
// simply throw and need not let the exception out into the event loop. EAbort is caught first and
// ends the work silently: it means a cancelled action, not an error. Whatever is not derived from
// these three types still passes through.
template <typename F> void Guarded(QWidget *W, F &&Work)
{
    try {
        Work();
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        MsgError(W, e.Message());
    } catch (const std::exception &e) {
        MsgError(W, QString::fromUtf8(e.what()));
    }
}

} // namespace

// ---- properties ----

TfrmDocTemplate::TfrmDocTemplate(const TDocTemplate &ATemplate, const QList<TDocTemplateGroup> &AGroups,
                                 QWidget *AParent)
    : QDialog(AParent), FTemplate(ATemplate)
{
    setWindowTitle(QStringLiteral("Свойства шаблона"));
    auto *lay = new QVBoxLayout(this);
    pcMain = new QTabWidget(this);
    auto *tsMain = new QWidget(pcMain);
    pcMain->addTab(tsMain, QStringLiteral("Основные"));
    tsParams = new QWidget(pcMain);
    pcMain->addTab(tsParams, QStringLiteral("Доп. параметры"));
    auto *form = new QFormLayout(tsMain);
    cbGroup = new QComboBox(tsMain);
    // The id is stored as qint64, the type of GroupId, so findData compares like with like and
    // Template() can read it back with toLongLong. Zero stands for no group.
    cbGroup->addItem(QStringLiteral("( нет )"), qint64(0));
    for (const auto &g : AGroups)
        cbGroup->addItem(g.Name, g.Id);
    // findData gives -1 for a group that is not in AGroups, and max turns that into row 0. A
    // template of group 7, when 7 is not listed, opens on "( нет )" and is saved with group 0
    // unless another is picked.
    cbGroup->setCurrentIndex(std::max(0, cbGroup->findData(ATemplate.GroupId)));
    form->addRow(QStringLiteral("Группа:"), cbGroup);
    edName = new QLineEdit(ATemplate.Name, tsMain);
    edName->setMaxLength(64);
    form->addRow(QStringLiteral("Название шаблона:*"), edName);
    edExt = new QLineEdit(ATemplate.Ext, tsMain);
    edExt->setMaxLength(16);
    form->addRow(QStringLiteral("Расширение файла:"), edExt);
    auto *report = new QHBoxLayout;
    edReport = new QLineEdit(ATemplate.ReportName, tsMain);
    // The name shown belongs to FTemplate.ReportId, so it is changed only by acLink and acUnlink,
    // which set both; typed text would have no id behind it. A read-only field still takes the
    // focus, which the two shortcuts below need.
    edReport->setReadOnly(true);
    btnLink = new QPushButton(QStringLiteral("Связать..."), tsMain);
    btnLink->setToolTip(QStringLiteral("Связать с шаблоном FastReport"));
    btnUnlink = new QPushButton(QStringLiteral("Удалить связь"), tsMain);
    report->addWidget(edReport, 1);
    report->addWidget(btnLink);
    report->addWidget(btnUnlink);
    form->addRow(QStringLiteral("Шаблон FastReport:"), report);
    edRemark = new QLineEdit(ATemplate.Remark, tsMain);
    edRemark->setMaxLength(256);
    form->addRow(QStringLiteral("Примечание:"), edRemark);
    lay->addWidget(pcMain);
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(b);
    connect(btnLink, &QPushButton::clicked, this, &TfrmDocTemplate::acLink);
    connect(btnUnlink, &QPushButton::clicked, this, &TfrmDocTemplate::acUnlink);
    // Insert links and Delete unlinks while the report field has the focus.
    auto *ins = new QShortcut(QKeySequence(Qt::Key_Insert), edReport, nullptr, nullptr, Qt::WidgetShortcut);
    connect(ins, &QShortcut::activated, this, &TfrmDocTemplate::acLink);
    auto *del = new QShortcut(QKeySequence(Qt::Key_Delete), edReport, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &TfrmDocTemplate::acUnlink);

    TbuDatabase *database = CurrentDatabase();
    TbuDataContainer *entity = database ? database->FindContainer(QStringLiteral("doc_templates")) : nullptr;
    // FEntityParams stays null when there is no database or it has no "doc_templates" container.
    // The dialog then works with its main page only.
    FEntityParams = entity ? TEntityParamsEditor::CreateOnTabSheet(this, tsParams, entity) : nullptr;
    if (FEntityParams)
        TEntityParamsEditor::Load(FEntityParams, ATemplate.Id);
    // Without parameters the second page is hidden, and the tab bar with it, since a single tab
    // offers nothing to switch to.
    pcMain->setTabVisible(pcMain->indexOf(tsParams), FEntityParams != nullptr);
    pcMain->tabBar()->setVisible(FEntityParams != nullptr);
    resize(520, sizeHint().height());
}

TfrmDocTemplate::~TfrmDocTemplate() = default;

// Does nothing when there are no parameters to show. Used to open the dialog on this page and,
// from done(), to bring the user back to a value that failed the check.
void TfrmDocTemplate::ShowParamsPage()
{
    if (FEntityParams)
        pcMain->setCurrentWidget(tsParams);
}

void TfrmDocTemplate::acLink()
{
    // The selection works on local copies, so a cancelled choice leaves FTemplate and the field as
    // they were. SelectReportTemplate() itself may be empty, when nothing provides a selector; the
    // click then has no effect.
    qint64 id = FTemplate.ReportId;
    QString name = FTemplate.ReportName;
    if (!SelectReportTemplate() || !SelectReportTemplate()(this, id, name))
        return;
    FTemplate.ReportId = id;
    FTemplate.ReportName = name;
    edReport->setText(name);
}

// Clears the link in the dialog's copy only; the stored template keeps it until the dialog is
// accepted and saved.
void TfrmDocTemplate::acUnlink()
{
    FTemplate.ReportId = 0;
    FTemplate.ReportName.clear();
    edReport->clear();
}

// Takes the id as an argument instead of using FTemplate.Id, because a new template gets its id
// only while SaveTemplate runs. The window therefore calls this from the callback that receives
// the id.
void TfrmDocTemplate::SaveParams(qint64 AId)
{
    TEntityParamsEditor::Save(FEntityParams, AId, false);
}

TDocTemplate TfrmDocTemplate::Template() const
{
    // Starts from FTemplate so that what has no editable field here, such as the id and the report
    // link, survives the edit. Without the id an edited template could not be told from a new one.
    TDocTemplate t = FTemplate;
    t.GroupId = cbGroup->currentData().toLongLong();
    t.Name = edName->text().trimmed();
    t.Ext = edExt->text().trimmed();
    // One leading dot is dropped, so ".docx" and "docx" are both kept as "docx". The window joins
    // name and extension with a dot of its own, and a stored dot would give "Name..docx".
    if (t.Ext.startsWith(u'.'))
        t.Ext.remove(0, 1);
    t.Remark = edRemark->text();
    return t;
}

// QDialog's accept() and reject() both end here, so this is the one place to hold the dialog open:
// returning without calling QDialog::done leaves it on screen. Cancel skips the checks and can't
// be blocked by an empty name or parameter.
void TfrmDocTemplate::done(int R)
{
    if (R == QDialog::Accepted && edName->text().trimmed().isEmpty()) {
        MsgError(this, QStringLiteral("Укажите название шаблона"));
        return;
    }
    if (R == QDialog::Accepted) {
        // A required parameter without a value stops the post before anything is written.
        try {
            TEntityParamsEditor::Check(FEntityParams);
        } catch (const Exception &e) {
            // The page is switched before the message appears, so the user sees the parameters the
            // message is about.
            ShowParamsPage();
            MsgError(this, e.Message());
            return;
        }
    }
    QDialog::done(R);
}

// ---- the window ----

TfrmDocTemplates::TfrmDocTemplates(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Шаблоны документов"));
    auto *lay = new QVBoxLayout(this);
    auto *split = new QSplitter(this);
    auto *left = new QWidget(split);
    auto *leftLay = new QVBoxLayout(left);
    leftLay->setContentsMargins(0, 0, 0, 0);
    auto *groupBar = new QHBoxLayout;
    btnNewGroup = new QPushButton(QStringLiteral("Создать группу"), left);
    btnEditGroup = new QPushButton(QStringLiteral("Изменить группу"), left);
    btnDeleteGroup = new QPushButton(QStringLiteral("Удалить группу"), left);
    for (QPushButton *b : {btnNewGroup, btnEditGroup, btnDeleteGroup})
        groupBar->addWidget(b);
    leftLay->addLayout(groupBar);
    tvGroups = new QTreeWidget(left);
    tvGroups->setHeaderHidden(true);
    leftLay->addWidget(tvGroups);
    auto *right = new QWidget(split);
    auto *rightLay = new QVBoxLayout(right);
    rightLay->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    btnNew = new QPushButton(QStringLiteral("Новый"), right);
    btnNew->setToolTip(QStringLiteral("Новый шаблон"));
    btnEdit = new QPushButton(QStringLiteral("Изменить"), right);
    btnEdit->setToolTip(QStringLiteral("Изменить шаблон"));
    btnDelete = new QPushButton(QStringLiteral("Удалить"), right);
    btnDelete->setToolTip(QStringLiteral("Удалить шаблон"));
    btnEditDoc = new QPushButton(QStringLiteral("Редактировать шаблон"), right);
    btnEditDoc->setToolTip(QStringLiteral("Редактировать тело шаблона"));
    btnEditDoc->setShortcut(Qt::Key_F4);
    btnLoad = new QPushButton(QStringLiteral("Загрузить из файла"), right);
    btnLoad->setToolTip(QStringLiteral("Загрузить тело шаблона из файла"));
    btnSave = new QPushButton(QStringLiteral("Сохранить в файл"), right);
    btnSave->setToolTip(QStringLiteral("Сохранить тело шаблона в файл"));
    btnParams = new QPushButton(QStringLiteral("Значения доп. параметров"), right);
    btnParams->setToolTip(QStringLiteral("Редактировать значения дополнительных параметров шаблона"));
    for (QPushButton *b : {btnNew, btnEdit, btnDelete, btnEditDoc, btnParams, btnLoad, btnSave})
        bar->addWidget(b);
    bar->addStretch();
    rightLay->addLayout(bar);
    vstTemplates = new QTableWidget(right);
    vstTemplates->setColumnCount(4);
    vstTemplates->setHorizontalHeaderLabels({QStringLiteral("Название шаблона"), QStringLiteral("Расширение файла"),
                                             QStringLiteral("Шаблон FastReport"), QStringLiteral("Примечание")});
    vstTemplates->verticalHeader()->hide();
    vstTemplates->horizontalHeader()->setStretchLastSection(true);
    vstTemplates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstTemplates->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstTemplates->setSelectionMode(QAbstractItemView::SingleSelection);
    rightLay->addWidget(vstTemplates);
    split->setStretchFactor(1, 3);
    lay->addWidget(split);

    // Steps that wait for the user go through these function members instead of direct calls, and
    // the actions below rely only on their results: false, or an empty file name, means cancelled
    // and nothing is written. ShowPicker is not set here; PickTemplateParam runs its own dialog
    // while it is empty.
    AskGroupName = [this](QString &Name) {
        bool ok = false;
        Name = QInputDialog::getText(this, QStringLiteral("Группа шаблонов"), QStringLiteral("Название:"),
                                     QLineEdit::Normal, Name, &ok);
        return ok;
    };
    ShowTemplate = [](TfrmDocTemplate &D) { return D.exec() == QDialog::Accepted; };
    ShowEditor = [](TfrmDocTemplateEditorW &E) { E.ShowModal(); };
    PickParam = [this](qint64 ATemplateId, QString &Code) { return PickTemplateParam(ATemplateId, Code); };
    // The member takes caption, filter, path, while QFileDialog wants caption, path, filter; hence
    // the swapped order of F and P here and in SaveFileName.
    OpenFileName = [this](const QString &C, const QString &F, const QString &P) {
        return QFileDialog::getOpenFileName(this, C, P, F);
    };
    SaveFileName = [this](const QString &C, const QString &F, const QString &P) {
        return QFileDialog::getSaveFileName(this, C, P, F);
    };
    // Connects a button to a method through Guarded, so the methods can throw on a database or
    // file error and leave the message to it. A new button should be connected the same way.
    const auto on = [this](QPushButton *B, void (TfrmDocTemplates::*F)()) {
        connect(B, &QPushButton::clicked, this, [this, F] { Guarded(this, [this, F] { (this->*F)(); }); });
    };
    on(btnNewGroup, &TfrmDocTemplates::acNewGroup);
    on(btnEditGroup, &TfrmDocTemplates::acEditGroup);
    on(btnDeleteGroup, &TfrmDocTemplates::acDeleteGroup);
    on(btnNew, &TfrmDocTemplates::acNew);
    on(btnEdit, &TfrmDocTemplates::acEdit);
    on(btnDelete, &TfrmDocTemplates::acDelete);
    on(btnEditDoc, &TfrmDocTemplates::acEditDoc);
    on(btnLoad, &TfrmDocTemplates::acLoadFromFile);
    on(btnSave, &TfrmDocTemplates::acSaveToFile);
    on(btnParams, &TfrmDocTemplates::acEditDocTemplParams);
    // Choosing a group queries the database, so it is guarded like the buttons. Moving between
    // templates only recalculates the buttons from data already loaded.
    connect(tvGroups, &QTreeWidget::currentItemChanged, this, [this] { Guarded(this, [this] { ShowTemplates(); }); });
    connect(vstTemplates, &QTableWidget::currentCellChanged, this, [this] { UpdateActions(); });
    resize(900, 500);
    // Selects the root. This call is not inside Guarded, so an exception from the first load
    // leaves the constructor and reaches whoever creates the window.
    Reload(0);
}

// Zero means both the root item and no current item. Callers use it directly as the parent or
// group of a new entry, and test for > 0 when they need a real group.
qint64 TfrmDocTemplates::CurrentGroupID() const
{
    const QTreeWidgetItem *i = tvGroups->currentItem();
    return i ? i->data(0, Qt::UserRole).toLongLong() : 0;
}

qint64 TfrmDocTemplates::CurrentTemplateID() const
{
    const TDocTemplate *t = Current();
    return t ? t->Id : 0;
}

// The table row is the index in FTemplates, so the table must keep the list's order; sorting it by
// itself would make the actions hit other templates. The pointer leads into FTemplates and is void
// once ShowTemplates assigns a new list, so take out the id or a copy before that. Null when no
// row is current.
const TDocTemplate *TfrmDocTemplates::Current() const
{
    const int r = vstTemplates->currentRow();
    return r >= 0 && r < FTemplates.size() ? &FTemplates[r] : nullptr;
}

void TfrmDocTemplates::Reload(qint64 ASelectGroup, qint64 ASelectTemplate)
{
    // A negative ASelectGroup keeps the present group. It has to be read before clear() removes
    // the items that hold the ids.
    const qint64 keep = ASelectGroup >= 0 ? ASelectGroup : CurrentGroupID();
    FGroups = TDocTemplatesData::Groups(CurrentDBConnection());
    // Clearing and filling the tree would otherwise emit currentItemChanged and load templates for
    // passing selections. With signals blocked, the one explicit ShowTemplates at the end does the
    // loading and can pass on ASelectTemplate.
    const QSignalBlocker block(tvGroups);
    tvGroups->clear();
    auto *root = new QTreeWidgetItem(tvGroups, {QStringLiteral("Группы шаблонов")});
    root->setData(0, Qt::UserRole, qint64(0));
    QHash<qint64, QTreeWidgetItem *> items{{0, root}};
    // Parents before children; a group whose parent is missing hangs at the root.
    QList<TDocTemplateGroup> left = FGroups;
    // Groups may come in any order, so the list is swept until it is empty, each sweep placing
    // those whose parent already has an item. With 3 under 2, 2 under 1 and 1 under the root,
    // listed in that order, the first sweep places 1, the second 2 and the third 3.
    while (!left.isEmpty()) {
        bool moved = false;
        // The index advances only when a group is left in place: removeAt moves the next one into
        // position i, and stepping on would skip it for this sweep.
        for (qsizetype i = 0; i < left.size();) {
            if (QTreeWidgetItem *p = items.value(left[i].ParentId)) {
                auto *it = new QTreeWidgetItem(p, {left[i].Name});
                it->setData(0, Qt::UserRole, left[i].Id);
                items.insert(left[i].Id, it);
                left.removeAt(i);
                moved = true;
            } else {
                ++i;
            }
        }
        // A sweep that placed nothing would repeat forever, so the rest goes straight under the
        // root and the loop ends. This also covers groups that name each other as parent: with 5
        // under 6 and 6 under 5, both appear side by side at the root.
        if (!moved) {
            for (const auto &g : left) {
                auto *it = new QTreeWidgetItem(root, {g.Name});
                it->setData(0, Qt::UserRole, g.Id);
                items.insert(g.Id, it);
            }
            break;
        }
    }
    tvGroups->expandAll();
    // Falls back to the root when the wanted group is no longer there. It must come before
    // ShowTemplates, which asks CurrentGroupID() what to load.
    tvGroups->setCurrentItem(items.value(keep, root));
    ShowTemplates(ASelectTemplate);
}

void TfrmDocTemplates::ShowTemplates(qint64 ASelect)
{
    FTemplates = TDocTemplatesData::Templates(CurrentDBConnection(), CurrentGroupID());
    // Keeps currentCellChanged from running UpdateActions while the rows are being rebuilt; the
    // call at the end does it once for the final row.
    const QSignalBlocker block(vstTemplates);
    vstTemplates->setRowCount(int(FTemplates.size()));
    // The first row is the default when ASelect is not in this group, and -1 leaves no current row
    // in an empty one, so Current() returns null.
    int current = FTemplates.isEmpty() ? -1 : 0;
    for (int r = 0; r < FTemplates.size(); ++r) {
        const TDocTemplate &t = FTemplates[r];
        const QStringList cells{t.Name, t.Ext, t.ReportName, t.Remark};
        for (int c = 0; c < cells.size(); ++c)
            vstTemplates->setItem(r, c, new QTableWidgetItem(cells[c]));
        if (t.Id == ASelect)
            current = r;
    }
    vstTemplates->resizeColumnsToContents();
    vstTemplates->setCurrentCell(current, 0);
    UpdateActions();
}

// Enables buttons by right and by selection together. The action methods check only the selection,
// so a new action needs its rule here as well. A disabled button also ignores its shortcut, F4
// included.
void TfrmDocTemplates::UpdateActions()
{
    // The rights on the templates (their groups and bodies too), as the server checks them.
    const auto allow = [](TAllowVerb V) { return TbvxPermissions::Allow(QStringLiteral("doc_templates"), V, QString(), true); };
    const bool create = allow(avNew), edit = allow(avEdit), remove = allow(avDelete), view = allow(avView);
    // The root has id 0 and so can't be renamed or deleted, yet a new group or template may be
    // created while it is selected.
    const bool group = CurrentGroupID() > 0, tmpl = Current() != nullptr;
    btnNewGroup->setEnabled(create);
    btnEditGroup->setEnabled(group && edit);
    btnDeleteGroup->setEnabled(group && remove);
    btnNew->setEnabled(create);
    for (QPushButton *b : {btnEdit, btnEditDoc, btnParams, btnLoad})
        b->setEnabled(tmpl && edit);
    btnDelete->setEnabled(tmpl && remove);
    // Writing the body to a file only reads the template, so the view right is enough, while
    // loading from a file replaces the body and needs the edit right.
    btnSave->setEnabled(tmpl && view);
}

void TfrmDocTemplates::acNewGroup()
{
    QString name;
    if (!AskGroupName(name) || name.trimmed().isEmpty())
        return;
    // Id 0 marks a group not yet stored, and its parent is the selected group, or 0 for the top
    // level. SaveGroup runs first, as an argument, and the id it returns becomes the selection.
    Reload(TDocTemplatesData::SaveGroup(CurrentDBConnection(), {0, CurrentGroupID(), name}));
}

void TfrmDocTemplates::acEditGroup()
{
    const qint64 id = CurrentGroupID();
    for (const auto &g : FGroups)
        if (g.Id == id) {
            QString name = g.Name;
            if (AskGroupName(name) && !name.trimmed().isEmpty())
                Reload(TDocTemplatesData::SaveGroup(CurrentDBConnection(), {id, g.ParentId, name}));
            // The return is needed, not just a shortcut: Reload has assigned a new FGroups, so
            // neither g nor the loop over the old list may be used again.
            return;
        }
}

void TfrmDocTemplates::acDeleteGroup()
{
    const qint64 id = CurrentGroupID();
    if (id <= 0 || MsgConfirm(this, QStringLiteral("Удалить группу?"), MB_YESNO) != IDYES)
        return;
    // The parent is looked up before the deletion, while FGroups still has the group, so the
    // selection can move up to it. Deleting 12 under 4 selects 4; a top-level group leads back to
    // the root.
    qint64 parent = 0;
    for (const auto &g : FGroups)
        if (g.Id == id)
            parent = g.ParentId;
    TDocTemplatesData::DeleteGroup(CurrentDBConnection(), id);
    Reload(parent);
}

void TfrmDocTemplates::acNew()
{
    TDocTemplate t;
    t.GroupId = CurrentGroupID();
    TfrmDocTemplate dlg(t, FGroups, this);
    if (!ShowTemplate(dlg))
        return;
    const TDocTemplate saved = dlg.Template();
    // The arguments are evaluated before Reload starts, so the template and its parameters are
    // written before the lists are read. The group comes from the dialog, where the user may have
    // changed it, so the tree follows the template to the group it was saved in.
    Reload(saved.GroupId,
           TDocTemplatesData::SaveTemplate(CurrentDBConnection(), saved, [&](qint64 Id) { dlg.SaveParams(Id); }));
}

void TfrmDocTemplates::acEdit()
{
    const TDocTemplate *t = Current();
    if (!t)
        return;
    // The dialog copies *t, so it doesn't depend on FTemplates while it is open or when the lists
    // are reloaded.
    TfrmDocTemplate dlg(*t, FGroups, this);
    if (!ShowTemplate(dlg))
        return;
    const TDocTemplate saved = dlg.Template();
    Reload(saved.GroupId,
           TDocTemplatesData::SaveTemplate(CurrentDBConnection(), saved, [&](qint64 Id) { dlg.SaveParams(Id); }));
}

void TfrmDocTemplates::acEditDocTemplParams()
{
    const TDocTemplate *t = Current();
    if (!t)
        return;
    TfrmDocTemplate dlg(*t, FGroups, this);
    // The same dialog and save as in acEdit, only opened on the parameters; changes made on the
    // main page are saved too.
    dlg.ShowParamsPage();
    if (!ShowTemplate(dlg))
        return;
    const TDocTemplate saved = dlg.Template();
    Reload(saved.GroupId,
           TDocTemplatesData::SaveTemplate(CurrentDBConnection(), saved, [&](qint64 Id) { dlg.SaveParams(Id); }));
}

void TfrmDocTemplates::acDelete()
{
    const TDocTemplate *t = Current();
    if (!t || MsgConfirm(this, QStringLiteral("Удалить шаблон \"%1\"?").arg(t->Name), MB_YESNO) != IDYES)
        return;
    // t points into FTemplates, so its last use has to precede ShowTemplates, which replaces that
    // list.
    TDocTemplatesData::DeleteTemplate(CurrentDBConnection(), t->Id);
    ShowTemplates();
}

void TfrmDocTemplates::acEditDoc()
{
    const TDocTemplate *t = Current();
    if (!t)
        return;
    const qint64 id = t->Id;
    TDocTemplatesData::TBodyText body;
    {
        // The wait cursor covers loading and decoding only; the block ends before the editor
        // opens.
        TWaitCursorGuard wait;
        body = TDocTemplatesData::DecodeBody(TDocTemplatesData::Body(CurrentDBConnection(), id));
    }
    TfrmDocTemplateEditorW editor(this);
    QString caption = QStringLiteral("Редактирование шаблона: ") + t->Name;
    if (DM && DM->DebugEnabled() && CurrentDBConnection())
        caption += QStringLiteral(" @") + CurrentDBConnection()->Database();
    editor.setWindowTitle(caption);
    editor.Text = body.Text;
    auto *encoding = new QLabel(QStringLiteral("Кодировка: ") + TDocTemplatesData::EncodingName(body.Encoding) +
                                    (body.CrLf ? QStringLiteral(", строки CR LF") : QString()),
                                &editor);
    encoding->setObjectName(QStringLiteral("lblEncoding"));
    editor.statusBar()->addPermanentWidget(encoding);
    // Saved in the body's own code page and line ends, so the file it came from stays as it was.
    editor.FOnSave = [id, body](TfrmDocTemplateEditorW *, const QString &AText) {
        // body is captured by value at opening, so repeated saves all use the encoding and line
        // ends first found, whatever the text has become meanwhile.
        TDocTemplatesData::SetBody(CurrentDBConnection(), id, TDocTemplatesData::EncodeBody(AText, body));
    };
    editor.AddAction(QStringLiteral("Вставить параметр..."),
                     [this, id](QPlainTextEdit *AEditor, int) { InsertTemplateParam(AEditor, id); }, 0);
    ShowEditor(editor);
}

void TfrmDocTemplates::InsertTemplateParam(QPlainTextEdit *AEditor, qint64 ATemplateId)
{
    if (!AEditor || ATemplateId <= 0)
        return;
    const QString selected = AEditor->textCursor().selectedText();
    // The selection can suggest the parameter to preselect, and it is also passed to
    // ParamInsertion, which builds the new text from it. insertText replaces the selected text, or
    // inserts at the cursor when nothing is selected.
    QString code = TDocTemplatesData::ParamOfSelection(selected);
    if (!PickParam || !PickParam(ATemplateId, code) || code.isEmpty())
        return;
    AEditor->textCursor().insertText(TDocTemplatesData::ParamInsertion(selected, code));
}

// Code works both ways: on entry it names the row to preselect, on true it holds the chosen code.
// On false it is left unchanged.
bool TfrmDocTemplates::PickTemplateParam(qint64 ATemplateId, QString &Code)
{
    const auto params = TDocTemplatesData::Params(CurrentDBConnection(), ATemplateId);
    QDialog pick(this);
    pick.setWindowTitle(QStringLiteral("Выбор параметра шаблона"));
    auto *lay = new QVBoxLayout(&pick);
    auto *list = new QTableWidget(int(params.size()), 2, &pick);
    list->setObjectName(QStringLiteral("vstParams"));
    list->setHorizontalHeaderLabels({QStringLiteral("Параметр шаблона"), QStringLiteral("Описание")});
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int i = 0; i < params.size(); ++i) {
        list->setItem(i, 0, new QTableWidgetItem(params[i].Code));
        list->setItem(i, 1, new QTableWidgetItem(params[i].Remark));
        if (params[i].Code == Code)
            list->selectRow(i);
    }
    list->resizeColumnToContents(0);
    lay->addWidget(list);
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &pick);
    // Without a chosen row the picker stays open.
    const auto take = [&pick, list] {
        if (list->currentRow() >= 0)
            pick.accept();
    };
    connect(b, &QDialogButtonBox::accepted, &pick, take);
    connect(b, &QDialogButtonBox::rejected, &pick, &QDialog::reject);
    connect(list, &QTableWidget::cellDoubleClicked, &pick, take);
    lay->addWidget(b);
    pick.resize(520, 360);
    // Without ShowPicker the dialog runs itself and must be accepted; with it, the function's
    // result decides. It may return true without going through the take check, so the current row
    // is tested again below before its item is read.
    if (!ShowPicker ? pick.exec() != QDialog::Accepted : !ShowPicker(pick))
        return false;
    if (list->currentRow() < 0)
        return false;
    Code = list->item(list->currentRow(), 0)->text();
    return true;
}

void TfrmDocTemplates::acLoadFromFile()
{
    const TDocTemplate *t = Current();
    if (!t)
        return;
    const qint64 id = t->Id;
    // The suggested name gets an extension only when there is one: "Act" with "docx" gives
    // "Act.docx", and with none just "Act", without a trailing dot.
    const QString name = OpenFileName(QStringLiteral("Открытие файла шаблона"), TDocTemplatesData::FileFilter(t->Ext),
                                      t->Ext.isEmpty() ? t->Name : t->Name + u'.' + t->Ext);
    if (name.isEmpty())
        return;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Не удалось открыть файл %1: %2").arg(name, f.errorString()));
    // The bytes are stored as read, with no decoding, so binary formats pass through unchanged;
    // acEditDoc works out the encoding when the body is opened. An empty file stores an empty
    // body.
    TDocTemplatesData::SetBody(CurrentDBConnection(), id, f.readAll());
}

void TfrmDocTemplates::acSaveToFile()
{
    const TDocTemplate *t = Current();
    if (!t)
        return;
    const QString name = SaveFileName(QStringLiteral("Сохранение файла шаблона"), TDocTemplatesData::FileFilter(t->Ext),
                                      t->Ext.isEmpty() ? t->Name : t->Name + u'.' + t->Ext);
    if (name.isEmpty())
        return;
    // The body is fetched before the file is opened, because Truncate empties an existing file at
    // once; if the query fails, that file keeps its content.
    const QByteArray body = TDocTemplatesData::Body(CurrentDBConnection(), t->Id);
    QFile f(name);
    // write() is reached only if the open succeeded. It returns the number of bytes taken, or -1
    // on error, so a partial write is reported as well as a complete failure.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(body) != body.size())
        throw EbvxException(QStringLiteral("Не удалось записать файл %1: %2").arg(name, f.errorString()));
}
