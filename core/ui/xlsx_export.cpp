/*
 * Writes the visible nodes of a grid or of a tree proxy into an .xlsx workbook, splitting them
 * over several sheets when they do not fit on one. The starting functions at the end ask for a
 * file name and hand it to an exporter, whose Excecute runs Layout to count and plan, then
 * WriteHeader and the row loop of WriteSheet once per sheet. The walk has one shared cursor,
 * FCurrentNode with FCurrentColumn, which the value and style methods read, so they only make
 * sense while it stands on a node. Both exporters share this path; the proxy one differs in which
 * nodes it takes and where fields, caption and values come from. Rows are written strictly from
 * top to bottom, because the workbook is opened in the library's constant memory mode.
 */
#include "ui/xlsx_export.h"

#include "ui/node_managers.h"
#include "ui/progress_form.h"
#include "ui/tree_proxy.h"
#include "ui/vst_wrapper.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "base/progress_manager.h"
#include "containers/captions.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLocale>

#include <xlsxwriter.h>

#include <functional>
#include <stdexcept>

namespace {

// Section and key of the setting that Layout reads when FMaxRecsOnSheet is not positive. The
// number limits the rows of a whole sheet, title and header rows included, not the records alone.
const QString kSetup = QStringLiteral("setup");
const QString kMaxRecs = QStringLiteral("exp_excel_max_rec_on_sheet");

// QColor::rgb() puts an opaque alpha byte on top, while the library wants plain 0xRRGGBB, so
// 0xFFC0C0C0 has to become 0xC0C0C0.
lxw_color_t LxwColor(TColor C)
{
    return lxw_color_t(ColorToQColor(C).rgb() & 0xFFFFFF);
}

// Cut at the cell limit without splitting a surrogate pair.
QByteArray CellUtf8(QString S)
{
    // The limit counts UTF-16 units. If the last unit kept is the first half of a pair, it is
    // dropped too, so the text ends one unit short of the limit instead of with a broken
    // character.
    if (S.size() > XlsxMaxCellText) {
        int N = XlsxMaxCellText;
        if (S.at(N - 1).isHighSurrogate())
            --N;
        S.truncate(N);
    }
    return S.toUtf8();
}

// Turns a library error code into an exception. Thrown while sheets are being written, it is
// caught in Excecute, which closes the workbook before passing it on.
void Check(lxw_error E)
{
    if (E != LXW_NO_ERROR)
        throw std::runtime_error(std::string("Spreadsheet export: ") + lxw_strerror(E));
}

// The title row's text: the container's caption. Without one given there is no title row; the
// name it starts with means nothing to the reader of the sheet.
QString SheetTitle(TbuDataContainer *C)
{
    return C->HasOwnCaption() ? ResolveContainerCaption(C, vkNone) : QString();
}

} // namespace

// ---- formats

TFormatStyle TExportExcelFormattings::Merge(const TFormatStyle &Under, const TFormatStyle &Over)
{
    // Over wins for each colour it sets, where clDefault means not set. clNone does count as set,
    // so a cell can take away the fill of its row. Font styles are united: a bold row with an
    // italic cell gives bold italic, and a cell cannot switch off the bold of its row.
    TFormatStyle R = Under;
    if (Over.BkColor != clDefault)
        R.BkColor = Over.BkColor;
    if (Over.FontColor != clDefault)
        R.FontColor = Over.FontColor;
    R.FontStyles |= Over.FontStyles;
    return R;
}

// Returns the index that CellFormat expects as Col. Equal columns are not shared: each call adds
// an entry of its own.
int TExportExcelFormattings::AddColumn(const QString &NumFormat, bool RightAlign)
{
    FColumns.push_back({NumFormat.toUtf8(), RightAlign});
    return int(FColumns.size()) - 1;
}

