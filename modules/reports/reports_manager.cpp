/*
 * Builds the report template dialog as three trees, with folders on the left, one folder's
 * templates in the middle and context objects with their linked templates on the right, and runs
 * commands on them. Rebuild settles the current application and folder, then fills the other two
 * trees from them; a folder picked in the left tree goes the same way without a rebuild. The tree
 * entered last decides which row a command works on, so UpdateActions has to follow each change of
 * focus, row or selection. Drag and drop and the keys lead into the same manager methods. The
 * chooser mode reuses it all with editing switched off.
 */
#include "reports/reports_manager.h"

#include "reports/report_properties.h"

#include <QComboBox>
#include <QPlainTextEdit>

#include "reports/report_module.h"
#include "session/permissions.h"

#include "ui/colors.h"
#include "base/global_config.h"

#include <QDialogButtonBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QActionGroup>
#include <QToolButton>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <set>

namespace {

// Private format of a drag between the trees: one line per row, four numbers joined by ";". Decode
// accepts nothing else.
const QString kNodeMime = QStringLiteral("application/x-brovix-report-nodes");

// Data kept in column 0 of a row. RoleKind counts per tree. Folder tree: 1 the top node, 2 an
// application, 3 a folder. Template list: -1 the ".." row, 0 a folder, 1 a template. Link tree: 2
// an area folder, 3 a context object, 4 a linked template. RoleObj is the object a linked template
// hangs on, RoleCode the code of an object row. The same number means different things in
// different trees, so a kind is only readable together with its tree.
enum { RoleID = Qt::UserRole, RoleKind, RoleObj, RoleCode };


// Rows of the template tree: ".." before folders before templates, in both directions.
class TReportItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The values behind the shown texts. As text, "02.01.2025" would come before "31.12.2024", and
    // "1000" before "999". Only template rows get them; the other rows keep the defaults.
    QDateTime Changed;
    qint64 Size = 0;
    bool operator<(const QTreeWidgetItem &Other) const override
    {
        // The kinds are numbered in the order wanted on screen: -1, 0, 1.
        const int a = data(0, RoleKind).toInt(), b = Other.data(0, RoleKind).toInt();
        const QTreeWidget *tree = treeWidget();
        const bool descending = tree && tree->header()->sortIndicatorOrder() == Qt::DescendingOrder;
        // For a descending sort Qt asks the same operator with the two rows swapped. Turning the
        // comparison round here cancels that, so ".." and the folders stay on top in both
        // directions.
        if (a != b)
            return descending ? a > b : a < b;
        // The cast holds because NewNode makes the rows of these trees, and it creates nothing but
        // TReportItem.
        const auto &o = static_cast<const TReportItem &>(Other);
        switch (tree ? tree->sortColumn() : 0) {
        case 1:
            return Size < o.Size;
        case 3:
            return Changed < o.Changed;
        // Versions that both read as numbers compare as numbers, so "9" comes before "10"; as text
        // it would be the other way round. Equal numbers written differently, such as "1" and
        // "1.0", are left to the text.
        case 4: {
            bool okA = false, okB = false;
            const double va = text(4).toDouble(&okA), vb = o.text(4).toDouble(&okB);
            if (okA && okB && va != vb)
                return va < vb;
            return text(4) < o.text(4);
        }
        case 2:
            return text(2).localeAwareCompare(o.text(2)) < 0;
        default:
            return text(0).localeAwareCompare(o.text(0)) < 0;
        }
    }
};

// With a Parent the row goes under it and Tree is not used; without one it becomes a top-level row
// of Tree. Either way the tree owns the row from its construction on, and clear() deletes it.
QTreeWidgetItem *NewNode(QTreeWidgetItem *Parent, QTreeWidget *Tree, const QStringList &Texts, int Kind, qint64 ID, qint64 Obj = 0)
{
    QTreeWidgetItem *i = Parent ? new TReportItem(Parent, Texts) : new TReportItem(Tree, Texts);
    i->setData(0, RoleID, ID);
    i->setData(0, RoleKind, Kind);
    i->setData(0, RoleObj, Obj);
    return i;
}

} // namespace

// ---- trees ----

