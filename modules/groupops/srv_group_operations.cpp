// Group operations on service groups (see the header).
#include "groupops/srv_group_operations.h"

#include "groupops/data/group_ops.h"

#include "clientcard/select_services.h"
#include "contracts/srv_group_create.h"

#include "base/db_connection.h"
#include "containers/data_container.h"
#include "containers/container_database.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/form_layout.h"
#include "ui/message_dialog.h"

#include <QToolBar>
#include <QDialogButtonBox>
#include <QDialog>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

using namespace groupops;

namespace {

// An invalid date gives an empty string, so a group without an end date shows a blank cell. For
// example, 5 March 2024 becomes "05.03.2024".
QString DateText(const QDate &ADt)
{
    return ADt.isValid() ? ADt.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Reads the id stored as the item's data. An item added without data, such as "( все )" or the
// blank first entry, has an invalid QVariant and gives 0, and so does a combo with no current
// item. Find passes that 0 on as the value for "nothing chosen".
qint64 ComboId(const QComboBox *ACombo)
{
    return ACombo->currentData().isValid() ? ACombo->currentData().toLongLong() : 0;
}

} // namespace

// Builds the widgets and wires them, but reads no lists from the database; DoInit fills the combos
// later. The left pane holds the search conditions, while the right pane holds the client group
// filter, the row actions and the grid.
TframeSrvGrGroupOperations::TframeSrvGrGroupOperations(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameSrvGrGroupOperations"));
    setMinimumSize(720, 234);
    auto *split = new QSplitter(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split);

    auto *left = new QWidget(split);
    left->setMinimumWidth(249);
    auto *l = new QVBoxLayout(left);
    l->addWidget(new QLabel(QStringLiteral("Клиенты/договора/группы услуг"), left));
    acServiceGroups = new QAction(this);
    acServiceGroups->setObjectName(QStringLiteral("acServiceGroups"));
    lbServiceGroups = new QPushButton(left);
    lbServiceGroups->setObjectName(QStringLiteral("lbServiceGroups"));
    lbServiceGroups->setFlat(true);
    lbServiceGroups->setStyleSheet(QStringLiteral("text-align: left; color: palette(link); text-decoration: underline"));
    l->addWidget(lbServiceGroups);
    chbSrvGr = new QCheckBox(QStringLiteral("Гр. услуг"), left);
    chbSrvGr->setObjectName(QStringLiteral("chbSrvGr"));
    l->addWidget(chbSrvGr);
    // Takes the member pointer by reference, so the new combo is stored in the frame's own field.
    // The lambda also captures the local layout by reference, so it may be used only inside this
    // constructor.
    auto combo = [&](QComboBox *&ACombo, const char *AName, const QString &ACaption) {
        l->addWidget(new QLabel(ACaption, left));
        ACombo = new QComboBox(left);
        ACombo->setObjectName(QString::fromLatin1(AName));
        l->addWidget(ACombo);
    };
    combo(cbServiceGroupType, "cbServiceGroupType", QStringLiteral("Тип группы услуг"));
    combo(cbZoneGroup, "cbZoneGroup", QStringLiteral("Схема зон"));
    combo(cbServiceClass, "cbServiceClass", QStringLiteral("Класс услуги"));
    acFind = new QAction(QStringLiteral("Найти"), this);
    acFind->setObjectName(QStringLiteral("acFind"));
    // The shortcut needs the action to belong to a widget; setDefaultAction below attaches it to
    // the tool button.
    acFind->setShortcut(QKeySequence(Qt::Key_F5));
    auto *find = new QToolButton(left);
    find->setDefaultAction(acFind);
    find->setToolButtonStyle(Qt::ToolButtonTextOnly);
    l->addWidget(find);
    l->addStretch(1);

    auto *right = new QWidget(split);
    auto *r = new QVBoxLayout(right);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Группа клиентов"), right));
    cbGroups = new QComboBox(right);
    cbGroups->setObjectName(QStringLiteral("cbGroups"));
    cbGroups->setMinimumWidth(144);
    top->addWidget(cbGroups);
    acEdit = new QAction(QStringLiteral("Изменить"), this);
    acEdit->setObjectName(QStringLiteral("acEdit"));
    acDel = new QAction(QStringLiteral("Удалить"), this);
    acDel->setObjectName(QStringLiteral("acDel"));
    acView = new QAction(QStringLiteral("Просмотреть"), this);
    acView->setObjectName(QStringLiteral("acView"));
    for (QAction *a : {acEdit, acDel, acView}) {
        auto *b = new QToolButton(right);
        b->setDefaultAction(a);
        top->addWidget(b);
    }
    top->addStretch(1);
    r->addLayout(top);
    vstTree = new QTreeWidget(right);
    vstTree->setObjectName(QStringLiteral("vstTree"));
    vstTree->setRootIsDecorated(false);
    vstTree->setAlternatingRowColors(true);
    vstTree->setUniformRowHeights(true);
    vstTree->setHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Договор"), QStringLiteral("Группа клиентов клиента"),
                              QStringLiteral("Группа услуг"), QStringLiteral("Тип группы услуг"),
                              QStringLiteral("Родительская группа"), QStringLiteral("Тарификационный пакет"),
                              QStringLiteral("Начало"), QStringLiteral("Окончание")});
    // Several rows can be picked with Ctrl or Shift. Edit and delete take the whole selection,
    // while the record viewer works on the current row alone.
    vstTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With this policy Qt builds the context menu from the actions added to the tree, so an action
    // must be in the addActions list to appear there.
    vstTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    vstTree->addActions({acEdit, acDel});
    r->addWidget(vstTree);
    // Index 1 is the right pane: it takes the extra width when the frame grows.
    split->setStretchFactor(1, 1);

    // The generic lambdas accept and ignore whatever arguments a signal carries, so one form fits
    // triggered(bool) and itemDoubleClicked(item, column) alike.
    connect(acFind, &QAction::triggered, this, Guarded([this](auto &&...) { Find(); }));
    connect(acEdit, &QAction::triggered, this, Guarded([this](auto &&...) { acEditExecute(); }));
    connect(acDel, &QAction::triggered, this, Guarded([this](auto &&...) { acDelExecute(); }));
    connect(acView, &QAction::triggered, this, Guarded([this](auto &&...) { acViewExecute(); }));
    connect(acServiceGroups, &QAction::triggered, this, Guarded([this](auto &&...) { acServiceGroupsExecute(); }));
    connect(lbServiceGroups, &QPushButton::clicked, acServiceGroups, &QAction::trigger);
    connect(vstTree, &QTreeWidget::itemDoubleClicked, this, Guarded([this](auto &&...) { acEditExecute(); }));
    // Both signals are needed because the selection and the current row can change separately:
    // Ctrl+click can deselect a row that stays current.
    connect(vstTree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(vstTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(chbSrvGr, &QCheckBox::toggled, this, [this] {
        // The ids chosen so far name the other kind of object.
        SetChosenObjects({});
    });
    // The activated signal comes only from the user's choice, and also when the same item is
    // picked again. Comparing with FServiceClass keeps the chosen ids in that second case; a real
    // change of class drops them, because they were picked under the old class.
    connect(cbServiceClass, &QComboBox::activated, this, [this] {
        const QString cls = cbServiceClass->currentData().toString();
        if (cls != FServiceClass) {
            FServiceClass = cls;
            SetChosenObjects({});
        }
    });
    // Has to stay after the widgets and actions are created: it sets the button's text and,
    // through UpdateActions, uses the tree and the actions.
    SetChosenObjects({});
}

QString TframeSrvGrGroupOperations::GetCaption()
{
    return QStringLiteral("Групповые операции с группами услуг");
}

// Asks for the current connection at each call instead of storing it. The result can be null,
// which DoInit checks before it reads the lists.
TbuDBConnection *TframeSrvGrGroupOperations::DB() const
{
    return CurrentDBConnection();
}

// Fills the combos once. Without a connection it returns before FInited is set, so a later call
// can still do the work; after that, repeated calls add no duplicate items.
void TframeSrvGrGroupOperations::DoInit()
{
    TswDataFrame::DoInit();
    if (FInited || !DB())
        return;
    FInited = true;
    // The first item of each combo carries no data, which is what makes it mean "no restriction"
    // when ComboId or currentData reads it. Service classes store a text code, the other lists a
    // numeric id.
    cbServiceClass->addItem(QStringLiteral("( все )"));
    for (const TRef &x : ServiceClasses(DB()))
        cbServiceClass->addItem(x.Name, x.Code);
    cbZoneGroup->addItem(QString());
    for (const TNamedId &x : ZoneGroups(DB()))
        cbZoneGroup->addItem(x.Name, x.Id);
    cbServiceGroupType->addItem(QString());
    for (const TNamedId &x : ServiceGroupTypes(DB()))
        cbServiceGroupType->addItem(x.Name, x.Id);
    cbGroups->addItem(QStringLiteral("(Все гр. клиентов)"));
    for (const TNamedId &x : VisibleClientGroups(DB()))
        cbGroups->addItem(x.Name, x.Id);
    // The lists were only read, so the transaction is ended here rather than left open while the
    // user works.
    DB()->Rollback();
    UpdateActions();
}

TSrvGroupParents TframeSrvGrGroupOperations::Parents() const
{
    return chbSrvGr->isChecked() ? TSrvGroupParents::ServiceGroups : TSrvGroupParents::Contracts;
}

// The one place that replaces the chosen ids, so the button's text and the enabled actions cannot
// fall out of step with FSelObjList.
void TframeSrvGrGroupOperations::SetChosenObjects(const QList<qint64> &AIds)
{
    FSelObjList = AIds;
    UpdateLabel();
    UpdateActions();
}

// Shows the count of chosen objects, not their names. With three ids and the box unticked the
// button reads "Договоров: 3"; with an empty list it reads "( все )" in either mode.
void TframeSrvGrGroupOperations::UpdateLabel()
{
    const bool groups = Parents() == TSrvGroupParents::ServiceGroups;
    QString text = QStringLiteral("( все )");
    if (!FSelObjList.isEmpty())
        text = QStringLiteral("%1: %2").arg(groups ? QStringLiteral("Гр. услуг") : QStringLiteral("Договоров"))
                   .arg(FSelObjList.size());
    lbServiceGroups->setText(text);
    const QString hint = groups ? QStringLiteral("Выбор родительских гр. услуг для создаваемых\\изменяемых гр. услуг")
                                : QStringLiteral("Выбор договоров для создаваемых\\изменяемых гр. услуг");
    lbServiceGroups->setToolTip(hint);
}

void TframeSrvGrGroupOperations::acServiceGroupsExecute()
{
    // The selection dialog is opened for one service class, so nothing happens until a class is
    // picked. UpdateActions disables the action under the same condition, but this method is
    // public and can be called directly.
    if (FServiceClass.isEmpty())
        return;
    TfrmSelectServices d(this);
    d._Mode = Parents() == TSrvGroupParents::ServiceGroups ? smSrvGroup : smContract;
    d._ServiceClasses = FServiceClass;
    d._Options = soMultiSelect | soEmptyContractsAllowed | soEmptyServiceGroupsAllowed;
    // The dialog is given a copy, and FSelObjList is replaced only on OK, so Cancel keeps the
    // earlier choice.
    QList<qint64> ids = FSelObjList;
    d._SelectedIDs = &ids;
    if (d.ShowModal() == mrOk)
        SetChosenObjects(ids);
}

// Collects the conditions from the controls, runs the search, sorts the rows and refills the grid;
// returns the number of rows found. If the search throws, the assignment to FRows does not happen,
// so the previous rows and grid stay, and the exception goes on to the caller after the wait state
// and the transaction are ended.
int TframeSrvGrGroupOperations::Find()
{
    TSrvGroupSearch s;
    s.Parents = Parents();
    s.Ids = FSelObjList;
    s.ClientGroupId = ComboId(cbGroups);
    s.ServiceClass = cbServiceClass->currentData().toString();
    s.ZoneGroupId = ComboId(cbZoneGroup);
    s.ServiceGroupTypeId = ComboId(cbServiceGroupType);
    BeginWait();
    try {
        FRows = FindSrvGroups(DB(), s);
        // The search reads only: its transaction ends here with nothing to keep.
        DB()->Rollback();
    } catch (...) {
        EndWait();
        DB()->Rollback();
        throw;
    }
    EndWait();
    // Orders by client, then contract, then group name; the id settles ties so that equal names
    // keep a fixed order between searches. Names compare as text, so contract "10" comes before
    // contract "9".
    std::stable_sort(FRows.begin(), FRows.end(), [](const TSrvGroupRow &a, const TSrvGroupRow &b) {
        return std::tie(a.ClientName, a.ContractName, a.Name, a.ServiceGroupId)
               < std::tie(b.ClientName, b.ContractName, b.Name, b.ServiceGroupId);
    });
    Fill();
    return int(FRows.size());
}

// Rebuilds the grid from FRows without touching the database. Clearing destroys the old items, so
// no item pointer may be kept across this call, and the selection is lost.
void TframeSrvGrGroupOperations::Fill()
{
    vstTree->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(FRows.size());
    for (const TSrvGroupRow &g : FRows) {
        auto *it = new QTreeWidgetItem({g.ClientName, g.ContractName, g.ClientGroupName, g.Name, g.TypeName, g.ParentName,
                                        g.PackageName, DateText(g.BeginDt), DateText(g.EndDt)});
        // The key lives in the first column's user data, not in a visible cell. SelectedGroupIds
        // and the record viewer read it from there.
        it->setData(0, Qt::UserRole, g.ServiceGroupId);
        items << it;
    }
    vstTree->addTopLevelItems(items);
    for (int c = 0; c < vstTree->columnCount(); ++c)
        vstTree->resizeColumnToContents(c);
    UpdateActions();
}

int TframeSrvGrGroupOperations::ShownRows() const
{
    return vstTree->topLevelItemCount();
}

// Returns the ids of the selected rows, or the current row's id when nothing is selected. The list
// is empty only when there is neither, and callers treat that as nothing to do.
QList<qint64> TframeSrvGrGroupOperations::SelectedGroupIds() const
{
    QList<qint64> ids;
    for (QTreeWidgetItem *it : vstTree->selectedItems())
        ids << it->data(0, Qt::UserRole).toLongLong();
    if (ids.isEmpty() && vstTree->currentItem())
        ids << vstTree->currentItem()->data(0, Qt::UserRole).toLongLong();
    return ids;
}

void TframeSrvGrGroupOperations::UpdateActions()
{
    // The same test as in SelectedGroupIds: an action is offered when that method would return at
    // least one id. Edit and delete also need their own permission; viewing needs only a current
    // row.
    const bool any = !vstTree->selectedItems().isEmpty() || vstTree->currentItem();
    acEdit->setEnabled(any && TbvxPermissions::Allow(QStringLiteral("service_gr_group_operations"), avEdit, QString(), true));
    acDel->setEnabled(any && TbvxPermissions::Allow(QStringLiteral("service_gr_group_operations"), avDelete, QString(), true));
    acView->setEnabled(vstTree->currentItem() != nullptr);
    acServiceGroups->setEnabled(!FServiceClass.isEmpty());
    // The button is linked to the action only by its click signal, so its enabled state has to be
    // set separately.
    lbServiceGroups->setEnabled(!FServiceClass.isEmpty());
}

// Shows the values from the grid's items without a new query, so the viewer presents what the last
// search or delete left in the grid.
void TframeSrvGrGroupOperations::acViewExecute()
{
    if (!vstTree->currentItem())
        return;
    QDialog Dlg(qobject_cast<QWidget *>(parent()));
    Dlg.setObjectName(QStringLiteral("frmViewRecord"));
    Dlg.setWindowTitle(QStringLiteral("Значение записи"));
    auto *L = new QVBoxLayout(&Dlg);
    auto *Bar = new QToolBar(&Dlg);
    QAction *Prev = Bar->addAction(QStringLiteral("Предыдущая"));
    QAction *Next = Bar->addAction(QStringLiteral("Следующая"));
    L->addWidget(Bar);
    auto *List = new QTreeWidget(&Dlg);
    List->setObjectName(QStringLiteral("vstRecord"));
    List->setRootIsDecorated(false);
    List->setHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Значение")});
    L->addWidget(List);
    auto *Buttons = new QDialogButtonBox(QDialogButtonBox::Close, &Dlg);
    Buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(Buttons, &QDialogButtonBox::rejected, &Dlg, &QDialog::reject);
    L->addWidget(Buttons);
    // The viewer follows the grid: the buttons move its current row.
    const auto Show = [this, List, Prev, Next] {
        List->clear();
        QTreeWidgetItem *It = vstTree->currentItem();
        if (!It)
            return;
        List->addTopLevelItem(
            new QTreeWidgetItem({QStringLiteral("Код группы услуг"), QString::number(It->data(0, Qt::UserRole).toLongLong())}));
        for (int C = 0; C < vstTree->columnCount(); ++C)
            List->addTopLevelItem(new QTreeWidgetItem({vstTree->headerItem()->text(C), It->text(C)}));
        List->resizeColumnToContents(0);
        const int Row = vstTree->indexOfTopLevelItem(It);
        Prev->setEnabled(Row > 0);
        Next->setEnabled(Row + 1 < vstTree->topLevelItemCount());
    };
    const auto Move = [this, Show](int By) {
        const int Row = vstTree->indexOfTopLevelItem(vstTree->currentItem()) + By;
        // topLevelItem returns null for an index outside the grid, such as -1 from the first row,
        // so the current row then stays. A successful move also selects the row, which makes it
        // the target of edit and delete afterwards.
        if (QTreeWidgetItem *It = vstTree->topLevelItem(Row)) {
            vstTree->setCurrentItem(It);
            vstTree->scrollToItem(It);
        }
        Show();
    };
    connect(Prev, &QAction::triggered, &Dlg, [Move] { Move(-1); });
    connect(Next, &QAction::triggered, &Dlg, [Move] { Move(1); });
    Show();
    Dlg.resize(480, 360);
    // The dialog is a local object, so a hook must finish with the pointer before it returns.
    if (OnShowRecord)
        OnShowRecord(&Dlg);
    else
        Dlg.exec();
}

// Loads the selected groups into a separate container, lets the dialog change them, reports how
// many changed and searches again. The search also follows Cancel.
void TframeSrvGrGroupOperations::acEditExecute()
{
    const QList<qint64> ids = SelectedGroupIds();
    if (ids.isEmpty())
        return;
    TbuDatabase *base = CurrentDatabase();
    TbuDataContainer *source = base ? base->FindContainer(QStringLiteral("service_groups")) : nullptr;
    if (!source)
        throw EbvxException(QStringLiteral("Нет контейнера service_groups"));
    // The dialog changes records of a copy of the groups; the ids are numbers the search read.
    std::unique_ptr<TbuDataContainer> clone = source->CreateClone(QString(), QStringLiteral("_sggo"), ccoIndexes, QString());
    QStringList list;
    for (qint64 id : ids)
        list << QString::number(id);
    // Limits the clone to the chosen groups; ids 5 and 8 give "sg.service_group_id in (5,8)". The
    // early return above keeps the list from being empty, which would make the condition invalid
    // SQL.
    clone->SQLCheckUp(true, true, QStringLiteral("sg.service_group_id in (%1)").arg(list.join(u',')));
    const QList<TbuRecord> records(clone->Records()->begin(), clone->Records()->end());
    // The dialog receives bare pointers to the records and the clone. Both are declared before it
    // and so are destroyed after it; keep that order.
    TfrmSrvGrOperParams d(this);
    d.SetGroupOperationsMode(sgopmEdit);
    d.SetParameters(ComboId(cbZoneGroup), nullptr, &records, clone.get());
    if (d.ShowModal() == mrOk) {
        // Compared with the number of records loaded, not of ids selected. Five changed out of
        // five gives the short message, three out of five the one that names the likely reasons.
        const int changed = d.SuccessCount();
        if (changed == records.size())
            InformationDlg(this, QStringLiteral("Изменено %1 групп услуг").arg(changed), {bvx_mbOK});
        else
            InformationDlg(this,
                           QStringLiteral("Изменено %1 из %2 групп услуг. Были случаи несовпадения выбранной схемы зон с "
                                          "указанной для группы услуг, либо не указаны параметры изменения.")
                               .arg(changed)
                               .arg(records.size()),
                           {bvx_mbOK});
        // The dialog may have changed packages, so the shared container is invalidated after OK
        // whatever the count; when no such container is found, the step is skipped.
        if (TbuDataContainer *packages = base->FindContainer(QStringLiteral("service_group_packages")))
            packages->Invalidate();
    }
    // The grid shows what the database holds after the run, whatever its end.
    Find();
}

// Asks twice, deletes, commits, then removes the deleted rows from the grid without a new search.
// A group that cannot go comes back as a result with its message, while an exception rolls back
// the whole run.
void TframeSrvGrGroupOperations::acDelExecute()
{
    const QList<qint64> ids = SelectedGroupIds();
    if (ids.isEmpty())
        return;
    if (!ConfirmDeleteFmt(QStringLiteral("Удалить %1 групп услуг(группу услуг)?"), {QString::number(ids.size())}))
        return;
    if (!ConfirmDeleteFmt(QStringLiteral("Вы АБСОЛЮТНО уверены?"), {}))
        return;
    QList<TSrvGroupDeleteResult> res;
    int deleted = 0;
    try {
        res = DeleteSrvGroups(DB(), ids);
        for (const TSrvGroupDeleteResult &r : res)
            deleted += r.Deleted ? 1 : 0;
        // Only groups without services, resources and packages go: nothing to charge again.
        DB()->Commit();
    } catch (...) {
        DB()->Rollback();
        throw;
    }
    QStringList refused;
    for (const TSrvGroupDeleteResult &r : res)
        if (!r.Deleted)
            refused << QStringLiteral("%1: %2").arg(r.ServiceGroupId).arg(r.Message);
    QString text = QStringLiteral("Удалено %1 групп услуг").arg(deleted);
    if (!refused.isEmpty())
        text += u'\n' + QStringLiteral("Не удалены:") + u'\n' + refused.join(u'\n');
    // The grid loses the deleted groups and keeps the rest as found.
    QSet<qint64> gone;
    // Only ids reported as deleted are gathered, so refused groups stay in FRows and can be seen
    // beside the message that explains them.
    for (const TSrvGroupDeleteResult &r : res)
        if (r.Deleted)
            gone.insert(r.ServiceGroupId);
    FRows.erase(std::remove_if(FRows.begin(), FRows.end(),
                               [&](const TSrvGroupRow &g) { return gone.contains(g.ServiceGroupId); }),
                FRows.end());
    Fill();
    InformationDlg(this, text, {bvx_mbOK});
    // With the box ticked, the chosen parents may themselves be among the deleted groups, so the
    // choice is reset.
    SetChosenObjects({});
}

void RegisterSrvGrGroupOpsClasses()
{
    TbvxClassRegistry::Register<TframeSrvGrGroupOperations>(QStringLiteral("TframeSrvGrGroupOperations"));
}
