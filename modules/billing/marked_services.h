#pragma once
// The marked services list (TframeServicesTemp): the services an operation marked in the
// session's services_temp, with the reason they need a look, and the follow-up the user
// confirms (a re-rating check, or keeping bill-linked operations out of the re-rating buffer).
// Nothing is committed here: the caller ends the transaction.

#include "billing/data/marked_services_routines.h"
#include "ui/common_types.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QTreeWidget;
class QWidget;
class TbuDBConnection;

// TbvxGenericTrafficSources (gtsTelephony, gtsInternet) comes from ui/common_types.h.

class TframeServicesTemp : public QWidget
{
    Q_OBJECT
public:
    explicit TframeServicesTemp(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB);

    TSTViewMode ViewMode() const { return FViewMode; }
    void SetViewMode(TSTViewMode V);
    TSTTariffingInfoMode TariffingInfoMode() const { return FTIMode; }
    void SetTariffingInfoMode(TSTTariffingInfoMode V);
    TSTTariffingInfoModule TariffingInfoModule() const { return FTIModule; }
    void SetTariffingInfoModule(TSTTariffingInfoModule V);
    TbvxGenericTrafficSources TrafficSource = gtsTelephony;
    bool Suspended = false;

    QString Caption() const;
    void Refresh();
    // The follow-up of a confirmed dialog over the selected rows; raises on a database error.
    void Save();

    struct Row
    {
        qint64 ServiceId = 0, Cause = 0, BillEntryId = 0;
    };
    QList<Row> Rows() const { return FRows; }
    QList<Row> SelectedRows() const;
    // The statements the last Save ran, for the caller's log.
    QStringList Sent;

    QWidget *pnlConfirm = nullptr, *pnlAutoTariffing = nullptr, *pnlTariffingInfo = nullptr;
    QLabel *lbMsg = nullptr;
    QCheckBox *chbAutoRebillCheck = nullptr, *chbWithBillEntry = nullptr, *chbDelRebillwithBillEntriesRef = nullptr;
    QTreeWidget *tvServices = nullptr;

private:
    void ApplyView();
    TbuDBConnection *FDB = nullptr;
    TSTViewMode FViewMode = stvmDefault;
    TSTTariffingInfoMode FTIMode = sttimDefault;
    TSTTariffingInfoModule FTIModule = sttimodRebill;
    QList<Row> FRows;
};

// Shows the list when it has rows for the view (always for stvmDefault); true when it closed
// with OK or was not needed.
bool ShowServicesTemp(QWidget *AOwner, TbuDBConnection *ADB, TSTViewMode AViewMode, bool ASuspended,
                      TSTTariffingInfoMode ATIMode, TSTTariffingInfoModule ATIModule,
                      TbvxGenericTrafficSources ASource);
