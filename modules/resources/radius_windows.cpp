// The RADIUS windows (see the header).
#include "resources/radius_windows.h"
#include "resources/data/radius_routines.h"

#include "resources/control_lists.h"
#include "resources/wire_history.h"

#include "base/db_connection.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Converts either end of the period. A zero date means that end is open and becomes a null that
// still carries the QDateTime type, so the query parameter keeps its type.
QVariant PeriodEnd(TDateTime AValue)
{
    return AValue == 0 ? QVariant(QMetaType(QMetaType::QDateTime)) : QVariant(DateTimeToQDateTime(AValue));
}
} // namespace

// The sort is case-sensitive, so capitals come before small letters: AccStart, AccStop, Auth, ISG
// CoA, RadAccOFF, RadAccON, rad_signal.
QStringList RadiusLogEventKinds()
{
    QStringList kinds{QStringLiteral("AccStart"), QStringLiteral("AccStop"),   QStringLiteral("Auth"),
                      QStringLiteral("ISG CoA"),  QStringLiteral("RadAccON"),  QStringLiteral("RadAccOFF"),
                      QStringLiteral("rad_signal")};
    kinds.sort();
    return kinds;
}

// ---- the log ----

TframeRadiusLog::TframeRadiusLog(QWidget *Parent) : TRowsWindow(QStringLiteral("TframeRadiusLog"), Parent)
{
    setWindowTitle(QStringLiteral("Протокол RADIUS-сервера"));
    AddPeriod(QStringLiteral("Период:"), pdToday, true);
    grid->SetColumns({{QStringLiteral("rad_log_id"), QStringLiteral("Код"), false},
                      {QStringLiteral("create_dt"), QStringLiteral("Дата/время созданя")},
                      {QStringLiteral("type"), QStringLiteral("Тип")},
                      {QStringLiteral("$result"), QStringLiteral("Код ошибки")},
                      {QStringLiteral("note"), QStringLiteral("Строка сообщения")},
                      {QStringLiteral("result"), QString(), false}});
    // The filter labels take their text from the grid's captions, so the columns have to be set
    // before this toolbar is built.
    auto *filters = new QToolBar(this);
    filters->setObjectName(QStringLiteral("tbFilter"));
    filters->addWidget(new QLabel(grid->ColumnCaption(QStringLiteral("type")) + u':', filters));
    cbType = new QComboBox(filters);
    cbType->setObjectName(QStringLiteral("cbType"));
    cbType->addItems(RadiusLogEventKinds());
    // Inserted after the sorted kinds are added, so it stays at index 0, which DoRefresh reads as
    // no filter on the kind. Moving it would turn its caption into a filter value.
    cbType->insertItem(0, QStringLiteral("( все )"));
    cbType->setCurrentIndex(0);
    // Key presses in this box and in the message field are handled in eventFilter.
    cbType->installEventFilter(this);
    filters->addWidget(cbType);
    filters->addSeparator();
    filters->addWidget(new QLabel(grid->ColumnCaption(QStringLiteral("note")) + u':', filters));
    edMessage = new QLineEdit(filters);
    edMessage->setObjectName(QStringLiteral("edMessage"));
    edMessage->setMinimumWidth(240);
    edMessage->installEventFilter(this);
    filters->addWidget(edMessage);
    // Relies on the base window being laid out by a vertical box. Index 1 puts the filter bar
    // right after the layout's first item.
    auto *layout = qobject_cast<QVBoxLayout *>(this->layout());
    layout->insertWidget(1, filters);
    // The message of the current row in full under the grid.
    splMessage = new QSplitter(Qt::Vertical, this);
    // The grid leaves the window's layout before the splitter adopts it, so that only one of them
    // manages its geometry.
    layout->removeWidget(grid);
    splMessage->addWidget(grid);
    memMessage = new QPlainTextEdit(splMessage);
    memMessage->setObjectName(QStringLiteral("memMessage"));
    memMessage->setReadOnly(true);
    splMessage->addWidget(memMessage);
    // Spare height is shared three to one: of 400 extra pixels the grid gets about 300 and the
    // message about 100.
    splMessage->setStretchFactor(0, 3);
    splMessage->setStretchFactor(1, 1);
    layout->addWidget(splMessage, 1);
    // The text is taken from the loaded row, so moving through the log runs no query. A negative
    // row means there is no current one and empties the box.
    connect(grid, &TRowsGrid::currentRowChanged, this, [this](int Row) {
        memMessage->setPlainText(Row < 0 ? QString() : grid->Value(Row, QStringLiteral("note")).toString());
    });
}

