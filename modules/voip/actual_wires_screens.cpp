// The actual resources and the service numbers on screen (see the header).
#include "voip/actual_wires_screens.h"

#include "shell/main_form_requests.h"
#include "resources/wire_card.h"

#include "base/in_words.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "parameters/custom_params.h"
#include "parameters/extra_columns.h"
#include "ui/actions.h"
#include "session/global_params.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Asks for the current session's connection on each call, so nothing in this unit keeps a
// connection across queries.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// An invalid date, such as the end of an open period or a lock that was not set, becomes an empty
// cell.
QString Shown(const QDateTime &D)
{
    return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString();
}

// False gives an empty cell rather than a "no", so the four flag columns show text just where the
// flag is set.
QString Yes(bool V)
{
    return V ? QStringLiteral("Да") : QString();
}

// Builds a jump request for the resource id and hands it to the main form. The cast yields null
// when there is no main form or it is of another class, and then the call does nothing.
void GoToWire(qint64 Id)
{
    if (auto *main = dynamic_cast<TClientsMainFormRequests *>(frmMain.data()))
        main->GoToObj(TGoToRec{QStringLiteral("w"), QStringLiteral("i"), QStringLiteral("d"), QString::number(Id)});
}

} // namespace

// ================================================================ extra columns

TZntrsExtraColumns::TZntrsExtraColumns() = default;

// Defined here because the header just forward-declares both pointed-to types, and unique_ptr
// needs them complete wherever it deletes them.
TZntrsExtraColumns::~TZntrsExtraColumns()
{
    Helper.reset();
    Container.reset();
}

// Drops any earlier helper and container first, so a repeated call starts afresh. If no resources
// container is found, both pointers stay null, which Items and SetHeaders treat as "no extra
// columns".
void TZntrsExtraColumns::Create(QObject *AOwner, QAction *AAction, std::function<void()> ARefresh,
                                std::function<int()> ARowCount)
{
    Helper.reset();
    Container.reset();
    TbuDatabase *base = ParamsDatabase();
    TbuDataContainer *wires = base ? base->FindContainer(QStringLiteral("client_wires")) : nullptr;
    if (!wires)
        return;
    // The helper gets a raw pointer to this clone, so the clone must be made before it and outlive
    // it.
    Container = wires->CreateClone(QString(), QStringLiteral("_zntrs"), {}, QString());
    Helper = std::make_unique<TChildFieldsHelper>(AOwner, Container.get(), AAction);
    Helper->OnRefresh = [ARefresh](TChildFieldsHelper *) { ARefresh(); };
    Helper->RowCount = ARowCount;
    // The choice dialog refreshes a list with rows; an empty one shows its new columns here.
    if (auto *a = qobject_cast<TbvxAction *>(AAction)) {
        // The present handler is copied before it is replaced. The new lambda has to call that
        // copy: calling a->OnExecute from inside would call the lambda itself without end.
        const TbvxAction::TActionEvent choose = a->OnExecute;
        a->OnExecute = [choose, ARefresh, ARowCount](TbvxAction *Sender) {
            choose(Sender);
            if (ARowCount() == 0)
                ARefresh();
        };
    }
}

// Turns the helper's chosen columns into the form that TActualWiresRoutines::Wires takes. The key
// column passed here must match the one in SetHeaders, as both rely on the same SelectItems list
// and order.
QList<TVoipExtraColumn> TZntrsExtraColumns::Items() const
{
    QList<TVoipExtraColumn> list;
    if (Helper)
        for (const TChildFieldSelectItem &i : Helper->SelectItems(QStringLiteral("wire_id")))
            list << TVoipExtraColumn{i.Expression, i.Binds};
    return list;
}

// Also shrinks the tree when columns were removed, since the count is set afresh. With 15 base
// columns and 2 chosen ones the count becomes 17 and the captions go to indexes 15 and 16; with no
// helper it stays 15.
void TZntrsExtraColumns::SetHeaders(QTreeWidget *ATree, int ABaseCount) const
{
    const QList<TChildFieldSelectItem> items =
        Helper ? Helper->SelectItems(QStringLiteral("wire_id")) : QList<TChildFieldSelectItem>();
    ATree->setColumnCount(ABaseCount + int(items.size()));
    QTreeWidgetItem *h = ATree->headerItem();
    for (int c = 0; c < items.size(); ++c) {
        h->setText(ABaseCount + c, items.at(c).Field->Caption());
        h->setToolTip(ABaseCount + c, items.at(c).Field->Hint());
    }
}

