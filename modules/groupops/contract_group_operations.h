#pragma once
// "Групповые операции с договорами": the contracts of chosen clients changed together or
// deleted, and the dialog that makes a contract for each of many clients or an additional
// agreement under each of many contracts.

#include "groupops/data/contract_group_ops.h"

#include "ui/data_frame.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTreeWidget;
class TbuDBConnection;

enum class TContractOperation { Create, Edit };

// The contracts dialog: creation for chosen clients or contracts, or a change of the selected
// contracts.
class TfrmClientContractsOperParams : public QDialog
{
    Q_OBJECT
public:
    TfrmClientContractsOperParams(QWidget *AParent, TbuDBConnection *ADB, TContractOperation AMode,
                                  const QList<qint64> &AContractIds = {});
    groupops::TContractParents CreateMode() const;
    // Another kind of objects forgets the chosen ids: they would name the other kind.
    void SetCreateMode(groupops::TContractParents AMode);
    void SetChosenObjects(const QList<qint64> &AIds);
    QList<qint64> ChosenObjects() const { return FSelObjList; }
    void acClientsExecute();
    // Contracts made or changed by the accepted run.
    qint64 SuccessCount() const { return FSuccessCount; }
    // Ids that got no contract, with the reason.
    QStringList Refusals;
    void done(int r) override;
    // The report printed over the contracts the run made or changed ("Печать отчета").
    void SetReport(qint64 AReportId, const QString &AName);
    qint64 ReportId() const { return FReportId; }
    void acReportExecute();
    // The contracts the last accepted run printed its report over.
    QList<qint64> PrintedContracts() const { return FPrinted; }
    // The template chooser and the printing of a template over contracts; the reports module's
    // unless replaced.
    static std::function<bool(QWidget *AOwner, qint64 &AReportId, QString &AName)> &ChooseReport();
    static std::function<void(QWidget *AOwner, qint64 AReportId, const QList<qint64> &AContractIds)> &PrintReport();

    QDateEdit *edDateFrom = nullptr, *edDateTo = nullptr;
    QComboBox *cmbOperator = nullptr, *cbContractType = nullptr;
    QCheckBox *chbOperator = nullptr, *chbBeginDt = nullptr, *chbEndDt = nullptr, *chbContractType = nullptr,
              *chbClContracts = nullptr, *chbPrintReport = nullptr;
    QLabel *lblDateFrom = nullptr, *lblReport = nullptr;
    QPushButton *lbClients = nullptr, *btOK = nullptr, *btReport = nullptr, *btReportClear = nullptr;
    QWidget *pnlClients = nullptr, *pnlReport = nullptr;
    QAction *acClients = nullptr;

private:
    void UpdateControls();
    void UpdateLabel();
    bool Apply();
    void PrintOver(const QList<qint64> &AContracts);
    TbuDBConnection *FDB;
    TContractOperation FMode;
    QList<qint64> FContracts, FSelObjList, FPrinted;
    qint64 FSuccessCount = 0, FReportId = 0;
};

class TframeClContractsGroupOperations : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeClContractsGroupOperations(QObject *AOwner = nullptr);
    QString GetCaption() override;

    void SetChosenClients(const QList<qint64> &AIds);
    QList<qint64> ChosenClients() const { return FSelObjList; }
    int Find();
    QList<qint64> SelectedContractIds() const;
    void acEditExecute();
    void acDelExecute();
    void acClientsExecute();
    int ShownRows() const;

    QComboBox *cbContractType = nullptr, *cbGroups = nullptr;
    QPushButton *lbClients = nullptr;
    QTreeWidget *vstTree = nullptr;
    QAction *acFind = nullptr, *acEdit = nullptr, *acDel = nullptr, *acClients = nullptr;

protected:
    void DoInit() override;

private:
    void Fill();
    void UpdateActions();
    TbuDBConnection *DB() const;
    QList<groupops::TContractRow> FRows;
    QList<qint64> FSelObjList;
    bool FInited = false;
};

void RegisterContractGroupOpsClasses();
