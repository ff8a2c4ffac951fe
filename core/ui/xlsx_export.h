#pragma once
// Spreadsheet export of a grid: what the tree grid shows, written to an .xlsx file.
//
// Rows go in tree order (data, group and totals rows alike), the visible columns in display
// order, values typed (numbers, dates and times as such, texts as texts), with a title and a
// header row, column widths, number formats and alignment, conditional formats of rows and
// cells, an outline that follows the groups, frozen header rows and an autofilter.
//
// The file is written in libxlsxwriter's constant-memory mode: each row is written once, in
// order, and nothing of it is kept, so memory does not grow with the row count. Formats are
// therefore settled per cell while the rows pass (a row style and a cell style merged with the
// column's number format), looked up by key in one table: one sweep over the cells.

#include "ui/colors.h"
#include "ui/field_conditions.h"

#include "treegrid/virtual_string_tree.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class TCustomVSTWrapper;
class TbuTreeProxy;
class TbuField;
class TfrmProgress;
class QWidget;
struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// Rows a sheet may hold at most (the file format's limit) and the default of the setting.
inline constexpr int XlsxMaxRowsOnSheet = 1048576;
// Characters a cell text may hold; longer texts are cut.
inline constexpr int XlsxMaxCellText = 32767;

struct TFormatStyle
{
    TColor BkColor = clDefault;
    TColor FontColor = clDefault;
    TFontStyles FontStyles = 0;
    bool operator==(const TFormatStyle &O) const
    {
        return BkColor == O.BkColor && FontColor == O.FontColor && FontStyles == O.FontStyles;
    }
};

// The distinct styles of the cells and the formats made for them. A format is the union of a
// column's number format and alignment, the row's style and the cell's own style (the cell's
// wins where both set a property); each distinct union is made once.
class TExportExcelFormattings
{
public:
    explicit TExportExcelFormattings(lxw_workbook *AWorkbook = nullptr) : FWorkbook(AWorkbook) {}
    void SetWorkbook(lxw_workbook *AWorkbook) { FWorkbook = AWorkbook; FFormats.clear(); }

    static void ClearFmt(TFormatStyle &Fmt) { Fmt = TFormatStyle(); }
    static bool IsClearFmt(const TFormatStyle &Fmt) { return Fmt == TFormatStyle(); }
    // The later style wins for each property it sets.
    static TFormatStyle Merge(const TFormatStyle &Under, const TFormatStyle &Over);

    // Column formats: number format text and right alignment; returns the column's key.
    int AddColumn(const QString &NumFormat, bool RightAlign);
    // The format of a cell of column key Col (-1: none) with the style; nullptr when there is
    // nothing to format.
    lxw_format *CellFormat(int Col, const TFormatStyle &Style);
    // Distinct formats made so far.
    int GetCount() const { return int(FFormats.size()); }

private:
    struct TColumnFmt
    {
        QByteArray NumFormat;
        bool Right = false;
    };
    struct TKey
    {
        int Col;
        TFormatStyle Style;
        bool operator==(const TKey &O) const { return Col == O.Col && Style == O.Style; }
    };
    friend size_t qHash(const TKey &K, size_t Seed) noexcept
    {
        return qHashMulti(Seed, K.Col, K.Style.BkColor, K.Style.FontColor, K.Style.FontStyles);
    }
    lxw_workbook *FWorkbook;
    std::vector<TColumnFmt> FColumns;
    QHash<TKey, lxw_format *> FFormats;
};

class TExportWrapperToExcel
{
public:
    explicit TExportWrapperToExcel(TCustomVSTWrapper *AWrapper);
    virtual ~TExportWrapperToExcel();
    TExportWrapperToExcel(const TExportWrapperToExcel &) = delete;
    TExportWrapperToExcel &operator=(const TExportWrapperToExcel &) = delete;

    TfrmProgress *ProgressForm() const { return FProgressForm; }
    void SetProgressForm(TfrmProgress *Value) { FProgressForm = Value; }
    TCustomVSTWrapper *Wrapper() const { return FWrapper; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &Value) { FCaption = Value; }
    // Data rows per sheet including the header rows; a value that leaves no data row, or one
    // above the file format's limit, gives the default.
    int MaxRecsOnSheet() const { return FMaxRecsOnSheet; }
    void SetMaxRecsOnSheet(int Value) { FMaxRecsOnSheet = Value; }
    int SheetsCount() const { return FSheetsCount; }
    int NodesCount() const { return FNodesCount; }

