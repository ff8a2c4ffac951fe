// The period frame of the statistics pages (see the header).
#include "stat_period.h"

#include "ui/period_selector.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

TframeTraforaPeriod::TframeTraforaPeriod(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("framePeriod"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    lblPeriod = new QLabel(QStringLiteral("Период"), this);
    lblPeriod->setObjectName(QStringLiteral("lblPeriod"));
    lblPeriodFrom = new QLabel(QStringLiteral("с:"), this);
    lblPeriodFrom->setObjectName(QStringLiteral("lblPeriodFrom"));
    lblPeriodTo = new QLabel(QStringLiteral("по:"), this);
    lblPeriodTo->setObjectName(QStringLiteral("lblPeriodTo"));
    edPeriodFrom = new QDateTimeEdit(this);
    edPeriodFrom->setObjectName(QStringLiteral("edPeriodFrom"));
    edPeriodTo = new QDateTimeEdit(this);
    edPeriodTo->setObjectName(QStringLiteral("edPeriodTo"));
    for (QDateTimeEdit *e : {edPeriodFrom, edPeriodTo}) {
        e->setCalendarPopup(true);
        e->setMinimumWidth(129);
    }
    btnPeriod = new QToolButton(this);
    btnPeriod->setObjectName(QStringLiteral("btnPeriod"));
    btnPeriod->setText(QStringLiteral("Период"));
    btnPeriod->setMinimumWidth(105);
    btnPeriod->setPopupMode(QToolButton::InstantPopup);
    // The caption spans the three columns used below it: labels in column 0, editors in column 1,
    // and the button in column 2 beside the lower editor.
    grid->addWidget(lblPeriod, 0, 0, 1, 3);
    grid->addWidget(lblPeriodFrom, 1, 0);
    grid->addWidget(edPeriodFrom, 1, 1);
    grid->addWidget(lblPeriodTo, 2, 0);
    grid->addWidget(edPeriodTo, 2, 1);
    grid->addWidget(btnPeriod, 2, 2);
    // Column 3 holds no widget and is the only one that stretches, so spare width collects there
    // and the editors and button stay together at the left.
    grid->setColumnStretch(3, 1);
    lblPeriod->setStyleSheet(QStringLiteral("color: navy"));
    FswPeriod = std::make_unique<TswTBPeriod>(edPeriodFrom, edPeriodTo, nullptr, nullptr, btnPeriod, false);
    // The unique_ptr is the sole owner. With a Qt parent left in place, the parent would delete
    // the object too.
    FswPeriod->setParent(nullptr);
    FswPeriod->SetCanSelectAll(false);
    FswPeriod->SetDateKind(dkDateTime);
    FswPeriod->SetPeriod(pdToday);
    // The button names the chosen period ("Сегодня", a month, ...).
    OnDone = [this](TswDataFrame *) { FswPeriod.reset(); };
}

// The body runs before the base destructor deletes the child widgets, so the period object goes
// while the editors and the button it was given still exist. After OnDone the pointer is already
// empty and the reset does nothing.
TframeTraforaPeriod::~TframeTraforaPeriod() { FswPeriod.reset(); }

void TframeTraforaPeriod::LoadPeriod(const QString &ASection)
{
    // FswPeriod is empty once OnDone has run; loading and saving then do nothing.
    if (!FswPeriod)
        return;
    FswPeriod->SetPeriod(pdToday);
    FswPeriod->LoadState(ASection, QStringLiteral("period"));
}

void TframeTraforaPeriod::SavePeriod(const QString &ASection)
{
    if (FswPeriod)
        FswPeriod->SaveState(ASection, QStringLiteral("period"));
}

// The labels were not handed to the period object, so they are switched here. Once that object is
// gone, only the labels change.
void TframeTraforaPeriod::SetEnabled(bool Value)
{
    for (QLabel *l : {lblPeriod, lblPeriodFrom, lblPeriodTo})
        l->setEnabled(Value);
    if (FswPeriod)
        FswPeriod->SetEnabled(Value);
}
