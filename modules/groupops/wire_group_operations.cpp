// Group operations on resources (see the header).
#include "groupops/wire_group_operations.h"
#include "groupops/group_operations.h"
#include "groupops/group_operations_p.h"

#include "groupops/data/group_ops.h"
#include "groupops/data/srv_group_ops.h"

#include "clientcard/data/closed_resources.h"
#include "clientcard/select_services.h"
#include "resources/dependent_wires.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/wait_cursor.h"
#include "base/db_records.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/form_layout.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

using namespace groupops;

namespace {

// An invalid date, such as an open end, gives an empty cell. The time is dropped: 2026-02-01 14:30
// reads 01.02.2026.
QString DateText(const QDateTime &ADt)
{
    return ADt.isValid() ? ADt.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// A flat button dressed as a link, so it has a clicked signal that can trigger an action. The
// parent owns it and the caller sets its text.
QPushButton *LinkLabel(QWidget *AParent, const QString &AName)
{
    auto *b = new QPushButton(AParent);
    b->setObjectName(AName);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("text-align: left; color: palette(link); text-decoration: underline"));
    return b;
}

// An empty list reads as no restriction, "( все )"; otherwise just the number of groups is shown,
// so three ids give "Гр. услуг: 3". The window and the dialog share this wording.
QString ChosenText(const QList<qint64> &AIds)
{
    return AIds.isEmpty() ? QStringLiteral("( все )") : QStringLiteral("Гр. услуг: %1").arg(AIds.size());
}

// Opens the entity selector for service groups of the class; true with the ids chosen.
bool ChooseServiceGroups(QWidget *AOwner, const QString &AClass, QList<qint64> &AIds)
{
    TfrmSelectServices d(AOwner);
    d._Mode = smSrvGroup;
    d._ServiceClasses = AClass;
    d._Options = soMultiSelect | soEmptyContractsAllowed | soEmptyServiceGroupsAllowed;
    // The selector works on a copy, so a cancelled choice leaves the caller's AIds as they were;
    // they are replaced after mrOk alone.
    QList<qint64> ids = AIds;
    d._SelectedIDs = &ids;
    if (d.ShowModal() != mrOk)
        return false;
    AIds = ids;
    return true;
}

using groupops_p::InOneTransaction;

// The form that follows a count in the messages, as in "Изменено 5 ресурсов."; the delete question
// adds "(а)" to it.
const QString kWires = QStringLiteral("ресурсов");

} // namespace

// ---- The window -------------------------------------------------------------------------------

