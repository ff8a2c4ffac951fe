#pragma once
// The option dialogs of the client-status job ("Параметры запуска процесса присвоения статуса
// клиента") and of the resource-transfer job ("Параметры запуска процесса переноса ресурса"). Each
// OK queues a task of its own with the options shown; Cancel, or an input the server refuses,
// queues nothing and the console starts nothing.

#include "billing/data/job_option_routines.h"
#include "billing/job_params.h"

class QGroupBox;

class TfrmJTClientStatusOptions : public TfrmJobParamsBase
{
    Q_OBJECT
public:
    TfrmJTClientStatusOptions(QWidget *Parent, TbuDBConnection *ADB);
    QDateEdit *edDateFrom = nullptr, *edDateOn = nullptr;
    QCheckBox *chbAllClients = nullptr;
    QComboBox *cbClientGroup = nullptr, *cbClientType = nullptr;
    QLineEdit *edExclAccountFilter = nullptr;
    QPushButton *lbServices = nullptr;
    QWidget *pnlClients = nullptr;
    QGroupBox *gbCriteria = nullptr;
    // The clients chosen for this task; empty at every opening.
    QList<qint64> FClientIDs;
    void UpdateClientsLabel();
    void UpdateEnabled();
    qint64 TaskId = 0;

protected:
    qint64 Queue() override;
    void showEvent(QShowEvent *Event) override;

private:
    bool FLoaded = false;
};

class TfrmJTTransferWireOptions : public TfrmJobParamsBase
{
    Q_OBJECT
public:
    TfrmJTTransferWireOptions(QWidget *Parent, TbuDBConnection *ADB);
    QDateEdit *edDateOn = nullptr;
    QComboBox *cbSourceFrom = nullptr, *cbSourceTo = nullptr;
    qint64 TaskId = 0;

protected:
    qint64 Queue() override;
    void showEvent(QShowEvent *Event) override;

private:
    bool FLoaded = false;
};
