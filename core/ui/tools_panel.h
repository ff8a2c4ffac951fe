#pragma once
// The one tools window of a program: the template of the grid toolbar, the commands of the grid
// tools, and seven pages (columns, sorting, grouping, filters, conditional formats, totals,
// search) shown one at a time in a floating tool window over the form of the grid in use.
//
// The window works on at most one grid wrapper, the current one ("prepared"). The form itself
// is never shown; it is the resting place of the pages while none is shown.

#include "ui/actions.h"
#include "ui/colors.h"
#include "ui/image_list.h"
#include "ui/vst_wrapper.h"

#include "treegrid/virtual_string_tree.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
class TbuDataContainer;
class TbuField;
class TbuFieldList;
class TbuRecordSet;
class TFieldListItemsList;
class TswVSTWrapper;
class TToolBarsListItem;

// Search options of the search page and of the quick filter.

// The matching rules of the search: a cell text against the search text.
class TToolsTextMatcher
{
public:
    TToolsTextMatcher(const QString &Text, TQuickFilterOptions Options);
    bool Matches(const QString &Cell) const;

private:
    QString FText;
    QStringList FWords;
    bool FMask = false;
    bool FStrict = false;
    bool FCase = false;
};

// Finds the next (or previous) node whose displayed text in Column (-1: any visible column)
// matches, from the focused node on, wrapping once; the start node itself is never found.
PVirtualNode ToolsFindNode(TVirtualStringTree *Tree, const TToolsTextMatcher &M, TColumnIndex Column, bool Forward,
                           TColumnIndex *FoundColumn = nullptr);

// One printed page of a grid as HTML: Caption and the visible rows from FirstRow on, at most
// Rows of them, every text escaped.
QString GridPageHtml(TVirtualStringTree *Tree, const QString &Caption, quint32 FirstRow, quint32 Rows);
// Prints the visible rows page by page; never more than one page of text at a time.
void PrintGridPages(TVirtualStringTree *Tree, const QString &Caption, QPrinter *Printer, quint32 RowsPerPage = 50);

class TfrmWrapperTools : public QWidget
{
    Q_OBJECT
public:
    TfrmWrapperTools();
    ~TfrmWrapperTools() override;

    enum TWrapperListKind { wlAdded, wlActivated, wlRemoved };

    // ---- state
    TVirtualStringTree *CurrentVST = nullptr;
    TswVSTWrapper *CurrentWrapper = nullptr;
    TbuField *CurrentField = nullptr;
    bool Prepared = false;
    bool Prepared2 = false;

    void Prepare(TswVSTWrapper *AWrapper);
    void Unprepare();
    // The field under the given point of the tree (global coordinates): header or cell.
    void PrepareByPopup(TVirtualStringTree *ATree, QPoint GlobalPos);
    void WrapperListChanged(TswVSTWrapper *AWrapper, TWrapperListKind AKind);
    void CheckCurrentWrapperByAction(TbvxAction *Sender);
    void ShowPage(QWidget *APage, bool AFocus);
    void HideToolsWindow();
    void ResetToolsWindow(bool AHide);
    void ReturnPages();
    void RefreshPages();
    TbvxAction *GetPageAction(QWidget *APage) const;
    QWidget *CurrentPage() const { return FCurrentTW; }
    bool OwnsWidget(QWidget *W) const;
    // Recently used wrappers, most recent first, with one entry for none.
    const std::vector<TswVSTWrapper *> &RecentWrappers() const { return FWrappers; }

    // ---- helpers of the pages
    // The program's localisable text in this window's section (ui/res_strings.h).
    QString ResGet(const QString &StringID, const QString &DefaultValue) const;
    QString ColumnCaption(TColumnIndex Index) const;
    QString ColumnHint(TColumnIndex Index) const;
    static QString FieldCaption(TbuField *AField);
    static QString FieldHint(TbuField *AField);
    void FillFieldCombo(QComboBox *ACombo, const QString &AFirstItem, TbuField *AField);
    void FillFieldComboByIndex(QComboBox *ACombo, const QString &AFirstItem, TbuFieldList *AList, int AIndex);
    TbuField *ComboField(QComboBox *ACombo) const;
    void RefreshFieldsPage(bool AKeep);
    void UpdateSortPage();
    void UpdateGroupPage();
    void UpdateFilterPage();
    void UpdateFormatPage();
    void UpdateTotalsPage();
    void UpdateSearchPage();
    void FillColumnsSubmenu(QMenu *ASubmenu);
    void BuildToolBar(TToolBarsListItem *AItem);