// Delete in the kind box drops the filter, and Enter in the message field reloads the log. Both
// return true, so the widget itself never sees the key; other events go on to the base class.
// Delete changes the choice only, and the rows follow at the next refresh.
bool TframeRadiusLog::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (Watched == cbType && key == Qt::Key_Delete) {
            cbType->setCurrentIndex(-1); // no kind: every event
            return true;
        }
        if (Watched == edMessage && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            Refresh();
            return true;
        }
    }
    return TRowsWindow::eventFilter(Watched, Event);
}

// Reads the log for the period, kind and message text now entered, so edits to the filters count
// only from the next call.
void TframeRadiusLog::DoRefresh()
{
    // Runs before the dates are read for the query below.
    FPeriod->CheckDates();
    // Index 0 is the entry for all kinds and -1 is the state after Delete; both pass an empty
    // string. Only an index from 1 up passes the kind's text.
    const TRowsSelect q = TRadiusRoutines::Log(PeriodEnd(FPeriod->DateFrom()), PeriodEnd(FPeriod->DateTo()),
                                               cbType->currentIndex() > 0 ? cbType->currentText() : QString(),
                                               edMessage->text());
    grid->Load(DB(), q.Sql, q.Params);
    // When the load leaves no current row, the previous message is cleared here without depending
    // on the row signal.
    if (grid->CurrentRow() < 0)
        memMessage->clear();
}

TframeRadiusLog *ShowRadiusLog(QWidget *AOwner, TbuDBConnection *ADB)
{
    // QPointer becomes null when the window is destroyed, so a closed and deleted window is not
    // reused through a dangling pointer. In the lambda Setup comes first, because Refresh reads
    // through the connection it is given.
    static QPointer<TframeRadiusLog> window;
    return ShowSingleWindow(window, [&] {
        auto *w = new TframeRadiusLog(AOwner);
        w->Setup(ADB);
        w->Refresh();
        return w;
    });
}

// ---- devices ready to assign ----

TframeRadiusReadyToAssign::TframeRadiusReadyToAssign(QWidget *Parent)
    : TRowsWindow(QStringLiteral("TframeRadiusReadyToAssign"), Parent)
{
    setWindowTitle(QStringLiteral("Привязка клиентов/ip к MAC-адресам"));
    // The codes at the end have no caption because they serve the program: AssignMacToClient reads
    // service_group_id from the current row.
    grid->SetColumns({{QStringLiteral("rrta_id"), QStringLiteral("Код"), false},
                      {QStringLiteral("source_name"), QStringLiteral("Источник")},
                      {QStringLiteral("c_cc_sg_name"), QStringLiteral("Клиент / Договор / ГУ")},
                      {QStringLiteral("wire_name"), QStringLiteral("Ресурс")},
                      {QStringLiteral("ip_address"), QStringLiteral("IP-адрес")},
                      {QStringLiteral("client_mac"), QStringLiteral("MAC-адрес")},
                      {QStringLiteral("switch_port_id"), QStringLiteral("Порт")},
                      {QStringLiteral("ip_pool_name"), QStringLiteral("Пул")},
                      {QStringLiteral("state"), QStringLiteral("Состояние")},
                      {QStringLiteral("state_dt"), QStringLiteral("Дата состояния")},
                      {QStringLiteral("pre_state_dt"), QStringLiteral("Дата пред. состояния")},
                      {QStringLiteral("service_group_id"), QString(), false},
                      {QStringLiteral("client_id"), QString(), false}});
    tbData->addSeparator();
    acAssignMacToClient = tbData->addAction(QStringLiteral("Подтвердить"), this,
                                            [this] { Guarded([this] { AssignMacToClient(); }); });
    acAssignMacToClient->setToolTip(QStringLiteral("Подтвердить (связать MAC-адрес с клиентом)"));
    // The same action is put on the grid, and the policy below shows the grid's actions as its
    // context menu, so button and menu share one handler.
    grid->addAction(acAssignMacToClient);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // "Подтвердить" is the default action here.
    disconnect(grid, &QTreeWidget::itemActivated, nullptr, nullptr);
    // Connected after the blanket disconnect above, which would otherwise remove this link too.
    // Triggering the action keeps row activation on the same guarded path as the button and the
    // menu.
    connect(grid, &QTreeWidget::itemActivated, this, [this] { acAssignMacToClient->trigger(); });
}

// The query takes no filter from the window, so each refresh reads the full list again and
// replaces the rows.
void TframeRadiusReadyToAssign::DoRefresh()
{
    const TRowsSelect q = TRadiusRoutines::ReadyToAssign();
    grid->Load(DB(), q.Sql, q.Params);
}

