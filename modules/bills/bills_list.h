#pragma once
// The document list (TframeBillsList): the grid of the documents a search found, with their
// state icons, type colours and grey storno documents, and under it the information panel with
// the sums of the selected documents, the entries and the contract of the current one and its
// related documents. A search reads only; with AAppend its documents are merged into the list.
// The grid is the tree grid over a container of the documents (one record a document): it groups,
// sorts, filters and totals in place and keeps that layout; extra columns of custom parameters
// and classifiers are fields of the container, their values read with the documents.

#include "bills/data/bill_info.h"
#include "bills/data/bill_search.h"

#include "containers/container_types.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
class QToolButton;
class TbuCustomRecordsFilter;
class TbuDataContainer;
class TbuField;
class TChildFieldsHelper;
class TswVSTWrapper;
class TVirtualStringTree;
struct TVirtualNode;

class TframeBillsList : public QWidget
{
    Q_OBJECT
public:
    explicit TframeBillsList(QWidget *Parent = nullptr);
    ~TframeBillsList() override;

    // The container's fields by name: "_states_" (the state letters, drawn as icons),
    // "doc_type", "bill_number", "bill_date", "begin_date", "end_date", "client", "contract",
    // "currency", "total_sum", "nds_sum", "payed_sum", "bill_group", "sent_dt"; hidden: "bill_id",
    // "client_id", "contract_id", "$doc_type_color", "$text_color".
    TbuDataContainer *Container() const { return FContainer.get(); }
    TswVSTWrapper *Wrapper() const { return FWrapper.get(); }
    // The extra columns; the list reads their values with every search and load.
    void SetChildFields(TChildFieldsHelper *AHelper) { FChildFields = AHelper; }
    // The grid's layout: columns, sort, groups, local filters, formats, totals and tools.
    void LoadLayout(const QString &ASection);
    void SaveLayout(const QString &ASection);
    // The entries page: its grid's layout, its rows (in load order) and the mark a row shows
    // (6 incorrect, 10 written by hand, 9 negative, -1 none).
    void LoadEntriesLayout(const QString &ASection);
    void SaveEntriesLayout(const QString &ASection);
    TswVSTWrapper *EntriesWrapper() const { return FwrEntries.get(); }
    int EntriesCount() const;
    QString EntryText(int ARow, const QString &AField) const;
    int EntryImage(int ARow) const;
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
    // The documents of the selected rows, those under a selected collapsed group row included;
    // the focused one when no row is selected.
    QList<TBillSearch::TBill> SelectedBills() const;
    const TBillSearch::TBill *CurrentBill() const;
    void SelectIds(const QList<qint64> &AIds);
    // Focuses the row of a document, alone selected.
    void FocusId(qint64 AId);
    void SelectAll();
    bool HasSelectedRows() const;
    // The record rows the local filters let through.
    int RowCount() const;
    // The record whose state icons a cell shows: a document row's in the state column; a group
    // row's in the main column when the rows are grouped by the states. Null otherwise.
    TbuRecord StatesCellRecord(TVirtualNode *ANode, int AColumn) const;
    // Fills the container from the documents again (after its fields changed).
    void Refill() { Rebuild({}); }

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

    // Appends the program's document actions to the list's popup menu; a null entry is a
    // separator.
    void AddPopupActions(const QList<QAction *> &AActions);
    void AddPopupSubmenu(class QMenu *AMenu);
    // The information panel's pages (sums, entries, contract, linked documents) as actions, for
    // the program's menus and tool bar.
    QList<QAction *> InfoPageActions() const { return {acTotal, acEntries, acContractInfo2, acRefBills}; }
    // Draws the rows again: their documents' states changed outside the list.
    void RedrawRows();

signals:
    void SelectionChanged();
    void DoubleClicked();

private:
    TVirtualStringTree *vstBills = nullptr;
    QWidget *TBXDock5 = nullptr; // the grid tools
    class QMenu *TBXPopupMenu1 = nullptr; // the grid's popup menu, with the tools' submenu
    TVirtualStringTree *vstEntries = nullptr;
    QTableWidget *vstRefBills = nullptr;
    QTabWidget *SpTBXTabControl1 = nullptr;
    QTextBrowser *htSumms = nullptr, *htContrInfo = nullptr;
    QRadioButton *tbxSumCurrs = nullptr, *tbxSumTypes = nullptr;
    QCheckBox *tbxSrvCurrs = nullptr, *tbxActiveOnly = nullptr;
    QToolButton *tbxSumCopy = nullptr, *btnHideInfoPanel = nullptr;
    QSplitter *TabPanelsSplitter = nullptr;
    QAction *acTotal = nullptr, *acEntries = nullptr, *acContractInfo2 = nullptr, *acRefBills = nullptr,
            *acHideInfoPanel = nullptr;

    void Rebuild(const QList<qint64> &ASelect);
    void ShowSums();
    void ShowEntries();
    void ShowRefBills();

    QList<TBillSearch::TExtraColumn> ExtraColumns(QStringList &ANames) const;
    QList<qint64> SelectedIds() const;
    const TBillSearch::TBill *BillOfRecord(TbuRecord ARecord) const;
    void PaintStates(class QPainter &APainter, TVirtualNode *ANode, int AColumn, const QRect &ACellRect);

    QList<TBillSearch::TBill> FBills;
    QHash<qint64, int> FIndex; // bill id -> its place in FBills
    // The names of the extra fields FBills' Extra values belong to.
    QStringList FExtraNames;
    std::unique_ptr<TbuDataContainer> FContainer;
    std::unique_ptr<TbuCustomRecordsFilter> FrsBills;
    std::unique_ptr<TswVSTWrapper> FWrapper;
    bool FQueried = false;
    TbuField *FflBills_States = nullptr, *FflBillId = nullptr;
    std::unique_ptr<TbuDataContainer> FEntries;
    std::unique_ptr<TswVSTWrapper> FwrEntries;
    std::vector<class QIcon> FEntryImages;
    TChildFieldsHelper *FChildFields = nullptr;
    bool FRebuilding = false;
    QSet<qint64> FAdded;
    QStringList FDecStateCodes;
    bool FShowEmptyBills = false, FShowEmptyEntries = false;
    int FInfoPanelIndex = ipNone;
    int FInfoHeight = 150;
    qint64 FLastContractInfoID = 0;
    QString FSavedCsv;
};
