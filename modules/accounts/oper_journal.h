#pragma once
// The operation journal (TframeOperJournal): in mode jmJoper the operations of
// the given accounts within a period, their totals by kind of operation, deleting operations and
// moving them to another account of the same client, currency and category. Both go through the
// server's routines, which check the user's right and keep payment documents and bills whole.
// jmAcSoper lists the operations of the services the given accounts pay for, jmSoper those of
// the given services, and jmAOper the combined journal of the accounts with the balance.

#include "ui/grid_frames.h"

#include <QDate>
#include <QList>

#include <functional>

class QAction;
class QLabel;
class QToolBar;
class TswTBPeriod;

enum TJMode { jmJoper, jmSoper, jmAcSoper, jmBeSoper, jmBSoper, jmAOper };
enum TJoperResult { jrMoved = 1, jrDeleted = 2 };

class TframeOperJournal : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeOperJournal(QObject *AOwner = nullptr);

    void PreInit(TJMode AMode, const QList<qint64> &AIds);
    TJMode Mode() const { return FMode; }
    const QList<qint64> &IdList() const { return FIdList; }
    // What the user changed since the data were loaded (jrMoved | jrDeleted).
    int JoperResults() const { return FJoperResults; }
    TswTBPeriod *Period() const { return FPeriod; }
    // Before Init: without the period (the payment documents' journal) no date condition applies.
    void SetUsePeriod(bool V) { FUsePeriod = V; }
    bool UsePeriod() const { return FUsePeriod; }
    QString GetCaption() override;

    // The totals text: per currency, the count and sum of each kind of operation in code order
    // (under one code each name apart: a storno, a bonus's subtype), and their total, as shown
    // below the list.
    QString TotalsText() const;
    // The totals of the service journals: per service class and currency, the count, volumes and
    // sum of each kind of operation as above, and their total.
    QString OperationalTotalsText() const;
    bool IsOperational() const;
    // Whether the totals view shows the data of the last load.
    bool TotalsUpdated() const { return FTotalsUpdated; }
    // Puts the totals into the view unless they are up to date.
    void UpdateTotals();

    QToolBar *tbPeriod = nullptr;
    QLabel *htInfo = nullptr;
    TbvxAction *acMoveOnOtherAccount = nullptr, *acShowHideSplitter = nullptr;
    // "В том числе по родительским документам" (jmBSoper).
    QAction *tbiAllDocs = nullptr;
    // The target of a move among the other accounts (0: cancelled); tests replace it.
    std::function<qint64(qint64 AccountId)> ChooseTarget;

    // The service of the services list the journal was opened for (jmSoper): its group, its
    // type's name (the caption) and the plan table of its accounting type, which offers the
    // recalculation of periodic charges ("CHARGE_PLANS") or discounts ("DISCOUNT_PLANS").
    struct TParentService
    {
        qint64 ServiceId = 0, ServiceGroupId = 0;
        QString TypeName, PlanTable;
    };
    void SetParentService(const TParentService &AService) { FParentService = AService; }
    const TParentService &ParentService() const { return FParentService; }
    TbvxAction *acRPeriodicServices = nullptr, *acRPeriodicDiscounts = nullptr;
    // What the recalculation dialog starts from: the parent service and, with a current
    // operation, that operation's bill period or day.
    struct TRecalcRequest
    {
        qint64 ServiceGroupId = 0, ServiceId = 0, BillId = 0;
        QString PlanTable;
        bool OnOperation = false;
        QDate BillBegin, BillEnd, OperDt;
    };
    // The recalculation dialog of the services' module; true when it queued and committed the
    // recalculation. Unset, the actions stay hidden.
    std::function<bool(QWidget *AOwner, const TRecalcRequest &ARequest)> ShowRecalcDialog;
    // The protocol window of the run; tests replace it.
    std::function<void(const QString &ATitle, const QString &AHtml)> ShowProtocol;
    void acRPeriodicExecute();

    qint64 JoperIdOf(TbuRecord R) const;
    // The key the record view shows for an operation of the balance journal: account, type,
    // reference, date (yyyyMMddHHmmss), payment document and bill, joined by "|"; an id that is
    // not set stays empty. Empty in the other modes.
    QString ViewKeyText(TbuRecord R) const;
    // Whether the operation may be deleted in this mode by this user.
    bool CanDelete(TbuRecord R) const;
    void acDeleteExecute();
    void acMoveExecute();

protected:
    void DoInit() override;
    void DoLoadState() override;
    void DoRefresh() override;

private:
    QList<qint64> SelectedIds(bool ForMove) const;

    TJMode FMode = jmJoper;
    QList<qint64> FIdList;
    int FJoperResults = 0;
    bool FTotalsUpdated = false;
    TswTBPeriod *FPeriod = nullptr;
    bool FUsePeriod = true;
    TParentService FParentService;
};

// Shows the journal modally; true when operations were moved or deleted.
bool ShowOperJournal(QWidget *AOwner, TJMode AMode, const QList<qint64> &AIds);
// The journal of services opened from the services list for AService, with its recalculation.
bool ShowOperJournal(QWidget *AOwner, TJMode AMode, const QList<qint64> &AIds,
                     const TframeOperJournal::TParentService &AService,
                     const std::function<bool(QWidget *, const TframeOperJournal::TRecalcRequest &)> &ARecalcDialog,
                     bool AUsePeriod = true);
