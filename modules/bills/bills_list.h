#pragma once
// The document list (TframeBillsList): the grid of the documents a search found, with their
// state icons, type colours and grey storno documents, and under it the information panel with
// the sums of the selected documents, the entries and the contract of the current one and its
// related documents. A search reads only; with AAppend its documents are merged into the list.

#include "bills/data/bill_info.h"
#include "bills/data/bill_search.h"

#include <QSet>
#include <functional>
#include <QWidget>

class QAction;
class QCheckBox;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
class QToolButton;

class TframeBillsList : public QWidget
{
    Q_OBJECT
public:
    explicit TframeBillsList(QWidget *Parent = nullptr);

    enum TColumn { colStates, colDocType, colNumber, colBillDate, colBegin, colEnd, colClient, colContract, colCurrency,
                   colTotal, colNds, colPayed, colBillGroup, colSent, colCount };
    enum TInfoPage { ipNone = -1, ipSums = 0, ipEntries = 1, ipContract = 2, ipRefBills = 3 };

    // Runs the search; ADecStateCodes: the states it excludes, which also hide documents a later
    // command loads. The number of documents found.
    int Search(const TBillSearch::TParams &AParams, bool AAppend, const QStringList &ADecStateCodes = {});
    // Puts the documents into the list (a command made or found them) and selects them.
    void AddBills(const QList<qint64> &AIds);
    // Takes deleted documents out of the list.
    void RemoveBills(const QList<qint64> &AIds);
    void ApplySettings(bool AShowEmptyBills, bool AShowEmptyEntries);

    const QList<TBillSearch::TBill> &Bills() const { return FBills; }
    // The documents of the grid's rows, in row order.
    QList<qint64> ShownIds() const;
    QList<TBillSearch::TBill> SelectedBills() const;
    const TBillSearch::TBill *CurrentBill() const;
    void SelectIds(const QList<qint64> &AIds);

    // The page shown: the same page again closes the panel.
    void SetInfoPanel(int AIndex);
    int InfoPanelIndex() const { return FInfoPanelIndex; }
    // The height the information panel has, or gets when opened.
    int InfoHeight() const;
    void SetInfoHeight(int AHeight) { FInfoHeight = AHeight > 0 ? AHeight : FInfoHeight; }
    void RefreshInfoPanel();
    QString SavedCsv() const { return FSavedCsv; }
    // The contract page of the current document; AForce builds it again for the same contract.
    void ShowContractInfo(bool AForce);
    // Builds the contract page of a document, only active services and resources with
    // AActiveOnly; unset: the list's own short page.
    std::function<QString(const TBillSearch::TBill &, bool AActiveOnly)> ContractPage;

    QTableWidget *vstBills = nullptr, *vstEntries = nullptr, *vstRefBills = nullptr;
    QTabWidget *SpTBXTabControl1 = nullptr;
    QTextBrowser *htSumms = nullptr, *htContrInfo = nullptr;
    QRadioButton *tbxSumCurrs = nullptr, *tbxSumTypes = nullptr;
    QCheckBox *tbxSrvCurrs = nullptr, *tbxActiveOnly = nullptr;
    QToolButton *tbxSumCopy = nullptr, *btnHideInfoPanel = nullptr;
    QSplitter *TabPanelsSplitter = nullptr;
    QAction *acTotal = nullptr, *acEntries = nullptr, *acContractInfo2 = nullptr, *acRefBills = nullptr,
            *acHideInfoPanel = nullptr;

signals:
    void SelectionChanged();

private:
    void Rebuild(const QList<qint64> &ASelect);
    void ShowSums();
    void ShowEntries();
    void ShowRefBills();

    QList<TBillSearch::TBill> FBills;
    QSet<qint64> FAdded;
    QStringList FDecStateCodes;
    bool FShowEmptyBills = false, FShowEmptyEntries = false;
    int FInfoPanelIndex = ipNone;
    int FInfoHeight = 150;
    qint64 FLastContractInfoID = 0;
    QString FSavedCsv;
};
