#pragma once
// The monitor of manual and periodic sending: each handing-over to the outgoing queue (mail or
// SMS) with how far it got (queued, sent, error and why), newest first, over the last days and
// by state. The options button opens the processing and gateway options.

#include "notifications/data/notification_sending.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

class TframeNotificationMonitor : public QWidget
{
    Q_OBJECT
public:
    explicit TframeNotificationMonitor(QWidget *AParent = nullptr);

    void Refresh();
    const QList<TNotificationMonitorRow> &Rows() const { return FRows; }

    QComboBox *cbState = nullptr;
    QSpinBox *edDays = nullptr;
    QPushButton *btnRefresh = nullptr, *btnOptions = nullptr;
    QTableWidget *grid = nullptr;
    QLabel *lblTotals = nullptr;

private:
    QList<TNotificationMonitorRow> FRows;
};

// Shows the monitor in a window of its own.
void ShowNotificationMonitor(QWidget *AOwner);
// The options dialog, modal; true on OK.
bool ShowNotificationOptions(QWidget *AOwner);
