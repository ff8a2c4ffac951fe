#pragma once
// Tariffing conditions ("Условия тарификации"): which rounding method and precision apply to
// usage in a period, optionally for one call type. Rows exist at three levels: defaults of a
// service class (no group, no service), conditions of a service group and of one service.
//
// TframeServiceTariffMethods shows and edits one level. In its own window it works on a clone
// of the data module's container and writes each change at once (the defaults). On a card it
// works on an edit buffer: nothing reaches the database until the card saves, inside the card's
// own transaction. TfrmTariffMethod is the card of one row.

#include "references/ref_editors.h"

#include "ui/wrapper_edit_frame.h"

#include <QPointer>

#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QTabWidget;
class QToolButton;
class TComboBoxWrapper;
class TswContainerBuffer;
class TswTBPeriod;

class TframeServiceTariffMethods : public TframeWrapperEdit
{
    Q_OBJECT
public:
    explicit TframeServiceTariffMethods(QObject *AOwner = nullptr);
    ~TframeServiceTariffMethods() override;

    // A frame on a card's page, placed on it (nothing loaded yet).
    static TframeServiceTariffMethods *CreateOnPage(QObject *AOwner, QWidget *APage);

    // Switches to buffered mode over the ids (0 = none) and the call-type column, then
    // initialises and opens; Load() only initialises and opens. Nothing on a nil frame.
    static void Load(TframeServiceTariffMethods *Frame, qint64 AServiceGroupId, qint64 AServiceId, bool AShowCallType);
    void Load(qint64 AServiceGroupId, qint64 AServiceId, bool AShowCallType) { Load(this, AServiceGroupId, AServiceId, AShowCallType); }
    void Load();
    // Stamps the ids on every buffered row (0 = empty) and applies the buffer; Save() only
    // applies. With AutoCommit the rows are committed and the frame's source follows at once;
    // without it the rows join the caller's transaction, which keeps the buffer as it was
    // until the caller reports its commit with Saved (a rollback leaves it ready for a retry).
    // Nothing on a nil frame; errors propagate to the caller.
    static void Save(TframeServiceTariffMethods *Frame, qint64 AServiceGroupId, qint64 AServiceId, bool AutoCommit = true);
    static void Save(TframeServiceTariffMethods *Frame, bool AutoCommit = true);
    void Save(qint64 AServiceGroupId, qint64 AServiceId, bool AutoCommit = true) { Save(this, AServiceGroupId, AServiceId, AutoCommit); }
    void Save(bool AutoCommit = true) { Save(this, AutoCommit); }
    static void Saved(TframeServiceTariffMethods *Frame);

    bool BufferedMode() const { return FBufferedMode; }
    TswContainerBuffer *Buffer() const { return FBuffer; }
    qint64 ServiceGroupId() const { return FServiceGroupId; }
    qint64 ServiceId() const { return FServiceId; }
    bool ShowCallType() const { return FShowCallType; }
    // The rows the database does not hold yet.
    bool IsModified() const;

    bool CanRefresh() override;

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoDone() override;

private:
    void RefreshRows();

    bool FBufferedMode = false;
    TswContainerBuffer *FBuffer = nullptr;
    qint64 FServiceGroupId = 0;
    qint64 FServiceId = 0;
    bool FShowCallType = false;
};

class TfrmTariffMethod : public TRefEditorForm
{
    Q_OBJECT
public:
    // AOwner: the frame whose container's pending record the card edits.
    explicit TfrmTariffMethod(QWidget *AOwner = nullptr);
    ~TfrmTariffMethod() override;

    QWidget *pnlSrvClass = nullptr, *pnlMain = nullptr, *pnlCallType = nullptr, *pnlRound = nullptr;
    QComboBox *cbSrvClass = nullptr, *cbDiscountMethod = nullptr, *cbxCallType = nullptr;
    QDateEdit *edBegin = nullptr, *edEnd = nullptr;
    QToolButton *btnPeriods = nullptr;
    QLabel *lblCallType = nullptr, *lblRound = nullptr;
    QDoubleSpinBox *edRound = nullptr;
    TswTBPeriod *Period() const { return FPeriod.get(); }

protected:
    void BindFields() override;
    void AfterLoad() override;
    void CheckBeforePost() override;
    bool PostByOwnMeans() override;

private:
    bool ShowsCallType() const;
    QPointer<TframeServiceTariffMethods> FFrame;
    std::unique_ptr<TswTBPeriod> FPeriod;
    TComboBoxWrapper *FwrSrvClass = nullptr;
};

// The tariffing conditions page of a card: on the first visit of Page the frame is made on it
// (under AHeading when given) into AFrame and handed to ALoad, which loads it for the card's ids.
void OfferTariffMethodsPage(QTabWidget *APages, QWidget *APage, QObject *AOwner, const QString &AHeading,
                            TframeServiceTariffMethods *&AFrame, std::function<void(TframeServiceTariffMethods *)> ALoad);

// The defaults of every service class in a window of their own (one at a time), written to
// the database at once.
void ShowServiceTariffMethods(QWidget *AOwner);

void RegisterTariffMethodClasses();
