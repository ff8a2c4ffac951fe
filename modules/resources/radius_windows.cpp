// The RADIUS windows (see the header).
#include "resources/radius_windows.h"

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
QVariant PeriodEnd(TDateTime AValue)
{
    return AValue == 0 ? QVariant(QMetaType(QMetaType::QDateTime)) : QVariant(DateTimeToQDateTime(AValue));
}
} // namespace

QStringList RadiusLogEventKinds()
{
    QStringList kinds{QStringLiteral("AccStart"), QStringLiteral("AccStop"),   QStringLiteral("Auth"),
                      QStringLiteral("ISG CoA"),  QStringLiteral("RadAccON"),  QStringLiteral("RadAccOFF"),
                      QStringLiteral("rad_signal")};
    kinds.sort();
    return kinds;
}

QString RadiusSearchPattern(const QString &AText)
{
    QString out;
    for (QChar c : AText.trimmed()) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c == u'*' ? QChar(u'%') : c == u'?' ? QChar(u'_') : c;
    }
    // the escaped '*' and '?' never come here: they are the user's wildcards
    return u'%' + out + u'%';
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
    auto *filters = new QToolBar(this);
    filters->setObjectName(QStringLiteral("tbFilter"));
    filters->addWidget(new QLabel(grid->ColumnCaption(QStringLiteral("type")) + u':', filters));
    cbType = new QComboBox(filters);
    cbType->setObjectName(QStringLiteral("cbType"));
    cbType->addItems(RadiusLogEventKinds());
    cbType->insertItem(0, QStringLiteral("( все )"));
    cbType->setCurrentIndex(0);
    cbType->installEventFilter(this);
    filters->addWidget(cbType);
    filters->addSeparator();
    filters->addWidget(new QLabel(grid->ColumnCaption(QStringLiteral("note")) + u':', filters));
    edMessage = new QLineEdit(filters);
    edMessage->setObjectName(QStringLiteral("edMessage"));
    edMessage->setMinimumWidth(240);
    edMessage->installEventFilter(this);
    filters->addWidget(edMessage);
    auto *layout = qobject_cast<QVBoxLayout *>(this->layout());
    layout->insertWidget(1, filters);
    // The message of the current row in full under the grid.
    splMessage = new QSplitter(Qt::Vertical, this);
    layout->removeWidget(grid);
    splMessage->addWidget(grid);
    memMessage = new QPlainTextEdit(splMessage);
    memMessage->setObjectName(QStringLiteral("memMessage"));
    memMessage->setReadOnly(true);
    splMessage->addWidget(memMessage);
    splMessage->setStretchFactor(0, 3);
    splMessage->setStretchFactor(1, 1);
    layout->addWidget(splMessage, 1);
    connect(grid, &TRowsGrid::currentRowChanged, this, [this](int Row) {
        memMessage->setPlainText(Row < 0 ? QString() : grid->Value(Row, QStringLiteral("note")).toString());
    });
}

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

void TframeRadiusLog::DoRefresh()
{
    FPeriod->CheckDates();
    QString where = QStringLiteral("(:1::timestamp is null or l.create_dt >= :1::timestamp)"
                                   " and (:2::timestamp is null or l.create_dt <= :2::timestamp)");
    QVariantList params{PeriodEnd(FPeriod->DateFrom()), PeriodEnd(FPeriod->DateTo())};
    if (cbType->currentIndex() > 0) {
        params << cbType->currentText();
        where += QStringLiteral(" and l.type = :%1").arg(params.size());
    }
    if (!edMessage->text().trimmed().isEmpty()) {
        params << RadiusSearchPattern(edMessage->text());
        where += QStringLiteral(" and l.note ilike :%1 escape '\\'").arg(params.size());
    }
    grid->Load(DB(),
               QStringLiteral("select l.rad_log_id, l.create_dt, l.type, rc.name, l.note, l.result from radius_log l"
                              " left join radius_log_result_codes rc on rc.result_code = l.result where ")
                   + where + QStringLiteral(" order by l.create_dt, l.rad_log_id"),
               params);
    if (grid->CurrentRow() < 0)
        memMessage->clear();
}

TframeRadiusLog *ShowRadiusLog(QWidget *AOwner, TbuDBConnection *ADB)
{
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
    grid->addAction(acAssignMacToClient);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // "Подтвердить" is the default action here.
    disconnect(grid, &QTreeWidget::itemActivated, nullptr, nullptr);
    connect(grid, &QTreeWidget::itemActivated, this, [this] { acAssignMacToClient->trigger(); });
}

void TframeRadiusReadyToAssign::DoRefresh()
{
    grid->Load(DB(),
               QStringLiteral("select r.rrta_id, s.name, bvx_fmt.c_cc_sg_name(cw.service_group_id), cw.name, r.ip_address,"
                              " r.client_mac, r.switch_port_id, p.ip_pool_name, r.state, r.state_dt, r.pre_state_dt,"
                              " r.service_group_id, r.client_id"
                              " from radius_ready_to_assign r join sources s on s.source_id = r.source_id"
                              " left join client_wires cw on cw.wire_id = r.wire_id"
                              " left join ip_pool_names p on p.ip_pool_name_id = r.ip_pool_name_id"
                              " order by r.state_dt, r.rrta_id"),
               {});
}

void TframeRadiusReadyToAssign::AssignMacToClient()
{
    const int row = grid->CurrentRow();
    if (row < 0)
        return;
    if (ConfirmationDlg(this, QStringLiteral("Связать выделенный MAC-адрес с клиентом?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    const QVariant group = grid->Value(row, QStringLiteral("service_group_id"));
    try {
        DB()->Select(QStringLiteral("select bvx_dhcp.assign_mac_to_client(:1::bigint, :2, :3) from dual"),
                     QVariantList{group.isNull() ? qint64(0) : group.toLongLong(),
                                  grid->Value(row, QStringLiteral("ip_address")),
                                  grid->Value(row, QStringLiteral("client_mac"))});
        DB()->Commit();
    } catch (...) {
        if (DB()->InTransaction())
            DB()->Rollback();
        throw;
    }
    DoRefresh();
}

TframeRadiusReadyToAssign *ShowRadiusReadyToAssign(QWidget *AOwner, TbuDBConnection *ADB)
{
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

void TframeRadiusPoolIPAddresses::DoRefresh()
{
    grid->Load(DB(),
               QStringLiteral("select a.source_id || '/' || a.ip_address, s.name, a.ip_address, p.ip_pool_name, a.state,"
                              " a.state_dt, a.pre_state_dt, bvx_fmt.c_cc_sg_name(cw.service_group_id), cw.name,"
                              " a.client_mac, sp.name, a.wire_id"
                              " from radius_pool_ip_addresses a join sources s on s.source_id = a.source_id"
                              " left join client_wires cw on cw.wire_id = a.wire_id"
                              " left join client_wires sp on sp.wire_id = a.switch_port_id"
                              " left join ip_pool_names p on p.ip_pool_name_id = a.ip_pool_name_id"
                              " order by s.name, a.ip_address"),
               {});
}

TframeRadiusPoolIPAddresses *ShowRadiusPoolIPAddresses(QWidget *AOwner, TbuDBConnection *ADB)
{
    static QPointer<TframeRadiusPoolIPAddresses> window;
    return ShowSingleWindow(window, [&] {
        auto *w = new TframeRadiusPoolIPAddresses(AOwner);
        w->Setup(ADB);
        w->Refresh();
        return w;
    });
}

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
