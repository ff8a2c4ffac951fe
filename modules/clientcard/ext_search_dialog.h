#pragma once
// The extended search of the client list: contracts, services and resources whose period of
// validity begins, or ends, within a span of days. The dialog collects and remembers the
// choice; ExtSearchQuery turns it into the result query, the dates bound as values.

#include "clientcard/data/ext_search_query.h"

#include "ui/common_types.h"
#include "ui/data_form_dialog.h"

#include <QDate>

#include <memory>

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;
class QDateTimeEdit;
class QToolButton;
class TbuBindVariables;
class TswTBPeriod;

enum TPeriodSearchMode { psmNextDays, psmPrevDays, psmPeriod };

class TfrmExtSearch : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    explicit TfrmExtSearch(QWidget *AOwner = nullptr);
    ~TfrmExtSearch() override;

    QWidget *tsPeriod = nullptr;
    QGroupBox *gbParams = nullptr;
    QRadioButton *rbNextDays = nullptr, *rbPrevDays = nullptr, *rbPeriod = nullptr;
    QSpinBox *edDays1 = nullptr, *edDays2 = nullptr;
    QDateTimeEdit *edDateFrom = nullptr, *edDateOn = nullptr;
    QToolButton *btnPeriod = nullptr;
    QCheckBox *chkContracts = nullptr, *chkServices = nullptr, *chkWires = nullptr;
    QRadioButton *rbDateKindFrom = nullptr, *rdDateKindTo = nullptr;
    TswTBPeriod *Period() const { return FPeriod.get(); }

    QDate DateFr() const { return FDateFr; }
    QDate DateTo() const { return FDateTo; }
    bool ByContracts() const;
    bool ByServices() const;
    bool ByWires() const;
    TResourceCloseAction ResourceCloseAction() const { return FResourceCloseAction; }
    TPeriodSearchMode PeriodSearchMode() const { return FPeriodSearchMode; }

    // The OK step: the dates from the chosen mode and the settings written; raises
    // "Укажите кол-во дней" or "Неверные даты" (the dialog then stays open). Today: the date
    // without time.
    void Accept(const QDate &Today);

    QString SectionName() const override { return QStringLiteral("frmExtSearch"); }

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void UpdateCaption();

    std::unique_ptr<TswTBPeriod> FPeriod;
    QDate FDateFr, FDateTo;
    TResourceCloseAction FResourceCloseAction = rcaClose;
    TPeriodSearchMode FPeriodSearchMode = psmNextDays;
};

// The query of the dialog's choice (ExtSearchQueryText); opening the resources searches by
// their begin dates, closing them by their end dates.
inline QString ExtSearchQuery(bool ByContracts, bool ByServices, bool ByWires, TResourceCloseAction Action,
                              const QDate &DateFr, const QDate &DateTo, bool ViewPinCodes, TbuBindVariables *Binds,
                              int RowLimit = 0)
{
    return ExtSearchQueryText(ByContracts, ByServices, ByWires, Action == rcaOpen, DateFr, DateTo, ViewPinCodes, Binds,
                              RowLimit);
}