// ================================================================ actual resources

TframeZntrsActualWires::TframeZntrsActualWires(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameZntrsActualWires"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cmbViewMode = new QComboBox(tbData);
    cmbViewMode->setObjectName(QStringLiteral("cmbViewMode"));
    // Each entry carries its mode as item data, which ViewMode reads. The saved state holds the
    // position in this list instead, so inserting or reordering entries changes what an already
    // saved setting selects.
    const QList<QPair<QString, int>> modes = {
        {QStringLiteral("Все ресурсы"), awmAll},          {QStringLiteral("Ресурсы в карантине"), awmQuarantine},
        {QStringLiteral("Свободные ресурсы"), awmFree},   {QStringLiteral("К отключению"), awmToDisable},
        {QStringLiteral("Отключаемые"), awmCanDisable},   {QStringLiteral("Городские"), awmCity},
        {QStringLiteral("8800"), awm8800},                {QStringLiteral("Городские и 8800"), awmCityAnd8800}};
    for (const auto &m : modes)
        cmbViewMode->addItem(m.first, m.second);
    cmbViewMode->setMinimumWidth(145);
    tbData->addWidget(cmbViewMode);
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    acNew = tbData->addAction(QStringLiteral("Создать"), this, [this] { GuardedCall([this] { acNewExecute(); }); });
    acDelete = tbData->addAction(QStringLiteral("Удалить"), this, [this] { GuardedCall([this] { acDeleteExecute(); }); });
    tbData->addSeparator();
    acDisable = tbData->addAction(QStringLiteral("Отключить"), this, [this] { GuardedCall([this] { acDisableExecute(); }); });
    // Not added to the toolbar: it is reached through the context menu or a double click.
    acGoToWire = new QAction(QStringLiteral("Перейти к ресурсу..."), this);
    connect(acGoToWire, &QAction::triggered, this, [this] { GuardedCall([this] { acGoToWireExecute(); }); });
    tbData->addSeparator();
    // Its caption and handler come with the extra columns (DoInit).
    acAddColumns = new TbvxAction(QStringLiteral("acAddColumns"), QStringLiteral("Дополнительные столбцы..."), this);
    // Hidden and disabled at first, because without a resources container Create returns before
    // giving the action to a helper.
    acAddColumns->setVisible(false);
    acAddColumns->setEnabled(false);
    tbData->addAction(acAddColumns);
    layout->addWidget(tbData);
    tvList = new QTreeWidget(this);
    tvList->setObjectName(QStringLiteral("tvList"));
    tvList->setRootIsDecorated(false);
    tvList->setAlternatingRowColors(true);
    // Several rows may be selected for deletion, while disabling and going to a resource need
    // exactly one; UpdateActions enforces that.
    tvList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvList->setHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Ресурс"), QStringLiteral("Тип ресурса"),
                             QStringLiteral("Подтип ресурса"), QStringLiteral("Статус"), QStringLiteral("Период с"),
                             QStringLiteral("Период по"), QStringLiteral("Заблокирован с"),
                             QStringLiteral("Дней в блокировке"), QStringLiteral("Остаток на счету"), QStringLiteral("Валюта"),
                             QStringLiteral("Отключаемый"), QStringLiteral("Помечен к отключению"),
                             QStringLiteral("В карантине"), QStringLiteral("Доступен к подключению")});
    tvList->header()->setDefaultSectionSize(120);
    tvList->header()->resizeSection(0, 170);
    tvList->header()->resizeSection(2, 140);
    tvList->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(tvList);
    auto *menu = new QMenu(this);
    menu->addAction(acGoToWire);
    menu->addSeparator();
    menu->addAction(acDisable);
    connect(tvList, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &P) { menu->popup(tvList->viewport()->mapToGlobal(P)); });
    connect(tvList, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // The double click skips the action itself, so its enabled state is tested by hand. With
    // several rows selected it is disabled and nothing opens.
    connect(tvList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acGoToWire->isEnabled())
            GuardedCall([this] { acGoToWireExecute(); });
    });
    // Connected after the list of modes is filled. Adding the first item moves the index from -1
    // to 0, which would otherwise run a query from the constructor.
    connect(cmbViewMode, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { Reload(); }); });
    UpdateActions();
}

