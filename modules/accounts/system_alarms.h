#pragma once
// The system alarms of one object (TframeSystemAlarms): the events the server raised about a
// balance account or a contract within a period, viewed, edited, deleted once processed, or
// processed at once. Alarms of mode 1 or 2 are the processing's own business: they are touched
// only at a debug level above 2 (setting "debug" of section "debug").

#include "ui/grid_frames.h"

#include <functional>

class QToolBar;
class TswTBPeriod;

class TframeSystemAlarms : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeSystemAlarms(QObject *AOwner = nullptr);

    // The class of the alarms shown ("A" an account, "G" a contract; empty: every class).
    void preload(const QString &AClass) { FSysAlarmClass = AClass; }
    // The object whose alarms are shown.
    void SetParentId(qint64 AId) { FParentId = AId; }
    qint64 ParentId() const { return FParentId; }
    TswTBPeriod *Period() const { return FPeriod; }
    int DebugLevel() const { return FDebug; }

    QToolBar *tbPeriod = nullptr;
    TbvxAction *acProcess = nullptr;
    // The record editor of the pending user edit; true when it posted (tests replace it).
    std::function<bool(TbuDataContainer *)> EditRecord;

    bool IsProcessed(TbuRecord R) const;
    bool IsOrdinary(TbuRecord R) const;
    qint64 AlarmIdOf(TbuRecord R) const;
    void acEditExecute();
    void acDeleteExecute();
    void acProcessExecute();

protected:
    void DoInit() override;
    void DoLoadState() override;
    void DoSaveState() override;
    void DoRefresh() override;

private:
    bool Touchable(TbuRecord R) const;

    QString FSysAlarmClass;
    qint64 FParentId = 0;
    TswTBPeriod *FPeriod = nullptr;
    int FDebug = 0;
};

// Shows the alarms of the object of the class in a modal window.
void ShowSystemAlarms(QWidget *AOwner, const QString &AClass, qint64 AObjectId);
