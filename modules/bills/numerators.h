#pragma once
// The numerators of documents or of contracts: their list window (one per kind) and the editor of
// one numerator with the choice of where its numbers come from.

#include "bills/data/numerator_routines.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class TbuDBConnection;

class TfrmNumerator : public QDialog
{
    Q_OBJECT
public:
    TfrmNumerator(QWidget *AParent, TbuDBConnection *ADB, const TNumerator &ANumerator, bool AIsNew);
    // The record as the controls say; raises the missing choices.
    TNumerator Collect() const;
    void accept() override;
    // Keeps the page the editor was left on when the user saves pages ("setup"/"save_pages").
    void done(int R) override;
    const TNumerator &Saved() const { return FNumerator; }
    void UpdateEnabling();

    QLineEdit *edName;
    QComboBox *cbDocType, *cbMask, *cbBaseNumerator, *cbParentType, *cbResetPeriod;
    // Documents: the bill group; contracts: the line of activity and the contract type.
    QComboBox *cbBillGroup, *cbActivityType, *cbContractType, *cbOper, *cbObjectSubtype, *cbCheckUnique, *cbBaseSort;
    QCheckBox *chChild;
    QSpinBox *edLastValue, *edResetValue;
    QCheckBox *chActive, *chEven, *chEscape;
    QRadioButton *rbCounter, *rbBase, *rbParentCounter, *rbParentNumber, *rbChildNumber;
    QPushButton *btnHistory;
    QLabel *lbUpdated;
    // "Дополнительно": where the numerator applies.
    QTabWidget *pcPages;
    QCheckBox *chUseDefaultCompany;
    QComboBox *cbCompany, *cbCompanyInfo, *cbClientGroup;
    QLabel *lbClient, *lbContract;
    QPushButton *btnPickClient, *btnClearClient;

    // The client and contract picker ("..."): mode 1 down to contracts (documents), 0 clients
    // only (contracts); true on OK with the choice filled in. Tests replace it.
    struct TClientPick
    {
        int Mode = 0;
        qint64 ClientGroupId = 0, ClientId = 0, ContractId = 0;
        QString ClientName, ContractName;
    };
    static std::function<bool(TfrmNumerator &, TClientPick &)> PickClient;

private:
    void BuildExtraPage();
    // The requisites sets of the company (all when 0) and those of no company.
    void FillCompanyInfos(qint64 ACompanyId, qint64 AKeepId);
    TbuDBConnection *FDB;
    TNumerator FNumerator;
    QList<TChoice> FCompanyInfos;
};

class TfrmNumerators : public QWidget
{
    Q_OBJECT
public:
    TfrmNumerators(TbuDBConnection *ADB, TNumObjectType AKind, QWidget *AParent = nullptr);
    TNumObjectType Kind() const { return FKind; }
    void Refresh();
    // The editor runs through this hook (tests answer it): true when saved.
    static std::function<bool(TfrmNumerator &)> ExecEditor;
    bool NewNumerator();
    bool CopyNumerator();
    bool EditNumerator();
    void DeleteNumerator();
    qint64 CurrentId() const;
    QTableWidget *Grid() const { return tbl; }

private:
    TbuDBConnection *FDB;
    TNumObjectType FKind;
    QList<TNumerator> FRows;
    QTableWidget *tbl;
};

// One window per kind: an open one is brought to the front.
TfrmNumerators *ShowNumerators(TbuDBConnection *ADB, TNumObjectType AKind);