// Gives the format for a column entry and a style, made at first use and then taken from FFormats.
// Without that cache every formatted cell would add another format to the workbook. The formats
// belong to the workbook and go when it is closed.
lxw_format *TExportExcelFormattings::CellFormat(int Col, const TFormatStyle &Style)
{
    const TColumnFmt *C = Col >= 0 && Col < int(FColumns.size()) ? &FColumns[size_t(Col)] : nullptr;
    // Nothing to say about the cell: null means no format to the library, and WriteValue then
    // leaves an empty cell out altogether. A Col outside the list, such as -1, counts as a column
    // without number format or alignment.
    if (IsClearFmt(Style) && (!C || (C->NumFormat.isEmpty() && !C->Right)))
        return nullptr;
    const TKey Key{Col, Style};
    if (lxw_format *F = FFormats.value(Key))
        return F;
    lxw_format *F = workbook_add_format(FWorkbook);
    if (C && !C->NumFormat.isEmpty())
        format_set_num_format(F, C->NumFormat.constData());
    if (C && C->Right)
        format_set_align(F, LXW_ALIGN_RIGHT);
    if (Style.BkColor != clDefault && Style.BkColor != clNone) {
        format_set_pattern(F, LXW_PATTERN_SOLID);
        format_set_bg_color(F, LxwColor(Style.BkColor));
    }
    if (Style.FontColor != clDefault && Style.FontColor != clNone)
        format_set_font_color(F, LxwColor(Style.FontColor));
    if (Style.FontStyles & FontStyles(fsBold))
        format_set_bold(F);
    if (Style.FontStyles & FontStyles(fsItalic))
        format_set_italic(F);
    if (Style.FontStyles & FontStyles(fsUnderline))
        format_set_underline(F, LXW_UNDERLINE_SINGLE);
    if (Style.FontStyles & FontStyles(fsStrikeOut))
        format_set_font_strikeout(F);
    FFormats.insert(Key, F);
    return F;
}

// ---- exporter

TExportWrapperToExcel::TExportWrapperToExcel(TCustomVSTWrapper *AWrapper) : FWrapper(AWrapper)
{
    // The proxy exporter passes null here and sets FTree and FCaption itself.
    if (AWrapper) {
        FTree = AWrapper->Tree();
        if (TbuRecordSet *RS = AWrapper->Records(); RS && RS->Container())
            FCaption = SheetTitle(RS->Container());
    }
}

TExportWrapperToExcel::~TExportWrapperToExcel()
{
    // Excecute closes the workbook itself and sets FWorkbook to null, so this acts only when an
    // exception left it before its own close. workbook_close also frees the workbook, so it must
    // not run twice.
    if (FWorkbook)
        workbook_close(FWorkbook);
}

bool TExportWrapperToExcel::IsNodeExported(PVirtualNode Node)
{
    // Looks at the node's own flag only, not at those of its parents.
    return Node && Node->Has(vsVisible);
}

// Puts the cursor on the first exported node. Layout counts with the same FirstNode and NextNode
// that the writing uses, so the planned number of rows matches the rows written.
bool TExportWrapperToExcel::FirstNode()
{
    FCurrentNode = FTree ? FTree->GetFirst() : nullptr;
    while (FCurrentNode && !IsNodeExported(FCurrentNode))
        FCurrentNode = FTree->GetNext(FCurrentNode);
    return FCurrentNode != nullptr;
}

// At the end the cursor stays null, and further calls just return false.
bool TExportWrapperToExcel::NextNode()
{
    if (FCurrentNode)
        FCurrentNode = FTree->GetNext(FCurrentNode);
    while (FCurrentNode && !IsNodeExported(FCurrentNode))
        FCurrentNode = FTree->GetNext(FCurrentNode);
    return FCurrentNode != nullptr;
}

// Index is a position among the visible columns, counted from 0 as in the sheet; FVisibleColumns
// turns it into the column number of the tree.
TbuField *TExportWrapperToExcel::GetColumnField(int Index)
{
    return FWrapper ? FWrapper->GetDataField(FVisibleColumns[size_t(Index)]) : nullptr;
}

// Fills in a caption only if there is none yet. Layout has to call it before it sets FHeaderRow,
// since a caption moves the header one row down.
void TExportWrapperToExcel::PrepareCaption()
{
    if (!FCaption.isEmpty() || !FWrapper)
        return;
    if (TbuRecordSet *RS = FWrapper->Records(); RS && RS->Container())
        FCaption = SheetTitle(RS->Container());
}

QVariant TExportWrapperToExcel::DisplayedValue()
{
    const QString S = FTree->Text(FCurrentNode, FCurrentColumn);
    // An empty text or a single space becomes an invalid value, which WriteValue treats as an
    // empty cell, not as text.
    if (S.isEmpty() || S == QLatin1String(" "))
        return {};
    return S;
}