// Binds the MAC address of the current row after the user confirms. Without a current row, or with
// any answer other than OK, nothing is written.
void TframeRadiusReadyToAssign::AssignMacToClient()
{
    const int row = grid->CurrentRow();
    if (row < 0)
        return;
    if (ConfirmationDlg(this, QStringLiteral("Связать выделенный MAC-адрес с клиентом?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // The row's values are read after the confirmation. A null service group is passed as 0, while
    // the address and the MAC go on as the grid holds them.
    const QVariant group = grid->Value(row, QStringLiteral("service_group_id"));
    TRadiusRoutines::AssignMacToClient(DB(), group.isNull() ? qint64(0) : group.toLongLong(),
                                       grid->Value(row, QStringLiteral("ip_address")),
                                       grid->Value(row, QStringLiteral("client_mac")));
    // The list is read again so that it shows the state after the binding. An exception from the
    // routine skips this step and reaches the guard around the action.
    DoRefresh();
}

TframeRadiusReadyToAssign *ShowRadiusReadyToAssign(QWidget *AOwner, TbuDBConnection *ADB)
{
    // Each kind of window has its own static pointer, so the log, this list and the pool addresses
    // can be open side by side.
    static QPointer<TframeRadiusReadyToAssign> window;
    return ShowSingleWindow(window, [&] {
        auto *w = new TframeRadiusReadyToAssign(AOwner);
        w->Setup(ADB);
        w->Refresh();
        return w;
    });
}

// ---- pool addresses ----

TframeRadiusPoolIPAddresses::TframeRadiusPoolIPAddresses(QWidget *Parent)
    : TRowsWindow(QStringLiteral("TframeRadiusPoolIPAddresses"), Parent)
{
    // This window only lists rows: it adds columns and neither a filter nor an action of its own.
    setWindowTitle(QStringLiteral("Просмотр выделенных IP"));
    grid->SetColumns({{QStringLiteral("row_key"), QString(), false},
                      {QStringLiteral("source_name"), QStringLiteral("Источник")},
                      {QStringLiteral("ip_address"), QStringLiteral("IP-адрес")},
                      {QStringLiteral("ip_pool_name"), QStringLiteral("Пул")},
                      {QStringLiteral("state"), QStringLiteral("Состояние")},
                      {QStringLiteral("state_dt"), QStringLiteral("Дата состояния")},
                      {QStringLiteral("pre_state_dt"), QStringLiteral("Дата пред. состояния")},
                      {QStringLiteral("c_cc_sg_name"), QStringLiteral("Клиент / Договор / ГУ")},
                      {QStringLiteral("wire_name"), QStringLiteral("Ресурс")},
                      {QStringLiteral("client_mac"), QStringLiteral("MAC-адрес")},
                      {QStringLiteral("port_name"), QStringLiteral("Порт")},
                      {QStringLiteral("wire_id"), QString(), false}});
}

// Takes no parameters from the window; a refresh reads all that the pool query returns.
void TframeRadiusPoolIPAddresses::DoRefresh()
{
    const TRowsSelect q = TRadiusRoutines::PoolAddresses();
    grid->Load(DB(), q.Sql, q.Params);
}

TframeRadiusPoolIPAddresses *ShowRadiusPoolIPAddresses(QWidget *AOwner, TbuDBConnection *ADB)
{
    static QPointer<TframeRadiusPoolIPAddresses> window;
    // The window is filled before it is returned, so it is first shown with its rows.
    return ShowSingleWindow(window, [&] {
        auto *w = new TframeRadiusPoolIPAddresses(AOwner);
        w->Setup(ADB);
        w->Refresh();
        return w;
    });
}

// Also registers the wire history and control list windows, which are defined in other units, so a
// single call covers both groups. A new window class of either group needs its own line here to be
// found in the registry.
void RegisterRadiusClasses()
{
    TbvxClassRegistry::Register<TframeWireGenLog>();
    TbvxClassRegistry::Register<TframeWireReserveHistory>();
    TbvxClassRegistry::Register<TframeWireStateLog>();
    TbvxClassRegistry::Register<TframeWiresControlList>();
    TbvxClassRegistry::Register<TframeClientWiresTrfCtrlList>();
    TbvxClassRegistry::Register<TframeClientWiresControlListLog>();
    TbvxClassRegistry::Register<TframeRadiusLog>();
    TbvxClassRegistry::Register<TframeRadiusReadyToAssign>();
    TbvxClassRegistry::Register<TframeRadiusPoolIPAddresses>();
}
