// The traffic panel of a service group's notifications (see the header).
#include "notifications/notification_traffic.h"

#include "notifications/data/activity_alerts.h"
#include "notifications/data/notification_sending.h"

#include "base/db_connection.h"
#include "session/session.h"
#include "ui/application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

QComboBox *UnitCombo(QWidget *Parent, const char *Name)
{
    auto *c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
}

QPushButton *RecalcButton(QWidget *Parent, const char *Name, const QString &Hint)
{
    auto *b = new QPushButton(u"Пересчитать"_qs, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setToolTip(Hint);
    return b;
}

QLabel *Value(QWidget *Parent, const char *Name)
{
    auto *l = new QLabel(Parent);
    l->setObjectName(QString::fromLatin1(Name));
    l->setMinimumWidth(90);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setFrameShape(QFrame::StyledPanel);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

TNotificationTrafficPanel::TNotificationTrafficPanel(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(u"pnlBottom"_qs);
    auto *g = new QGridLayout(this);
    g->setContentsMargins(4, 2, 4, 2);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(2);
    // The month: volume and cost.
    auto *month = new QHBoxLayout;
    month->addWidget(new QLabel(u"период:"_qs, this));
    edMonth = new QDateEdit(QDate::currentDate(), this);
    edMonth->setObjectName(u"edMonth"_qs);
    edMonth->setDisplayFormat(u"MM.yyyy"_qs);
    edMonth->setToolTip(u"Период, в котором считается статистика"_qs);
    month->addWidget(edMonth);
    month->addWidget(new QLabel(u"тип услуг:"_qs, this));
    cbServiceType = new QComboBox(this);
    cbServiceType->setObjectName(u"cbServiceType"_qs);
    cbServiceType->setToolTip(u"Тип услуг, по которому считается статистика"_qs);
    cbServiceType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbServiceType->setMinimumContentsLength(16);
    month->addWidget(cbServiceType);
    month->addStretch(1);
    g->addLayout(month, 0, 0, 1, 5);

    lblTraffic = Value(this, "edTrafficAmmount");
    cbUnits = UnitCombo(this, "cbUnits");
    btnRecalc = RecalcButton(this, "btnRecalc", u"пересчитать текущее значения трафика"_qs);
    g->addWidget(new QLabel(u"объем трафика за период:"_qs, this), 1, 0);
    g->addWidget(lblTraffic, 1, 1);
    g->addWidget(cbUnits, 1, 2);
    g->addWidget(btnRecalc, 1, 3);
    lblCost = Value(this, "edTrafficCost");
    g->addWidget(new QLabel(u"суммарная стоимость трафика за период: "_qs, this), 2, 0);
    g->addWidget(lblCost, 2, 1);

    lblTrafficLastDay = Value(this, "edTrafficAmmountByLastDays");
    cbUnitsLastDays = UnitCombo(this, "cbUnitsLastDays");
    btnRecalcLastDay = RecalcButton(this, "btnRecalcLastDay", u"пересчитать текущее значение трафика за сутки"_qs);
    g->addWidget(new QLabel(u"текущее значение трафика за предыдущие сутки:"_qs, this), 3, 0);
    g->addWidget(lblTrafficLastDay, 3, 1);
    g->addWidget(cbUnitsLastDays, 3, 2);
    g->addWidget(btnRecalcLastDay, 3, 3);

    auto *nDays = new QHBoxLayout;
    nDays->addWidget(new QLabel(u"среднее значение трафика за"_qs, this));
    edDays = new QSpinBox(this);
    edDays->setObjectName(u"edDays"_qs);
    edDays->setRange(2, 3660);
    edDays->setValue(2);
    edDays->setToolTip(u"Среднее значение трафика за n предыдущих суток"_qs);
    nDays->addWidget(edDays);
    nDays->addWidget(new QLabel(u"пр. суток:"_qs, this));
    nDays->addStretch(1);
    lblTrafficNDays = Value(this, "edTrafficAmmountByNDays");
    cbUnitsNDays = UnitCombo(this, "cbUnitsNDays");
    btnRecalcNDays = RecalcButton(this, "btnRecalcNDays", u"пересчитать среднее значение трафика за n суток"_qs);
    chbInclPrevDay = new QCheckBox(u"Включая предыдущие сутки"_qs, this);
    chbInclPrevDay->setObjectName(u"chbInclPrevDay"_qs);
    chbInclPrevDay->setToolTip(u"Включая предыдущие сутки (по умолчанию, среднее значение не включает предыдущие сутки) "_qs);
    g->addLayout(nDays, 4, 0);
    g->addWidget(lblTrafficNDays, 4, 1);
    g->addWidget(cbUnitsNDays, 4, 2);
    g->addWidget(btnRecalcNDays, 4, 3);
    g->addWidget(chbInclPrevDay, 4, 4);
    g->setColumnStretch(5, 1);
    SetServiceClass(QString());

    connect(btnRecalc, &QPushButton::clicked, this, [this] { GuardedCall([this] { RecalcMonth(); }); });
    connect(btnRecalcLastDay, &QPushButton::clicked, this, [this] { GuardedCall([this] { RecalcLastDay(); }); });
    connect(btnRecalcNDays, &QPushButton::clicked, this, [this] { GuardedCall([this] { RecalcNDays(); }); });
    connect(cbUnits, &QComboBox::activated, this, [this] { GuardedCall([this] { RecalcMonth(); }); });
    connect(cbUnitsLastDays, &QComboBox::activated, this, [this] { GuardedCall([this] { RecalcLastDay(); }); });
    connect(cbUnitsNDays, &QComboBox::activated, this, [this] { GuardedCall([this] { RecalcNDays(); }); });
    connect(cbServiceType, &QComboBox::activated, this, [this] { GuardedCall([this] { Recalc(); }); });
    connect(chbInclPrevDay, &QCheckBox::clicked, this, [this] { GuardedCall([this] { RecalcNDays(); }); });
}

void TNotificationTrafficPanel::SetServiceClass(const QString &AClass)
{
    FServiceClass = AClass;
    for (QComboBox *c : {cbUnits, cbUnitsLastDays, cbUnitsNDays}) {
        const int at = c->currentIndex();
        c->clear();
        c->addItems(TActivityAlerts::Units(AClass));
        c->setCurrentIndex(at >= 0 && at < c->count() ? at : 0);
    }
}

void TNotificationTrafficPanel::SetServiceGroup(qint64 AServiceGroupId)
{
    FServiceGroupId = AServiceGroupId;
    TbuDBConnection *c = CurrentDBConnection();
    FKBytes = TActivityAlerts::Texts(c).KBytes;
    cbServiceType->clear();
    cbServiceType->addItem(u"( все услуги )"_qs, qlonglong(0));
    for (const auto &[id, name] : TNotificationSending::ServiceTypesOf(c, AServiceGroupId))
        cbServiceType->addItem(name, id);
    Recalc();
}

QDateTime TNotificationTrafficPanel::Now() const
{
    return FixedNow.isValid() ? FixedNow : QDateTime::currentDateTime();
}

QString TNotificationTrafficPanel::Format(const QString &ATraffic, qint64 ADays, QComboBox *AUnits) const
{
    return TActivityAlerts::FormatAverage(CurrentDBConnection(), ATraffic, ADays, FServiceClass, AUnits->currentIndex(), FKBytes);
}

void TNotificationTrafficPanel::Recalc()
{
    RecalcMonth();
    RecalcLastDay();
    RecalcNDays();
}

void TNotificationTrafficPanel::RecalcMonth()
{
    if (FServiceGroupId == 0)
        return;
    const auto [from, to] = TNotificationSending::MonthOf(QDateTime(edMonth->date(), QTime(0, 0)));
    const qint64 type = cbServiceType->currentData().toLongLong();
    TbuDBConnection *c = CurrentDBConnection();
    lblTraffic->setText(Format(TNotificationSending::Traffic(c, FServiceGroupId, from, to, type), 1, cbUnits));
    lblCost->setText(TNotificationSending::TrafficCost(c, FServiceGroupId, from, to, type));
}

void TNotificationTrafficPanel::RecalcLastDay()
{
    if (FServiceGroupId == 0)
        return;
    const qint64 type = cbServiceType->currentData().toLongLong();
    lblTrafficLastDay->setText(
        Format(TNotificationSending::TrafficByLastDays(CurrentDBConnection(), FServiceGroupId, 1, Now(), type), 1, cbUnitsLastDays));
}

void TNotificationTrafficPanel::RecalcNDays()
{
    if (FServiceGroupId == 0)
        return;
    const qint64 type = cbServiceType->currentData().toLongLong();
    const qint64 days = edDays->value();
    // The average leaves the previous day out unless asked: it then ends where that day begins.
    const QDateTime to = chbInclPrevDay->isChecked() ? Now() : Now().addDays(-1);
    lblTrafficNDays->setText(
        Format(TNotificationSending::TrafficByLastDays(CurrentDBConnection(), FServiceGroupId, days, to, type), days, cbUnitsNDays));
}