TReportTree::TReportTree(TfrmReportsManager *Manager, int Tree, QWidget *Parent)
    : QTreeWidget(Parent), m_manager(Manager), m_tree(Tree)
{
    // A tree is both source and target of drags. What may really be dragged or dropped is asked of
    // the manager in startDrag and dragMoveEvent.
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

// Copies a row's identity out of the item, so the result stays usable after a rebuild has deleted
// that item. No item gives a default node, which is why several callers test the item itself
// besides the kind.
TReportNode TReportTree::NodeOf(const QTreeWidgetItem *Item)
{
    TReportNode n;
    if (!Item)
        return n;
    // A row that belongs to no tree keeps the default Tree value.
    if (auto *t = qobject_cast<TReportTree *>(Item->treeWidget()))
        n.Tree = t->m_tree;
    n.Kind = Item->data(0, RoleKind).toInt();
    n.ID = Item->data(0, RoleID).toLongLong();
    n.ObjID = Item->data(0, RoleObj).toLongLong();
    return n;
}

// Naming the one private format keeps the view from offering or taking the standard item data of
// other Qt views.
QStringList TReportTree::mimeTypes() const { return {kNodeMime}; }

QMimeData *TReportTree::mimeData(const QList<QTreeWidgetItem *> &Items) const
{
    // The focused row first: the drop is judged by it.
    QList<QTreeWidgetItem *> items = Items;
    // The order of the selection says nothing about the focus, so the focused row is moved to the
    // front here. A focused row that is not among the dragged ones is not added.
    if (QTreeWidgetItem *c = currentItem(); c && items.contains(c)) {
        items.removeAll(c);
        items.prepend(c);
    }
    QStringList lines;
    for (QTreeWidgetItem *i : items) {
        const TReportNode n = NodeOf(i);
        // A template with ID 42 gives the tree's number, then 1, 42 and its object:
        // "<tree>;1;42;0". Digits, signs and separators only, so Latin-1 loses nothing.
        lines << QStringLiteral("%1;%2;%3;%4").arg(n.Tree).arg(n.Kind).arg(n.ID).arg(n.ObjID);
    }
    auto *m = new QMimeData;
    m->setData(kNodeMime, lines.join(QLatin1Char('\n')).toLatin1());
    return m;
}

namespace {

// The reverse of TReportTree::mimeData, keeping its order, so the first node is still the focused
// row. Data that is absent or in another format gives an empty list, which the callers take as
// "not ours"; a line without exactly four parts is skipped.
QList<TReportNode> Decode(const QMimeData *M)
{
    QList<TReportNode> nodes;
    if (!M || !M->hasFormat(kNodeMime))
        return nodes;
    for (const QString &line : QString::fromLatin1(M->data(kNodeMime)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList p = line.split(QLatin1Char(';'));
        if (p.size() == 4)
            nodes.append({p[0].toInt(), p[1].toInt(), p[2].toLongLong(), p[3].toLongLong()});
    }
    return nodes;
}

} // namespace

// The focused row alone decides whether a drag begins, even when several rows are selected.
void TReportTree::startDrag(Qt::DropActions Actions)
{
    if (!m_manager->DragAllowed(NodeOf(currentItem())))
        return;
    QTreeWidget::startDrag(Actions);
}

// Only the format is checked on entering. The target row is not known yet, so dragMoveEvent makes
// the real decision as the pointer moves.
void TReportTree::dragEnterEvent(QDragEnterEvent *E)
{
    if (Decode(E->mimeData()).isEmpty())
        E->ignore();
    else
        E->acceptProposedAction();
}

void TReportTree::dragMoveEvent(QDragMoveEvent *E)
{
    const QList<TReportNode> nodes = Decode(E->mimeData());
    // Empty space below the rows has no item and therefore takes no drop.
    QTreeWidgetItem *target = itemAt(E->position().toPoint());
    // CanDrop sees only the first node, the focused row of the drag, and not the other rows that
    // travel with it.
    if (!nodes.isEmpty() && target && m_manager->CanDrop(nodes.first(), NodeOf(target)))
        E->acceptProposedAction();
    else
        E->ignore();
}

void TReportTree::dropEvent(QDropEvent *E)
{
    const QList<TReportNode> nodes = Decode(E->mimeData());
    QTreeWidgetItem *target = itemAt(E->position().toPoint());
    // The manager rebuilds the trees; the view moves nothing itself.
    E->setDropAction(Qt::IgnoreAction);
    // The drop counts as handled, but the action reported back is "ignore". After a reported move
    // the source view would remove the dragged rows by itself.
    E->accept();
    if (nodes.isEmpty() || !target)
        return;
    const TReportNode to = NodeOf(target);
    const bool copy = E->modifiers() & Qt::ControlModifier;
    // Queued, because Drop rebuilds the trees and this event still runs inside the drag operation
    // of one of them. The lambda carries nodes by value and no item pointers, which the rebuild
    // would leave dangling. With the manager as context object, the call is dropped if the manager
    // is gone by then.
    QMetaObject::invokeMethod(m_manager, [m = m_manager, nodes, to, copy] { m->Drop(nodes, to, copy); }, Qt::QueuedConnection);
}

// ---- manager ----

TfrmReportsManager::TfrmReportsManager(TDR *Dr, QWidget *Parent, bool SelectMode) : QDialog(Parent), m_dr(Dr), m_select(SelectMode)
{
    // The dialog opens on the running program's application; PreLoad can change that.
    m_appID = m_dr->ApplicationID();
    setObjectName(QStringLiteral("frmReportsManager"));
    setWindowTitle(SelectMode ? QStringLiteral("Выбор шаблона отчёта") : QStringLiteral("Шаблоны отчётов"));
    resize(1100, 600);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbReports"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);
    // The commands: caption (the part after the tab names the key), hint, what they run.
    auto add = [&](const char *name, const QString &text, const QString &hint, std::function<void()> slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        // Toolbar buttons show the icon text, so they get the caption without the key. In
        // "Удалить\tDel" the part after the tab is only shown in menus: no shortcut is set here,
        // since F2 and Del each stand on several commands and eventFilter picks the one that
        // applies.
        a->setIconText(text.section(QLatin1Char('\t'), 0, 0));
        a->setToolTip(hint.isEmpty() ? a->iconText() : hint);
        a->setStatusTip(hint);
        // The first update makes the states match the rows as they are now, the second follows
        // whatever the command changed.
        connect(a, &QAction::triggered, this, [this, slot] {
            UpdateActions();
            slot();
            UpdateActions();
        });
        return a;
    };
    QAction *groups = add("acGroups", QStringLiteral("Папки"), QStringLiteral("Показать/скрыть папки"), [] {});
    groups->setCheckable(true);
    groups->setChecked(true);
    // Connected after the initial setChecked, because the pane that ShowFolders works on is
    // created further down. The command's own body is empty: the change of the check mark does the
    // work.
    connect(groups, &QAction::toggled, this, [this](bool On) { ShowFolders(On); });
    QAction *links = add("acLinks", QStringLiteral("Связи"), QStringLiteral("Показать/скрыть связи"), [] {});
    links->setCheckable(true);
    links->setChecked(!m_select);
    connect(links, &QAction::toggled, this, [this](bool On) { ShowLinks(On); });
    add("acNewGroup", QStringLiteral("Создать папку\tIns"), QStringLiteral("Создать новую папку"), [this] { CreateFolder(); });
    add("acEditGroup", QStringLiteral("Переименовать\tF2"), QStringLiteral("Переименовать папку"), [this] { RenameFolder(); });
    add("acDeleteGroup", QStringLiteral("Удалить\tDel"), QStringLiteral("Удалить папку"), [this] { DeleteFolder(); });
    add("acNewReport", QStringLiteral("Создать шаблон"), QStringLiteral("Создать шаблон отчёта"), [this] { CreateTemplate(); });
    add("acNewAsCopy", QStringLiteral("Копировать..."), QStringLiteral("Копировать шаблон отчёта..."), [this] { CopyTemplate(); });
    add("acEditReport", QStringLiteral("Переименовать\tF2"), QStringLiteral("Редактировать свойства шаблона"),
        [this] { TemplateProperties(); });
    add("acEditReportForm", QStringLiteral("Редактировать шаблон\tF4"), QStringLiteral("Редактировать шаблон отчёта"),
        [this] { EditTemplate(); });
    add("acViewReport", QStringLiteral("Просмотреть отчёт\tF3"), QStringLiteral("Просмотреть отчёт"), [this] { PreviewTemplate(); });
    add("acDeleteReport", QStringLiteral("Удалить\tDel"), QStringLiteral("Удалить шаблон отчёта"), [this] { DeleteReports(); });
    add("acLoadFromFile", QStringLiteral("Загрузить из файла..."), QStringLiteral("Загрузить новый шаблон из файла..."), [this] {
        // One file through the properties dialog, several at once under their own names.
        const QStringList files = AskFiles();
        if (files.size() == 1)
            LoadFileThroughProperties(files.first());
        else if (!files.isEmpty())
            ImportReportFiles(files);
    });
    add("acLoadFromFile2", QStringLiteral("Загрузить вместо выделенного..."), QStringLiteral("Загрузить шаблон вместо выделенного..."),
        [this] { LoadInsteadOfSelected(); });
    add("acSaveToFile", QStringLiteral("Сохранить в файл..."), QStringLiteral("Сохранить выделенный шаблон в файл..."),
        [this] { SaveToFile(); });
    add("acGoToReport", QStringLiteral("Перейти к шаблону"), QStringLiteral("Перейти к шаблону"), [this] { GoToLinkedTemplate(); });
    add("acDeleteLink", QStringLiteral("Удалить связь\tDel"), QStringLiteral("Удалить связь"), [this] { DeleteLink(); });
    add("acSelect", QStringLiteral("Выбрать"), QStringLiteral("Выбрать шаблон"), [this] {
        // The same condition again at run time, so the chooser does not close with OK while no
        // template is current.
        if (CurrentReportID() > 0)
            accept();
    });
    // Refreshes the running program's catalogue first, then the trees. With all applications
    // shown, Rebuild also reads the store anew.
    QAction *refresh = add("acRefresh", QStringLiteral("Обновить"), QStringLiteral("Обновить список шаблонов"), [this] {
        m_dr->Refresh();
        Rebuild();
    });
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut works only within widgets that hold the action, so the dialog itself gets it
    // and F5 works from any pane.
    addAction(refresh);
    QAction *list = add("acRepViewList", QStringLiteral("Список"), QString(), [this] { SetTableView(false); });
    QAction *table = add("acRepViewTable", QStringLiteral("Таблица"), QString(), [this] { SetTableView(true); });
    // An action group is exclusive by default: checking one view unchecks the other.
    auto *views = new QActionGroup(this);
    for (QAction *a : {list, table}) {
        a->setCheckable(true);
        views->addAction(a);
    }
    list->setChecked(true);

    for (const char *name : {"acGroups", "acLinks", "acNewGroup", "acNewReport", "acNewAsCopy", "acViewReport", "acEditGroup",
                             "acEditReport", "acEditReportForm", "acDeleteGroup", "acDeleteReport", "acDeleteLink"})
        bar->addAction(Action(name));
    // The two loads share one button: a click loads new templates, its arrow offers both.
    auto *load = new QToolButton(bar);
    load->setObjectName(QStringLiteral("tbLoad"));
    load->setToolButtonStyle(Qt::ToolButtonTextOnly);
    load->setPopupMode(QToolButton::MenuButtonPopup);
    auto *loads = new QMenu(load);
    loads->addAction(Action("acLoadFromFile"));
    loads->addAction(Action("acLoadFromFile2"));
    load->setMenu(loads);
    // The button takes text, hint and enabled state from this action and runs it on a click.
    load->setDefaultAction(Action("acLoadFromFile"));
    bar->addWidget(load);
    bar->addAction(Action("acSaveToFile"));
    bar->addAction(refresh);

    // Action() finds commands by object name and gives null for an unknown one, so the menus can
    // be filled only after the add calls above.
    pmFolders = new QMenu(this);
    pmFolders->setObjectName(QStringLiteral("pmFolders"));
    for (const char *name : {"acNewGroup", "acEditGroup", "acDeleteGroup"})
        pmFolders->addAction(Action(name));
    pmReports = new QMenu(this);
    pmReports->setObjectName(QStringLiteral("pmReports"));
    pmReports->addAction(Action("acSelect"));
    mnuView = pmReports->addMenu(QStringLiteral("Вид"));
    mnuView->menuAction()->setObjectName(QStringLiteral("mnuView"));
    mnuView->addAction(list);
    mnuView->addAction(table);
    pmReports->addSeparator();
    for (const char *name : {"acNewGroup", "acEditGroup", "acDeleteGroup"})
        pmReports->addAction(Action(name));
    pmReports->addSeparator();
    for (const char *name : {"acNewReport", "acNewAsCopy", "acViewReport", "acEditReport", "acEditReportForm", "acDeleteReport"})
        pmReports->addAction(Action(name));
    pmReports->addSeparator();
    for (const char *name : {"acLoadFromFile", "acLoadFromFile2", "acSaveToFile"})
        pmReports->addAction(Action(name));
    pmReports->addSeparator();
    pmReports->addAction(refresh);
    // The default entry is the one shown in bold, and it matches what a double click on a template
    // does in each mode.
    pmReports->setDefaultAction(Action(m_select ? "acSelect" : "acEditReportForm"));
    pmLinks = new QMenu(this);
    pmLinks->setObjectName(QStringLiteral("pmLinks"));
    for (const char *name : {"acGoToReport", "acViewReport", "acEditReport", "acEditReportForm", "acDeleteLink", "acSaveToFile"})
        pmLinks->addAction(Action(name));
    // The order in which the panes are created is their index in sizes(): 0 folders, 1 templates,
    // 2 links. ApplyPaneSizes and SaveState rely on it.
    auto *split = m_split = new QSplitter(this);
    split->setObjectName(QStringLiteral("swSplitter"));
    layout->addWidget(split, 1);
    m_folders = new TReportTree(this, TReportNode::Folders, split);
    m_folders->setObjectName(QStringLiteral("vstFolders"));
    m_folders->setHeaderLabel(QStringLiteral("Папки"));
    m_templates = new TReportTree(this, TReportNode::Templates, split);
    m_templates->setObjectName(QStringLiteral("vstReports"));
    m_templates->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Размер"), QStringLiteral("Изменил"),
                                  QStringLiteral("Изменён"), QStringLiteral("Версия")});
    m_templates->setRootIsDecorated(false);
    m_templates->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_templates->header()->resizeSection(0, 256);
    m_templates->header()->setSortIndicatorShown(true);
    m_templates->header()->setSectionsClickable(true);
    m_links = new TReportTree(this, TReportNode::Links, split);
    m_links->setObjectName(QStringLiteral("vstLinks"));
    m_links->setHeaderLabel(QStringLiteral("Связи"));
    split->setSizes({220, 600, 260});
    // The chooser changes no link: its link pane stays hidden.
    m_links->setVisible(!m_select);
    for (QTreeWidget *t : {static_cast<QTreeWidget *>(m_folders), static_cast<QTreeWidget *>(m_templates), static_cast<QTreeWidget *>(m_links)})
        t->installEventFilter(this);

    if (m_select) {
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        btnOk = buttons->button(QDialogButtonBox::Ok);
        btnOk->setText(Action("acSelect")->text());
        btnOk->setToolTip(Action("acSelect")->toolTip());
        btnOk->setObjectName(QStringLiteral("btnSelect"));
        // OK is enabled exactly when the choice is.
        connect(buttons, &QDialogButtonBox::accepted, Action("acSelect"), &QAction::trigger);
        // The changed signal of the action carries its enabled state over to the button.
        connect(Action("acSelect"), &QAction::changed, btnOk, [this] { btnOk->setEnabled(Action("acSelect")->isEnabled()); });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }
    auto menuOf = [this](QTreeWidget *Tree, QMenu *Menu) {
        Tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(Tree, &QWidget::customContextMenuRequested, this, [this, Tree, Menu](const QPoint &At) {
            // Set before the update, so the menu's commands are judged by the tree that was
            // clicked, whichever tree was last before.
            m_lastTree = Tree;
            UpdateActions();
            Menu->popup(Tree->viewport()->mapToGlobal(At));
        });
        // Queued, since a fill or a click changes the current row and the selection in separate
        // steps. The update then runs when both have settled.
        connect(Tree, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); }, Qt::QueuedConnection);
        connect(Tree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); }, Qt::QueuedConnection);
    };
    menuOf(m_folders, pmFolders);
    menuOf(m_templates, pmReports);
    menuOf(m_links, pmLinks);

    connect(m_folders, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // No current row is left when the tree loses its rows, and the shown folder then stays as
        // it is.
        if (!item)
            return;
        const TReportNode n = TReportTree::NodeOf(item);
        const qint64 app = m_appID;
        // An application node stands for the root of its application, so its ID goes into m_appID
        // and the group becomes 0. The top node needs no case of its own, because its ID is
        // already 0.
        if (n.Kind == 2) {
            m_appID = n.ID;
            m_groupID = 0;
        } else {
            m_groupID = n.ID;
            if (n.Kind == 3)
                m_appID = AppOfFolder(n.ID);
        }
        FillTemplates();
        // Links belong to an application and not to a folder, so moving between folders of one
        // application leaves the link tree alone.
        if (app != m_appID)
            FillLinks();
    });
    connect(m_templates, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { ActivateTemplateRow(item); });
    connect(m_links, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        // Other rows of the link tree only fold and unfold on a double click.
        if (TReportTree::NodeOf(item).Kind == 4)
            GoToLinkedTemplate();
    });
    connect(m_templates->header(), &QHeaderView::sectionClicked, this, [this](int Column) {
        if (!m_table)
            return;
        const Qt::SortOrder order = m_templates->sortColumn() == Column && m_templates->header()->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        m_templates->sortItems(Column, order);
    });

    // Questions and messages go through function members, so a caller can put other functions in
    // their place. Here Cancel gives a null string, and OK the text as typed, which may be empty
    // too.
    AskText = [this](const QString &Caption, const QString &Initial) {
        bool ok = false;
        const QString s = QInputDialog::getText(this, windowTitle(), Caption, QLineEdit::Normal, Initial, &ok);
        return ok ? s : QString();
    };
    // Shared by AskFile and AskFiles, which keep their own copies of this local lambda. Many
    // matters only when opening. Cancel gives an empty list, which AskFile turns into an empty
    // name through value(0).
    auto fileDialog = [this](bool Save, bool Many) {
        QFileDialog dlg(this, Save ? QStringLiteral("Сохранить шаблон") : QStringLiteral("Загрузить шаблон"));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode(Save ? QFileDialog::AnyFile : Many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        dlg.setNameFilter(QStringLiteral("Шаблоны отчётов (*.xml)"));
        dlg.setDefaultSuffix(QStringLiteral("xml"));
        return dlg.exec() == QDialog::Accepted ? dlg.selectedFiles() : QStringList();
    };
    AskFile = [fileDialog](bool Save) { return fileDialog(Save, false).value(0); };
    AskFiles = [fileDialog] { return fileDialog(false, true); };
    AskFolder = [this] {
        QFileDialog dlg(this, QStringLiteral("Выберите каталог для сохранения"));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
        return dlg.exec() == QDialog::Accepted ? dlg.selectedFiles().value(0) : QString();
    };
    ConfirmImport = [this](const QString &Details) {
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        QStringLiteral("Шаблон выполняется в сеансе каждого пользователя. Загрузить его?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDetailedText(Details);
        // Anything but Yes counts as a refusal, closing the box included.
        return box.exec() == QMessageBox::Yes;
    };
    Confirm = [this](const QString &Q) {
        return QMessageBox::question(this, windowTitle(), Q, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    ShowInfo = [this](const QString &M) { QMessageBox::information(this, windowTitle(), M); };
    ShowError = [this](const QString &M) { QMessageBox::warning(this, windowTitle(), M); };
    // The trees are filled before the saved state is read, and the commands are set last, when
    // rows, panes and view are all in place.
    Rebuild();
    LoadState();
    UpdateActions();
}

namespace {

const QString kStateSection = QStringLiteral("frmReportsManager\\frameReports");

} // namespace

// Reached both from the check mark and from code such as LoadState, so pane and mark are brought
// together whichever changed first. When the mark started it, the two already agree and the chain
// ends.
void TfrmReportsManager::ShowFolders(bool Show)
{
    m_folders->setVisible(Show);
    if (auto *a = findChild<QAction *>(QStringLiteral("acGroups")); a && a->isChecked() != Show)
        a->setChecked(Show);
}

void TfrmReportsManager::ShowLinks(bool Show)
{
    // In the chooser a request to show the links turns into hiding them, and the check mark
    // follows.
    Show = Show && !m_select;
    m_links->setVisible(Show);
    if (auto *a = findChild<QAction *>(QStringLiteral("acLinks")); a && a->isChecked() != Show)
        a->setChecked(Show);
}

// Without a configuration nothing is read and m_stateLoaded is not set. The current state serves
// as the default for values not saved yet.
void TfrmReportsManager::LoadState()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    // -1 means that no width is waiting to be applied.
    m_wantFolders = cfg->ReadInteger(kStateSection, QStringLiteral("swSplitter1.ControlSize"), -1);
    m_wantLinks = cfg->ReadInteger(kStateSection, QStringLiteral("swSplitter2.ControlSize"), -1);
    // The setting says "hidden", hence the negation. isHidden() is asked and not isVisible(),
    // because before the dialog is shown its panes are not visible even when nobody has hidden
    // them.
    ShowFolders(!cfg->ReadBoolean(kStateSection, QStringLiteral("swSplitter1.IsSnapped"), m_folders->isHidden()));
    if (!m_select)
        ShowLinks(!cfg->ReadBoolean(kStateSection, QStringLiteral("swSplitter2.IsSnapped"), m_links->isHidden()));
    SetTableView(cfg->ReadBoolean(kStateSection, QStringLiteral("RepViewStyle"), m_table));
    m_stateLoaded = true;
    // Before the first show the splitter has no real width to divide, so the saved widths wait for
    // showEvent.
    if (isVisible())
        ApplyPaneSizes();
}

// Applies the saved widths once. Both are set back to -1 at the end, so showing the dialog again
// later does not undo what the user has dragged since.
void TfrmReportsManager::ApplyPaneSizes()
{
    if (m_wantFolders < 0 && m_wantLinks < 0)
        return;
    QList<int> sizes = m_split->sizes();
    int total = 0;
    for (int v : sizes)
        total += v;
    // The list keeps at least a third; the panes keep their saved widths within the rest.
    const int room = total - total / 3;
    // The folder pane is served first and the links get what it leaves. A hidden pane counts as 0,
    // and one without a saved width keeps its present size.
    int folders = m_folders->isHidden() ? 0 : std::min(m_wantFolders >= 0 ? m_wantFolders : sizes[0], room);
    int links = m_links->isHidden() ? 0 : std::min(m_wantLinks >= 0 ? m_wantLinks : sizes[2], room - folders);
    links = std::max(links, 0);
    m_split->setSizes({folders, total - folders - links, links});
    m_wantFolders = m_wantLinks = -1;
}

void TfrmReportsManager::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // After the base class, with the dialog laid out. It returns at once when no width is waiting.
    ApplyPaneSizes();
}

void TfrmReportsManager::SaveState()
{
    TGlobalConfig *cfg = GlobalConfig();
    // Without m_stateLoaded the panes show only built-in defaults, and writing them could replace
    // settings that were never read.
    if (!cfg || !m_stateLoaded)
        return;
    const QList<int> sizes = m_split->sizes();
    // A hidden pane keeps the size it had when it was last shown.
    if (!m_folders->isHidden() && sizes[0] > 0)
        cfg->WriteInteger(kStateSection, QStringLiteral("swSplitter1.ControlSize"), sizes[0]);
    cfg->WriteBoolean(kStateSection, QStringLiteral("swSplitter1.IsSnapped"), m_folders->isHidden());
    if (!m_select) {
        // A pane dragged shut has size 0 without being hidden. That is not stored, so the next
        // session finds the last real width.
        if (!m_links->isHidden() && sizes[2] > 0)
            cfg->WriteInteger(kStateSection, QStringLiteral("swSplitter2.ControlSize"), sizes[2]);
        cfg->WriteBoolean(kStateSection, QStringLiteral("swSplitter2.IsSnapped"), m_links->isHidden());
    }
    cfg->WriteBoolean(kStateSection, QStringLiteral("RepViewStyle"), m_table);
}

// QDialog's accept and reject both end here, so the layout is saved whichever way the dialog
// closes, and while the panes still have their sizes.
void TfrmReportsManager::done(int Result)
{
    SaveState();
    QDialog::done(Result);
}

// The chooser is read-only even for a user who may edit reports.
bool TfrmReportsManager::ReadOnly() const { return m_select || !m_dr->CanEditReports(); }

QAction *TfrmReportsManager::Action(const char *Name) const
{
    // Only the dialog's own children are searched, which is where the constructor puts the
    // commands. An unknown name gives null.
    return findChild<QAction *>(QLatin1String(Name), Qt::FindDirectChildrenOnly);
}

// Runs a command from the keyboard under the rules of its button. False means it was hidden or
// disabled and did not run, which lets eventFilter try the next command for the same key; true
// says that it was started, not that it succeeded.
bool TfrmReportsManager::Fire(const char *Name)
{
    // The updates that follow a change of row are queued and may not have run yet.
    UpdateActions();
    QAction *a = Action(Name);
    if (!a || !a->isVisible() || !a->isEnabled())
        return false;
    a->trigger();
    return true;
}

// Three answers: above 0 is a folder, 0 the root, which can be neither renamed nor deleted, and -1
// no folder at all. A ".." row, a template or a row of the link tree gives -1.
qint64 TfrmReportsManager::FocusedFolderID() const
{
    if (m_lastTree == m_templates) {
        const TReportNode n = TReportTree::NodeOf(m_templates->currentItem());
        return m_templates->currentItem() && n.Kind == 0 ? n.ID : -1;
    }
    if (m_lastTree == m_links)
        return -1;
    // The folder tree: its current folder, 0 for the top node; an application node is none.
    const TReportNode n = TReportTree::NodeOf(m_folders->currentItem());
    if (!m_folders->currentItem() || n.Kind == 2)
        return -1;
    return n.Kind == 3 ? n.ID : 0;
}

// Sets visibility and enabled state of the commands from the last entered tree, the rows and the
// rights. Commands that share a key depend on this: the folder version is hidden on a template and
// the template version on a folder, so at most one of them runs.
void TfrmReportsManager::UpdateActions()
{
    auto set = [this](const char *Name, bool Visible, bool Enabled) {
        if (QAction *a = Action(Name)) {
            a->setVisible(Visible);
            a->setEnabled(Enabled);
        }
    };
    // The chooser has no rights here, whatever the user may do elsewhere, so commands tied to a
    // right are disabled in it.
    auto right = [this](const char *Container, int Verb) { return !m_select && m_dr->Allow(QLatin1String(Container), Verb); };
    const bool inLinks = m_lastTree == m_links;
    const TReportNode row = TReportTree::NodeOf(m_templates->currentItem());
    const bool rowFocused = m_templates->currentItem() != nullptr;
    const qint64 folder = FocusedFolderID();
    const bool folderFocused = folder >= 0;
    // A template row is in use when the list was entered last and its focused row is no folder.
    const bool templateRow = m_lastTree == m_templates && rowFocused && row.Kind != 0;
    const TReportNode link = TReportTree::NodeOf(m_links->currentItem());
    const bool linkedTemplate = inLinks && m_links->currentItem() && link.Kind == 4;
    // Folders count and the ".." row does not. A template selected together with ".." is still a
    // single choice, while a template with a folder makes two and blocks the commands for one
    // template.
    int selectedRows = 0;
    for (QTreeWidgetItem *i : m_templates->selectedItems())
        if (TReportTree::NodeOf(i).Kind != -1)
            ++selectedRows;
    const bool oneTemplate = selectedRows == 1 && rowFocused && row.Kind == 1;
    // Commands for a single template take the linked one when the link tree was entered last,
    // otherwise the one in the list.
    const bool template_ = inLinks ? linkedTemplate : oneTemplate;
    // Weaker than oneTemplate: the focused row has to be a template, but more rows may be
    // selected. Deleting and saving to a file use this condition.
    const bool current = CurrentReportID() > 0;

    set("acNewGroup", true, right("report_groups", avNew));
    set("acEditGroup", folderFocused, folder > 0 && right("report_groups", avEdit));
    set("acDeleteGroup", folderFocused, folder > 0 && right("report_groups", avDelete));
    set("acNewReport", true, right("reports", avNew));
    set("acNewAsCopy", true, oneTemplate && right("reports", avNew));
    set("acEditReport", templateRow || inLinks, template_ && right("reports", avEdit));
    set("acEditReportForm", true, template_ && right("reports", avEdit));
    set("acViewReport", true, template_ && right("reports", avView));
    set("acDeleteReport", templateRow, current && right("reports", avDelete));
    set("acLoadFromFile", true, right("reports", avNew));
    set("acLoadFromFile2", true, template_ && right("reports", avEdit));
    set("acSaveToFile", true, current && right("reports", avEdit));
    set("acGoToReport", true, linkedTemplate);
    set("acDeleteLink", inLinks, linkedTemplate && right("report_links", avEdit));
    set("acSelect", m_select, oneTemplate);
    set("acLinks", true, !m_select);
    if (btnOk)
        btnOk->setEnabled(oneTemplate);
}

// The folders the dialog works on: its own copy with all applications shown, otherwise the running
// program's list. It is a reference to a list that Rebuild may replace, so it must not be kept
// across a rebuild.
const QList<TReportFolder> &TfrmReportsManager::CatFolders() const
{
    return m_allApps ? m_allFolders : m_dr->Folders();
}

const QList<TReportRow> &TfrmReportsManager::CatReports() const
{
    return m_allApps ? m_allReports : m_dr->Reports();
}

qint64 TfrmReportsManager::AppOfFolder(qint64 GroupID) const
{
    for (const TReportFolder &f : CatFolders())
        if (f.GroupID == GroupID)
            return f.ApplicationID;
    // The root, ID 0, and a folder that is not in the list count as belonging to the application
    // shown.
    return m_appID;
}

// The ID of an application node is an application's and would be mistaken for a folder, so such a
// target means the root, 0. A ".." row needs nothing special, since its ID is already the parent
// folder.
qint64 TfrmReportsManager::TargetGroup(const TReportNode &T) const
{
    return T.Tree == TReportNode::Folders && T.Kind == 2 ? 0 : T.ID;
}

qint64 TfrmReportsManager::TargetApp(const TReportNode &T) const
{
    if (T.Tree == TReportNode::Folders && T.Kind == 2)
        return T.ID;
    // The root has the same ID 0 in every application and cannot tell which one is meant, so the
    // application shown is taken.
    return TargetGroup(T) == 0 ? m_appID : AppOfFolder(T.ID);
}

qint64 TfrmReportsManager::SourceApp(const TReportNode &S) const
{
    // Templates are looked up in the report list because their IDs are not folder IDs.
    if (S.Tree == TReportNode::Templates && S.Kind == 1) {
        for (const TReportRow &r : CatReports())
            if (r.ReportID == S.ID)
                return r.ApplicationID;
        return m_appID;
    }
    return AppOfFolder(S.ID);
}

// Chooses what the catalogue covers and starts at the root; any folder that was open is left.
void TfrmReportsManager::PreLoad(qint64 ApplicationID, bool ShowAllApps)
{
    m_appID = ApplicationID;
    m_allApps = ShowAllApps;
    if (!ShowAllApps && ApplicationID != m_dr->ApplicationID())
        m_appID = m_dr->ApplicationID(); // one application shown: the running program's
    m_groupID = 0;
    Rebuild();
}

qint64 TfrmReportsManager::ParentOf(qint64 GroupID) const
{
    for (const TReportFolder &f : CatFolders())
        if (f.GroupID == GroupID)
            return f.ParentID;
    // 0 stands for the root and for an unknown folder alike, so a walk up the parents ends in both
    // cases.
    return 0;
}

// A folder counts as inside itself. The root is never found as an Ancestor, because the walk stops
// on reaching 0 before comparing.
bool TfrmReportsManager::IsInside(qint64 Folder, qint64 Ancestor) const
{
    // Up the parents from Folder; a stored loop ends the walk.
    std::set<qint64> seen;
    for (qint64 g = Folder; g != 0 && seen.insert(g).second; g = ParentOf(g))
        if (g == Ancestor)
            return true;
    return false;
}

void TfrmReportsManager::Rebuild()
{
    if (m_allApps) {
        m_allFolders = TReportStore::AllFolders();
        m_allReports = TReportStore::AllReports();
        m_apps = TReportStore::Applications();
    }
    // Clearing the tree and setting the current row would otherwise run the handler that fills the
    // other trees, against a half-built folder tree. The two fills at the end take its place.
    const QSignalBlocker block(m_folders);
    m_folders->clear();
    const QList<TReportFolder> &folders = CatFolders();
    std::set<qint64> seen;
    // Adds the folders of one parent and calls itself for each of them. It only goes down from the
    // roots, so a folder whose parent is absent or belongs to another application is not shown.
    std::function<void(QTreeWidgetItem *, qint64, qint64)> level = [&](QTreeWidgetItem *into, qint64 app, qint64 parent) {
        for (const TReportFolder &f : folders) {
            if (f.ParentID != parent || f.ApplicationID != app || !seen.insert(f.GroupID).second)
                continue; // a stored loop ends here
            level(NewNode(into, nullptr, {f.Name}, 3, f.GroupID), app, f.GroupID);
        }
    };
    QTreeWidgetItem *top = nullptr;
    if (m_allApps) {
        for (const auto &a : m_apps)
            level(NewNode(nullptr, m_folders, {a.second}, 2, a.first), a.first, 0);
    } else {
        top = NewNode(nullptr, m_folders, {QStringLiteral("[Отчёты]")}, 1, 0);
        level(top, m_appID, 0);
    }
    m_folders->expandAll();
    // The open folder survives the rebuild if it still exists. Otherwise the view falls back to
    // the root of its application, and if that application is gone too, to the first one listed.
    QTreeWidgetItem *current = m_groupID ? FindItem(m_folders, 3, m_groupID) : nullptr;
    if (current)
        m_appID = AppOfFolder(m_groupID);
    else {
        m_groupID = 0;
        current = m_allApps ? FindItem(m_folders, 2, m_appID) : top;
        if (!current && m_folders->topLevelItemCount() > 0) {
            current = m_folders->topLevelItem(0);
            m_appID = current->data(0, RoleID).toLongLong();
        }
    }
    m_folders->setCurrentItem(current);
    // Only now, because both fills read m_appID and m_groupID, which the lines above may have
    // corrected.
    FillTemplates();
    FillLinks();
}

// The running program's links and objects come from its own catalogue, those of another
// application straight from the store.
void TfrmReportsManager::FillLinks()
{
    m_links->clear();
    // Links gathered by object, so each object below finds its own with one lookup. Links to an
    // object that is not among the codes are not shown.
    QHash<qint64, QList<TReportLink>> linked;
    const bool own = m_appID == m_dr->ApplicationID();
    for (const TReportLink &l : own ? m_dr->Links() : TReportStore::Links(m_appID))
        if (l.ApplicationID == m_appID)
            linked[l.ObjID].append(l);
    const QList<TReportCode> codes = own ? m_dr->Codes() : TReportStore::Codes(m_appID);
    for (const TReportCode &c : codes) {
        // The object under the pane folders of its area ("Клиенты\Договоры"): parts trimmed, a
        // folder that differs only in letter case shared.
        QTreeWidgetItem *under = nullptr;
        for (QString part : c.Area.trimmed().split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
            part = part.trimmed();
            if (part.isEmpty())
                continue;
            QTreeWidgetItem *found = nullptr;
            const int n = under ? under->childCount() : m_links->topLevelItemCount();
            for (int i = 0; i < n && !found; ++i) {
                QTreeWidgetItem *k = under ? under->child(i) : m_links->topLevelItem(i);
                // The kind is compared as well as the text, since an object may have the same name
                // as an area folder.
                if (k->data(0, RoleKind).toInt() == 2 && k->text(0).compare(part, Qt::CaseInsensitive) == 0)
                    found = k;
            }
            under = found ? found : NewNode(under, under ? nullptr : m_links, {part}, 2, 0);
        }
        QTreeWidgetItem *code = NewNode(under, under ? nullptr : m_links, {c.ObjName}, 3, c.ObjID);
        // Read back by CurrentContextCode from the parent of a linked template.
        code->setData(0, RoleCode, c.ObjCode);
        code->setToolTip(0, c.ObjCode);
        // The row carries both IDs because one report can be linked to several objects: the
        // report's ID alone would not say which link is meant.
        for (const TReportLink &l : linked.value(c.ObjID))
            NewNode(code, nullptr, {l.ReportName}, 4, l.ReportID, c.ObjID);
    }
    // Kinds are compared before names, so area folders stand above the objects beside them.
    m_links->sortItems(0, Qt::AscendingOrder);
    m_links->expandAll();
}

void TfrmReportsManager::FillTemplates()
{
    const QList<qint64> keep = SelectedReportIDs();
    m_templates->setSortingEnabled(false);
    m_templates->clear();
    // The ".." row holds the parent's ID, so activating it opens that folder like any other. At
    // the root there is nowhere to go up and no such row.
    if (m_groupID != 0)
        NewNode(nullptr, m_templates, {QStringLiteral("..")}, -1, ParentOf(m_groupID));
    for (const TReportFolder &f : CatFolders())
        if (f.ParentID == m_groupID && f.ApplicationID == m_appID)
            NewNode(nullptr, m_templates, {f.Name}, 0, f.GroupID);
    const bool colours = true;
    for (const TReportRow &r : CatReports()) {
        if (r.GroupID != m_groupID || r.ApplicationID != m_appID)
            continue;
        // A template belongs here only when both folder and application match, as the root group 0
        // is common to all applications. The cast is needed to reach Size and Changed, and holds
        // because NewNode creates a TReportItem.
        auto *item = static_cast<TReportItem *>(NewNode(nullptr, m_templates,
                                                        {r.Name, QString::number(r.RawSize), r.ChangerName,
                                                         r.ChangedDt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), r.Version},
                                                        1, r.ReportID));
        item->Size = r.RawSize;
        item->Changed = r.ChangedDt;
        item->setToolTip(0, r.Remark.isEmpty() ? r.StateName : r.Remark + QStringLiteral(" (") + r.StateName + QLatin1Char(')'));
        // A negative colour means that the state has none, and the row keeps the default text
        // colour.
        if (colours && r.StateColor >= 0)
            item->setForeground(0, ColorToQColor(TColor(r.StateColor)));
    }
    if (m_table)
        m_templates->sortItems(m_templates->sortColumn() < 0 ? 0 : m_templates->sortColumn(), m_templates->header()->sortIndicatorOrder());
    else
        m_templates->sortItems(0, Qt::AscendingOrder);
    for (int i = 0; i < m_templates->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = m_templates->topLevelItem(i);
        if (TReportTree::NodeOf(it).Kind == 1 && keep.contains(it->data(0, RoleID).toLongLong()))
            it->setSelected(true);
    }
    if (!m_templates->currentItem()) {
        for (int i = 0; i < m_templates->topLevelItemCount(); ++i)
            if (TReportTree::NodeOf(m_templates->topLevelItem(i)).Kind == 1) {
                m_templates->setCurrentItem(m_templates->topLevelItem(i));
                break;
            }
    }
    SetTableView(m_table);
}

