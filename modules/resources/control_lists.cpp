// The control lists of resources (see the header).
#include "resources/control_lists.h"

#include "base/db_connection.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QToolBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QString IdsText(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return parts.join(u',');
}

// Binds of a period's ends: null for an open end.
QVariant PeriodEnd(TDateTime AValue)
{
    return AValue == 0 ? QVariant(QMetaType(QMetaType::QDateTime)) : QVariant(DateTimeToQDateTime(AValue));
}

std::optional<QDateTime> TimeDialog(QWidget *AParent, const QString &APrompt)
{
    QDialog dlg(AParent);
    dlg.setWindowTitle(QStringLiteral("Подтверждение"));
    auto *layout = new QVBoxLayout(&dlg);
    auto *row = new QHBoxLayout;
    auto *icon = new QLabel(&dlg);
    icon->setPixmap(dlg.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    row->addWidget(icon);
    row->addWidget(new QLabel(APrompt, &dlg), 1);
    layout->addLayout(row);
    auto *edit = new QDateTimeEdit(QDateTime::currentDateTime(), &dlg);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    edit->setCalendarPopup(true);
    layout->addWidget(edit);
    auto *now = new QCheckBox(QStringLiteral("Сейчас"), &dlg);
    QObject::connect(now, &QCheckBox::toggled, edit, &QWidget::setDisabled);
    layout->addWidget(now);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    if (now->isChecked())
        return QDateTime();
    if (!edit->dateTime().isValid())
        return std::nullopt;
    return edit->dateTime();
}

QString CommandDialog(QWidget *AParent, const QStringList &ACommands, const QString &ACurrent)
{
    QDialog dlg(AParent);
    dlg.setWindowTitle(QStringLiteral("Установить состояние"));
    auto *layout = new QVBoxLayout(&dlg);
    layout->addWidget(new QLabel(QStringLiteral("Команда:"), &dlg));
    auto *combo = new QComboBox(&dlg);
    combo->addItems(ACommands);
    combo->setCurrentIndex(ACommands.indexOf(ACurrent));
    layout->addWidget(combo);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    return dlg.exec() == QDialog::Accepted ? combo->currentText() : QString();
}

void RunModal(QWidget *AParent, TRowsWindow *AFrame)
{
    QDialog dlg(AParent);
    dlg.setWindowTitle(AFrame->windowTitle());
    auto *layout = new QVBoxLayout(&dlg);
    layout->setContentsMargins(0, 0, 0, 0);
    AFrame->setParent(&dlg);
    layout->addWidget(AFrame);
    dlg.resize(AFrame->size());
    dlg.exec();
}

// Runs a writing statement and commits; on an error rolls back and raises again, so that no
// half-done change waits for the next commit.
void ExecuteAndCommit(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    try {
        ADB->Execute(ASql, AParams, TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

} // namespace

QStringList SplitActionList(const QString &AActionList)
{
    QStringList out;
    for (const QString &part : AActionList.split(u';'))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

// ---- the state list ----

TframeWiresControlList::TframeWiresControlList(QWidget *Parent)
    : TRowsWindow(QStringLiteral("TframeWiresControlList"), Parent)
{
    setWindowTitle(QStringLiteral("Управление ресурсами"));
    AddPeriod(QStringLiteral("Период "), pdWeek, false);
    grid->SetColumns({{QStringLiteral("wire_id"), QStringLiteral("Код ресурса"), false},
                      {QStringLiteral("client_name"), QStringLiteral("Клиент")},
                      {QStringLiteral("contract_name"), QStringLiteral("Договор")},
                      {QStringLiteral("service_group_name"), QStringLiteral("Группа услуг")},
                      {QStringLiteral("wire_name_source"), QStringLiteral("Ресурс")},
                      {QStringLiteral("wire_type_name"), QStringLiteral("Тип ресурса")},
                      {QStringLiteral("source_protocol_name"), QStringLiteral("Протокол")},
                      {QStringLiteral("state_code_old"), QStringLiteral("Пред. состояние ресурса")},
                      {QStringLiteral("state_code"), QStringLiteral("Состояние ресурса")},
                      {QStringLiteral("action_code"), QStringLiteral("Команда")},
                      {QStringLiteral("create_dt"), QStringLiteral("Дата добавления")},
                      {QStringLiteral("req_exec_dt"), QStringLiteral("Требуется запуск")},
                      {QStringLiteral("exec_dt"), QStringLiteral("Запущен")},
                      {QStringLiteral("exec_result"), QStringLiteral("Результат выполнения")},
                      {QStringLiteral("req_email_dt"), QStringLiteral("Требуется рассылка")},
                      {QStringLiteral("email_dt"), QStringLiteral("Отправлено")},
                      {QStringLiteral("email_result"), QStringLiteral("Результат рассылки")},
                      {QStringLiteral("source_protocol"), QString(), false},
                      {QStringLiteral("wire_type"), QString(), false}});
    auto add = [this](const QString &Text, auto Slot) {
        QAction *a = tbData->addAction(Text, this, [this, Slot] { Guarded([this, Slot] { (this->*Slot)(); }); });
        grid->addAction(a);
        return a;
    };
    tbData->addSeparator();
    acSetReqExecDt = tbData->addAction(QStringLiteral("Указать дату/время обработки"), this,
                                       [this] { Guarded([this] { SetRequestTime(false); }); });
    acSendMail = tbData->addAction(QStringLiteral("Послать уведомление..."), this,
                                   [this] { Guarded([this] { SetRequestTime(true); }); });
    acViewState = add(QStringLiteral("Запрос состояния"), &TframeWiresControlList::ViewState);
    acSetWireStatus = add(QStringLiteral("Установить состояние..."), &TframeWiresControlList::SetWireStatus);
    acExecCommand = tbData->addAction(QStringLiteral("Выполнить команду..."));
    acExecCommand->setVisible(false);
    acDelete = add(QStringLiteral("Удалить"), &TframeWiresControlList::DeleteSelected);
    for (QAction *a : {acSetReqExecDt, acSendMail})
        grid->addAction(a);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    AskTime = [this](const QString &P) { return TimeDialog(this, P); };
    AskCommand = [this](const QStringList &C, const QString &Cur) { return CommandDialog(this, C, Cur); };
}

void TframeWiresControlList::DoRefresh()
{
    FPeriod->CheckDates();
    grid->Load(DB(),
               QStringLiteral("select cl.wire_id, c.code, cc.ident, sg.name, cw.name || '@' || coalesce(s.name, ''),"
                              " wt.name, p.name, cl.state_code_old, cl.state_code, cl.action_code, cl.create_dt,"
                              " cl.req_exec_dt, cl.exec_dt, cl.exec_result, cl.req_email_dt, cl.email_dt, cl.email_result,"
                              " s.protocol, cw.wire_type"
                              " from client_wires_control_list cl"
                              " join client_wires cw on cw.wire_id = cl.wire_id"
                              " left join sources s on s.source_id = cw.source_id"
                              " left join protocols p on p.protocol = s.protocol"
                              " left join wire_types wt on wt.wire_type = cw.wire_type"
                              " left join service_groups sg on sg.service_group_id = cw.service_group_id"
                              " left join client_contracts cc on cc.contract_id = sg.contract_id"
                              " left join clients c on c.client_id = cc.client_id"
                              // the entries whose resource was valid during the period
                              " where (:1::timestamp is null or cw.begin_dt <= :1::timestamp)"
                              " and (:2::timestamp is null or coalesce(cw.end_dt, localtimestamp(0)) >= :2::timestamp)"
                              " order by c.code, cw.name"),
               {PeriodEnd(FPeriod->DateTo()), PeriodEnd(FPeriod->DateFrom())});
}

void TframeWiresControlList::SetRequestTime(bool AMail)
{
    QList<qint64> ids;
    for (int r : grid->SelectedRows())
        ids << grid->Value(r, QStringLiteral("wire_id")).toLongLong();
    if (ids.isEmpty())
        return;
    const std::optional<QDateTime> when =
        AskTime(AMail ? QStringLiteral("Укажите время отправки") : QStringLiteral("Укажите время обработки"));
    if (!when)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore { ~Restore() { QApplication::restoreOverrideCursor(); } } restore;
    // A null time is "now" by the database server's clock, the same for every row.
    const QVariant value = when->isValid() ? QVariant(*when) : QVariant(QMetaType(QMetaType::QDateTime));
    ExecuteAndCommit(DB(),
                     AMail ? QStringLiteral("update client_wires_control_list set req_email_dt = coalesce(:1::timestamp,"
                                            " localtimestamp(0)), email_dt = null"
                                            " where wire_id = any(string_to_array(:2, ',')::bigint[])")
                           : QStringLiteral("update client_wires_control_list set req_exec_dt = coalesce(:1::timestamp,"
                                            " localtimestamp(0)), exec_dt = null"
                                            " where wire_id = any(string_to_array(:2, ',')::bigint[])"),
                     {value, IdsText(ids)});
    DoRefresh();
}

void TframeWiresControlList::DeleteSelected()
{
    QList<qint64> ids;
    for (int r : grid->SelectedRows())
        ids << grid->Value(r, QStringLiteral("wire_id")).toLongLong();
    if (ids.isEmpty())
        return;
    if (ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить выделенные записи?"),
                        {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    ExecuteAndCommit(DB(), QStringLiteral("delete from client_wires_control_list"
                                          " where wire_id = any(string_to_array(:1, ',')::bigint[])"),
                     {IdsText(ids)});
    DoRefresh();
}

void TframeWiresControlList::ViewState()
{
    const int row = grid->CurrentRow();
    if (row < 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QVariant text;
    try {
        text = DB()->Select(QStringLiteral("select bvx_wire_control.get_wire_status(:1) from dual"),
                            QVariantList{grid->Value(row, QStringLiteral("wire_id"))});
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (text.isNull() || text.toString().isEmpty())
        QApplication::beep();
    else
        InformationDlg(this, text.toString(), {bvx_mbOK});
}

void TframeWiresControlList::SetWireStatus()
{
    const int row = grid->CurrentRow();
    if (row < 0)
        return;
    std::unique_ptr<TbuDBRecords> script = DB()->Select(
        QStringLiteral("select action_list from protocol_scripts where protocol = :1 and wire_type = :2"
                       " order by protocol_script_id limit 1"),
        TbuDBQueryOptions(),
        QVariantList{grid->Value(row, QStringLiteral("source_protocol")), grid->Value(row, QStringLiteral("wire_type"))});
    const bool found = !script->Eof();
    const QString list = found ? script->GetAsString(0) : QString();
    script.reset();
    if (!found) {
        ErrorDlg(this, QStringLiteral("Не найдена соответствующая запись в protocol_scripts"), {bvx_mbOK});
        return;
    }
    const QString command =
        AskCommand(SplitActionList(list), grid->Value(row, QStringLiteral("action_code")).toString());
    if (command.isEmpty())
        return;
    QVariant text;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore { ~Restore() { QApplication::restoreOverrideCursor(); } } restore;
        try {
            text = DB()->Select(QStringLiteral("select bvx_wire_control.set_wire_status(:1, :2) from dual"),
                                QVariantList{grid->Value(row, QStringLiteral("wire_id")), command});
            DB()->Commit();
        } catch (...) {
            if (DB()->InTransaction())
                DB()->Rollback();
            throw;
        }
    }
    if (text.isValid())
        InformationDlg(this, text.toString(), {bvx_mbOK});
}

void ShowWiresControlList(QWidget *AMainWindow, TbuDBConnection *ADB)
{
    auto *frame = new TframeWiresControlList;
    frame->Setup(ADB);
    frame->Refresh();
    RunModal(AMainWindow, frame);
}

// ---- the speed list ----

TfrmSetWireSpeedOptions::TfrmSetWireSpeedOptions(QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Параметры установки скорости подключения ресурса"));
    auto *form = new QFormLayout(this);
    auto make = [this](const char *Name) {
        auto *e = new QDoubleSpinBox(this);
        e->setObjectName(QString::fromLatin1(Name));
        e->setDecimals(4);
        e->setRange(0, 1e12);
        e->setSuffix(QStringLiteral(" байт/сек"));
        return e;
    };
    edSpeedIn = make("edSpeedIn");
    edSpeedOut = make("edSpeedOut");
    form->addRow(QStringLiteral("Скорость входящего соединения"), edSpeedIn);
    form->addRow(QStringLiteral("Скорость исходящего соединения"), edSpeedOut);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

TframeClientWiresTrfCtrlList::TframeClientWiresTrfCtrlList(QWidget *Parent)
    : TRowsWindow(QStringLiteral("TframeClientWiresTrfCtrlList"), Parent)
{
    setWindowTitle(QStringLiteral("Управление скоростью подключения"));
    AddPeriod(QStringLiteral("Период "), pdWeek, false);
    grid->SetColumns({{QStringLiteral("row_key"), QString(), false},
                      {QStringLiteral("client_name"), QStringLiteral("Клиент")},
                      {QStringLiteral("contract_name"), QStringLiteral("Договор")},
                      {QStringLiteral("service_group_name"), QStringLiteral("Группа услуг")},
                      {QStringLiteral("source_name"), QStringLiteral("Источник")},
                      {QStringLiteral("wire_name"), QStringLiteral("Ресурс")},
                      {QStringLiteral("wire_begin_dt"), QStringLiteral("Начало ресурса")},
                      {QStringLiteral("wire_end_dt"), QStringLiteral("Окончание ресурса")},
                      {QStringLiteral("wire_state_name"), QStringLiteral("Состояние")},
                      {QStringLiteral("$tbl_type_name"), QStringLiteral("Тип")},
                      {QStringLiteral("change_dt"), QStringLiteral("Дата изменения")},
                      {QStringLiteral("create_dt"), QStringLiteral("Дата добавления")},
                      {QStringLiteral("old_id"), QStringLiteral("Прежний тариф")},
                      {QStringLiteral("new_id"), QStringLiteral("Новый тариф")},
                      {QStringLiteral("speed_limit_in"), QStringLiteral("Скорость вх.")},
                      {QStringLiteral("speed_limit_out"), QStringLiteral("Скорость исх.")},
                      {QStringLiteral("value_from"), QStringLiteral("От")},
                      {QStringLiteral("value_to"), QStringLiteral("До")},
                      {QStringLiteral("$value_type_name"), QStringLiteral("Единица")},
                      {QStringLiteral("rev_no"), QStringLiteral("Ревизия")},
                      {QStringLiteral("rev_no_done"), QStringLiteral("Выполненная ревизия")},
                      {QStringLiteral("exec_dt"), QStringLiteral("Выполнено")},
                      {QStringLiteral("exec_result"), QStringLiteral("Результат")},
                      {QStringLiteral("has_error"), QStringLiteral("Ошибка")},
                      {QStringLiteral("wire_id"), QString(), false},
                      {QStringLiteral("wire_type"), QString(), false}});
    tbData->addSeparator();
    acGetSpeed = tbData->addAction(QStringLiteral("Запросить скорость подключения"), this,
                                   [this] { Guarded([this] { GetSpeed(); }); });
    acGetSpeed->setToolTip(QStringLiteral("Запросить скорость подключения по текуще выделенному ресурсу"));
    acSetSpeed = tbData->addAction(QStringLiteral("Установить скорость подключения"), this,
                                   [this] { Guarded([this] { SetSpeed(); }); });
    acSetSpeed->setToolTip(QStringLiteral("Установить скорость подключения по текуще выделенному ресурсу"));
    grid->addAction(acGetSpeed);
    grid->addAction(acSetSpeed);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    AskSpeed = [this](double In, double Out) -> std::optional<std::pair<double, double>> {
        TfrmSetWireSpeedOptions dlg(this);
        dlg.edSpeedIn->setValue(In);
        dlg.edSpeedOut->setValue(Out);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return std::make_pair(dlg.edSpeedIn->value(), dlg.edSpeedOut->value());
    };
}

void TframeClientWiresTrfCtrlList::DoRefresh()
{
    FPeriod->CheckDates();
    grid->Load(DB(),
               QStringLiteral("select l.service_group_id || '/' || cw.wire_id || '/' || l.tbl_type, c.code, cc.ident, sg.name,"
                              " s.name, cw.name, cw.begin_dt, cw.end_dt, st.name,"
                              " case l.tbl_type when 'TP' then 'Тарифный план' when 'TT' then 'Таблица тарификации' end,"
                              " l.change_dt, l.create_dt, l.old_id, l.new_id, t.speed_limit_in, t.speed_limit_out,"
                              " t.value_from, t.value_to, vt.name, l.rev_no, l.rev_no_done, l.exec_dt, l.exec_result,"
                              " l.has_error, cw.wire_id, cw.wire_type"
                              " from client_wires_trf_ctrl_list l"
                              " join tariff_tables t on t.tariff_table_id = l.new_id"
                              // every resource of the group, or the entry's own resource
                              " join client_wires cw on cw.service_group_id = l.service_group_id"
                              "  and (l.wire_id = 0 or cw.wire_id = l.wire_id)"
                              " left join wire_type_states st on st.state_id = cw.state_id"
                              " left join sources s on s.source_id = cw.source_id"
                              " left join service_groups sg on sg.service_group_id = l.service_group_id"
                              " left join client_contracts cc on cc.contract_id = sg.contract_id"
                              " left join clients c on c.client_id = cc.client_id"
                              " left join value_types vt on vt.value_type = t.value_type"
                              " where l.tbl_type = 'TT' and (t.speed_limit_in is not null or t.speed_limit_out is not null)"
                              " and cw.wire_type <> 'B'"
                              " and (:1::timestamp is null or coalesce(cw.end_dt, 'infinity'::timestamp) >= :1::timestamp)"
                              " and (:2::timestamp is null or cw.begin_dt <= :2::timestamp)"
                              " order by c.code, cw.name"),
               {PeriodEnd(FPeriod->DateFrom()), PeriodEnd(FPeriod->DateTo())});
}

void TframeClientWiresTrfCtrlList::GetSpeed()
{
    const int row = grid->CurrentRow();
    if (row < 0)
        return;
    if (ConfirmationDlg(this, QStringLiteral("Запросить скорость подключения?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    const QVariant text = DB()->Select(QStringLiteral("select bvx_wire_control.get_wire_speed(:1) from dual"),
                                       QVariantList{grid->Value(row, QStringLiteral("wire_id"))});
    InformationDlg(this,
                   QStringLiteral("Скорость подключения ресурса \"%1\" составляет \"%2\"")
                       .arg(grid->Value(row, QStringLiteral("wire_name")).toString(), text.toString()),
                   {bvx_mbOK});
    DoRefresh();
}

void TframeClientWiresTrfCtrlList::SetSpeed()
{
    const int row = grid->CurrentRow();
    if (row < 0)
        return;
    if (ConfirmationDlg(this, QStringLiteral("Установить скорость подключения?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    const auto speeds = AskSpeed(grid->Value(row, QStringLiteral("speed_limit_in")).toDouble(),
                                 grid->Value(row, QStringLiteral("speed_limit_out")).toDouble());
    if (!speeds)
        return;
    QVariant text;
    try {
        text = DB()->Select(QStringLiteral("select bvx_wire_control.set_wire_speed(:1, :2::numeric, :3::numeric) from dual"),
                            QVariantList{grid->Value(row, QStringLiteral("wire_id")), speeds->first, speeds->second});
        DB()->Commit();
    } catch (...) {
        if (DB()->InTransaction())
            DB()->Rollback();
        throw;
    }
    InformationDlg(this,
                   QStringLiteral("Результат установки скорости подключения ресурса \"%1\": %2")
                       .arg(grid->Value(row, QStringLiteral("wire_name")).toString(), text.toString()),
                   {bvx_mbOK});
    DoRefresh();
}

TframeClientWiresTrfCtrlList *ShowClientWiresTrfCtrlList(QWidget *AMainWindow, TbuDBConnection *ADB)
{
    static QPointer<TframeClientWiresTrfCtrlList> window;
    return ShowSingleWindow(window, [&] {
        auto *w = new TframeClientWiresTrfCtrlList(AMainWindow);
        w->Setup(ADB);
        w->Refresh();
        return w;
    });
}

// ---- the change history of the state list ----

TframeClientWiresControlListLog::TframeClientWiresControlListLog(QWidget *Parent)
    : TRowsWindow(QStringLiteral("TframeClientWiresControlListLog"), Parent)
{
    setWindowTitle(QStringLiteral("Изменения в списке управления ресурсов"));
    lblCaption = new QLabel(QStringLiteral("История изменений в списке \"Управление ресурсами\""), tbData);
    tbData->insertWidget(tbData->actions().value(0), lblCaption);
    AddPeriod(QString(), pdMonth, false);
    grid->SetColumns({{QStringLiteral("log_id"), QStringLiteral("Код"), false},
                      {QStringLiteral("wire_name"), QStringLiteral("Ресурс")},
                      {QStringLiteral("$operation"), QStringLiteral("Операция")},
                      {QStringLiteral("$state_code_old"), QStringLiteral("Пред. состояние ресурса")},
                      {QStringLiteral("$state_code"), QStringLiteral("Состояние ресурса")},
                      {QStringLiteral("action_code"), QStringLiteral("Команда")},
                      {QStringLiteral("create_dt"), QStringLiteral("Дата изменения")},
                      {QStringLiteral("req_exec_dt"), QStringLiteral("Требуется запуск")},
                      {QStringLiteral("exec_dt"), QStringLiteral("Запущен")},
                      {QStringLiteral("exec_result"), QStringLiteral("Результат выполнения")},
                      {QStringLiteral("req_email_dt"), QStringLiteral("Требуется рассылка")},
                      {QStringLiteral("email_dt"), QStringLiteral("Отправлено")},
                      {QStringLiteral("email_result"), QStringLiteral("Результат рассылки")},
                      {QStringLiteral("wire_id"), QStringLiteral("Код ресурса"), false}});
}

void TframeClientWiresControlListLog::DoRefresh()
{
    FPeriod->CheckDates();
    grid->Load(DB(),
               QStringLiteral("select g.log_id, cw.name,"
                              " case g.operation when 'I' then 'вставка' when 'U' then 'изменение' when 'D' then 'удаление' end,"
                              " coalesce(so.name, g.state_code_old), coalesce(sn.name, g.state_code), g.action_code,"
                              " g.create_dt, g.req_exec_dt, g.exec_dt, g.exec_result, g.req_email_dt, g.email_dt,"
                              " g.email_result, g.wire_id"
                              " from client_wires_control_list_log g"
                              " left join client_wires cw on cw.wire_id = g.wire_id"
                              " left join wire_type_states so on so.code = g.state_code_old"
                              " left join wire_type_states sn on sn.code = g.state_code"
                              " where (:1::timestamp is null or g.create_dt >= :1::timestamp)"
                              " and (:2::timestamp is null or g.create_dt <= :2::timestamp)"
                              " and (:3::bigint <= 0 or g.wire_id = :3::bigint)"
                              " order by g.create_dt, g.log_id"),
               {PeriodEnd(FPeriod->DateFrom()), PeriodEnd(FPeriod->DateTo()), WireID});
}

void ShowClientWiresControlListLog(QWidget *AParent, TbuDBConnection *ADB, qint64 AWireId)
{
    auto *frame = new TframeClientWiresControlListLog;
    frame->WireID = AWireId;
    frame->Setup(ADB);
    frame->Refresh();
    RunModal(AParent, frame);
}
