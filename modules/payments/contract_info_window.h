#pragma once
// "Информация по договорам": the client's contracts in a box (the latest first) and the page of
// the chosen one with its service groups, services and resources; inactive ones grey or hidden.
// Every value on the page is escaped.

#include "payments/data/contract_info.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPrinter;
class QTextBrowser;
class TbuDBConnection;

// The page of one contract from what was read.
QString ContractInfoHtml(const TContractInfoRow *AContract, const QList<TContractGroup> &AGroups,
                         const QList<TContractItem> &AServices, const QList<TContractItem> &AWires, bool AActiveOnly);

class TfrmContractInfo : public QDialog
{
    Q_OBJECT
public:
    TfrmContractInfo(QWidget *Parent, TbuDBConnection *ADB, qint64 AClientId);
    void ShowContract();
    // The whole page when nothing is selected; the selection is cleared afterwards.
    void Copy();
    // The page as it is shown, in portrait; "Печать" shows it in a print preview first.
    void PrintTo(QPrinter *APrinter);
    void Print();
    // Shows that contract of the client's (another one's id changes nothing).
    void SelectContract(qint64 AContractId);

private:
    QComboBox *cbContract = nullptr;
    QCheckBox *acActiveOnly = nullptr;
    QTextBrowser *htInfo = nullptr;
    TbuDBConnection *FDB = nullptr;
    QList<TContractInfoRow> FContracts;
};