    // ---- design
    TbvxImageList *ImageList = nullptr;
    std::vector<TbvxAction *> TBActions, PMActions;
    TbvxAction *acTools, *acGroupByField, *acExpand, *acCollapse, *acCancelGroup, *acResetGroup, *acCancelSort,
        *acFields, *acFilterOnOff, *acFilterSetup, *acFilterByCurVal, *acFormatOnOff, *acFormatSetup,
        *acTotalsOnOff, *acTotalsSetup, *acTotalsCalc, *acPrint, *acExportToRTF, *acFResetPos, *acFResetWidth,
        *acFResetVisible, *acFResetAll, *acSort, *acGroup, *acFilter, *acExportToExcel, *acExport, *acToolBar,
        *acFormat, *acTotals, *acSearch, *acFSAll, *acFSClear, *acFSInvert, *acFAutoFit, *acCopy, *acCopyCell,
        *acCopyRow, *acCopyColumn, *acCopyAll, *acFAutoVisible, *acFSortPos;
    TbvxAction *tbacFields, *tbacSort, *tbacGroup, *tbacFilterOnOff, *tbacFilterSetup, *tbacFilterByCurVal,
        *tbacFormatOnOff, *tbacFormatSetup, *tbacTotalsOnOff, *tbacTotalsSetup, *tbacTotalsCalc, *tbacSearch,
        *tbacCopy, *tbacExportToRTF, *tbacExportToExcel, *tbacExport, *tbacPrint, *tbacSearchNext, *tbacSearchPrev,
        *tbacToolbar;
    QMenu *pmManager = nullptr, *pmItems = nullptr;
    QMenu *smiColumns = nullptr, *smiSort = nullptr, *smiGroup = nullptr, *smiTotals = nullptr, *smiCopy = nullptr;
    QWidget *twTools = nullptr;
    QToolButton *btnTools = nullptr;
    QWidget *twFields = nullptr, *twSort = nullptr, *twGroup = nullptr, *twFilter = nullptr, *twFormat = nullptr,
            *twTotals = nullptr, *twSearch = nullptr;
    QDialog *twFilterValues = nullptr;
    // columns page
    TVirtualStringTree *vstFields = nullptr;
    QToolButton *btnResetFields = nullptr;
    QMenu *pmFields = nullptr, *pmVST = nullptr;
    // sort and group pages
    QComboBox *cmbSortBy1 = nullptr, *cmbSortBy2 = nullptr, *cmbSortBy3 = nullptr;
    QLabel *lblSortBy1 = nullptr, *lblSortBy2 = nullptr, *lblSortBy3 = nullptr;
    QRadioButton *rbSortAsc = nullptr, *rbSortDesc = nullptr;
    QPushButton *btnCancelSort = nullptr;
    QComboBox *cmbGroupBy[4] = {};
    QLabel *lblGroupBy[4] = {};
    QPushButton *btnCancelGroup = nullptr;
    // filters and formats pages
    struct TCondPage
    {
        TVirtualStringTree *vst = nullptr;
        QCheckBox *chkActive = nullptr;
        QComboBox *cmbBy = nullptr, *cmbOp = nullptr, *cmbValue = nullptr, *cmbValue2 = nullptr;
        QLabel *lblValueAnd = nullptr;
        QPushButton *btnVOpen = nullptr, *btnAdd = nullptr, *btnReplace = nullptr, *btnDelete = nullptr,
                    *btnReset = nullptr;
        QStringList Strings;     // chosen values of the list operations
        QStringList ValuesList;  // distinct values of the column
        bool ValuesListIsValid = false;
        // What the cache was built from: dropped when the grid or its data change.
        QPointer<TVirtualStringTree> ValuesTree;
        quint64 ValuesStamp = 0;
        bool Formats = false;
    } FFilter, FFormat;
    QComboBox *cmbFormatTo = nullptr;
    QCheckBox *cmbFormatFontBold = nullptr, *cmbFormatFontItalic = nullptr, *cmbFormatFontUnderline = nullptr,
              *cmbFormatFontStrikeout = nullptr;
    QToolButton *btnFormatFontColor = nullptr, *btnFormatBkColor = nullptr;
    QGroupBox *gbxFormatFont = nullptr, *gbxFormatBk = nullptr;
    TVirtualStringTree *vstFilterValues = nullptr;
    QStringList FFFValuesList;
    // totals page
    TVirtualStringTree *vstTotals = nullptr;
    QCheckBox *chkTotalsActive = nullptr;
    QComboBox *cmbTotalBy = nullptr, *cmbTotalFunc = nullptr;
    QPushButton *btnTotalAdd = nullptr, *btnTotalReplace = nullptr, *btnTotalDelete = nullptr, *btnTotalReset = nullptr,
                *btnTotalCalc = nullptr;
    // search page
    QComboBox *edSearchText = nullptr, *cmbSearchBy = nullptr;
    QCheckBox *chkSearchStrict = nullptr, *chkSearchCase = nullptr, *chkSearchDown = nullptr, *chkSearchFilter = nullptr;
    QPushButton *btnSearchNext = nullptr, *btnResetSearch = nullptr;