// Returns a reference to one static function object, so assigning to the result replaces the card
// for each frame from then on. The default card opens modally in insert mode with a
// default-constructed row and reads NewWireIds after it is accepted.
std::function<QList<qint64>(QWidget *)> &TframeZntrsActualWires::NewWiresCard()
{
    static std::function<QList<qint64>(QWidget *)> card = [](QWidget *Owner) {
        TfrmClientWire dlg(Owner);
        dlg.SetupInsert(DB(), TClientWireRow());
        return dlg.exec() == QDialog::Accepted ? dlg.NewWireIds : QList<qint64>();
    };
    return card;
}

// Does nothing in a list limited to service groups. An empty id list, as after Cancel, leaves the
// rows untouched and runs no query.
void TframeZntrsActualWires::acNewExecute()
{
    if (FFilterBySG)
        return;
    const QList<qint64> ids = NewWiresCard()(this);
    if (ids.isEmpty())
        return;
    // Must come before Reload, which passes these ids to the condition, selects their rows and
    // then clears them.
    SetNewWireIds(ids);
    Reload();
}

QString TframeZntrsActualWires::GetCaption()
{
    return QStringLiteral("Актуальные ресурсы");
}

// The flag is kept apart from the list, so an empty list still counts as a filter and is not taken
// for "no limit". No method here resets the flag.
void TframeZntrsActualWires::SetServiceGroupIds(const QList<qint64> &AServiceGroupIds)
{
    FFilterBySG = true;
    FServiceGroupIds = AServiceGroupIds;
    Reload();
}

// Gives the mode stored with the chosen entry, not its position; with no entry chosen it gives the
// negative index itself.
int TframeZntrsActualWires::ViewMode() const
{
    return cmbViewMode->currentIndex() < 0 ? cmbViewMode->currentIndex() : cmbViewMode->currentData().toInt();
}

// The callbacks read the frame's state when they are called, so the row count given to the helper
// is that of the latest Reload.
void TframeZntrsActualWires::DoInit()
{
    FChildFields.Create(this, acAddColumns, [this] { Reload(); }, [this] { return int(FRows.size()); });
    TswDataFrame::DoInit();
}

