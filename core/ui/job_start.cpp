/*
 * Lets the user choose how a database job is started and sends the start or stop request to the
 * start_job procedure. StartJobDialog looks the job up, fills the dialog's values, shows it unless
 * AutoStart is set, asks for confirmation where data will be deleted and calls StartOracleJob.
 * Inside the dialog FJobStartMode follows the radio buttons, while _Mode and _StartDateTime carry
 * the values in and, after CheckAndTake has passed them, out. Starting and stopping meet in
 * CallStartJob.
 */
#include "ui/job_start.h"

#include "base/message_sink.h"
#include "base/work_limits.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/procedures.h"
#include "ground/exceptions.h"
#include "session/rules_source.h"
#include "session/session.h"
#include "ui/application.h"

#include <QDateTimeEdit>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace {

// StartDt 0 means no time and CompanyID 0 means no company; in both cases the parameter is not
// set. NoWait takes precedence over StartDt, so a time given with it is not sent.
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
    // Counts jt_code, is_start, period, start_dt, no_wait and company_id, including start_dt and
    // company_id when they were given no value. Auxiliary arguments add run_wo_task and aux_args,
    // which makes eight.
    int used = 6;
    if (!AuxArgs.isEmpty()) {
        set("run_wo_task", 0);
        set("aux_args", AuxArgs);
        used = 8;
    }
    proc->SetUsedParamCount(used);
    // A job run at once runs in this session, longer than a screen's statement may.
    std::unique_ptr<TWorkLimits> limits;
    // The pointer is declared outside the condition so that the limits last until Execute has
    // returned or raised. Stopping a job, or starting one without NoWait, runs without them.
    if (IsStart && NoWait)
        limits = std::make_unique<TWorkLimits>(CurrentDBConnection(), "month_jobs");
    proc->Execute(qoAutoCommit);
}

} // namespace

