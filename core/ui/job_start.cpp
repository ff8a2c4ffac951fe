#include "ui/job_start.h"

#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/procedures.h"
#include "ground/exceptions.h"
#include "session/rules_source.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace {

void CallStartJob(const QString &JobName, bool IsStart, qint32 Period, TDateTime StartDt, bool NoWait,
                  qint32 CompanyID, const QString &AuxArgs)
{
    TbuProcedure *proc = RulesDatabase()->GetProcedure(QStringLiteral("start_job"));
    proc->SQLCheckIgnored();
    proc->Reset();
    auto set = [proc](const char *name, const QVariant &v) { proc->ParamByName(QString::fromLatin1(name))->SetAsVariant(v); };
    set("jt_code", JobName);
    set("is_start", IsStart);
    set("period", Period);
    // Without a time the parameter sends its default, the database's current time.
    if (StartDt != 0 && !NoWait)
        set("start_dt", DateTimeToQDateTime(StartDt));
    set("no_wait", NoWait);
    if (CompanyID != 0)
        set("company_id", CompanyID);
    int used = 6;
    if (!AuxArgs.isEmpty()) {
        set("run_wo_task", 0);
        set("aux_args", AuxArgs);
        used = 8;
    }
    proc->SetUsedParamCount(used);
    proc->Execute(qoAutoCommit);
}

} // namespace

TfrmJobStart::TfrmJobStart(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("frmJobStart"));
    setWindowTitle(QStringLiteral("Запуск задания"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    imgQst = new QLabel(this);
    imgQst->setObjectName(QStringLiteral("imgQst"));
    imgQst->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    lbMsg = new QLabel(this);
    lbMsg->setObjectName(QStringLiteral("lbMsg"));
    lbMsg->setWordWrap(true);
    top->addWidget(imgQst);
    top->addWidget(lbMsg, 1);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("Параметры запуска"), this));
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    rbShedule = new QRadioButton(QStringLiteral("Поставить задание в очередь"), this);
    rbShedule->setObjectName(QStringLiteral("rbShedule"));
    rbExecute = new QRadioButton(QStringLiteral("Выполнить немедленно и дождаться завершения"), this);
    rbExecute->setObjectName(QStringLiteral("rbExecute"));
    rbExecuteInTime = new QRadioButton(QStringLiteral("Выполнить в указанное время"), this);
    rbExecuteInTime->setObjectName(QStringLiteral("rbExecuteInTime"));
    edStartTime = new QDateTimeEdit(this);
    edStartTime->setObjectName(QStringLiteral("edStartTime"));
    edStartTime->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    layout->addWidget(rbShedule);
    layout->addWidget(rbExecute);
    auto *timed = new QHBoxLayout;
    timed->addWidget(rbExecuteInTime);
    timed->addWidget(edStartTime);
    layout->addLayout(timed);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmJobStart::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmJobStart::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(rbShedule, &QRadioButton::clicked, this, [this] { ModeClick(jsmShedule); });
    connect(rbExecute, &QRadioButton::clicked, this, [this] { ModeClick(jsmExecute); });
    connect(rbExecuteInTime, &QRadioButton::clicked, this, [this] { ModeClick(jsmExecuteInTime); });
}

