#pragma once
// The extended search of the client list: contracts, services and resources whose period of
// validity begins, or ends, within a span of days. The dialog collects and remembers the
// choice; ExtSearchQuery turns it into the result query, the dates bound as values.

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

// The union of the chosen kinds over the chosen date column, from DateFr to the end of DateTo;
// empty when no kind is chosen. The two dates are bound into Binds as date_fr and date_to.
QString ExtSearchQuery(bool ByContracts, bool ByServices, bool ByWires, TResourceCloseAction Action, const QDate &DateFr,
                       const QDate &DateTo, bool ViewPinCodes, TbuBindVariables *Binds);