// Builds the controls only. The values set by the caller are read in showEvent, so they can be
// filled in at any time between construction and showing.
TfrmJobStart::TfrmJobStart(QWidget *AOwner)
    : TswDataFormDialog(AOwner, TswDlgOptions(doNonSizable) | doCustomCaption)
{
    setObjectName(QStringLiteral("frmJobStart"));
    setWindowTitle(QStringLiteral("Запуск задания"));
    auto *content = new QWidget(FClient);
    content->setObjectName(QStringLiteral("pnlMain"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 10, 10, 4);
    auto *top = new QHBoxLayout;
    imgQst = new QLabel(content);
    imgQst->setObjectName(QStringLiteral("imgQst"));
    imgQst->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    imgQst->setAlignment(Qt::AlignTop);
    lbMsg = new QLabel(content);
    lbMsg->setObjectName(QStringLiteral("lbMsg"));
    lbMsg->setWordWrap(true);
    lbMsg->setMinimumWidth(300);
    top->addWidget(imgQst);
    top->addWidget(lbMsg, 1);
    layout->addLayout(top);
    layout->addSpacing(6);
    auto *caption = new QHBoxLayout;
    caption->addWidget(new QLabel(QStringLiteral("Параметры запуска"), content));
    auto *line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    caption->addWidget(line, 1);
    layout->addLayout(caption);
    rbShedule = new QRadioButton(QStringLiteral("Поставить задание в очередь"), content);
    rbShedule->setObjectName(QStringLiteral("rbShedule"));
    // Each button carries its TJobStartMode in this property, which lets one click handler serve
    // all three.
    rbShedule->setProperty("Tag", int(jsmShedule));
    rbExecute = new QRadioButton(QStringLiteral("Выполнить немедленно и дождаться завершения"), content);
    rbExecute->setObjectName(QStringLiteral("rbExecute"));
    rbExecute->setProperty("Tag", int(jsmExecute));
    rbExecuteInTime = new QRadioButton(QStringLiteral("Выполнить в указанное время"), content);
    rbExecuteInTime->setObjectName(QStringLiteral("rbExecuteInTime"));
    rbExecuteInTime->setProperty("Tag", int(jsmExecuteInTime));
    edStartTime = new QDateTimeEdit(content);
    edStartTime->setObjectName(QStringLiteral("edStartTime"));
    edStartTime->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    edStartTime->setCalendarPopup(true);
    layout->addWidget(rbShedule);
    layout->addWidget(rbExecute);
    auto *timed = new QHBoxLayout;
    timed->addWidget(rbExecuteInTime);
    timed->addWidget(edStartTime);
    timed->addStretch(1);
    layout->addLayout(timed);
    // The content takes the place of the stretch above the button strip.
    auto *column = static_cast<QVBoxLayout *>(FClient->layout());
    // takeAt hands the layout item over to the caller, so it has to be deleted here. Both this and
    // the cast above depend on the client area having a QVBoxLayout with the stretch as its first
    // item.
    delete column->takeAt(0);
    column->insertWidget(0, content, 1);
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    for (QRadioButton *b : {rbShedule, rbExecute, rbExecuteInTime})
        connect(b, &QRadioButton::clicked, this,
                Guarded([this, b](auto &&...) { ModeClick(TJobStartMode(b->property("Tag").toInt())); }));
}

void TfrmJobStart::showEvent(QShowEvent *Event)
{
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Filling the controls again then would discard what the user has already chosen.
    if (!Event->spontaneous()) {
        // The button can be clicked in either case; _CanTimed changes its text and whether the
        // mode may be preselected.
        rbExecuteInTime->setText(_CanTimed ? QStringLiteral("Выполнить в указанное время")
                                           : QStringLiteral("Поставить задание в указанное время"));
        FJobStartMode = _Mode;
        lbMsg->setText(_Msg);
        // A preselected mode that the job does not allow falls back to queueing: jsmExecute
        // without _CanStartImm opens as jsmShedule.
        rbExecute->setEnabled(_CanStartImm);
        if ((FJobStartMode == jsmExecute && !_CanStartImm) || (FJobStartMode == jsmExecuteInTime && !_CanTimed))
            FJobStartMode = jsmShedule;
        // With no time given the editor offers the coming midnight: opened on 14 March at 15:00,
        // it shows 15 March 00:00.
        edStartTime->setDateTime(_StartDateTime != 0 ? DateTimeToQDateTime(_StartDateTime)
                                                     : QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
        // Indexed by TJobStartMode, so the order here must match the values of the enum.
        QRadioButton *buttons[] = {rbShedule, rbExecute, rbExecuteInTime};
        buttons[FJobStartMode]->setChecked(true);
        // setChecked does not emit clicked, so the handler is called directly to show or hide the
        // time editor.
        ModeClick(FJobStartMode);
        // The fixed border: the size the content asks for, with the editor's room kept.
        setMinimumSize(0, 0);
        // Lifts size limits already set on the window, which would otherwise clamp the resize
        // below.
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(sizeHint().expandedTo(QSize(400, 0)));
    }
    TswDataFormDialog::showEvent(Event);
}

// Records the choice in FJobStartMode alone; _Mode stays as the caller set it until OK is
// accepted.
void TfrmJobStart::ModeClick(TJobStartMode AMode)
{
    FJobStartMode = AMode;
    // Hidden, the editor keeps its room so that the dialog does not change its size.
    QSizePolicy policy = edStartTime->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    edStartTime->setSizePolicy(policy);
    edStartTime->setVisible(AMode == jsmExecuteInTime);
}

// Writes _StartDateTime and _Mode only after the checks have passed, so a refused OK leaves both
// unchanged. Queueing skips the time checks and leaves _StartDateTime alone.
bool TfrmJobStart::CheckAndTake()
{
    if (FJobStartMode == jsmExecute || FJobStartMode == jsmExecuteInTime) {
        const QDateTime value = edStartTime->dateTime();
        if (!value.isValid()) {
            MsgError(this, QStringLiteral("Укажите время"));
            return false;
        }
        // A run at once needs no time; only the timed run is refused a past one.
        if (FJobStartMode == jsmExecuteInTime && value < QDateTime::currentDateTime()) {
            // The comparison goes below the minute: at 15:20:35 an entry of 15:20:00 is already
            // past.
            MsgError(this, QStringLiteral("Указанное время уже прошло"));
            return false;
        }
        _StartDateTime = QDateTimeToDateTime(value);
    }
    _Mode = FJobStartMode;
    return true;
}

void TfrmJobStart::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    // Cancelling needs no valid time, and a close that the base class has refused is not examined
    // further.
    if (Action == caNone || ModalResult() != mrOk)
        return;
    if (!CheckAndTake()) {
        // Takes back both the OK result and the close, so the dialog stays open and the time can
        // be corrected.
        SetModalResultRaw(mrNone);
        Action = caNone;
    }
}

// Despite its name, NoWait is what StartJobDialog passes for running at once and waiting for the
// end.
void TbvxDMHelper::StartOracleJob(const QString &JobName, qint32 Period, TDateTime StartDt, bool NoWait,
                                  qint32 CompanyID, const QString &AuxArgs)
{
    CallStartJob(JobName, true, Period, StartDt, NoWait, CompanyID, AuxArgs);
}

// Sends neither a period nor a start time.
void TbvxDMHelper::StopOracleJob(const QString &JobName, bool NoWait, qint32 CompanyID, const QString &AuxArgs)
{
    CallStartJob(JobName, false, 0, 0, NoWait, CompanyID, AuxArgs);
}

// Judges by the code alone and is case-sensitive: "DEL_OLD" and "ARCH_DEL" match, "DELTA" and
// "del_old" do not.
bool TbvxDMHelper::DeletesData(const QString &JobCode)
{
    return JobCode.contains(QLatin1String("DEL_")) || JobCode.endsWith(QLatin1String("DEL"));
}

// Returns the chosen TJobStartMode, or -1 when the user cancels the dialog or declines the
// deletion warning. An unknown job code raises before a window is created.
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
    // A reference into the form when there is one, so the values written here appear in the dialog
    // and the user's choices can be read back after ShowModal. With AutoStart the local values
    // take its place.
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
    // Overrides the choice above: a job with run_wo_task and period 0 is preselected for queueing,
    // one with run_wo_task and period 5 for running at once.
    if (dialog._CanTimed)
        mode = jsmShedule;
    if (AutoStart)
        mode = jsmShedule;
    dialog._Mode = mode;
    if (form && form->ShowModal() != mrOk)
        return -1;
    // Asked with AutoStart as well. "No" is the default button, and any answer but "Yes" gives up
    // the start.
    if (DeletesData(JobCode)
        && MsgWarning(AOwner,
                      QStringLiteral("Внимание: выполнение задания приведёт к удалению данных!\r\nЭтот процесс не "
                                     "обратим.\r\n\r\nПродолжить?"),
                      MB_YESNO | MB_DEFBUTTON2)
               != IDYES)
        return -1;
    // Reads the mode again because CheckAndTake may have replaced it. For queueing and for running
    // at once the time is passed as 0, even if _StartDateTime holds one.
    mode = AutoStart ? jsmShedule : dialog._Mode;
    // Execute-and-wait runs the job in this session (the wait flag of the start procedure).
    StartOracleJob(JobCode, period, mode == jsmExecuteInTime ? dialog._StartDateTime : 0, mode == jsmExecute,
                   CompanyId, AuxArgs);
    return mode;
}