    // Writes the file; false when it cannot be created. Other failures raise; a cancel of the
    // progress window raises EProgressCancelled after the file has been closed with what was
    // written so far.
    bool Excecute(const QString &FileName);

protected:
    virtual bool FirstNode();
    virtual bool NextNode();
    virtual TbuField *GetColumnField(int Index);
    virtual void PrepareCaption();
    virtual QVariant GetCellValue();
    virtual bool IsNodeExported(PVirtualNode Node);

    QVariant DisplayedValue();
    QVariant FieldValue(TbuRecord R, TbuField *F);
    QVariant TotalValue(PVirtualNode Node, TbuField *F);
    TFormatStyle RowStyle();
    TFormatStyle CellStyle(TbuField *F);
    void Status(const QString &Text, int Steps = -1);
    void Step();
    void Layout();
    void WriteSheet(lxw_worksheet *Sheet);
    void WriteHeader(lxw_worksheet *Sheet);
    void WriteValue(lxw_worksheet *Sheet, int Row, int Col, const QVariant &V, lxw_format *Fmt);
    int OutlineLevel(PVirtualNode Node);

    TfrmProgress *FProgressForm = nullptr;
    TCustomVSTWrapper *FWrapper = nullptr;
    TVirtualStringTree *FTree = nullptr;
    QString FCaption;
    lxw_workbook *FWorkbook = nullptr;
    int FCurrentSheetNo = 0;
    int FSheetsCount = 0;
    int FMaxRecsOnSheet = 0; // 0: the setting
    int FMaxRowsOnSheet = 0;
    int FSheetRowsCount = 0;
    int FHeaderRow = 1; // 1-based, as the rows below
    int FFirstDataRow = 2;
    bool FUseAutoFilter = false;
    std::vector<TColumnIndex> FVisibleColumns;
    std::vector<TbuField *> FColumnFields;
    std::vector<int> FColumnFmt;
    int FColumnsCount = 0;
    TColumnIndex FCurrentColumn = NoColumn;
    int FNodesCount = 0;
    PVirtualNode FCurrentNode = nullptr;
    // Outline levels of the group rows that are open on this sheet, by node depth.
    std::vector<PVirtualNode> FOpenGroups;
    TExportExcelFormattings FFormattings;
    lxw_format *FHeaderFormat = nullptr;
    lxw_format *FTitleFormat = nullptr;
};

// The tree of a tree proxy: every node of one node-manager tag (-1: of all), under a caption.
class TExportProxyToExcel : public TExportWrapperToExcel
{
public:
    TExportProxyToExcel(TbuTreeProxy *AProxy, int ATag, const QString &ACaption);
    TbuTreeProxy *Proxy() const { return FProxy; }
    int Tag() const { return FTag; }

protected:
    TbuField *GetColumnField(int Index) override;
    void PrepareCaption() override;
    QVariant GetCellValue() override;
    bool IsNodeExported(PVirtualNode Node) override;

private:
    TbuTreeProxy *FProxy = nullptr;
    int FTag = -1;
};

// Where a workbook goes: the save dialog, proposing ATitle's name in the home folder (the hook,
// when set, answers in its place); empty when the user cancels.
inline std::function<QString(QWidget *AOwner, const QString &AProposed)> AskExcelFileHook;
QString AskExcelFile(QWidget *AOwner, const QString &ATitle);
// Tells the user where the workbook went, or that it could not be written.
void TellExcelFile(QWidget *AOwner, const QString &AFileName, bool AWritten);

// Asks where the wrapper's grid goes, writes it there and says where it went; false when nothing
// was written (cancelled too). AProgressForm, when given, must be a TfrmProgress.
bool ExportWrapperToExcel(TCustomVSTWrapper *AWrapper, QObject *AProgressForm);
// The same into a named file, without asking or telling.
bool ExportWrapperToExcelFile(TCustomVSTWrapper *AWrapper, const QString &FileName, QObject *AProgressForm = nullptr);
// The proxy's tree into a named file; and into a file the user chooses, told where it went.
bool ExportProxyToExcelFile(TbuTreeProxy *AProxy, int ATag, const QString &ACaption, const QString &FileName,
                            QObject *AProgressForm = nullptr);
bool ExportProxyToExcel(TbuTreeProxy *AProxy, int ATag, const QString &ACaption, QObject *AProgressForm);
