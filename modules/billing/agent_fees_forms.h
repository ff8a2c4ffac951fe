#pragma once
// The windows around the agent-fee count: the dialog that chooses the other service group, the
// period, the currency and whether test charges are made; the monitor of the queued count job;
// and the list of the counted rows of one service group for a period.

#include "shell/wire_history_grid.h"

#include "base/phisical_fields.h"
#include "ui/common_types.h"
#include "ui/data_form_dialog.h"

#include <QPointer>
#include <QString>

#include <functional>

class TfrmTariffCalc;

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTreeWidget;
class TbuDBConnection;

enum TSelectSrvFeesMode { sfmBilling, sfmSrvGroupTraffic, sfmSrvGroupTariff };

// The settings suffix of a mode ("Billing", "SrvGroupTraffic", "SrvGroupTariff").
QString SelectSrvFeesSuffix(TSelectSrvFeesMode AMode);
QString AgencyFeesSuffix(TAgencyFeesMode AMode);

// The program's connection; a test may put its own in place.
TbuDBConnection *AgentFeesConnection();

class TfrmSelectServicesForFees : public TswDataFormDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectServicesForFees(QWidget *AOwner = nullptr);

    TSelectSrvFeesMode SelectSrvFeesMode() const { return FSelectSrvFeesMode; }
    void SetSelectSrvFeesMode(TSelectSrvFeesMode AValue);

    // In and out.
    bool _StartJob = false;
    qint64 ServiceGroupId = 0;
    // Out, after OK.
    TDateTime FD1 = 0, FD2 = 0;
    QString FCurrency;
    // Out in the billing mode: the checked groups whose job rows were written.
    QList<qint64> CheckedGroups;

    QDateEdit *edDate1 = nullptr, *edDate2 = nullptr;
    QComboBox *cbxCurrency = nullptr, *cbxMakeOper = nullptr;
    QCheckBox *chbStartJob = nullptr;
    QWidget *pnlMakeOper = nullptr;
    QLineEdit *edFilter = nullptr;
    QTreeWidget *tvGroups = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void FillGroups();
    void Confirm();
    QString Section() const;
    QString GroupSection() const;
    TSelectSrvFeesMode FSelectSrvFeesMode = sfmBilling;
    bool FPrepared = false;
};

class TfrmCountAFMonitor : public TswDataFormDialog
{
    Q_OBJECT
public:
    using TOnClose = std::function<void(TfrmCountAFMonitor *Sender)>;
    explicit TfrmCountAFMonitor(QWidget *AOwner = nullptr);
    ~TfrmCountAFMonitor() override;

    QLabel *lblState = nullptr, *lblCounts = nullptr;
    QProgressBar *pbProgress = nullptr;
    QWidget *pnlError = nullptr;
    QPlainTextEdit *mmError = nullptr;

    // Milliseconds of a clock; the system's by default, a test's own where it drives the polls.
    std::function<quint32()> Tick;
    TOnClose FOnClose;
    // The queued request the monitor follows (its own, not the job code's last run).
    qint64 RequestId = 0;
    // The database idle procedure: polls at most once a second, outside transactions only.
    void IdleProc(TbuDBConnection *Sender);
    void Poll();
    bool Polling() const { return FPolling; }
    bool JobEnded() const { return FJobEnded; }

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;
    void mousePressEvent(QMouseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void Finish(bool AJobEnded);
    void FitHeight();
    void RegIdle();
    void UnRegIdle();
    quint32 FLastTick = 0;
    bool FPolling = false, FJobEnded = false, FErrorShown = false, FRegistered = false;
    int FTag = 0;
};

// The monitor as a window of its own that frees itself on close, on top of the others.
TfrmCountAFMonitor *ShowCountAFMonitor(QWidget *AOwner, const QString &ACaption, qint64 ARequestId,
                                       TfrmCountAFMonitor::TOnClose ACallback);

class TframeAgencyFees : public TRowsWindow
{
    Q_OBJECT
public:
    explicit TframeAgencyFees(QWidget *Parent = nullptr);

    // Mode, the group chosen at the count, the view modes; the period the count dialog kept.
    void preload(TAgencyFeesMode AMode, qint64 AgencyServiceGroupId, TAgencyFeesViewModes AViewModes);
    void Setup(TbuDBConnection *ADB) override;
    // The group shown.
    qint64 ParentId = 0;
    TAgencyFeesMode AgencyFeesMode() const { return FAgencyFeesMode; }
    TAgencyFeesViewModes ViewModes() const { return FViewModes; }
    TDateTime Date1() const { return FDate1; }
    TDateTime Date2() const { return FDate2; }

    QAction *acClear = nullptr, *acTarifCalc = nullptr;
    void acClearExecute();
    // The current row in the tariff calculator in agency mode, with its measured duration.
    TfrmTariffCalc *OpenCalculator();
    void UpdateActions();

protected:
    void DoRefresh() override;

private:
    void TrafficCheck();
    TAgencyFeesMode FAgencyFeesMode = afmSrvGrTraffic;
    TAgencyFeesViewModes FViewModes;
    TDateTime FDate1 = 0, FDate2 = 0;
    qint64 FAgencyServiceGroupId = 0;
};
