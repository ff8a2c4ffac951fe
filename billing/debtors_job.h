#pragma once
// The console's dialog of the job NOTIFY_CLIENT_DEBTS: the debtor list in one transaction of its
// own. Only OK (which commits) lets the console start the job; Cancel and any other close roll
// every change back and start nothing.

#include "billing/job_params.h"

class TframeJTClientDebts;

class TfrmJTClientDebtsJob : public TfrmJobParamsBase
{
    Q_OBJECT
public:
    TfrmJTClientDebtsJob(QWidget *Parent, TbuDBConnection *ADB);
    void accept() override;
    void reject() override;

    TframeJTClientDebts *frameJTClientDebts = nullptr;

protected:
    qint64 Queue() override { return 0; }
    void showEvent(QShowEvent *Event) override;

private:
    bool FEnding = false;
};
