#pragma once
// Statistics of switchable tariff plan groups over a chosen period, for one service group, one
// plan group or all (TframeTariffPlanGroupStat), and the parameters of one row
// (TfrmStatDetails). Two schemes exist: the newer one fills a session table through
// bvx_trf_calc.calc_stats and is read-only; the older one reads tgroup_stats, whose checked rows
// can be recounted (bvx_tg_stat.recount_tg_stat) and deleted. The frame serves the scheme the
// schema has, and says so when it has neither.

#include "ui/grid_frames.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QToolBar;
class TswTBPeriod;

class TframeTariffPlanGroupStat : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeTariffPlanGroupStat(QObject *AOwner = nullptr);
    ~TframeTariffPlanGroupStat() override;

    // The restriction (0: none); before Init.
    void PreInit(qint64 AServiceGroupId, qint64 ATariffPlanGroupId);
    // The newer scheme's table or routine is missing from the schema.
    static bool IsOldStat();
    // Neither scheme is there to show.
    static bool IsUnavailable();

    qint64 ServiceGroupId() const { return FServiceGroupId; }
    qint64 TariffPlanGroupId() const { return FTariffPlanGroupId; }
    TswTBPeriod *Period() const { return FPeriod.get(); }
    // The owner's question before a recount; false stops it. May be empty.
    std::function<bool()> FOnRecountClick;

    TbvxAction *acRecount = nullptr, *acDeleteStat = nullptr, *acCheckAll = nullptr, *acUncheckAll = nullptr;
    QLabel *lblUnavailable = nullptr;
    QToolBar *tbPeriod = nullptr;
    // The checked rows in grid order.
    TbuRecordArray CheckedRows();
    void SetRowsChecked(const TbuRecordArray &Rows);
    void acRecountExecute();
    void acDeleteStatExecute();
    void RunOverRows(const QString &Title, const QString &Preparing, const QString &Running, int Count,
                     const std::function<void(int)> &Step);
    void acViewExecute();

    int GetFrameVersion() override { return TswDataFrameWrapper::GetFrameVersion() + 2; }

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override;
    void DoLoadState() override;
    void DoSaveState() override;

private:
    void ApplyGrouping();
    bool CanWork(TAllowVerb Verb);

    qint64 FServiceGroupId = 0;
    qint64 FTariffPlanGroupId = 0;
    bool FOld = true;
    std::unique_ptr<TswTBPeriod> FPeriod;
    std::unique_ptr<TbuDataContainer> FNewStats; // the newer scheme's clone
};

// "Параметры статистики": the values of one statistics row that the grid does not show.
class TfrmStatDetails : public QDialog
{
    Q_OBJECT
public:
    // A nil container: the program's tgroup_stats.
    TfrmStatDetails(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord);
    // The shown value of a field (empty when the dialog has no such row).
    QString Value(const QString &AField) const;

private:
    QHash<QString, QLabel *> FValues;
};

// Shows the frame in a window of its own, without restriction.
void ShowTariffPlanGroupStat(QWidget *AOwner);

void RegisterPlanGroupStatClasses();