// The list view is the same tree with the header and all columns but the name hidden. Checking the
// action here does not call this method again: setChecked emits toggled, and the view commands are
// connected to triggered.
void TfrmReportsManager::SetTableView(bool Table)
{
    m_table = Table;
    m_templates->setHeaderHidden(!Table);
    for (int c = 1; c < m_templates->columnCount(); ++c)
        m_templates->setColumnHidden(c, !Table);
    if (QAction *a = Action(Table ? "acRepViewTable" : "acRepViewList"); a && !a->isChecked())
        a->setChecked(true);
}

// Kind and ID are both needed, because a folder and a template can have the same number. The first
// match in tree order is returned, or null.
QTreeWidgetItem *TfrmReportsManager::FindItem(QTreeWidget *Tree, int Kind, qint64 ID) const
{
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        if ((*it)->data(0, RoleKind).toInt() == Kind && (*it)->data(0, RoleID).toLongLong() == ID)
            return *it;
    return nullptr;
}

// The template that commands work on, 0 when there is none. Only the link tree takes precedence:
// after a visit to the folder tree the focused row of the list still counts.
qint64 TfrmReportsManager::CurrentReportID() const
{
    if (m_lastTree == m_links) {
        const TReportNode n = TReportTree::NodeOf(m_links->currentItem());
        return n.Kind == 4 ? n.ID : 0;
    }
    const TReportNode n = TReportTree::NodeOf(m_templates->currentItem());
    return m_templates->currentItem() && n.Kind == 1 ? n.ID : 0;
}

