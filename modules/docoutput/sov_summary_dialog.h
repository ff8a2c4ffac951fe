#pragma once
// "Параметры экспорта": the values of the summarising Sovintel export's single client line and
// its bill lines. The values of the last OK are offered again; they are saved before the export
// runs and stay saved when it fails.

#include "docoutput/data/partner_files.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLineEdit;

class TfrmExpSovSummaryParams : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmExpSovSummaryParams(QWidget *AParent = nullptr);
    TSovSummaryParams Params() const;
    void accept() override;

    QLineEdit *edDogSovClient, *edClientName, *edLegalAdres, *edINN, *edKPP, *edOKCMcode, *edContractType,
        *edClientOKATOcode, *edDogSovOper, *edSFNumber, *edActNumber, *edBillPayDate, *edCurrCode, *edNDSCode,
        *edExportCode, *edOKATOcode, *edABCcode;
    QCheckBox *chbGroupByExportCode, *cbDiplomat, *cbPhysical, *cbResident, *cbCanUseInfo, *cbNDSUsage;
    // An empty date edit shows its minimum date as blank.
    QDateEdit *edBeginDt, *edEndDt, *edBillDate, *edServDate;

    static const QString SectionName;
};
