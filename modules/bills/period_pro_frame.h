#pragma once
// The period input that the print centre's listings embed: "Период" with "с:" and "по:"
// date-time editors and the menu of ready periods. The choice is kept in the frame's settings
// section under "period"; where nothing was kept (both ends empty), the default period shows.

#include "ui/period_selector.h"

class TframePeriodPro : public TframePeriod
{
    Q_OBJECT
public:
    explicit TframePeriodPro(QObject *AOwner = nullptr);

    // The ends of the period, 0 for an empty one.
    TDateTime DateFrom() const;
    TDateTime DateTo() const;
    TswTBPeriodDateKind DateKind() const { return FDateKind; }
    void SetDateKind(TswTBPeriodDateKind V);
    // Stored, and shown at once while both ends are empty.
    void SetDefaultPeriod(TPeriod V);
    TPeriod DefaultPeriod() const { return FDefaultPeriod; }
    bool CanSelectAll() const { return FCanSelectAll; }
    void SetCanSelectAll(bool V);
    // The labels and the selector together.
    void SetPeriodEnabled(bool V);

private:
    void ApplyDefault();
    TPeriod FDefaultPeriod = pdToday;
    TswTBPeriodDateKind FDateKind = dkDateTime;
    bool FCanSelectAll = false;
};
