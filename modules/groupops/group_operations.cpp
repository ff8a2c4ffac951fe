// Group operations on services and the archive screens (see the header).
#include "groupops/group_operations.h"
#include "groupops/data/groupops_card_hooks.h"
#include "groupops/srv_group_operations.h"
#include "groupops/wire_group_operations.h"
#include "groupops/contract_group_operations.h"
#include "groupops/group_operations_p.h"

#include "clientcard/data/closed_resources.h"
#include "clientcard/select_services.h"
#include "tariffs/data/plan_routines.h"
#include "tariffs/plan_group_dialog.h"
#include "packages/plan_info_html.h"
#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "base/phisical_fields.h"
#include "ground/exceptions.h"
#include "ui/class_registry.h"
#include "session/session.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/data_form.h"
#include "ui/form_layout.h"
#include "ui/message_dialog.h"
#include "ui/toolbar_state.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

using namespace groupops;
using namespace groupops_p;

namespace {

// Searches services, shows the rows in a grid and changes or deletes the selected ones in bulk.
// Find reads the rows into FRows and Fill builds the grid from them, leaving out clients outside
// FGroupClients, so another client group needs no new search. The grid items carry the service id
// in Qt::UserRole of column 0, and SelectedServiceIds collects the ids for the edit dialog and the
// deletion from there. Find runs again once the edit dialog has closed or a confirmed deletion has
// ended, which keeps FRows in step with the database. DoInit has to load FTypes before FillTypes
// can offer a service type.
QString DateText(const QDateTime &ADt)
{
    return ADt.isValid() ? ADt.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

} // namespace

// ---- Group operations on services -------------------------------------------------------------

TframeServiceGroupOperations::TframeServiceGroupOperations(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameServiceGroupOperations"));
    setMinimumSize(643, 234);
    auto *split = new QSplitter(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split);

    auto *left = new QWidget(split);
    left->setMinimumWidth(173);
    auto *l = new QVBoxLayout(left);
    l->addWidget(new QLabel(QStringLiteral("Клиенты/группы услуг"), left));
    lbServiceGroups = new QLabel(left);
    lbServiceGroups->setObjectName(QStringLiteral("lbServiceGroups"));
    l->addWidget(lbServiceGroups);
    // The combo box pointer comes in by reference, so the helper assigns the frame's own field. It
    // also captures the local layout and panel by reference and must not outlive the constructor.
    auto combo = [&](QComboBox *&ACombo, const char *AName, const QString &ACaption) {
        l->addWidget(new QLabel(ACaption, left));
        ACombo = new QComboBox(left);
        ACombo->setObjectName(QString::fromLatin1(AName));
        l->addWidget(ACombo);
    };
    combo(cmbAccountingType, "cmbAccountingType", QStringLiteral("Тип расчёта"));
    combo(cbServiceClassFind, "cbServiceClassFind", QStringLiteral("Класс услуги"));
    combo(cbServiceActivityTypesFind, "cbServiceActivityTypesFind", QStringLiteral("Вид деятельности"));
    combo(cbServiceTypeFind, "cbServiceTypeFind", QStringLiteral("Тип услуги"));
    acFind = new QAction(QStringLiteral("Найти"), this);
    acFind->setObjectName(QStringLiteral("acFind"));
    acFind->setShortcut(QKeySequence(Qt::Key_F5));
    auto *find = new QToolButton(left);
    // setDefaultAction also adds the action to the button; this gives the F5 shortcut a widget in
    // the window to work from.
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
    for (QAction *a : {acEdit, acDel}) {
        auto *b = new QToolButton(right);
        b->setDefaultAction(a);
        top->addWidget(b);
    }
    top->addStretch(1);
    r->addLayout(top);
    vstTree = MakeGrid(right, QStringLiteral("vstTree"),
                       {QStringLiteral("Клиент"), QStringLiteral("Договор"), QStringLiteral("Группа услуг"),
                        QStringLiteral("Тип услуги"), QStringLiteral("Класс"), QStringLiteral("Начало"),
                        QStringLiteral("Окончание"), QStringLiteral("План"), QStringLiteral("Множитель к тар. плану"),
                        QStringLiteral("Активна")});
    vstTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The grid shows its own actions as the context menu. They are the same objects as on the
    // buttons above, so UpdateActions enables or disables both at once.
    vstTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    vstTree->addActions({acEdit, acDel});
    r->addWidget(vstTree);
    // Index 1 is the right pane, the second widget created inside the splitter; the grid takes the
    // extra width when the window grows.
    split->setStretchFactor(1, 1);

    // The lambdas accept and ignore any arguments, so one form fits triggered(bool),
    // activated(int) and itemDoubleClicked(item, column).
    connect(acFind, &QAction::triggered, this, Guarded([this](auto &&...) { Find(); }));
    connect(acEdit, &QAction::triggered, this, Guarded([this](auto &&...) { acEditExecute(); }));
    connect(acDel, &QAction::triggered, this, Guarded([this](auto &&...) { acDelExecute(); }));
    connect(vstTree, &QTreeWidget::itemDoubleClicked, this, Guarded([this](auto &&...) { acEditExecute(); }));
    // Both signals are needed: SelectedServiceIds uses the selection first and the focused row
    // second, and either can change without the other.
    connect(vstTree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(vstTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // QComboBox emits activated only for a choice by the user, so filling the lists in DoInit
    // starts none of these handlers.
    connect(cbServiceClassFind, &QComboBox::activated, this, Guarded([this](auto &&...) {
                // Another class forgets the chosen groups and the chosen type.
                SetChosenServiceGroups({});
                FillTypes();
            }));
    connect(cbServiceActivityTypesFind, &QComboBox::activated, this, Guarded([this](auto &&...) { FillTypes(); }));
    connect(cmbAccountingType, &QComboBox::activated, this, Guarded([this](auto &&...) { FillTypes(); }));
    connect(cbGroups, &QComboBox::activated, this,
            Guarded([this](auto &&...) { SetClientGroup(cbGroups->currentData().isValid() ? cbGroups->currentData().toLongLong() : -1); }));
    SetChosenServiceGroups({});
}

QString TframeServiceGroupOperations::GetCaption()
{
    return QStringLiteral("Групповые операции с услугами");
}

TbuDBConnection *TframeServiceGroupOperations::DB() const
{
    return CurrentDBConnection();
}

void TframeServiceGroupOperations::DoInit()
{
    TswDataFrame::DoInit();
    // The flag prevents a second call from appending the lists again. Without a connection it
    // stays false, so a later call can still fill the combo boxes.
    if (FInited || !DB())
        return;
    FInited = true;
    // The leading entry has no data, so currentData() is invalid there and reads as "no
    // criterion". The other lists begin with such an entry too.
    cmbAccountingType->addItem(QString());
    for (const TRef &x : AccountingTypes(DB()))
        cmbAccountingType->addItem(x.Name, x.Code);
    cbServiceClassFind->addItem(QStringLiteral("( все )"));
    for (const TRef &x : ServiceClasses(DB()))
        cbServiceClassFind->addItem(x.Name, x.Code);
    cbServiceActivityTypesFind->addItem(QString());
    for (const TRef &x : ActivityTypes(DB()))
        cbServiceActivityTypesFind->addItem(x.Name, x.Id);
    cbGroups->addItem(QStringLiteral("(Все клиенты)"));
    for (const TRef &x : ClientGroups(DB()))
        cbGroups->addItem(x.Name, x.Id);
    // The whole list of types is kept, so FillTypes narrows it in memory when the class, activity
    // or accounting type changes.
    FTypes = ServiceTypes(DB());
    // Ends the transaction that the reference reads above worked in; otherwise it would stay open
    // while the user looks at the screen.
    DB()->Rollback();
    FillTypes();
    UpdateActions();
}

void TframeServiceGroupOperations::FillTypes()
{
    // With no class chosen the list is empty; the accounting type only narrows it.
    const QString cls = cbServiceClassFind->currentData().toString();
    const qint64 act = cbServiceActivityTypesFind->currentData().isValid() ? cbServiceActivityTypesFind->currentData().toLongLong() : 0;
    const QString acc = cmbAccountingType->currentData().toString();
    if (cls.isEmpty() && cbServiceTypeFind->count() > 0)
        return;
    cbServiceTypeFind->clear();
    cbServiceTypeFind->addItem(QString());
    // A type must match the class exactly, while activity 0 and an empty accounting type let
    // everything through. With activity 7 and no accounting type, for instance, the types of the
    // class with ActivityId 7 remain.
    for (const TRef &t : FTypes)
        if (!cls.isEmpty() && t.ServiceClass == cls && (act <= 0 || t.ActivityId == act)
            && (acc.isEmpty() || t.AccountingType == acc))
            cbServiceTypeFind->addItem(t.Name, t.Id);
}

// Stores the choice and relabels it, but starts no search: the grid keeps its rows until the next
// Find. Three ids give "гр. услуг: 3", an empty list gives "( все )".
void TframeServiceGroupOperations::SetChosenServiceGroups(const QList<qint64> &AIds)
{
    FServGroups = AIds;
    const QString text = AIds.isEmpty() ? QStringLiteral("( все )")
                                        : QStringLiteral("гр. услуг: %1").arg(AIds.size());
    lbServiceGroups->setText(text);
    lbServiceGroups->setToolTip(text);
}

int TframeServiceGroupOperations::Find()
{
    // The accounting type is not passed on as a criterion; it acts only through the service type
    // picked from the list it narrows.
    TServiceSearch s;
    s.ServiceGroupIds = FServGroups;
    s.ServiceClass = cbServiceClassFind->currentData().toString();
    s.ServiceTypeId = cbServiceTypeFind->currentData().isValid() ? cbServiceTypeFind->currentData().toLongLong() : -1;
    s.ActivityId = cbServiceActivityTypesFind->currentData().isValid() ? cbServiceActivityTypesFind->currentData().toLongLong() : -1;
    // BeginWait needs its EndWait on both ways out, hence the call in the catch block as well as
    // the one after it.
    BeginWait();
    try {
        FRows = FindServices(DB(), s);
        // The search reads only: its transaction ends here with nothing to keep.
        DB()->Rollback();
    } catch (...) {
        // The wait state ends before the error travels on to the caller. If FindServices itself
        // threw, FRows and the grid still hold the previous result, because neither the assignment
        // nor Fill was reached.
        EndWait();
        DB()->Rollback();
        throw;
    }
    EndWait();
    // ServiceId as the last key makes the order definite: services 40 and 12 with the same client,
    // contract and group come out as 12, 40 after each search.
    std::stable_sort(FRows.begin(), FRows.end(), [](const TServiceRow &a, const TServiceRow &b) {
        return std::tie(a.ClientName, a.ContractName, a.ServiceGroupName, a.ServiceId)
               < std::tie(b.ClientName, b.ContractName, b.ServiceGroupName, b.ServiceId);
    });
    Fill();
    // Counts the rows found before the client group filter. With 50 rows found and 8 of them in
    // the chosen client group, this returns 50 and ShownRows returns 8.
    return int(FRows.size());
}

// Reads the clients of the group once per choice and keeps them, so later searches are filtered by
// the same set. Zero or a negative id switches the filter off, since Fill tests the id before it
// looks at the set.
void TframeServiceGroupOperations::SetClientGroup(qint64 AClientGroupId)
{
    FClientGroupID = AClientGroupId;
    FGroupClients.clear();
    if (AClientGroupId > 0) {
        FGroupClients = ClientsOfGroup(DB(), AClientGroupId);
        DB()->Rollback();
    }
    Fill();
}

void TframeServiceGroupOperations::Fill()
{
    // clear() deletes the items, so pointers to them, the selection and the focused row do not
    // survive a refill.
    vstTree->clear();
    QList<QTreeWidgetItem *> items;
    for (const TServiceRow &s : FRows) {
        if (FClientGroupID > 0 && !FGroupClients.contains(s.ClientId))
            continue;
        // A plan id of 0 and an invalid date both become an empty cell.
        auto *it = new QTreeWidgetItem({s.ClientName, s.ContractName, s.ServiceGroupName, s.ServiceTypeName, s.ClassName,
                                        DateText(s.BeginDt), DateText(s.EndDt),
                                        s.TableId ? QString::number(s.TableId) : QString(), s.Qty,
                                        s.IsActive ? QStringLiteral("да") : QStringLiteral("нет")});
        // The commands read the id from here and not from the row's position, so they do not
        // depend on the order or filtering of the grid.
        it->setData(0, Qt::UserRole, s.ServiceId);
        items << it;
    }
    // The items are built first and inserted in one call, which spares the view an update for each
    // row.
    vstTree->addTopLevelItems(items);
    for (int c = 0; c < vstTree->columnCount(); ++c)
        vstTree->resizeColumnToContents(c);
    UpdateActions();
}

int TframeServiceGroupOperations::ShownRows() const
{
    return vstTree->topLevelItemCount();
}

QList<qint64> TframeServiceGroupOperations::SelectedServiceIds() const
{
    QList<qint64> ids;
    for (QTreeWidgetItem *it : vstTree->selectedItems())
        ids << it->data(0, Qt::UserRole).toLongLong();
    // A row can have the focus without being selected, for example after Ctrl+click has deselected
    // it; the command then works on that one row. The result is empty only if there is no focused
    // row either.
    if (ids.isEmpty() && vstTree->currentItem())
        ids << vstTree->currentItem()->data(0, Qt::UserRole).toLongLong();
    return ids;
}

void TframeServiceGroupOperations::UpdateActions()
{
    // The same condition under which SelectedServiceIds returns at least one id, so an enabled
    // action always has something to work on. The edit and delete rights are then checked
    // separately.
    const bool any = !vstTree->selectedItems().isEmpty() || vstTree->currentItem();
    acEdit->setEnabled(any && TbvxPermissions::Allow(QStringLiteral("service_group_operations"), avEdit, QString(), true));
    acDel->setEnabled(any && TbvxPermissions::Allow(QStringLiteral("service_group_operations"), avDelete, QString(), true));
}

void TframeServiceGroupOperations::acEditExecute()
{
    const QList<qint64> ids = SelectedServiceIds();
    if (ids.isEmpty())
        return;
    TfrmServiceOperParams d(this, DB(), ids, cbServiceClassFind->currentData().toString());
    // After acceptance the dialog still holds the outcome of its run: Changed() gives the count
    // and LockRefusals the reasons, which are listed below the count only if there are some.
    if (d.exec() == QDialog::Accepted) {
        QString text = QStringLiteral("Изменено %1 %2.").arg(d.Changed()).arg(QStringLiteral("услуг"));
        if (!d.LockRefusals.isEmpty())
            text += u'\n' + QStringLiteral("Не заблокированы:") + u'\n' + d.LockRefusals.join(u'\n');
        InformationDlg(this, text, {bvx_mbOK});
    }
    // The grid shows what the database holds after the run, whatever its end.
    Find();
}

void TframeServiceGroupOperations::acDelExecute()
{
    const QList<qint64> ids = SelectedServiceIds();
    if (ids.isEmpty())
        return;
    if (!ConfirmDeleteFmt(QStringLiteral("Удалить %1 %2?"), {QString::number(ids.size()), QStringLiteral("услуг(и)")}))
        return;
    // The second question comes before any database work, so a refusal at either one leaves with
    // the grid untouched.
    if (!ConfirmDeleteFmt(QStringLiteral("Вы АБСОЛЮТНО уверены?"), {}))
        return;
    // Declared outside the lambda because the report below needs the result of each service after
    // the transaction has ended.
    QList<TDeleteResult> res;
    const bool done = InOneTransaction(this, DB(), [&] {
        res = DeleteServices(DB(), ids);
        int deleted = 0;
        for (const TDeleteResult &r : res)
            deleted += r.Deleted ? 1 : 0;
        // The question about closed resources is put only if something was deleted. With 5 ids and
        // 1 refusal deleted is 4 and the check decides; with 5 refusals the lambda returns true at
        // once.
        return deleted == 0 || CheckClosedResources(this, TClosedResourceKinds{true, false, false});
    });
    if (done) {
        int deleted = 0;
        QStringList refused;
        // A refused service does not stop the report: 4 deletions and 1 refusal give "Удалено 4
        // услуг." and one line with the id and its message.
        for (const TDeleteResult &r : res) {
            if (r.Deleted)
                ++deleted;
            else
                refused << QStringLiteral("%1: %2").arg(r.ServiceId).arg(r.Message);
        }
        QString text = QStringLiteral("Удалено %1 %2.").arg(deleted).arg(QStringLiteral("услуг"));
        if (!refused.isEmpty())
            text += u'\n' + QStringLiteral("Не удалены:") + u'\n' + refused.join(u'\n');
        InformationDlg(this, text, {bvx_mbOK});
        // Drops the group choice after a finished deletion, so the Find below covers all service
        // groups while the other criteria stay.
        SetChosenServiceGroups({});
    }
    // Runs after an unfinished deletion too, so the grid shows what the database really holds.
    Find();
}

void RegisterGroupOpsClasses()
{
    // One entry point for the module's registrations: the card hooks, the frames of the sibling
    // units and, last, the archive hooks. The frame is registered under a string, which a rename
    // of the C++ class would not change.
    RegisterGroupOpsCardHooks();
    TbvxClassRegistry::Register<TframeServiceGroupOperations>(QStringLiteral("TframeServiceGroupOperations"));
    RegisterSrvGrGroupOpsClasses();
    RegisterWireGroupOpsClasses();
    RegisterContractGroupOpsClasses();
    RegisterArchiveHooks();
}