// Only templates are returned; selected folders and the ".." row are left out.
QList<qint64> TfrmReportsManager::SelectedReportIDs() const
{
    QList<qint64> ids;
    for (QTreeWidgetItem *i : m_templates->selectedItems())
        if (TReportTree::NodeOf(i).Kind == 1)
            ids << TReportTree::NodeOf(i).ID;
    return ids;
}

// 0 opens the root. A folder that no longer exists also ends there, through the fallback in
// Rebuild.
void TfrmReportsManager::SetCurrentGroup(qint64 GroupID)
{
    m_groupID = GroupID;
    Rebuild();
}

void TfrmReportsManager::SetCurrentReport(qint64 ReportID)
{
    // The template may have been added since the last rebuild, and without its row here its folder
    // would not be found.
    if (m_allApps)
        m_allReports = TReportStore::AllReports();
    // An unknown ID leaves folder and application as they are, and the search after the rebuild
    // then finds no row to select.
    for (const TReportRow &r : CatReports())
        if (r.ReportID == ReportID) {
            m_groupID = r.GroupID;
            m_appID = r.ApplicationID;
        }
    Rebuild();
    if (QTreeWidgetItem *i = FindItem(m_templates, 1, ReportID)) {
        m_templates->clearSelection();
        m_templates->setCurrentItem(i);
        i->setSelected(true);
    }
    // From here on CurrentReportID answers from the list, even if the call came from the link
    // tree.
    m_lastTree = m_templates;
    // The commands follow the chosen template now, not only once the queued updates run.
    UpdateActions();
}

