#pragma once
// The traffic panel under a service group's notifications: the group's rated usage and its cost
// in a chosen month (from its first moment to the next month's), for all services or one type.

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

class TNotificationTrafficPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TNotificationTrafficPanel(QWidget *AParent = nullptr);

    qint64 ServiceGroupId() const { return FServiceGroupId; }
    // Shows the group's figures for the current month.
    void SetServiceGroup(qint64 AServiceGroupId);
    void Recalc();

    QDateEdit *edMonth = nullptr;
    QComboBox *cbServiceType = nullptr;
    QPushButton *btnRecalc = nullptr;
    QLabel *lblTraffic = nullptr, *lblCost = nullptr;

private:
    qint64 FServiceGroupId = 0;
};