// Gives the value with its own type, so that the sheet gets real numbers and dates, and falls back
// to the shown text where there is no field, no record or no matching type. The null test comes
// before ExportAsDisplayed, so a null field gives an empty cell whatever the grid shows for it.
QVariant TExportWrapperToExcel::FieldValue(TbuRecord R, TbuField *F)
{
    if (!F || !R)
        return DisplayedValue();
    if (F->IsNull(R))
        return {};
    if (F->ExportAsDisplayed())
        return DisplayedValue();
    switch (F->DataType()) {
    case ftuString:
    case ftuChar:
    case ftuWideString: return F->AsString(R);
    case ftuCurrency:
    case ftuFloat: return F->AsFloat(R);
    case ftuInteger: return qint64(F->AsInteger(R));
    case ftuInt64: return F->AsInt64(R);
    case ftuDate:
    case ftuTime:
    case ftuDateTime: {
        const QVariant V = F->AsVariant(R);
        if (V.typeId() == QMetaType::QDate)
            return QDateTime(V.toDate(), QTime(0, 0));
        // A time alone gets this date as a mark: WriteValue recognises it and writes only the time
        // of day.
        if (V.typeId() == QMetaType::QTime)
            return QDateTime(QDate(1899, 12, 31), V.toTime());
        return V.toDateTime();
    }
    default: return DisplayedValue();
    }
}

QVariant TExportWrapperToExcel::TotalValue(PVirtualNode Node, TbuField *F)
{
    auto *SW = dynamic_cast<TswVSTWrapper *>(FWrapper);
    // Columns without an aggregate stay empty in group and total rows.
    if (!SW || !F || !SW->AggrList()->IsAggrField(F))
        return {};
    if (F->ExportAsDisplayed())
        return DisplayedValue();
    const TAggrRec *Rec = SW->NodeAggr(Node);
    double V = 0;
    if (!Rec || !SW->AggrList()->GetValue(*Rec, F, V))
        return {};
    switch (F->DataType()) {
    case ftuCurrency:
    case ftuFloat: return V;
    case ftuInteger:
    case ftuInt64: return qint64(V);
    case ftuDate:
    case ftuTime:
    case ftuDateTime: return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(V * 86400000.0));
    default: return DisplayedValue();
    }
}

QVariant TExportWrapperToExcel::GetCellValue()
{
    auto *SW = dynamic_cast<TswVSTWrapper *>(FWrapper);
    if (!SW)
        return FieldValue(FWrapper ? FWrapper->GetNodeRecord(FCurrentNode) : nullptr,
                          FWrapper ? FWrapper->GetDataField(FCurrentColumn) : nullptr);
    // In group and total rows the main column carries the group value or the label; the other
    // columns carry totals.
    const bool Main = FCurrentColumn == FTree->Header().MainColumn();
    switch (SW->GetNodeType(FCurrentNode)) {
    case ntRecord: return FieldValue(SW->GetNodeRecord(FCurrentNode), SW->GetDataField(FCurrentColumn));
    case ntGroup: {
        if (!Main)
            return TotalValue(FCurrentNode, SW->GetDataField(FCurrentColumn));
        const int Level = FTree->GetNodeLevel(FCurrentNode);
        TGroupList *G = SW->GroupList();
        TFieldGroupItem *Item = Level >= 0 && Level < G->ActiveCount() ? G->Active(Level) : nullptr;
        TbuRecord R = SW->GetGroupNodeRecord(FCurrentNode);
        // The level of a group node is its index in the active groups. A group that shows a
        // caption or a path, or has no field or record to read, is exported as the text on screen.
        // Otherwise the field is read from the group's record, so a date group gives a real date.
        if (!Item || Item->ShowCaption() || Item->IsPathValue() || !Item->Field() || !R)
            return DisplayedValue();
        return FieldValue(R, Item->Field());
    }
    case ntTotals:
        return Main ? DisplayedValue() : TotalValue(FCurrentNode, SW->GetDataField(FCurrentColumn));
    default: return {};
    }
}

// The style shared by all cells of the current row. Records take it from the conditional formats
// asked without a field; group and total rows have fixed colours and bold. Without a
// TswVSTWrapper, as for the proxy, the style stays clear.
TFormatStyle TExportWrapperToExcel::RowStyle()
{
    TFormatStyle S;
    auto *SW = dynamic_cast<TswVSTWrapper *>(FWrapper);
    if (!SW)
        return S;
    switch (SW->GetNodeType(FCurrentNode)) {
    case ntRecord: S = CellStyle(nullptr); break;
    case ntGroup:
    case ntTotals:
        S.BkColor = clInfoBk;
        S.FontColor = clInfoText;
        S.FontStyles = FontStyles(fsBold);
        break;
    default: break;
    }
    return S;
}