TframeWireGroupOperations::TframeWireGroupOperations(QObject *AOwner) : TswDataFrame(AOwner)
{
    // The constructor just builds widgets and wires signals. The lists that need the database are
    // loaded by DoInit, so the frame can be made before there is a connection.
    setObjectName(QStringLiteral("frameWireGroupOperations"));
    setMinimumSize(643, 234);
    auto *split = new QSplitter(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split);

    auto *left = new QWidget(split);
    left->setMinimumWidth(173);
    auto *l = new QVBoxLayout(left);
    l->addWidget(new QLabel(QStringLiteral("Клиенты/группы услуг"), left));
    acServiceGroups = new QAction(this);
    acServiceGroups->setObjectName(QStringLiteral("acServiceGroups"));
    lbServiceGroups = LinkLabel(left, QStringLiteral("lbServiceGroups"));
    l->addWidget(lbServiceGroups);
    // Takes the member pointer by reference and fills it in, putting a caption and the combo at
    // the end of the left column. The order of the calls below is the order on the screen.
    auto combo = [&](QComboBox *&ACombo, const char *AName, const QString &ACaption) {
        l->addWidget(new QLabel(ACaption, left));
        ACombo = new QComboBox(left);
        ACombo->setObjectName(QString::fromLatin1(AName));
        l->addWidget(ACombo);
    };
    combo(cbWireTypeFind, "cbWireTypeFind", QStringLiteral("Тип ресурса"));
    combo(cbServiceClassFind, "cbServiceClassFind", QStringLiteral("Класс услуг"));
    combo(cbZoneGroup, "cbZoneGroup", QStringLiteral("Схема зон"));
    acFind = new QAction(QStringLiteral("Найти"), this);
    acFind->setObjectName(QStringLiteral("acFind"));
    // The shortcut works because the action becomes the default action of a button inside this
    // frame; an action attached to no widget would not react to the key.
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
    acEdit = new QAction(QStringLiteral("Редактировать"), this);
    acEdit->setObjectName(QStringLiteral("acEdit"));
    acDel = new QAction(QStringLiteral("Удалить"), this);
    acDel->setObjectName(QStringLiteral("acDel"));
    // The same two action objects serve these buttons and the grid's context menu, so enabling or
    // disabling one in UpdateActions reaches both places.
    for (QAction *a : {acEdit, acDel}) {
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
    // Thirteen captions, in the same order as the texts Fill gives each item. A column added or
    // moved here must be added or moved there too.
    vstTree->setHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Договор"), QStringLiteral("Группа услуг"),
                              QStringLiteral("Ресурс"), QStringLiteral("Тип ресурса"), QStringLiteral("Подтип"),
                              QStringLiteral("Состояние"), QStringLiteral("Источник"), QStringLiteral("Схема зон"),
                              QStringLiteral("Класс"), QStringLiteral("Начало"), QStringLiteral("Окончание"),
                              QStringLiteral("Кол-во ресурсов")});
    vstTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With this policy Qt builds the context menu from the widget's own actions, hence the
    // addActions call that follows.
    vstTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    vstTree->addActions({acEdit, acDel});
    r->addWidget(vstTree);
    split->setStretchFactor(1, 1);

    // The empty parameter pack swallows whatever a signal passes (a checked flag, an item with its
    // column, an index), so one form of lambda suits signals of different signatures.
    connect(acFind, &QAction::triggered, this, Guarded([this](auto &&...) { Find(); }));
    connect(acEdit, &QAction::triggered, this, Guarded([this](auto &&...) { acEditExecute(); }));
    connect(acDel, &QAction::triggered, this, Guarded([this](auto &&...) { acDelExecute(); }));
    connect(acServiceGroups, &QAction::triggered, this, Guarded([this](auto &&...) { acServiceGroupsExecute(); }));
    connect(lbServiceGroups, &QPushButton::clicked, acServiceGroups, &QAction::trigger);
    connect(vstTree, &QTreeWidget::itemDoubleClicked, this, Guarded([this](auto &&...) { acEditExecute(); }));
    // Both signals are needed: an action counts the selected rows and, failing those, the current
    // one, and either can change without the other.
    connect(vstTree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(vstTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // The activated signal comes from the user's choice and not from filling the combo in code, so
    // DoInit does not run this. Picking the same class again returns early and keeps the chosen
    // groups.
    connect(cbServiceClassFind, &QComboBox::activated, this, Guarded([this](auto &&...) {
                const QString cls = cbServiceClassFind->currentData().toString();
                if (cls == FServiceClass)
                    return;
                // The chosen groups and the type belong to the class left.
                FServiceClass = cls;
                SetChosenServiceGroups({});
                FillTypes();
            }));
    // "(Все клиенты)" carries no data and becomes -1; SetClientGroup takes any id that is not
    // positive as no filter.
    connect(cbGroups, &QComboBox::activated, this, Guarded([this](auto &&...) {
                SetClientGroup(cbGroups->currentData().isValid() ? cbGroups->currentData().toLongLong() : -1);
            }));
    // Gives the link its first text and tooltip.
    SetChosenServiceGroups({});
}

QString TframeWireGroupOperations::GetCaption()
{
    return QStringLiteral("Групповые операции с ресурсами");
}

// The connection is looked up at each call and not kept in the frame. It may be null, which DoInit
// checks before it reads.
TbuDBConnection *TframeWireGroupOperations::DB() const
{
    return CurrentDBConnection();
}

void TframeWireGroupOperations::DoInit()
{
    // The lists are loaded once. Without a connection the method leaves FInited unset, so a later
    // call can still load them; after a load further calls add no second set of items to the
    // combos.
    TswDataFrame::DoInit();
    if (FInited || !DB())
        return;
    FInited = true;
    FClasses = WireClasses(DB());
    FTypes = WireTypes(DB());
    // This item has no data, so its code reads as an empty string, which FillTypes treats as no
    // class chosen.
    cbServiceClassFind->addItem(QStringLiteral("( все )"));
    for (const TWireClass &c : FClasses)
        cbServiceClassFind->addItem(c.Name, c.Code);
    // The blank item has no data either; Find turns that into zone group 0.
    cbZoneGroup->addItem(QString());
    for (const TNamedId &z : ZoneGroups(DB()))
        cbZoneGroup->addItem(z.Name, z.Id);
    cbGroups->addItem(QStringLiteral("(Все клиенты)"));
    for (const TNamedId &g : VisibleClientGroups(DB()))
        cbGroups->addItem(g.Name, g.Id);
    // Everything above just reads, so the transaction is ended here and not left open while the
    // window waits for the user.
    DB()->Rollback();
    // Must come after FClasses and FTypes are loaded, since it builds the type list from both.
    FillTypes();
    UpdateActions();
}

void TframeWireGroupOperations::FillTypes()
{
    // The types the class allows; with no class, or a class without a list, all of them.
    QString allowed;
    // WireTypes holds the type codes in one string and membership is a substring test: with "AC"
    // the types A and C are offered and B is not.
    for (const TWireClass &c : FClasses)
        if (c.Code == FServiceClass)
            allowed = c.WireTypes;
    // The rebuilt list stands on its blank item, so a type picked under the previous class does
    // not linger as a hidden search condition.
    cbWireTypeFind->clear();
    cbWireTypeFind->addItem(QString());
    for (const TWireTypeRef &t : FTypes)
        if (allowed.isEmpty() || allowed.contains(t.Code))
            cbWireTypeFind->addItem(t.Name, t.Code);
}

// Keeps the ids and the link's text in step; change the choice through here, or the link will name
// another number of groups than Find uses.
void TframeWireGroupOperations::SetChosenServiceGroups(const QList<qint64> &AIds)
{
    FSelObjList = AIds;
    lbServiceGroups->setText(ChosenText(AIds));
    lbServiceGroups->setToolTip(QStringLiteral("Выбор групп услуг, ресурсы которых ищутся"));
}

void TframeWireGroupOperations::acServiceGroupsExecute()
{
    // The selector opens on the current choice, and a cancel leaves that choice untouched.
    QList<qint64> ids = FSelObjList;
    if (ChooseServiceGroups(this, FServiceClass, ids))
        SetChosenServiceGroups(ids);
}

// Collects the conditions from the left column, reads the rows, sorts them and refills the grid.
// The result is the number of rows found; the client group filter may show fewer, which ShownRows
// tells.
int TframeWireGroupOperations::Find()
{
    TWireSearch s;
    s.ServiceGroupIds = FSelObjList;
    s.ServiceClass = FServiceClass;
    s.WireType = cbWireTypeFind->currentData().toString();
    s.ZoneGroupId = cbZoneGroup->currentData().isValid() ? cbZoneGroup->currentData().toLongLong() : 0;
    BeginWait();
    try {
        // If FindWires throws, the assignment has not taken place, so FRows and the grid still
        // hold the previous result.
        FRows = FindWires(DB(), s);
        // The search only reads: nothing of its transaction is kept.
        DB()->Rollback();
    } catch (...) {
        // The wait ends before the rollback, so a rollback that throws as well cannot leave the
        // wait state on.
        EndWait();
        DB()->Rollback();
        throw;
    }
    EndWait();
    // The names are compared in turn and the id settles ties: two resources with the same client,
    // contract, group and name, ids 9203 and 9201, come out as 9201, 9203. Repeated searches thus
    // keep one order.
    std::stable_sort(FRows.begin(), FRows.end(), [](const TWireRow &a, const TWireRow &b) {
        return std::tie(a.ClientName, a.ContractName, a.ServiceGroupName, a.Name, a.WireId)
               < std::tie(b.ClientName, b.ContractName, b.ServiceGroupName, b.Name, b.WireId);
    });
    Fill();
    return int(FRows.size());
}

// Filters the rows already in memory; no new search is made. FRows stays whole, so going back to
// all clients brings the hidden rows back at once.
void TframeWireGroupOperations::SetClientGroup(qint64 AClientGroupId)
{
    FClientGroupID = AClientGroupId;
    // Cleared first, so that no clients of the previous group remain when the new id means no
    // filter.
    FGroupClients.clear();
    if (AClientGroupId > 0) {
        FGroupClients = ClientsOfGroup(DB(), AClientGroupId);
        DB()->Rollback();
    }
    Fill();
}

// Rebuilds the grid from FRows and the client group filter. It changes neither, so it can be
// called whenever one of them has changed.
void TframeWireGroupOperations::Fill()
{
    vstTree->clear();
    QList<QTreeWidgetItem *> items;
    for (const TWireRow &w : FRows) {
        // A positive group id with no clients in it hides all rows; an id of 0 or below lets all
        // of them through.
        if (FClientGroupID > 0 && !FGroupClients.contains(w.ClientId))
            continue;
        auto *it = new QTreeWidgetItem({w.ClientName, w.ContractName, w.ServiceGroupName, w.VisibleName, w.WireTypeName,
                                        w.SubtypeName, w.StateName, w.SourceName, w.ZoneGroupName, w.ClassName,
                                        DateText(w.BeginDt), DateText(w.EndDt), w.WireQty});
        // The id kept on column 0 is what ties a grid row to its resource; SelectedWireIds reads
        // it back from the same column and role.
        it->setData(0, Qt::UserRole, w.WireId);
        items << it;
    }
    // The items are gathered first and inserted in one call, which spares the view an update per
    // row.
    vstTree->addTopLevelItems(items);
    for (int c = 0; c < vstTree->columnCount(); ++c)
        vstTree->resizeColumnToContents(c);
    // The selection went away with the old items, so the actions are judged again.
    UpdateActions();
}

// Counts what the client group filter let through, which can be less than the number Find
// returned.
int TframeWireGroupOperations::ShownRows() const
{
    return vstTree->topLevelItemCount();
}

// The selected rows win; the current row counts only when none is selected. With rows 2 and 3
// selected and row 5 current, the ids of 2 and 3 are returned.
QList<qint64> TframeWireGroupOperations::SelectedWireIds() const
{
    QList<qint64> ids;
    for (QTreeWidgetItem *it : vstTree->selectedItems())
        ids << it->data(0, Qt::UserRole).toLongLong();
    if (ids.isEmpty() && vstTree->currentItem())
        ids << vstTree->currentItem()->data(0, Qt::UserRole).toLongLong();
    return ids;
}

void TframeWireGroupOperations::UpdateActions()
{
    // The same rule as in SelectedWireIds, so an enabled action finds at least one id. Editing and
    // deleting are separate rights on the same feature and are asked about separately.
    const bool any = !vstTree->selectedItems().isEmpty() || vstTree->currentItem();
    acEdit->setEnabled(any && TbvxPermissions::Allow(QStringLiteral("wire_group_operations"), avEdit, QString(), true));
    acDel->setEnabled(any && TbvxPermissions::Allow(QStringLiteral("wire_group_operations"), avDelete, QString(), true));
}

void TframeWireGroupOperations::acEditExecute()
{
    // The ids are taken before the dialog opens and handed to it; the dialog writes to the
    // database itself before it closes with Accepted.
    const QList<qint64> ids = SelectedWireIds();
    if (ids.isEmpty())
        return;
    TfrmWireOperParams d(this, DB(), TWireOperation::Edit, ids);
    // Accepted does not mean that rows changed: with nothing ticked, or with just a lock
    // requested, Done() is 0 and the message reads "Изменено 0 ресурсов."
    if (d.exec() == QDialog::Accepted) {
        QString text = QStringLiteral("Изменено %1 %2.").arg(d.Done()).arg(kWires);
        // Refused locks are listed beside the count and do not undo the field changes.
        if (!d.Refusals.isEmpty())
            text += u'\n' + QStringLiteral("Не заблокированы:") + u'\n' + d.Refusals.join(u'\n');
        InformationDlg(this, text, {bvx_mbOK});
    }
    // The grid shows what the database holds after the run, whatever its end.
    Find();
}

void TframeWireGroupOperations::acDelExecute()
{
    // Two questions, then the deletion in one transaction, then a recount of what is really gone.
    // A "no" to either question stops before the database is touched.
    const QList<qint64> ids = SelectedWireIds();
    if (ids.isEmpty())
        return;
    if (!ConfirmDeleteFmt(QStringLiteral("Удалить %1 %2?"), {QString::number(ids.size()), kWires + QStringLiteral("(а)")}))
        return;
    if (!ConfirmDeleteFmt(QStringLiteral("Вы АБСОЛЮТНО уверены?"), {}))
        return;
    // The deletion needs a resource's group, name and begin date as well as its id, so the records
    // are built from the rows last found and not from the grid's texts.
    QList<TWireToDelete> rows;
    for (const TWireRow &w : FRows)
        if (ids.contains(w.WireId)) {
            TWireToDelete d;
            d.Id = w.WireId;
            d.GroupId = w.ServiceGroupId;
            // A resource without a visible name goes by its plain name, so that a question about
            // it can still call it something.
            d.Name = w.VisibleName.isEmpty() ? w.Name : w.VisibleName;
            d.BeginDt = w.BeginDt;
            rows << d;
        }
    // Set inside the lambda and read after it, since the lambda's own result can only say whether
    // to go on.
    qint64 deleted = 0;
    const bool done = InOneTransaction(this, DB(), [&] {
        // The resource card's own checks: traffic refuses, dependants and locks are asked about.
        if (!DeleteWiresChecked(DB(), this, rows))
            return false;
        QList<qint64> doomed;
        for (const TWireToDelete &d : rows)
            doomed << d.Id;
        // The check may succeed with some rows left in place, so the survivors are counted within
        // the same transaction: 3 rows asked for and 1 still there make deleted 2.
        const qint64 left = ExistingWires(DB(), doomed).size();
        deleted = rows.size() - left;
        // When nothing went there is nothing to re-bill, so the question is skipped and the run
        // still counts as done. A declined question makes the whole unit fail.
        return deleted == 0 || CheckClosedResources(this, TClosedResourceKinds{false, true, false});
    });
    // After a refusal the rows are read anew, and the choice of service groups is kept because
    // this path returns before it is emptied.
    if (!done) {
        Find();
        return;
    }
    InformationDlg(this, QStringLiteral("Удалено %1 %2.").arg(deleted).arg(kWires), {bvx_mbOK});
    SetChosenServiceGroups({});
    // The grid keeps what it showed but the deleted rows; a search of every group would follow
    // the emptied choice.
    QSet<qint64> gone;
    for (const TWireToDelete &d : rows)
        gone.insert(d.Id);
    // When all went, the set is already right and no query is needed. Otherwise the survivors are
    // taken out of it: of 5 chosen with 3 deleted, the query returns 2 ids and 3 remain in gone.
    if (deleted < rows.size()) {
        QList<qint64> doomed;
        for (const TWireToDelete &d : rows)
            doomed << d.Id;
        for (qint64 id : ExistingWires(DB(), doomed))
            gone.remove(id);
        DB()->Rollback();
    }
    // Removing rows keeps the order of the others, so no new sort is needed. Rows hidden by the
    // client group filter stay in FRows as well.
    FRows.erase(std::remove_if(FRows.begin(), FRows.end(), [&](const TWireRow &w) { return gone.contains(w.WireId); }),
                FRows.end());
    Fill();
}

// ---- The dialog -------------------------------------------------------------------------------

TfrmWireOperParams::TfrmWireOperParams(QWidget *AParent, TbuDBConnection *ADB, TWireOperation AMode,
                                       const QList<qint64> &AIds)
    : QDialog(AParent), FDB(ADB), FMode(AMode), FIds(AIds)
{
    // Both modes build the same set of controls. The branch further down then hides or freezes
    // those its mode has no use for, so the other methods can rely on all of them being there.
    setObjectName(QStringLiteral("frmWireOperParams"));
    const bool create = AMode == TWireOperation::Create;
    setWindowTitle(create ? QStringLiteral("ресурсы: cоздание")
                          : QStringLiteral("Ресурсы: редактирование выделенных ресурсов (%1 шт.)").arg(AIds.size()));
    setMinimumWidth(516);

    pnlCreateOptions = new QWidget(this);
    pnlCreateOptions->setObjectName(QStringLiteral("pnlCreateOptions"));
    auto *up = new QGridLayout(pnlCreateOptions);
    int row = 0;
    acServiceGroups = new QAction(this);
    acServiceGroups->setObjectName(QStringLiteral("acServiceGroups"));
    lbServiceGroups = LinkLabel(pnlCreateOptions, QStringLiteral("lbServiceGroups"));
    auto *chosenCaption = new QLabel(QStringLiteral("Клиенты/группы услуг:"), pnlCreateOptions);
    up->addWidget(chosenCaption, row, 0, 1, 2);
    up->addWidget(lbServiceGroups, row++, 2);
    // Adds one line to the upper grid: an optional box, a caption in its own label, and the edit.
    // Without a box name ABox is left alone, which is why such lines pass the dummy "none".
    auto upRow = [&](QCheckBox *&ABox, const char *ABoxName, const QString &ACaption, QWidget *AEdit) {
        if (ABoxName) {
            ABox = new QCheckBox(pnlCreateOptions);
            ABox->setObjectName(QString::fromLatin1(ABoxName));
            up->addWidget(ABox, row, 0);
        }
        up->addWidget(new QLabel(ACaption, pnlCreateOptions), row, 1);
        up->addWidget(AEdit, row++, 2);
    };
    QCheckBox *none = nullptr;
    cbServiceClass = new QComboBox(pnlCreateOptions);
    cbServiceClass->setObjectName(QStringLiteral("cbServiceClass"));
    upRow(none, nullptr, QStringLiteral("Класс услуги:"), cbServiceClass);
    cbWireType = new QComboBox(pnlCreateOptions);
    cbWireType->setObjectName(QStringLiteral("cbWireType"));
    upRow(chbWireType, "chbWireType", QStringLiteral("Тип ресурса:"), cbWireType);
    cbWireSubType = new QComboBox(pnlCreateOptions);
    cbWireSubType->setObjectName(QStringLiteral("cbWireSubType"));
    upRow(chbWireSubType, "chbWireSubType", QStringLiteral("Подтип ресурса:"), cbWireSubType);
    edName = new QLineEdit(pnlCreateOptions);
    edName->setObjectName(QStringLiteral("edName"));
    upRow(none, nullptr, QStringLiteral("Название ресурса:"), edName);
    cbSource = new QComboBox(pnlCreateOptions);
    cbSource->setObjectName(QStringLiteral("cbSource"));
    upRow(none, nullptr, QStringLiteral("Источник:"), cbSource);
    up->setColumnStretch(2, 1);

    pnlEditOptions = new QWidget(this);
    pnlEditOptions->setObjectName(QStringLiteral("pnlEditOptions"));
    auto *low = new QGridLayout(pnlEditOptions);
    // The counter starts again for the lower grid; upRow holds it by reference and must not be
    // called past this point.
    row = 0;
    auto dateEdit = [&](const char *AName, const QDateTime &AValue) {
        auto *e = new QDateTimeEdit(AValue, pnlEditOptions);
        e->setObjectName(QString::fromLatin1(AName));
        e->setCalendarPopup(true);
        return e;
    };
    // Here the caption belongs to the box itself, unlike in upRow, so hiding such a box takes its
    // text away too.
    auto box = [&](const char *AName, const QString &ACaption) {
        auto *b = new QCheckBox(ACaption, pnlEditOptions);
        b->setObjectName(QString::fromLatin1(AName));
        return b;
    };
    // The end is offered as midnight today and the begin as the present moment. These are mere
    // suggestions: a date is read when its box is ticked.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    cbDateBegin = box("cbDateBegin", QStringLiteral("Период действия с"));
    edBegin = dateEdit("edBegin", QDateTime::currentDateTime());
    cbDateEnd = box("cbDateEnd", QStringLiteral("по"));
    edEnd = dateEdit("edEnd", today);
    low->addWidget(cbDateBegin, row, 0);
    low->addWidget(edBegin, row, 1);
    low->addWidget(cbDateEnd, row, 2);
    low->addWidget(edEnd, row++, 3);
    chbWireQty = box("chbWireQty", QStringLiteral("Кол-во ресурсов в планах платежей:"));
    edWireQty = new QLineEdit(pnlEditOptions);
    edWireQty->setObjectName(QStringLiteral("edWireQty"));
    low->addWidget(chbWireQty, row, 0, 1, 2);
    low->addWidget(edWireQty, row++, 2, 1, 2);
    chbState = box("chbState", QStringLiteral("Состояние:"));
    cbState = new QComboBox(pnlEditOptions);
    cbState->setObjectName(QStringLiteral("cbState"));
    low->addWidget(chbState, row, 0);
    low->addWidget(cbState, row++, 1, 1, 3);
    cbActive = box("cbActive", QStringLiteral("Ресурc активен"));
    // For display only: UpdateControls sets it from the chosen state, with the third value for "no
    // change", and ReadValues does not look at it.
    cbActive->setTristate(true);
    cbActive->setEnabled(false);
    cbActive->setToolTip(QStringLiteral("Следует из состояния ресурса: серый - состояние не меняется"));
    low->addWidget(cbActive, row++, 0, 1, 4);
    chbLocked = box("chbLocked", QStringLiteral("Блокировка "));
    cbLockAction = new QComboBox(pnlEditOptions);
    cbLockAction->setObjectName(QStringLiteral("cbLockAction"));
    low->addWidget(chbLocked, row, 0);
    low->addWidget(cbLockAction, row++, 1);
    chbLockDateBegin = box("chbLockDateBegin", QStringLiteral("Период с"));
    edLockDateBegin = dateEdit("edLockDateBegin", QDateTime::currentDateTime());
    chbLockDateEnd = box("chbLockDateEnd", QStringLiteral("по"));
    edLockDateEnd = dateEdit("edLockDateEnd", QDateTime::currentDateTime());
    low->addWidget(chbLockDateBegin, row, 0);
    low->addWidget(edLockDateBegin, row, 1);
    low->addWidget(chbLockDateEnd, row, 2);
    low->addWidget(edLockDateEnd, row++, 3);
    chbLockRemark = box("chbLockRemark", QStringLiteral("Примечание:"));
    edLockRemark = new QLineEdit(pnlEditOptions);
    edLockRemark->setObjectName(QStringLiteral("edLockRemark"));
    low->addWidget(chbLockRemark, row, 0);
    low->addWidget(edLockRemark, row++, 1, 1, 3);

    // The lock actions the user's rights on resource locks allow; creation only makes new ones.
    const struct {
        QString Caption;
        // Stored as the item's data and passed to LockWires as the action. The position in the
        // combo cannot serve: a user with just the edit right sees "снять" at index 0, but its
        // code is 2.
        int Code;
        TAllowVerb Verb;
    } actions[] = {{QStringLiteral("создать"), 0, avNew}, {QStringLiteral("удалить"), 1, avDelete},
                   {QStringLiteral("снять"), 2, avEdit}};
    for (const auto &a : actions)
        if ((!create || a.Code == 0)
            && TbvxPermissions::Allow(QStringLiteral("locked_client_wires"), a.Verb, QString(), true))
            cbLockAction->addItem(a.Caption, a.Code);
    // With no lock action allowed the box is disabled, though a tick restored from the last
    // session may remain in it. That is why the code that reads it tests isEnabled along with
    // isChecked.
    chbLocked->setEnabled(cbLockAction->count() > 0);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btOK = buttons->button(QDialogButtonBox::Ok);
    btOK->setObjectName(QStringLiteral("btOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // QDialog::accept ends in the virtual done(), which is overridden below to write the values
    // first.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *v = new QVBoxLayout(this);
    v->addWidget(pnlCreateOptions);
    v->addWidget(pnlEditOptions);
    v->addStretch(1);
    v->addWidget(buttons);

    // The reference lists, read once.
    FClasses = WireClasses(ADB);
    FTypes = WireTypes(ADB);
    FSubtypes = WireSubtypes(ADB);
    FStates = WireStates(ADB);
    FSources = WireSources(ADB);
    ADB->Rollback();
    // The blank class is the starting point; in creation ApplyCreate refuses it.
    cbServiceClass->addItem(QString());
    for (const TWireClass &c : FClasses)
        cbServiceClass->addItem(c.Name, c.Code);

    if (create) {
        // The begin is always written; the end only when ticked, a date edit holding no empty
        // value and a new resource usually having no end. Type, subtype and state are always
        // chosen.
        cbDateBegin->setChecked(true);
        // A hidden box leaves its caption behind as a plain label.
        for (QCheckBox *b : {cbDateBegin, chbWireQty, chbState}) {
            // The box's cell and spans are looked up so that the label takes exactly its place:
            // chbWireQty, for one, sits in row 1, column 0 and spans two columns.
            const int i = low->indexOf(b);
            int r = 0, c = 0, rs = 0, cs = 0;
            low->getItemPosition(i, &r, &c, &rs, &cs);
            low->addWidget(new QLabel(b->text(), pnlEditOptions), r, c, rs, cs);
            // A hidden box still counts. ReadValues goes on reading the tick of cbDateBegin, and
            // StoredBoxes skips hidden boxes, so a stored state cannot untick the begin date.
            b->hide();
        }
        // The captions of these two are separate labels already, so hiding the boxes is enough.
        chbWireSubType->hide();
        chbWireType->hide();
    } else {
        // What the resources are stays: only the ticked fields change.
        cbServiceClass->setEnabled(false);
        cbSource->setEnabled(false);
        edName->setEnabled(false);
        lbServiceGroups->hide();
        chosenCaption->hide();
    }
    // Disabled until ClassChanged finds a class chosen in creation, because the groups are picked
    // within a class.
    acServiceGroups->setEnabled(false);
    connect(acServiceGroups, &QAction::triggered, this, Guarded([this](auto &&...) { acServiceGroupsExecute(); }));
    connect(lbServiceGroups, &QPushButton::clicked, acServiceGroups, &QAction::trigger);
    // This signal fires for changes made by code as well, so the methods that refill a combo block
    // its signals while they do it.
    connect(cbServiceClass, &QComboBox::currentIndexChanged, this, [this] { ClassChanged(); });
    connect(cbSource, &QComboBox::currentIndexChanged, this, [this] { SourceChanged(); });
    connect(cbWireType, &QComboBox::currentIndexChanged, this, [this] { FillStatesAndSubtypes(); });
    connect(edWireQty, &QLineEdit::textEdited, chbWireQty, [this] { chbWireQty->setChecked(true); });
    for (QCheckBox *b : {chbWireType, chbWireSubType, cbDateBegin, cbDateEnd, chbWireQty, chbState, chbLocked,
                         chbLockDateBegin, chbLockDateEnd, chbLockRemark})
        connect(b, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(cbLockAction, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(cbState, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    SetChosenServiceGroups({});
    // The class list was filled before its signal was connected, so the first run is made by hand.
    // It goes on through FillTypes and FillStatesAndSubtypes to UpdateControls.
    ClassChanged();
    resize(560, create ? 467 : 330);
    // Comes after the default size, so that a stored layout overrides it. The layout is kept for
    // creation alone.
    if (create && GlobalConfig())
        LoadFormLayout(objectName() + QStringLiteral("_ful"), this);
    LoadCheckBoxStates(this, StoredBoxes());
    // Restoring a box that does not change state emits no signal, so the controls are brought into
    // line once more at the end.
    UpdateControls();
}

TfrmWireOperParams::~TfrmWireOperParams()
{
    // Runs however the dialog ended, so the ticks are remembered after a cancel too. The condition
    // on the layout mirrors the one in the constructor.
    SaveCheckBoxStates(this, StoredBoxes());
    if (FMode == TWireOperation::Create && GlobalConfig())
        SaveFormLayout(objectName() + QStringLiteral("_ful"), this);
}

QList<QCheckBox *> TfrmWireOperParams::StoredBoxes() const
{
    QList<QCheckBox *> out;
    // isHidden tells of boxes hidden on purpose. isVisible would not do, since in the constructor
    // and the destructor the dialog itself is not on the screen and no box would pass. The type
    // and subtype boxes are in the other panel and are not stored.
    for (QCheckBox *b : pnlEditOptions->findChildren<QCheckBox *>())
        if (!b->isHidden() && b != cbActive)
            out << b;
    return out;
}

// Keeps the ids and the link's text together, as the window's method of the same name does.
void TfrmWireOperParams::SetChosenServiceGroups(const QList<qint64> &AIds)
{
    FGroups = AIds;
    lbServiceGroups->setText(ChosenText(AIds));
}

void TfrmWireOperParams::acServiceGroupsExecute()
{
    // The selector is limited to the class chosen above, and a cancel keeps the earlier groups.
    QList<qint64> ids = FGroups;
    if (ChooseServiceGroups(this, cbServiceClass->currentData().toString(), ids))
        SetChosenServiceGroups(ids);
}

// Everything below the class depends on it: the allowed types, the groups, the sources and,
// through FillTypes, the states and subtypes.
void TfrmWireOperParams::ClassChanged()
{
    const QString cls = cbServiceClass->currentData().toString();
    FValidWireTypes.clear();
    for (const TWireClass &c : FClasses)
        if (c.Code == cls)
            FValidWireTypes = c.WireTypes;
    // The flag tells "no restriction" from "nothing allowed". An empty string alone could not,
    // once SourceChanged has narrowed the list.
    FAnyType = FValidWireTypes.isEmpty();
    // The chosen groups were of the class left.
    SetChosenServiceGroups({});
    acServiceGroups->setEnabled(FMode == TWireOperation::Create && !cls.isEmpty());
    // Refilling would otherwise run SourceChanged on a half-built list; FillTypes is called once
    // at the end instead.
    const QSignalBlocker block(cbSource);
    cbSource->clear();
    cbSource->addItem(QStringLiteral("(все)"));
    for (const TWireSourceRef &s : FSources)
        if (cls.isEmpty() || s.ServiceClass == cls) {
            cbSource->addItem(s.Name, s.Id);
            // An inactive source is only greyed; it can still be picked.
            if (!s.IsActive)
                cbSource->setItemData(cbSource->count() - 1, QColor(Qt::gray), Qt::ForegroundRole);
        }
    FillTypes();
}

void TfrmWireOperParams::SourceChanged()
{
    // "(все)" carries no data and gives 0, the same value ApplyCreate treats as no source.
    const qint64 id = cbSource->currentData().isValid() ? cbSource->currentData().toLongLong() : 0;
    for (const TWireSourceRef &s : FSources)
        if (s.Id == id) {
            // The source's class decides, narrowed by what its protocol can carry.
            FValidWireTypes = s.ClassWireTypes;
            FAnyType = FValidWireTypes.isEmpty();
            if (!s.ProtWireTypes.isEmpty()) {
                // Where the class sets no limit, the protocol's list stands by itself; otherwise
                // what both allow remains.
                FValidWireTypes = FAnyType ? s.ProtWireTypes : KeepChars(FValidWireTypes, s.ProtWireTypes);
                // From here the list is a real limit even if it came out empty: FillTypes then
                // offers no type at all, where the flag left on would offer all of them.
                FAnyType = false;
            }
        }
    FillTypes();
}

void TfrmWireOperParams::FillTypes()
{
    // The chosen type survives the refill if it is still allowed.
    const QString keep = cbWireType->currentData().toString();
    {
        const QSignalBlocker block(cbWireType);
        cbWireType->clear();
        for (const TWireTypeRef &t : FTypes)
            if (FAnyType || FValidWireTypes.contains(t.Code))
                cbWireType->addItem(t.Name, t.Code);
        // findData gives -1 for a type no longer on offer, which leaves the combo without a
        // choice. The user then has to pick again and no other type slips in unnoticed.
        cbWireType->setCurrentIndex(cbWireType->findData(keep));
    }
    // Called directly because the combo's signals were blocked above; the states and subtypes
    // depend on the type.
    FillStatesAndSubtypes();
}

void TfrmWireOperParams::FillStatesAndSubtypes()
{
    const QString type = cbWireType->currentData().toString();
    const bool create = FMode == TWireOperation::Create;
    {
        const QSignalBlocker block(cbState);
        const QString keep = cbState->currentData().toString();
        cbState->clear();
        // Creation offers initial states only. A state with no type list suits any type, while one
        // listing "AB" shows for type A, but not for C or with no type chosen. The test for an
        // empty type is needed because contains() is true for an empty string.
        for (const TWireStateRef &s : FStates)
            if ((!create || s.IsInit) && (s.WireTypes.isEmpty() || (!type.isEmpty() && s.WireTypes.contains(type))))
                cbState->addItem(s.Name, s.Code);
        cbState->setCurrentIndex(cbState->findData(keep));
        // Creation falls back to the first state on offer. Editing stays without a choice, so that
        // ticking the box cannot write a state the user did not pick.
        if (create && cbState->currentIndex() < 0 && cbState->count() > 0)
            cbState->setCurrentIndex(0);
    }
    {
        const QSignalBlocker block(cbWireSubType);
        const QVariant keep = cbWireSubType->currentData();
        cbWireSubType->clear();
        cbWireSubType->addItem(QString());
        for (const TWireSubtypeRef &s : FSubtypes)
            if (s.WireType.isEmpty() || s.WireType == type)
                cbWireSubType->addItem(s.Name, s.Id);
        const int i = keep.isValid() ? cbWireSubType->findData(keep) : -1;
        // A kept subtype found at index 3 is selected in both modes. If it is gone, findData gives
        // -1: creation moves to the blank item 0, while editing stays without a choice.
        cbWireSubType->setCurrentIndex(i < 0 && !create ? -1 : std::max(i, 0));
    }
    UpdateControls();
}

// Decides what is enabled, and this is more than looks: ReadValues takes an enabled state, type or
// subtype combo as a field to be written. A change here changes what goes to the database.
void TfrmWireOperParams::UpdateControls()
{
    const bool create = FMode == TWireOperation::Create;
    edBegin->setEnabled(cbDateBegin->isChecked());
    edEnd->setEnabled(cbDateEnd->isChecked());
    edWireQty->setEnabled(create || chbWireQty->isChecked());
    cbWireType->setEnabled(create || chbWireType->isChecked());
    cbWireSubType->setEnabled(create || chbWireSubType->isChecked());
    // With no state on offer the combo is off even in creation, where ReadValues then refuses to
    // go on.
    cbState->setEnabled(cbState->count() > 0 && (create || chbState->isChecked()));
    // Stays partly checked unless a state is both enabled and chosen; then it follows that state's
    // IsEnable.
    Qt::CheckState active = Qt::PartiallyChecked;
    if (cbState->isEnabled() && cbState->currentIndex() >= 0)
        for (const TWireStateRef &st : FStates)
            if (st.Code == cbState->currentData().toString())
                active = st.IsEnable ? Qt::Checked : Qt::Unchecked;
    cbActive->setCheckState(active);
    // More than one item means that there is some source besides "(все)".
    cbSource->setEnabled(create && cbSource->count() > 1);
    const bool on = chbLocked->isChecked() && chbLocked->isEnabled();
    const bool remark = on && cbLockAction->currentData().toInt() != 1; // "удалить" takes no remark
    cbLockAction->setEnabled(on);
    chbLockDateBegin->setEnabled(on);
    chbLockDateEnd->setEnabled(on);
    chbLockRemark->setEnabled(remark);
    edLockDateBegin->setEnabled(on && chbLockDateBegin->isChecked());
    edLockDateEnd->setEnabled(on && chbLockDateEnd->isChecked());
    edLockRemark->setEnabled(remark && chbLockRemark->isChecked());
}

void TfrmWireOperParams::done(int r)
{
    // OK writes first, and a false from Apply keeps the dialog open with the input in place. A
    // cancel goes straight through.
    if (r == QDialog::Accepted && !Apply())
        return;
    QDialog::done(r);
}

// Names in Fields the columns to be written, so what is not ticked is left out. After a false the
// user has been told or has declined, and AValues may be half filled and must not be used.
bool TfrmWireOperParams::ReadValues(TWireValues &AValues)
{
    const bool create = FMode == TWireOperation::Create;
    if (cbDateBegin->isChecked()) {
        AValues.Fields << QStringLiteral("begin_dt");
        AValues.BeginDt = edBegin->dateTime();
    }
    if (cbDateEnd->isChecked()) {
        AValues.Fields << QStringLiteral("end_dt");
        AValues.EndDt = edEnd->dateTime();
    }
    // Creation takes the quantity if something was typed, editing if the box is ticked. An empty
    // text under a ticked box passes, and the field is then listed with an empty value.
    if (create ? !edWireQty->text().trimmed().isEmpty() : chbWireQty->isChecked()) {
        // Digits with an optional fraction after a point or a comma: "12", "1.5" and "1,5" pass;
        // "-1", ".5" and "1." do not.
        static const QRegularExpression number(QStringLiteral("^\\d+([.,]\\d+)?$"));
        const QString t = edWireQty->text().trimmed();
        if (!t.isEmpty() && !number.match(t).hasMatch()) {
            ErrorDlg(this, QStringLiteral("Неверное число: %1").arg(t), {bvx_mbOK});
            return false;
        }
        AValues.Fields << QStringLiteral("wire_qty");
        // "1,5" and "1.5" both go on as "1.5".
        AValues.WireQty = QString(t).replace(u',', u'.');
    }
    if (cbState->isEnabled()) {
        // Happens in editing when the box is ticked but no state has been picked.
        if (cbState->currentIndex() < 0) {
            ErrorDlg(this, QStringLiteral("Выберите состояние ресурса"), {bvx_mbOK});
            return false;
        }
        AValues.Fields << QStringLiteral("state_id");
        AValues.StateId = cbState->currentData().toString();
    } else if (create) {
        // A resource cannot be made without a state.
        ErrorDlg(this, QStringLiteral("Выберите состояние ресурса"), {bvx_mbOK});
        return false;
    }
    if (cbWireType->isEnabled()) {
        if (cbWireType->currentIndex() < 0) {
            ErrorDlg(this, QStringLiteral("Выберите тип ресурса"), {bvx_mbOK});
            return false;
        }
        AValues.Fields << QStringLiteral("wire_type");
        AValues.WireType = cbWireType->currentData().toString();
    }
    if (cbWireSubType->isEnabled()) {
        // The blank item and a missing choice both read as 0. In creation that is simply a
        // resource without a subtype; in editing it would wipe the subtype of all the chosen
        // resources, hence the question.
        const qint64 sub = cbWireSubType->currentData().isValid() ? cbWireSubType->currentData().toLongLong() : 0;
        if (sub == 0 && !create
            && ConfirmationDlg(this,
                               QStringLiteral("Подтип ресурса не выбран. Вы хотите очистить подтип ресурса у всех "
                                              "выделенных ресурсов?"),
                               {bvx_mbOK, bvx_mbCancel})
                   != mrOk)
            return false;
        AValues.Fields << QStringLiteral("wire_subtype_id");
        AValues.SubtypeId = sub;
    }
    return true;
}

bool TfrmWireOperParams::Apply()
{
    // The dialog may stay open after a failed try, so the results of that try are dropped before
    // the next one.
    Refusals.clear();
    FDone = 0;
    const TWaitCursorGuard wait;
    return FMode == TWireOperation::Create ? ApplyCreate() : ApplyEdit();
}

// Runs inside the caller's transaction. A lock that is refused adds a line to Refusals and does
// not stop the others.
void TfrmWireOperParams::Lock(const QList<qint64> &AIds)
{
    if (!chbLocked->isChecked() || !chbLocked->isEnabled() || AIds.isEmpty())
        return;
    // Passed on beside the text, so a ticked but empty remark can be told from no remark at all.
    const bool remark = chbLockRemark->isEnabled() && chbLockRemark->isChecked();
    // A date whose box is not ticked is passed as an invalid QDateTime.
    for (const TWireLockResult &l :
         LockWires(FDB, AIds, cbLockAction->currentData().toInt(),
                   chbLockDateBegin->isChecked() ? edLockDateBegin->dateTime() : QDateTime(),
                   chbLockDateEnd->isChecked() ? edLockDateEnd->dateTime() : QDateTime(),
                   remark ? edLockRemark->text() : QString(), remark))
        if (!l.Done)
            Refusals << QStringLiteral("%1: %2").arg(l.WireId).arg(l.Message);
}

// The input is checked first, one message at a time, and the database is written to after all
// checks pass. A false leaves the dialog open for correction.
bool TfrmWireOperParams::ApplyCreate()
{
    if (cbServiceClass->currentData().toString().isEmpty()) {
        ErrorDlg(this, QStringLiteral("Укажите класс услуги"), {bvx_mbOK});
        return false;
    }
    if (cbWireType->currentIndex() < 0) {
        ErrorDlg(this, QStringLiteral("Выберите тип ресурса"), {bvx_mbOK});
        return false;
    }
    // The link shows "( все )" for an empty choice, but creation does not take that as all groups:
    // they must be named.
    if (FGroups.isEmpty()) {
        ErrorDlg(this, QStringLiteral("Выберите группу(ы) услуг"), {bvx_mbOK});
        return false;
    }
    TWireValues v;
    if (!ReadValues(v))
        return false;
    // Trimmed, so a name of spaces alone is refused as empty below.
    v.Name = edName->text().trimmed();
    v.SourceId = cbSource->currentData().isValid() ? cbSource->currentData().toLongLong() : 0;
    // "(все)" names no source, and a resource needs one.
    if (v.SourceId <= 0) {
        ErrorDlg(this, QStringLiteral("Выберите источник"), {bvx_mbOK});
        return false;
    }
    if (v.Name.isEmpty()) {
        ErrorDlg(this, QStringLiteral("Укажите название ресурса"), {bvx_mbOK});
        return false;
    }
    // Declared outside the lambda because the messages after it need them, also when the unit
    // fails.
    QList<TWireCreateResult> res;
    QList<qint64> made;
    // The resources, their locks and the re-billing question are one unit.
    const bool ok = InOneTransaction(this, FDB, [&] {
        // A positive WireId marks a resource that was made; otherwise the result's Message says
        // why its group got none.
        res = CreateWires(FDB, FGroups, v);
        for (const TWireCreateResult &r : res)
            if (r.WireId > 0)
                made << r.WireId;
        // With nothing made there is nothing to lock or re-bill, so the unit ends as failed.
        if (made.isEmpty())
            return false;
        // Some groups may have been refused, so the locks go to the resources really made.
        Lock(made);
        return CheckClosedResources(this, TClosedResourceKinds{false, true, false});
    });
    // Of groups 11, 12 and 13 with 12 refused, the user reads "Создано 2 ресурсов." and below it a
    // line starting with "12:".
    QStringList refused;
    for (const TWireCreateResult &r : res)
        if (r.WireId <= 0)
            refused << QStringLiteral("%1: %2").arg(r.ServiceGroupId).arg(r.Message);
    // Two cases meet here: nothing was made, or the re-billing question was declined. In the
    // second the user has just answered, so no error is shown.
    if (!ok) {
        // Nothing made: what each group answered is what the user must mend.
        if (made.isEmpty() && !refused.isEmpty())
            ErrorDlg(this, QStringLiteral("Создано 0 %1.").arg(kWires) + u'\n' + refused.join(u'\n'), {bvx_mbOK});
        // The refused locks belong to an attempt that is not kept.
        Refusals.clear();
        return false;
    }
    FDone = made.size();
    QString text = QStringLiteral("Создано %1 %2.").arg(FDone).arg(kWires);
    if (!refused.isEmpty())
        text += u'\n' + QStringLiteral("Не созданы:") + u'\n' + refused.join(u'\n');
    if (!Refusals.isEmpty())
        text += u'\n' + QStringLiteral("Не заблокированы:") + u'\n' + Refusals.join(u'\n');
    // Joined after the text is built; done earlier, the groups without a resource would be listed
    // under "Не заблокированы" as well.
    Refusals = refused + Refusals;
    InformationDlg(this, text, {bvx_mbOK});
    return true;
}

// Writes the ticked fields and the lock for all chosen resources in one transaction. It shows no
// summary itself; the window does that from Done() and Refusals.
bool TfrmWireOperParams::ApplyEdit()
{
    TWireValues v;
    if (!ReadValues(v))
        return false;
    const bool lock = chbLocked->isChecked() && chbLocked->isEnabled();
    // Nothing ticked counts as success without touching the database, so OK simply closes the
    // dialog.
    if (v.Fields.isEmpty() && !lock)
        return true;
    // Stays false if the unit ends before the re-billing step is reached, which tells a failed
    // write from a declined question.
    bool asked = false;
    const bool ok = InOneTransaction(this, FDB, [&] {
        // With just a lock requested there are no fields to write, and the count of changed
        // resources stays 0.
        FDone = v.Fields.isEmpty() ? 0 : ChangeWires(FDB, FIds, v);
        Lock(FIds);
        asked = true;
        // The question is skipped only when no row changed and no lock was asked for; a lock alone
        // still leads to it.
        return (FDone == 0 && !lock) || CheckClosedResources(this, TClosedResourceKinds{false, true, false});
    });
    if (!ok) {
        // The count must not speak of changes that were not kept.
        FDone = 0;
        // A declined re-billing question ends the dialog: the window shows the database again.
        if (asked)
            QDialog::done(QDialog::Rejected);
        return false;
    }
    return true;
}

// Makes the window available in the class registry under this name, so the string must match the
// name used to look it up.
void RegisterWireGroupOpsClasses()
{
    TbvxClassRegistry::Register<TframeWireGroupOperations>(QStringLiteral("TframeWireGroupOperations"));
}
