// The traffic panel of a service group's notifications (see the header).
#include "notifications/notification_traffic.h"

#include "notifications/data/notification_sending.h"

#include "base/db_connection.h"
#include "session/session.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TNotificationTrafficPanel::TNotificationTrafficPanel(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(u"pnlBottom"_qs);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(4, 2, 4, 2);
    h->addWidget(new QLabel(u"Трафик группы за месяц:"_qs, this));
    edMonth = new QDateEdit(QDate::currentDate(), this);
    edMonth->setObjectName(u"edMonth"_qs);
    edMonth->setDisplayFormat(u"MM.yyyy"_qs);
    h->addWidget(edMonth);
    cbServiceType = new QComboBox(this);
    cbServiceType->setObjectName(u"cbServiceType"_qs);
    cbServiceType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbServiceType->setMinimumContentsLength(16);
    h->addWidget(cbServiceType);
    btnRecalc = new QPushButton(u"Пересчитать"_qs, this);
    btnRecalc->setObjectName(u"btnRecalc"_qs);
    btnRecalc->setToolTip(u"пересчитать текущее значения трафика"_qs);
    h->addWidget(btnRecalc);
    lblTraffic = new QLabel(this);
    lblTraffic->setObjectName(u"lblTraffic"_qs);
    h->addWidget(lblTraffic);
    lblCost = new QLabel(this);
    lblCost->setObjectName(u"lblCost"_qs);
    h->addWidget(lblCost);
    h->addStretch(1);
    connect(btnRecalc, &QPushButton::clicked, this, [this] { Recalc(); });
}

void TNotificationTrafficPanel::SetServiceGroup(qint64 AServiceGroupId)
{
    FServiceGroupId = AServiceGroupId;
    cbServiceType->clear();
    cbServiceType->addItem(u"( все услуги )"_qs, qlonglong(0));
    for (const auto &[id, name] : TNotificationSending::ServiceTypesOf(CurrentDBConnection(), AServiceGroupId))
        cbServiceType->addItem(name, id);
    Recalc();
}

void TNotificationTrafficPanel::Recalc()
{
    if (FServiceGroupId == 0)
        return;
    const auto [from, to] = TNotificationSending::MonthOf(QDateTime(edMonth->date(), QTime(0, 0)));
    const qint64 type = cbServiceType->currentData().toLongLong();
    TbuDBConnection *c = CurrentDBConnection();
    lblTraffic->setText(u"объем: "_qs + TNotificationSending::Traffic(c, FServiceGroupId, from, to, type));
    lblCost->setText(u"стоимость: "_qs + TNotificationSending::TrafficCost(c, FServiceGroupId, from, to, type));
}