void TfrmJobStart::showEvent(QShowEvent *Event)
{
    rbExecuteInTime->setText(_CanTimed ? QStringLiteral("Выполнить в указанное время")
                                       : QStringLiteral("Поставить задание в указанное время"));
    FJobStartMode = _Mode;
    lbMsg->setText(_Msg);
    rbExecute->setEnabled(_CanStartImm);
    if ((FJobStartMode == jsmExecute && !_CanStartImm) || (FJobStartMode == jsmExecuteInTime && !_CanTimed))
        FJobStartMode = jsmShedule;
    edStartTime->setDateTime(_StartDateTime != 0 ? DateTimeToQDateTime(_StartDateTime)
                                                 : QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
    QRadioButton *buttons[] = {rbShedule, rbExecute, rbExecuteInTime};
    buttons[FJobStartMode]->setChecked(true);
    ModeClick(FJobStartMode);
    QDialog::showEvent(Event);
}

void TfrmJobStart::ModeClick(TJobStartMode AMode)
{
    FJobStartMode = AMode;
    edStartTime->setVisible(AMode == jsmExecuteInTime);
}

void TfrmJobStart::accept()
{
    if (FJobStartMode == jsmExecute || FJobStartMode == jsmExecuteInTime) {
        const QDateTime value = edStartTime->dateTime();
        if (!value.isValid()) {
            MsgError(this, QStringLiteral("Укажите время"));
            return;
        }
        // A run at once needs no time; only the timed run is refused a past one.
        if (FJobStartMode == jsmExecuteInTime && value < QDateTime::currentDateTime()) {
            MsgError(this, QStringLiteral("Указанное время уже прошло"));
            return;
        }
        _StartDateTime = QDateTimeToDateTime(value);
    }
    _Mode = FJobStartMode;
    QDialog::accept();
}

void TbvxDMHelper::StartOracleJob(const QString &JobName, qint32 Period, TDateTime StartDt, bool NoWait,
                                  qint32 CompanyID, const QString &AuxArgs)
{
    CallStartJob(JobName, true, Period, StartDt, NoWait, CompanyID, AuxArgs);
}

void TbvxDMHelper::StopOracleJob(const QString &JobName, bool NoWait, qint32 CompanyID, const QString &AuxArgs)
{
    CallStartJob(JobName, false, 0, 0, NoWait, CompanyID, AuxArgs);
}

bool TbvxDMHelper::DeletesData(const QString &JobCode)
{
    return JobCode.contains(QLatin1String("DEL_")) || JobCode.endsWith(QLatin1String("DEL"));
}

int TbvxDMHelper::StartJobDialog(QWidget *AOwner, const QString &JobCode, const QString &PreMsg, bool AutoStart,
                                 qint32 CompanyId, const QString &AuxArgs)
{
    TbuDataContainer *jobs = RulesDatabase()->GetContainer(QStringLiteral("jt_codes"));
    jobs->SQLCheckUp(false, false);
    TbuRecord job = nullptr;
    if (!jobs->Locate(QStringLiteral("jt_code"), std::initializer_list<QVariant>{JobCode}, job))
        throw EbvxException(QStringLiteral("Задание с кодом %1 не найдено в списке заданий.").arg(JobCode));
    // Without the dialog shown nothing of it is needed, so no window is made either.
    std::unique_ptr<TfrmJobStart> form;
    TfrmJobStart::TValues values;
    if (!AutoStart)
        form = std::make_unique<TfrmJobStart>(AOwner);
    TfrmJobStart::TValues &dialog = form ? *form : values;
    const QString question = QStringLiteral("Запустить \"%1\" (%2)?")
                                 .arg(jobs->FieldByName(u"name")->GetDisplayText(job, QString()), JobCode);
    dialog._Msg = PreMsg.isEmpty() ? question : PreMsg + QStringLiteral("\r\n\r\n") + question;
    const qint32 period = jobs->FieldByName(u"period")->GetAsInteger(job);
    TJobStartMode mode = jsmShedule;
    dialog._CanStartImm = jobs->FieldByName(u"run_wo_task")->GetAsBool(job);
    if (dialog._CanStartImm)
        mode = jsmExecute;
    dialog._CanTimed = period == 0;
    if (dialog._CanTimed)
        mode = jsmShedule;
    if (AutoStart)
        mode = jsmShedule;
    dialog._Mode = mode;
    if (form && form->exec() != QDialog::Accepted)
        return -1;
    if (DeletesData(JobCode)
        && MsgWarning(AOwner,
                      QStringLiteral("Внимание: выполнение задания приведёт к удалению данных!\r\nЭтот процесс не "
                                     "обратим.\r\n\r\nПродолжить?"),
                      MB_YESNO | MB_DEFBUTTON2)
               != IDYES)
        return -1;
    mode = AutoStart ? jsmShedule : dialog._Mode;
    // Execute-and-wait runs the job in this session (the wait flag of the start procedure).
    StartOracleJob(JobCode, period, mode == jsmExecuteInTime ? dialog._StartDateTime : 0, mode == jsmExecute,
                   CompanyId, AuxArgs);
    return mode;
}