// Asks the wrapper's conditional formats about the current record; RowStyle passes a null F for
// the whole row. It uses FWrapper without a test, so it may be called only when there is one. A
// found background is taken even if it is clNone, a font colour only if it is not.
TFormatStyle TExportWrapperToExcel::CellStyle(TbuField *F)
{
    TFormatStyle S;
    TFormattingsList *L = FWrapper->Formattings();
    if (!L->IsActive())
        return S;
    TbuRecord R = FWrapper->GetNodeRecord(FCurrentNode);
    TColor Bk = clNone;
    if (L->CheckBkColor(R, F, Bk))
        S.BkColor = Bk;
    TFontStyles St = 0;
    TColor Fc = clNone;
    bool StyleChanged = false, ColorChanged = false;
    L->CheckFont(R, F, St, Fc, StyleChanged, ColorChanged);
    if (StyleChanged)
        S.FontStyles = St;
    if (ColorChanged && Fc != clNone)
        S.FontColor = Fc;
    return S;
}

// With Steps given, the progress starts again at 0 with that maximum; without it only the text
// changes and the position stays. From the second sheet on the text also names the sheet.
void TExportWrapperToExcel::Status(const QString &Text, int Steps)
{
    if (!FProgressForm)
        return;
    const QString T = FCurrentSheetNo > 1 ? QStringLiteral("%1 (Лист %2)").arg(Text).arg(FCurrentSheetNo) : Text;
    if (Steps >= 0) {
        FProgressForm->SetMaxPos(Steps);
        FProgressForm->SetStatus(T, 0);
    } else {
        FProgressForm->SetStatus(T);
    }
}

void TExportWrapperToExcel::Step()
{
    // The result is not looked at, so a cancel can end the export only by an exception, which
    // passes through Excecute and closes the file on its way.
    if (FProgressForm)
        FProgressForm->CheckCanceled(FProgressForm->Position() + 1);
}

// Plans the export before anything is written. The order matters: the caption decides the header
// row, the header row decides how many data rows fit, and that with the node count gives the
// number of sheets. The counting leaves the cursor at the end, so Excecute has to call FirstNode
// again.
void TExportWrapperToExcel::Layout()
{
    FVisibleColumns = FTree->Header().Columns().GetVisibleColumns();
    FColumnsCount = int(FVisibleColumns.size());
    PrepareCaption();
    FNodesCount = 0;
    for (bool B = FirstNode(); B; B = NextNode())
        ++FNodesCount;
    // Row numbers here count from 1, as the sheet shows them, and are lowered by one at each
    // library call. With a title: title in row 1, header in row 2, data from row 3.
    FHeaderRow = FCaption.isEmpty() ? 1 : 2;
    FFirstDataRow = FHeaderRow + 1;
    // No filter without columns, as its last column would be -1, and none for the proxy, which has
    // no FWrapper.
    FUseAutoFilter = FWrapper && !FWrapper->LocalFilters()->Enabled() && FColumnsCount > 0;
    int Max = FMaxRecsOnSheet > 0 ? FMaxRecsOnSheet : GlobalReadInteger(kSetup, kMaxRecs, XlsxMaxRowsOnSheet);
    // A sheet must keep at least one data row and stay inside the file format.
    if (Max <= FHeaderRow || Max > XlsxMaxRowsOnSheet)
        Max = XlsxMaxRowsOnSheet;
    // For example, a limit of 1000 with a title leaves 1000 - 3 + 1 = 998 data rows. Then 1996
    // nodes give (1996 + 997) / 998 = 2 sheets and 1997 nodes give 3. No nodes at all still give
    // one sheet with its header.
    FMaxRowsOnSheet = Max - FFirstDataRow + 1;
    // No empty extra sheet when the rows fill the last one exactly.
    FSheetsCount = FNodesCount == 0 ? 1 : (FNodesCount + FMaxRowsOnSheet - 1) / FMaxRowsOnSheet;
}

