#pragma once
// The sending schedule of one notification: none, once at a time, or repeated every N units from
// a start time, optionally only inside a window of each period. It edits the record of a
// pending user insert or edit of a notification_schedule container; suspended, it only fills
// the record and leaves posting to its caller (the notification card).

#include "containers/data_container.h"
#include "ui/data_form_dialog.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QRadioButton;
class TWrapperList;

class TfrmNotificationSchedule : public TswDataFormDialog
{
    Q_OBJECT
public:
    // AContainer nil: the data module's notification_schedule.
    TfrmNotificationSchedule(QWidget *AOwner, TbuDataContainer *AContainer = nullptr);
    ~TfrmNotificationSchedule() override;

    // The checked mode button's Tag (0 none, 1 once, 2 repeating), -1 when none is checked.
    int ScheduleType() const;
    void SetScheduleType(int Value);
    TSQLQueryOptions SQLOptions() const { return FSQLOptions; }
    void SetSQLOptions(TSQLQueryOptions V) { FSQLOptions = V; }
    bool Suspended() const { return FSuspended; }
    void SetSuspended(bool V) { FSuspended = V; }
    TbuRecord CurRecord() const { return FRecord; }

    QDateTimeEdit *edStartTime = nullptr;
    QRadioButton *rbNone = nullptr, *rbOnce = nullptr, *rbRepeat = nullptr;
    QDoubleSpinBox *edRepeatEachQuant = nullptr, *edPeriodStartOffset = nullptr, *edPeriodEndOffset = nullptr;
    QComboBox *cbRepeatEachQuantType = nullptr, *cbPeriodQuantType = nullptr, *cbPeriodStartOffsetSign = nullptr,
              *cbPeriodEndOffsetSign = nullptr;
    QWidget *pnlPeriod = nullptr;
    QCheckBox *chkInPeriod = nullptr;
    QLabel *lblStartOffsetUnit = nullptr, *lblEndOffsetUnit = nullptr;

    // The handlings of the mode buttons, the in-period box and the period unit.
    void ScheduleTypeChanged();
    void chkInPeriodClick();
    void cbPeriodQuantTypeChange();
    // What OK does; raises on an empty required field or a failed post.
    void SaveData();
    int DesignHeight() const { return FDesignHeight; }

protected:
    void DoClose(TCloseAction &Action) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildUi();

    TbuDataContainer *FContainer = nullptr;
    TbuRecord FRecord = nullptr;
    std::unique_ptr<TWrapperList> FWrappers;
    TSQLQueryOptions FSQLOptions;
    bool FSuspended = false;
    int FDesignHeight = 360;
};
