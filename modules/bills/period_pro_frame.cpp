#include "bills/period_pro_frame.h"

#include <QLabel>
#include <QToolButton>

TframePeriodPro::TframePeriodPro(QObject *AOwner) : TframePeriod(AOwner)
{
    setObjectName(QStringLiteral("framePeriodPro"));
    lblPeriod->setText(QStringLiteral("Период"));
    lblPeriod->setStyleSheet(QStringLiteral("color: navy"));
    lblPeriodFrom->setText(QStringLiteral("с:"));
    lblPeriodTo->setText(QStringLiteral("по:"));
    btnPeriod->setText(QStringLiteral("Период"));
    btnPeriod->setFixedHeight(19);
    const TswFrameNotifyEvent init = OnInit, load = OnLoadState;
    OnInit = [this, init](TswDataFrame *F) {
        if (init)
            init(F);
        swPeriod()->SetCanSelectAll(FCanSelectAll);
        swPeriod()->SetDateKind(FDateKind);
        // The button names the ready period chosen, "Период" for a range of the user's own.
        swPeriod()->SetUseButtonCaptions(true);
    };
    OnLoadState = [this, load](TswDataFrame *F) {
        if (load)
            load(F);
        ApplyDefault();
    };
}

TDateTime TframePeriodPro::DateFrom() const { return swPeriod() ? swPeriod()->DateFrom() : 0; }

TDateTime TframePeriodPro::DateTo() const { return swPeriod() ? swPeriod()->DateTo() : 0; }

void TframePeriodPro::SetDateKind(TswTBPeriodDateKind V)
{
    FDateKind = V;
    if (swPeriod())
        swPeriod()->SetDateKind(V);
}

void TframePeriodPro::SetDefaultPeriod(TPeriod V)
{
    FDefaultPeriod = V;
    ApplyDefault();
}

void TframePeriodPro::SetCanSelectAll(bool V)
{
    FCanSelectAll = V;
    if (swPeriod())
        swPeriod()->SetCanSelectAll(V);
}

void TframePeriodPro::SetPeriodEnabled(bool V)
{
    lblPeriod->setEnabled(V);
    if (swPeriod())
        swPeriod()->SetEnabled(V);
    lblPeriodFrom->setEnabled(V);
    lblPeriodTo->setEnabled(V);
}

void TframePeriodPro::ApplyDefault()
{
    TswTBPeriod *p = swPeriod();
    if (!p)
        return;
    TDateTime from = 0, to = 0;
    p->GetPeriod(from, to);
    if (from == 0 && to == 0)
        p->SetPeriod(FDefaultPeriod);
}