// Writes the whole file. It returns false when there is no tree or the workbook cannot be made;
// later errors, including one from closing the file, come as exceptions.
bool TExportWrapperToExcel::Excecute(const QString &FileName)
{
    if (!FTree)
        return false;
    Layout();
    lxw_workbook_options Opt{};
    // Finished rows go to disk and cannot be changed afterwards, which keeps large exports small
    // in memory. Hence title, header and data must be written in rising row order.
    Opt.constant_memory = LXW_TRUE;
    Opt.use_zip64 = LXW_TRUE;
    const QByteArray Path = QFile::encodeName(FileName);
    FWorkbook = workbook_new_opt(Path.constData(), &Opt);
    if (!FWorkbook)
        return false;
    FFormattings.SetWorkbook(FWorkbook);
    FHeaderFormat = workbook_add_format(FWorkbook);
    format_set_bold(FHeaderFormat);
    format_set_pattern(FHeaderFormat, LXW_PATTERN_SOLID);
    format_set_bg_color(FHeaderFormat, 0xC0C0C0);
    FTitleFormat = workbook_add_format(FWorkbook);
    format_set_bold(FTitleFormat);

    // Column formats, the same on every sheet.
    FColumnFields.assign(size_t(FColumnsCount), nullptr);
    FColumnFmt.assign(size_t(FColumnsCount), -1);
    for (int i = 0; i < FColumnsCount; ++i) {
        TbuField *F = GetColumnField(i);
        FColumnFields[size_t(i)] = F;
        QString S;
        bool Right = false;
        if (F) {
            // A field exported as displayed gets no number format, only its alignment.
            if (!F->ExportAsDisplayed()) {
                switch (F->DataType()) {
                case ftuCurrency:
                case ftuInteger:
                case ftuFloat:
                case ftuInt64:
                    S = F->Format();
                    if (S == QLatin1String("#"))
                        S = QStringLiteral("#,##0");
                    // The first five characters are replaced and the rest is kept: "#,##0.00"
                    // becomes "###,###,###,###,###,##0.00". A bare "#" has just been turned into
                    // "#,##0" and so takes the same way.
                    if (S.startsWith(QLatin1String("#,##0")))
                        S = QStringLiteral("###,###,###,###,###,##0") + S.mid(5);
                    break;
                case ftuDate: S = F->Format().isEmpty() ? QStringLiteral("dd.mm.yyyy") : F->Format(); break;
                case ftuTime: S = QStringLiteral("hh:mm:ss"); break;
                case ftuDateTime: S = QStringLiteral("dd.mm.yyyy hh:mm:ss"); break;
                default: break;
                }
            }
            Right = F->Align() == taRightJustify;
        }
        FColumnFmt[size_t(i)] = FFormattings.AddColumn(S, Right);
    }

    std::exception_ptr Failure;
    try {
        // Called once for all sheets: each WriteSheet goes on from the node where the one before
        // it stopped.
        FirstNode();
        for (FCurrentSheetNo = 1; FCurrentSheetNo <= FSheetsCount; ++FCurrentSheetNo) {
            lxw_worksheet *Sheet = workbook_add_worksheet(FWorkbook, nullptr);
            if (!Sheet)
                throw std::runtime_error("Spreadsheet export: cannot add a sheet");
            WriteSheet(Sheet);
        }
    } catch (...) {
        // Kept until the workbook is closed, as closing is what writes the file. It is then thrown
        // again and takes precedence over an error from the close.
        Failure = std::current_exception();
    }
    // What was written so far stays in the file, also after a cancel.
    const lxw_error E = workbook_close(FWorkbook);
    FWorkbook = nullptr;
    if (Failure)
        std::rethrow_exception(Failure);
    Check(E);
    return true;
}

void TExportWrapperToExcel::WriteHeader(lxw_worksheet *Sheet)
{
    Status(QStringLiteral("Подготовка страницы"), 2);
    worksheet_set_landscape(Sheet);
    // The library takes margins in inches, so 28 points are 28 / 72, about 0.39.
    worksheet_set_margins(Sheet, 28 / 72.0, 28 / 72.0, 28 / 72.0, 28 / 72.0);
    Step();
    Status(QStringLiteral("Подготовка столбцов"), FColumnsCount + 1);
    for (int i = 0; i < FColumnsCount; ++i) {
        const TVirtualTreeColumn &C = FTree->Header().Columns()[FVisibleColumns[size_t(i)]];
        // The library counts widths in characters. The division is a whole one: a width of 100
        // gives 12, and everything from 600 up gives 75.
        const double W = std::min(C.Width(), 600) / 8;
        lxw_format *F = FFormattings.CellFormat(FColumnFmt[size_t(i)], TFormatStyle());
        worksheet_set_column(Sheet, lxw_col_t(i), lxw_col_t(i), W, F);
        Step();
    }
    // The row is counted from 0 and is the first one that scrolls, so passing FHeaderRow unlowered
    // keeps the header, and the title above it, in view.
    worksheet_freeze_panes(Sheet, lxw_row_t(FHeaderRow), 0);
    Status(QStringLiteral("Заголовок таблицы"), FColumnsCount + 1);
    if (!FCaption.isEmpty())
        Check(worksheet_write_string(Sheet, 0, 0, CellUtf8(FCaption).constData(), FTitleFormat));
    // The format belongs to the whole row, so the header colour also runs on to the right of the
    // last column.
    worksheet_set_row(Sheet, lxw_row_t(FHeaderRow - 1), LXW_DEF_ROW_HEIGHT, FHeaderFormat);
    for (int i = 0; i < FColumnsCount; ++i) {
        const TVirtualTreeColumn &C = FTree->Header().Columns()[FVisibleColumns[size_t(i)]];
        const QString T = C.Text.isEmpty() ? C.Hint : C.Text;
        Check(worksheet_write_string(Sheet, lxw_row_t(FHeaderRow - 1), lxw_col_t(i), CellUtf8(T).constData(),
                                     FHeaderFormat));
        Step();
    }
    Step();
}