// Shared by the double click and Enter: a folder or ".." opens, a template is chosen in the
// chooser and opened for editing otherwise.
void TfrmReportsManager::ActivateTemplateRow(QTreeWidgetItem *Item)
{
    const TReportNode n = TReportTree::NodeOf(Item);
    if (!Item)
        return;
    if (n.Kind == -1 || n.Kind == 0) {
        // The rebuild deletes Item, so from here on only the copied node is used. After going up,
        // the folder just left gets the focus: leaving folder 7 puts the cursor on row 7 of its
        // parent.
        const qint64 left = m_groupID;
        SetCurrentGroup(n.ID);
        if (n.Kind == -1)
            if (QTreeWidgetItem *row = FindItem(m_templates, 0, left))
                m_templates->setCurrentItem(row);
    } else if (m_select) {
        accept();
    } else {
        EditTemplate();
    }
}

// Sees the events of the three trees before they do. Returning true keeps a key from the tree and
// the dialog even when its command did not run, so Enter in the list does not reach the chooser's
// default button as well.
bool TfrmReportsManager::eventFilter(QObject *Watched, QEvent *Event)
{
    // The tree that had the focus last decides what the folder and template actions work on.
    if (Event->type() == QEvent::FocusIn && (Watched == m_folders || Watched == m_templates || Watched == m_links)) {
        m_lastTree = static_cast<QTreeWidget *>(Watched);
        UpdateActions();
    }
    if (Event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(Watched, Event);
    auto *E = static_cast<QKeyEvent *>(Event);
    QObject *f = Watched;
    // The keypad modifier is deliberately not among those tested here, so Enter and Del on the
    // keypad work like the main keys.
    const bool plain = !(E->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (plain && f == m_links) {
        switch (E->key()) {
        case Qt::Key_Delete:
            Fire("acDeleteLink");
            return true;
        case Qt::Key_F2:
            Fire("acEditReport");
            return true;
        case Qt::Key_F3:
            Fire("acViewReport");
            return true;
        case Qt::Key_F4:
            Fire("acEditReportForm");
            return true;
        default:
            break;
        }
    }
    if (plain && (f == m_templates || f == m_folders)) {
        switch (E->key()) {
        case Qt::Key_Backspace:
            // At the root the key is still consumed but does nothing.
            if (m_groupID != 0) {
                const qint64 left = m_groupID;
                SetCurrentGroup(ParentOf(m_groupID));
                if (QTreeWidgetItem *row = FindItem(m_templates, 0, left))
                    m_templates->setCurrentItem(row);
            }
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // In the folder tree Enter keeps its usual handling.
            if (f == m_templates) {
                ActivateTemplateRow(m_templates->currentItem());
                return true;
            }
            break;
        case Qt::Key_F3:
            Fire("acViewReport");
            return true;
        case Qt::Key_F4:
            Fire("acEditReportForm");
            return true;
        case Qt::Key_Insert:
            Fire("acNewGroup");
            return true;
        case Qt::Key_Delete:
            // The folder command comes first and gives false unless a folder other than the root
            // is focused and the right is there. Only then is the template command tried.
            Fire("acDeleteGroup") || Fire("acDeleteReport");
            return true;
        case Qt::Key_F2:
            Fire("acEditGroup") || Fire("acEditReport");
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

QString TfrmReportsManager::CurrentContextCode() const
{
    // The code of the linked template's context object, when the link tree was entered last.
    QTreeWidgetItem *node = m_links->currentItem();
    if (m_lastTree != m_links || !node || TReportTree::NodeOf(node).Kind != 4 || !node->parent())
        return QString();
    // The parent of a linked template is its object row, where FillLinks stored the code.
    return node->parent()->data(0, RoleCode).toString();
}