// The saved column choice is restored before Reload, because the query and the headers are both
// built from it. The other way round, the first list would lack the saved columns.
void TframeZntrsActualWires::DoLoadData()
{
    if (FChildFields.Helper)
        FChildFields.Helper->LoadState(SectionName());
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeZntrsActualWires::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

void TframeZntrsActualWires::DoLoadState()
{
    TswDataFrame::DoLoadState();
    QSettings s;
    const int at = s.value(SectionName() + QStringLiteral("/cmbViewMode"), cmbViewMode->currentIndex()).toInt();
    // Guards against a saved index outside the list. With 8 entries, a stored 9 becomes 7 and a
    // stored -1 becomes 0. If the index really changes, the combo box signal runs Reload.
    cmbViewMode->setCurrentIndex(std::clamp(at, 0, cmbViewMode->count() - 1));
}

void TframeZntrsActualWires::DoSaveState()
{
    QSettings s;
    s.setValue(SectionName() + QStringLiteral("/cmbViewMode"), cmbViewMode->currentIndex());
    if (FChildFields.Helper)
        FChildFields.Helper->SaveState(SectionName());
    TswDataFrame::DoSaveState();
}

// Rebuilds the list from the database: condition, query, headers, items, selection. The rows are
// stored before the tree is touched, since selecting an item calls UpdateActions, which looks up
// FRows by item index. If the query throws, the old rows and the ids still waiting to be shown are
// kept.
void TframeZntrsActualWires::Reload()
{
    const auto condition = ActualWiresCondition(
        ViewMode(), FFilterBySG ? std::optional<QList<qint64>>(FServiceGroupIds) : std::nullopt, FNewWireIds);
    FRows = TActualWiresRoutines::Wires(DB(), condition, FChildFields.Items());
    tvList->clear();
    // Must equal the number of header labels set in the constructor and of cells put before
    // w.Extra below; otherwise the extra captions and values would sit under different columns.
    constexpr int kBaseColumns = 15;
    FChildFields.SetHeaders(tvList, kBaseColumns);
    for (const TActualWire &w : FRows) {
        auto *item = new QTreeWidgetItem(
            tvList, QStringList{w.ClientName, w.WireName, w.WireTypeName, w.SubtypeName, w.StatusName, Shown(w.BeginDt),
                                Shown(w.EndDt), Shown(w.LockedFrom), w.LockedDays, w.AccountBalance, w.Currency, Yes(w.CanDisable), Yes(w.ToDisable),
                                Yes(w.InQuarantine), Yes(w.IsAvailable)}
                        + w.Extra);
        // Columns 8 and 9 are the days locked and the account balance, aligned right as numbers.
        item->setTextAlignment(8, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(9, Qt::AlignRight | Qt::AlignVCenter);
        if (FNewWireIds.contains(w.WireId))
            item->setSelected(true);
    }
    // Cleared after a completed refresh, so the next one goes by the mode and service groups
    // alone.
    FNewWireIds.clear();
    UpdateActions();
}

// Matches tree items to FRows by position, which holds while items keep the order in which Reload
// added them; turning on sorting in the tree would break it. The pointers go into FRows, so they
// must not be used after the next Reload.
QList<const TActualWire *> TframeZntrsActualWires::Selected() const
{
    QList<const TActualWire *> list;
    for (int i = 0; i < tvList->topLevelItemCount(); ++i)
        if (tvList->topLevelItem(i)->isSelected() && i < FRows.size())
            list << &FRows.at(i);
    return list;
}

// Runs after each refresh and selection change. A change of mode arrives here through Reload,
// which is how the create and delete buttons appear in the list of free resources.
void TframeZntrsActualWires::UpdateActions()
{
    const auto sel = Selected();
    // Deleting is offered only in the own window's list of free resources.
    acDelete->setVisible(!FFilterBySG && ViewMode() == awmFree);
    acNew->setVisible(!FFilterBySG && ViewMode() == awmFree);
    acDelete->setEnabled(!sel.isEmpty());
    acDisable->setEnabled(sel.size() == 1 && sel.first()->CanDisable);
    acGoToWire->setEnabled(sel.size() == 1);
}

void TframeZntrsActualWires::acDeleteExecute()
{
    const auto sel = Selected();
    if (sel.isEmpty())
        return;
    // The three endings follow Russian plurals as for 5, 1 and 2: "записей", "запись", "записи".
    const QString name = FormatPlural(QStringLiteral("( %d запис%s )"), sel.size(), QStringLiteral("ей"), QStringLiteral("ь"),
                                      QStringLiteral("и"));
    if (!ConfirmDeleteName(this, name))
        return;
    // The ids are copied out because Reload replaces the rows that the selected pointers refer to.
    QList<qint64> ids;
    for (const TActualWire *w : sel)
        ids << w->WireId;
    TActualWiresRoutines::DeleteFree(DB(), ids);
    Reload();
}

// Repeats the test behind the action's enabled state. The confirmation stands last in the
// condition, so it is not asked when the selection does not fit.
void TframeZntrsActualWires::acDisableExecute()
{
    const auto sel = Selected();
    if (sel.size() != 1 || !sel.first()->CanDisable || !ConfirmAbsolutely(this))
        return;
    TActualWiresRoutines::Disable(DB(), sel.first()->WireId);
    Reload();
}

void TframeZntrsActualWires::acGoToWireExecute()
{
    const auto sel = Selected();
    if (sel.size() == 1)
        GoToWire(sel.first()->WireId);
}

// ================================================================ service numbers

TframeZntrsServiceWires::TframeZntrsServiceWires(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameZntrsServiceWires"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    tbData->addSeparator();
    acOnlyActive = tbData->addAction(QStringLiteral("Только активные"));
    acOnlyActive->setCheckable(true);
    acOnlyActive->setChecked(true);
    // Connected after the initial setChecked(true), so that construction does not start a query.
    connect(acOnlyActive, &QAction::toggled, this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbData);
    acGoToWire = new QAction(QStringLiteral("Перейти..."), this);
    connect(acGoToWire, &QAction::triggered, this, [this] { GuardedCall([this] { acGoToWireExecute(); }); });
    acIsDefForAni = new QAction(QStringLiteral("Использовать для подтверждения АОН"), this);
    acIsDefForAni->setCheckable(true);
    // Uses triggered, which comes from the user, and not toggled: UpdateActions sets the check
    // mark in code, and that must not bring up the confirmation.
    connect(acIsDefForAni, &QAction::triggered, this, [this] { GuardedCall([this] { acIsDefForAniExecute(); }); });
    tvList = new QTreeWidget(this);
    tvList->setObjectName(QStringLiteral("tvList"));
    tvList->setRootIsDecorated(false);
    tvList->setHeaderLabels({QStringLiteral("Группа номеров"), QStringLiteral("Номер"), QStringLiteral("Тип"),
                             QStringLiteral("Подтип"), QStringLiteral("Период действия")});
    tvList->header()->setDefaultSectionSize(130);
    tvList->header()->resizeSection(4, 260);
    tvList->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(tvList);
    auto *menu = new QMenu(this);
    menu->addSeparator();
    menu->addActions({acGoToWire, acIsDefForAni});
    connect(tvList, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &P) { menu->popup(tvList->viewport()->mapToGlobal(P)); });
    connect(tvList, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(tvList, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { acGoToWireExecute(); }); });
    UpdateActions();
}