int TExportWrapperToExcel::OutlineLevel(PVirtualNode Node)
{
    // A node is one level inside each exported ancestor that is open on this sheet.
    int Level = 0;
    for (PVirtualNode P = FTree->NodeParent(Node); P; P = FTree->NodeParent(P))
        if (std::find(FOpenGroups.begin(), FOpenGroups.end(), P) != FOpenGroups.end())
            ++Level;
    // Excel allows at most seven outline levels; deeper nodes stay on the seventh.
    return std::min(Level, 7);
}

// Writes one cell by the type of its value. Row counts from 1 and is lowered here, while Col
// already counts from 0.
void TExportWrapperToExcel::WriteValue(lxw_worksheet *Sheet, int Row, int Col, const QVariant &V, lxw_format *Fmt)
{
    const lxw_row_t R = lxw_row_t(Row - 1);
    const lxw_col_t C = lxw_col_t(Col);
    if (!V.isValid() || V.isNull()) {
        // An empty cell is still written when it has a format; otherwise a coloured row would have
        // holes.
        if (Fmt)
            Check(worksheet_write_blank(Sheet, R, C, Fmt));
        return;
    }
    switch (V.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
        Check(worksheet_write_number(Sheet, R, C, V.toDouble(), Fmt));
        return;
    case QMetaType::QDateTime: {
        const QDateTime D = V.toDateTime();
        lxw_datetime X{D.date().year(), D.date().month(), D.date().day(), D.time().hour(), D.time().minute(),
                       D.time().second() + D.time().msec() / 1000.0};
        // Zeros for year, month and day tell the library that there is no date: 12:00 is stored as
        // 0.5.
        if (D.date() == QDate(1899, 12, 31))
            X.year = X.month = X.day = 0; // a time of day alone
        Check(worksheet_write_datetime(Sheet, R, C, &X, Fmt));
        return;
    }
    default: {
        const QByteArray S = CellUtf8(V.toString());
        Check(worksheet_write_string(Sheet, R, C, S.constData(), Fmt));
    }
    }
}

void TExportWrapperToExcel::WriteSheet(lxw_worksheet *Sheet)
{
    // FNodesCount holds the nodes still to be written and is lowered at the end of each sheet.
    // With 998 rows per sheet, 1997 nodes give sheets of 998, 998 and 1 rows. Without nodes
    // LastDataRow equals FHeaderRow and the loop does not run.
    FSheetRowsCount = std::min(FMaxRowsOnSheet, FNodesCount);
    const int LastDataRow = FFirstDataRow + FSheetRowsCount - 1;
    WriteHeader(Sheet);
    FOpenGroups.clear();
    auto *SW = dynamic_cast<TswVSTWrapper *>(FWrapper);
    Status(QStringLiteral("Экспорт данных"), FSheetRowsCount + 2);
    for (int Row = FFirstDataRow; Row <= LastDataRow && FCurrentNode; ++Row) {
        // Leave the groups that this node is not inside of.
        while (!FOpenGroups.empty() && !FTree->HasAsParent(FCurrentNode, FOpenGroups.back()))
            FOpenGroups.pop_back();
        // Taken before the node itself is added to FOpenGroups, so a group row stands one level
        // above its contents. In a record inside group B inside group A, both opened on this
        // sheet, the level is 2.
        const int Level = OutlineLevel(FCurrentNode);
        const bool IsRecord = SW && SW->GetNodeType(FCurrentNode) == ntRecord;
        const TFormatStyle RowFmt = RowStyle();
        if (Level > 0) {
            lxw_row_col_options O{};
            O.level = uint8_t(Level);
            Check(worksheet_set_row_opt(Sheet, lxw_row_t(Row - 1), LXW_DEF_ROW_HEIGHT, nullptr, &O));
        }
        for (int i = 0; i < FColumnsCount; ++i) {
            FCurrentColumn = FVisibleColumns[size_t(i)];
            const QVariant V = GetCellValue();
            TFormatStyle Fmt = RowFmt;
            // Only records have formats per cell, laid over those of the row. Group and total rows
            // keep one style throughout.
            if (IsRecord && FColumnFields[size_t(i)])
                Fmt = TExportExcelFormattings::Merge(RowFmt, CellStyle(FColumnFields[size_t(i)]));
            WriteValue(Sheet, Row, i, V, FFormattings.CellFormat(FColumnFmt[size_t(i)], Fmt));
        }
        // A node with exported children opens a group: they are one outline level deeper.
        bool HasExported = false;
        for (PVirtualNode C = FTree->GetFirstChildNoInit(FCurrentNode); C && !HasExported; C = FTree->GetNextSibling(C))
            HasExported = IsNodeExported(C);
        if (HasExported)
            FOpenGroups.push_back(FCurrentNode);
        // The cursor moves only after all cells and the search for children are done, because they
        // all read FCurrentNode.
        NextNode();
        Step();
    }
    // A group cut by the end of the sheet ends here; the rest of its rows are not grouped.
    FOpenGroups.clear();
    if (FUseAutoFilter) {
        Status(QStringLiteral("Автофильтр"));
        // The range starts at the header row, which holds the filter buttons, and ends at the last
        // data row of this sheet.
        Check(worksheet_autofilter(Sheet, lxw_row_t(FHeaderRow - 1), 0, lxw_row_t(std::max(LastDataRow, FHeaderRow) - 1),
                                   lxw_col_t(FColumnsCount - 1)));
        Step();
    }
    FNodesCount -= FSheetRowsCount;
}