    // ---- handlers the tests and the pages use
    void vstFieldsChecked(PVirtualNode Node);
    void MoveListItem(TVirtualStringTree *List, int NewIndex);
    void ListKeyDown(TVirtualStringTree *List, int Key, Qt::KeyboardModifiers Shift);
    void ListDrop(TVirtualStringTree *List, PVirtualNode Target, TDropMode Mode);
    void cmbSortByXChange();
    void cmbGroupByXChange();
    void CondDblClick(TCondPage &P);
    void CondAdd(TCondPage &P);
    void CondReplace(TCondPage &P);
    void CondDelete(TCondPage &P);
    void CondReset(TCondPage &P);
    void FillCondValues(TCondPage &P);
    void UpdateCondValueControls(TCondPage &P);
    // The value-list window; Answer, when set, stands in for the user (tests).
    void EditValueList(const QStringList &Values, QStringList &Chosen, QWidget *Button);
    std::function<bool(TVirtualStringTree *List)> OnValueListAnswer;
    TColor FormatFontColor = 0x1FFFFFFF, FormatBkColor = 0x1FFFFFFF;
    void vstTotalsDblClick();
    void btnTotalAddClick();
    void btnTotalReplaceClick();
    void btnTotalDeleteClick();
    void btnTotalResetClick();
    void edSearchTextChange();
    void btnSearchNextClick(bool Backwards = false);
    void btnResetSearchClick();
    void acCopyCellExecute(TbvxAction *Sender);
    void acCopyRowExecute(TbvxAction *Sender);
    void acCopyColumnExecute(TbvxAction *Sender);
    void acCopyAllExecute(TbvxAction *Sender);
    void acExportToExcelExecute(TbvxAction *Sender);
    void acPrintExecute(TbvxAction *Sender);
    void acExportExecute(TbvxAction *Sender);
    void acGroupByFieldExecute(TbvxAction *Sender);
    void acFilterByCurValExecute(TbvxAction *Sender);
    void acTotalsCalcExecute(TbvxAction *Sender);
    void ToggleList(QWidget *APage, TbvxAction *AAction, TFieldListItemsList *AList);
    void UpdateAllActions();
    static QWidget *MakeToolPage(const char *Name, const QString &Caption, int W, int H, int MinW, int MinH, int MaxH = 0);
    static QPushButton *MakeCloseButton(QWidget *Page, const char *Name, TfrmWrapperTools *T);

    // The data export dialog of the reports, for the visible records.
    static std::function<void(TbuRecordSet *Records, const QString &Caption)> ShowExportContainerHook;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolsWindow();
    void CreateFieldsPage();
    void CreateSortPages();
    void CreateCondPage(TCondPage &P, bool Formats);
    void CreateTotalsPage();
    void CreateSearchPage();
    void CreateValuesWindow();
    void FormLocalize();
    // The on/off captions and hints of the filter, formatting and totals commands, as localised.
    struct TOnOffTexts
    {
        QString OffC, OffH, OnC, OnH;
    };
    TOnOffTexts FFilterTexts, FFormatTexts, FTotalsTexts;
    void UpdateCondPage(TCondPage &P);
    TFieldListItemsList *CondList(const TCondPage &P) const;
    TFieldListItemsList *ListOfTree(TVirtualStringTree *T) const;
    void HookList(TVirtualStringTree *T);
    void UpdateSearchHistory(const QString &Text);
    void ResetQF();
    TswVSTWrapper *ActionWrapper(TbvxAction *A) const;

    QWidget *FResting = nullptr;
    QVBoxLayout *FToolsLayout = nullptr;
    QWidget *FCurrentTW = nullptr;
    std::vector<TswVSTWrapper *> FWrappers{nullptr};
    std::vector<QWidget *> FPages;
    bool FInColumnsChange = false;
    bool FUpdatingPage = false;
};
