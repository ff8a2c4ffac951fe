#pragma once
// The operation journal (TframeOperJournal): in mode jmJoper the operations of
// the given accounts within a period, their totals by kind of operation, deleting operations and
// moving them to another account of the same client, currency and category. Both go through the
// server's routines, which check the user's right and keep payment documents and bills whole.
// jmAcSoper lists the operations of the services the given accounts pay for, jmSoper those of
// the given services, and jmAOper the combined journal of the accounts with the balance.

#include "ui/grid_frames.h"

#include <QList>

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

    // The totals text: per currency, the count and sum of each kind of operation in code order,
    // and their total, as shown below the list.
    QString TotalsText() const;
    // The totals of the service journals: per service class and currency, the count and sum of
    // each kind of operation in code order, and their total.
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

    qint64 JoperIdOf(TbuRecord R) const;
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
};

// Shows the journal modally; true when operations were moved or deleted.
bool ShowOperJournal(QWidget *AOwner, TJMode AMode, const QList<qint64> &AIds);
