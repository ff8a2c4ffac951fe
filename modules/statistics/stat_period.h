#pragma once
// The period frame of the statistics pages: "Период" with the "с:" and "по:" date-time editors
// one above the other and the "Период" button of ready-made periods (today, yesterday, weeks,
// months, years and each month by name); no "( все )" choice: a statistics query always has
// both ends. A page's own period starts as today before its saved choice is read.

#include "ui/data_frame.h"

#include <memory>

class QDateTimeEdit;
class QLabel;
class QToolButton;
class TswTBPeriod;

class TframeTraforaPeriod : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeTraforaPeriod(QObject *AOwner);
    ~TframeTraforaPeriod() override;

    TswTBPeriod *swPeriod() const { return FswPeriod.get(); }
    // Today, then the choice saved under "period" in ASection.
    void LoadPeriod(const QString &ASection);
    void SavePeriod(const QString &ASection);
    // The labels, the editors and the button together.
    void SetEnabled(bool Value);

    QLabel *lblPeriod = nullptr, *lblPeriodFrom = nullptr, *lblPeriodTo = nullptr;
    QDateTimeEdit *edPeriodFrom = nullptr, *edPeriodTo = nullptr;
    QToolButton *btnPeriod = nullptr;

private:
    std::unique_ptr<TswTBPeriod> FswPeriod;
};
