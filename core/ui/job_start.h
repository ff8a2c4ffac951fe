#pragma once
// Starting and stopping server jobs through the start procedure, and the dialog that asks how a
// job of the catalogue starts: in the queue, at once in this session waiting for its end, or at
// a given time. The dialog is a data-form dialog with its OK and Cancel buttons; OK is refused,
// and the dialog stays open, while the time asked for is empty or past.

#include "base/phisical_fields.h"
#include "ui/data_form_dialog.h"

#include <QString>

class QDateTimeEdit;
class QLabel;
class QRadioButton;

enum TJobStartMode { jsmShedule, jsmExecute, jsmExecuteInTime };

// The dialog's public fields.
struct TJobStartValues
{
    QString _Msg;
    bool _CanStartImm = true;
    bool _CanTimed = true;
    TJobStartMode _Mode = jsmShedule;
    TDateTime _StartDateTime = 0;
};

class TfrmJobStart : public TswDataFormDialog, public TJobStartValues
{
    Q_OBJECT
public:
    using TValues = TJobStartValues;
    explicit TfrmJobStart(QWidget *AOwner = nullptr);

    QLabel *imgQst = nullptr;
    QLabel *lbMsg = nullptr;
    QRadioButton *rbShedule = nullptr;
    QRadioButton *rbExecute = nullptr;
    QRadioButton *rbExecuteInTime = nullptr;
    QDateTimeEdit *edStartTime = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    // OK checks the time and takes the mode; a refused OK keeps the dialog open.
    void DoClose(TCloseAction &Action) override;

private:
    void ModeClick(TJobStartMode AMode);
    bool CheckAndTake();
    TJobStartMode FJobStartMode = jsmShedule;
};

class TbvxDMHelper
{
public:
    TbvxDMHelper() = delete;
    static void StartOracleJob(const QString &JobName, qint32 Period, TDateTime StartDt, bool NoWait,
                               qint32 CompanyID, const QString &AuxArgs);
    static void StopOracleJob(const QString &JobName, bool NoWait, qint32 CompanyID, const QString &AuxArgs);
    // The chosen mode, or -1 when nothing was started.
    static int StartJobDialog(QWidget *AOwner, const QString &JobCode, const QString &PreMsg, bool AutoStart,
                              qint32 CompanyId, const QString &AuxArgs);
    // Whether the job deletes data: its code holds "DEL_" or ends with "DEL".
    static bool DeletesData(const QString &JobCode);
};
