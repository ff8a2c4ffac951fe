// The control lists of resources (see the header).
#include "resources/control_lists.h"
#include "resources/data/control_list_routines.h"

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
    const TRowsSelect q = TControlListRoutines::StateList(PeriodEnd(FPeriod->DateFrom()), PeriodEnd(FPeriod->DateTo()));
    grid->Load(DB(), q.Sql, q.Params);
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
    TControlListRoutines::SetRequestTime(DB(), AMail, value, ids);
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
    TControlListRoutines::Delete(DB(), ids);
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
        text = TControlListRoutines::WireStatus(DB(), grid->Value(row, QStringLiteral("wire_id")).toLongLong());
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
    const std::optional<QString> script = TControlListRoutines::ActionList(
        DB(), grid->Value(row, QStringLiteral("source_protocol")), grid->Value(row, QStringLiteral("wire_type")));
    const bool found = script.has_value();
    const QString list = found ? *script : QString();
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
        text = TControlListRoutines::SetWireStatus(DB(), grid->Value(row, QStringLiteral("wire_id")).toLongLong(), command);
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
    const TRowsSelect q = TControlListRoutines::SpeedList(PeriodEnd(FPeriod->DateFrom()), PeriodEnd(FPeriod->DateTo()));
    grid->Load(DB(), q.Sql, q.Params);
}

void TframeClientWiresTrfCtrlList::GetSpeed()
{
    const int row = grid->CurrentRow();
    if (row < 0)
        return;
    if (ConfirmationDlg(this, QStringLiteral("Запросить скорость подключения?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    const QVariant text = TControlListRoutines::WireSpeed(DB(), grid->Value(row, QStringLiteral("wire_id")).toLongLong());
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
    const QVariant text = TControlListRoutines::SetWireSpeed(
        DB(), grid->Value(row, QStringLiteral("wire_id")).toLongLong(), speeds->first, speeds->second);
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
    const TRowsSelect q =
        TControlListRoutines::ChangeLog(PeriodEnd(FPeriod->DateFrom()), PeriodEnd(FPeriod->DateTo()), WireID);
    grid->Load(DB(), q.Sql, q.Params);
}

void ShowClientWiresControlListLog(QWidget *AParent, TbuDBConnection *ADB, qint64 AWireId)
{
    auto *frame = new TframeClientWiresControlListLog;
    frame->WireID = AWireId;
    frame->Setup(ADB);
    frame->Refresh();
    RunModal(AParent, frame);
}