// ---- starting functions

bool ExportWrapperToExcelFile(TCustomVSTWrapper *AWrapper, const QString &FileName, QObject *AProgressForm)
{
    TfrmProgress *P = nullptr;
    if (AProgressForm) {
        P = qobject_cast<TfrmProgress *>(AProgressForm);
        if (!P)
            throw std::invalid_argument("ExportWrapperToExcel: the progress form is not a TfrmProgress");
    }
    TExportWrapperToExcel E(AWrapper);
    E.SetProgressForm(P);
    return E.Excecute(FileName);
}

// Proposes a file in the home folder and returns the chosen name, empty if the user cancels. Only
// the first line of the title is used, and characters not allowed in file names become "_":
// "Sales: 2024/25" gives "Sales_ 2024_25.xlsx". A set AskExcelFileHook takes the place of the
// dialog and gets the same proposal.
QString AskExcelFile(QWidget *AOwner, const QString &ATitle)
{
    // Only a proposal the user confirms: the title made a plain file name.
    QString base = ATitle.section(u'\n', 0, 0).trimmed();
    for (QChar &ch : base)
        if (QStringLiteral("/\\:*?\"<>|").contains(ch) || ch < u' ')
            ch = u'_';
    if (base.isEmpty())
        base = QStringLiteral("Экспорт");
    const QString proposed = QDir::home().filePath(base.left(100) + QStringLiteral(".xlsx"));
    if (AskExcelFileHook)
        return AskExcelFileHook(AOwner, proposed);
    return QFileDialog::getSaveFileName(AOwner, QStringLiteral("Экспорт в Microsoft Excel"), proposed,
                                        QStringLiteral("Книга Excel (*.xlsx)"));
}

void TellExcelFile(QWidget *AOwner, const QString &AFileName, bool AWritten)
{
    if (AWritten)
        MsgInfo(AOwner, QStringLiteral("Данные сохранены в файл %1").arg(QDir::toNativeSeparators(AFileName)));
    else
        MsgError(AOwner, QStringLiteral("Не удалось создать файл %1").arg(QDir::toNativeSeparators(AFileName)));
}

namespace {
// Asks for the file, writes it and says where it went; a cancel of the progress leaves what was
// written in the file and says nothing.
bool ExportIntoChosenFile(QWidget *AOwner, const QString &ATitle, const std::function<bool(const QString &)> &Write)
{
    const QString Name = AskExcelFile(AOwner, ATitle);
    // No name means the user cancelled: no message, but the same false as for a file that could
    // not be made.
    if (Name.isEmpty())
        return false;
    const bool Ok = Write(Name);
    TellExcelFile(AOwner, Name, Ok);
    return Ok;
}

// Parent for the dialogs: the progress form if it is a widget, otherwise the tree.
QWidget *OwnerOf(TVirtualStringTree *ATree, QObject *AProgressForm)
{
    if (auto *W = qobject_cast<QWidget *>(AProgressForm))
        return W;
    return ATree;
}
} // namespace