QString TframeZntrsServiceWires::GetCaption()
{
    return QStringLiteral("Служебные номера");
}

void TframeZntrsServiceWires::DoLoadData()
{
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeZntrsServiceWires::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

// Rebuilds the list and keeps the current resource by id, since its position may change. If it is
// gone, for instance filtered out as inactive, the first row becomes current; an empty list has no
// current row.
void TframeZntrsServiceWires::Reload()
{
    // Read before FRows is replaced, because Current returns a pointer into it. Zero stands for
    // "no current row".
    const qint64 was = Current() ? Current()->WireId : 0;
    FRows = TActualWiresRoutines::ServiceWires(DB(), acOnlyActive->isChecked());
    tvList->clear();
    int select = FRows.isEmpty() ? -1 : 0;
    for (int i = 0; i < FRows.size(); ++i) {
        const TServiceWire &w = FRows.at(i);
        QString period = QStringLiteral("с ") + w.BeginDt.toString(QStringLiteral("dd.MM.yyyy"));
        if (w.EndDt.isValid())
            period += QStringLiteral(" по ") + w.EndDt.toString(QStringLiteral("dd.MM.yyyy"));
        auto *item = new QTreeWidgetItem(tvList, {w.SgName, w.Name, w.WtName, w.WsName, period});
        // The confirmation account: orange behind its number.
        if (w.IsDefAni)
            item->setBackground(1, QColor(255, 127, 0));
        if (w.WireId == was)
            select = i;
    }
    if (select >= 0)
        tvList->setCurrentItem(tvList->topLevelItem(select));
    UpdateActions();
}

// Finds the row by the item's position, so the tree must keep the order of FRows. The pointer is
// valid until the next Reload; no current item gives null.
const TServiceWire *TframeZntrsServiceWires::Current() const
{
    const int at = tvList && tvList->currentItem() ? tvList->indexOfTopLevelItem(tvList->currentItem()) : -1;
    return at >= 0 && at < FRows.size() ? &FRows.at(at) : nullptr;
}

void TframeZntrsServiceWires::UpdateActions()
{
    const TServiceWire *w = Current();
    acGoToWire->setEnabled(w);
    acIsDefForAni->setEnabled(w && w->WireType == QLatin1String("B"));
    // The enabled state was just set from w being present, so testing it first also keeps a null w
    // from being dereferenced.
    acIsDefForAni->setChecked(acIsDefForAni->isEnabled() && w->IsDefAni);
}

void TframeZntrsServiceWires::acGoToWireExecute()
{
    if (const TServiceWire *w = Current())
        GoToWire(w->WireId);
}

// The click has already flipped the check mark when this runs. Cancelling therefore goes through
// UpdateActions to put it back, and confirming goes through Reload, which sets it from freshly
// read rows.
void TframeZntrsServiceWires::acIsDefForAniExecute()
{
    const TServiceWire *w = Current();
    if (!w || w->WireType != QLatin1String("B"))
        return;
    const QString text = QStringLiteral("SIP ID ") + w->Name
                         + QStringLiteral(" будет использоваться для совершения звонков с целью подтверждения АОН.\r\n"
                                          "Продолжить?");
    if (ConfirmationDlg(this, text, {bvx_mbOK, bvx_mbCancel}) != mrOk) {
        UpdateActions();
        return;
    }
    // Writes nothing when the account is the current one already.
    TbvxGlobalParams::SetValue(QStringLiteral("49.SIP_FOR_ANI"), w->Name, true);
    Reload();
}

// Registers both frames by class name, each with its meta-object and a factory that builds it
// under the given parent.
void RegisterActualWiresClasses()
{
    TbvxClassRegistry::RegisterClass(QStringLiteral("TframeZntrsActualWires"), &TframeZntrsActualWires::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TframeZntrsActualWires>(Parent);
                                     });
    TbvxClassRegistry::RegisterClass(QStringLiteral("TframeZntrsServiceWires"), &TframeZntrsServiceWires::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TframeZntrsServiceWires>(Parent);
                                     });
}