bool ExportWrapperToExcel(TCustomVSTWrapper *AWrapper, QObject *AProgressForm)
{
    QString Title;
    // Worked out here as well as in the exporter, because the file name is asked for before an
    // exporter exists.
    if (TbuRecordSet *RS = AWrapper ? AWrapper->Records() : nullptr; RS && RS->Container())
        Title = SheetTitle(RS->Container());
    return ExportIntoChosenFile(OwnerOf(AWrapper ? AWrapper->Tree() : nullptr, AProgressForm), Title,
                                [&](const QString &Name) { return ExportWrapperToExcelFile(AWrapper, Name, AProgressForm); });
}

// ---- the proxy's tree

TExportProxyToExcel::TExportProxyToExcel(TbuTreeProxy *AProxy, int ATag, const QString &ACaption)
    : TExportWrapperToExcel(nullptr), FProxy(AProxy), FTag(ATag)
{
    if (AProxy)
        FTree = AProxy->Tree();
    FCaption = ACaption;
}

// Takes visible nodes whose manager has the wanted tag, or every visible node for -1. Ancestors
// with another tag are not exported and so never open a group, which leaves their children without
// an outline level of their own.
bool TExportProxyToExcel::IsNodeExported(PVirtualNode Node)
{
    if (!Node || !FProxy)
        return false;
    TbuNodeManager *M = FProxy->GetNodeManager(Node);
    return Node->Has(vsVisible) && (FTag == -1 || (M && M->Tag() == FTag));
}

TbuField *TExportProxyToExcel::GetColumnField(int Index)
{
    return FProxy ? FProxy->GetDataField(FVisibleColumns[size_t(Index)]) : nullptr;
}

void TExportProxyToExcel::PrepareCaption()
{
    // FirstNode moves the shared cursor, which does no harm here, as Layout starts its count
    // afresh afterwards. It finds nothing without a proxy, so FProxy can be used after it.
    if (!FCaption.isEmpty() || !FirstNode() || !FProxy->GetNodeRecord(FCurrentNode))
        return;
    if (auto *M = dynamic_cast<TbuSimpleContainerNode *>(FProxy->GetNodeManager(FCurrentNode));
        M && M->Records() && M->Records()->Container())
        FCaption = SheetTitle(M->Records()->Container());
}

// Values go the usual way through FieldValue, except currency and float fields exported as
// displayed: their shown text is turned back into a number, so that the sheet can calculate with
// it.
QVariant TExportProxyToExcel::GetCellValue()
{
    TbuRecord R = FProxy ? FProxy->GetNodeRecord(FCurrentNode) : nullptr;
    TbuField *F = FProxy ? FProxy->GetDataField(FCurrentColumn) : nullptr;
    if (!R || !F || F->IsNull(R) || !F->ExportAsDisplayed())
        return FieldValue(R, F);
    if (F->DataType() != ftuCurrency && F->DataType() != ftuFloat)
        return DisplayedValue();
    // A number shown by the proxy's own text: read back without the thousands separators.
    QString S = FTree->Text(FCurrentNode, FCurrentColumn);
    if (S.isEmpty() || S == QLatin1String(" "))
        return {};
    // Plain and non-breaking spaces go and the decimal comma becomes a point: "1 234,50" is read
    // as 1234.5. A text that still is no number, such as "1,234.50", which turns into "1.234.50",
    // ends the export with an exception.
    S.remove(QChar(0x00A0)).remove(QLatin1Char(' '));
    bool Ok = false;
    const double V = QLocale::c().toDouble(QString(S).replace(QLatin1Char(','), QLatin1Char('.')), &Ok);
    if (!Ok)
        throw std::invalid_argument("the shown text of a number cannot be read back as a number");
    return V;
}

bool ExportProxyToExcelFile(TbuTreeProxy *AProxy, int ATag, const QString &ACaption, const QString &FileName,
                            QObject *AProgressForm)
{
    TfrmProgress *P = nullptr;
    if (AProgressForm) {
        P = qobject_cast<TfrmProgress *>(AProgressForm);
        if (!P)
            throw std::invalid_argument("ExportProxyToExcel: the progress form is not a TfrmProgress");
    }
    TExportProxyToExcel E(AProxy, ATag, ACaption);
    E.SetProgressForm(P);
    return E.Excecute(FileName);
}

// The caption serves twice, as the proposed file name and as the title row. If it is empty, the
// file gets the default name, while the title may still come from the first exported node.
bool ExportProxyToExcel(TbuTreeProxy *AProxy, int ATag, const QString &ACaption, QObject *AProgressForm)
{
    return ExportIntoChosenFile(
        OwnerOf(AProxy ? AProxy->Tree() : nullptr, AProgressForm), ACaption,
        [&](const QString &Name) { return ExportProxyToExcelFile(AProxy, ATag, ACaption, Name, AProgressForm); });
}
