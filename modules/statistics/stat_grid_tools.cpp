// The grid tools of a statistics result grid (see the header).
#include "stat_grid_tools.h"

#include "statistics/data/stat_table.h"

#include "base/decimal_text.h"
#include "base/message_sink.h"
#include "ui/xlsx_export.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryFile>
#include <QToolBar>
#include <QUrl>

#include <xlsxwriter.h>

#include <algorithm>

namespace {

// Gives a statistics table view sorting, a choice of columns, copying and export to Excel. The
// constructor puts a TStatSortProxy between the model and the view and builds one menu of actions,
// some of them shared with a toolbar. Copying and export follow what the view shows: rows in the
// proxy's order, columns as ShownColumns lists them. Column numbers are the same in the proxy and
// the model, but row numbers differ once the view is sorted, so SourceRow and ViewRow convert
// them. The search panel action at the end is independent of the rest.
TStatKind KindOf(const QAbstractItemModel *AModel, int AColumn)
{
    const QVariant k = AModel->headerData(AColumn, Qt::Horizontal, StatKindRole);
    // A column that names no kind is treated as Text.
    return k.isValid() ? TStatKind(k.toInt()) : TStatKind::Text;
}

// Sorts by the model's sort value, or by its exact value read by the column's kind: amounts and
// counts as numbers, texts as the user reads them.
class TStatSortProxy : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex &L, const QModelIndex &R) const override
    {
        const QVariant ls = L.data(StatSortRole), rs = R.data(StatSortRole);
        // As soon as one side has a sort value, the kinds are not looked at. Comparing with an
        // invalid value gives Unordered, not Less, so the second test is what puts a missing sort
        // value first.
        if (ls.isValid() || rs.isValid())
            return QVariant::compare(ls, rs) == QPartialOrdering::Less || (!ls.isValid() && rs.isValid());
        const TStatKind k = KindOf(sourceModel(), L.column());
        const QVariant lv = L.data(StatValueRole), rv = R.data(StatValueRole);
        // A null sorts before every value.
        if (!lv.isValid() || !rv.isValid())
            return !lv.isValid() && rv.isValid();
        switch (k) {
        // Compared as text, 10 would come before 9.
        case TStatKind::Integer: return lv.toLongLong() < rv.toLongLong();
        case TStatKind::Decimal: return lv.toString().toDouble() < rv.toString().toDouble();
        // These values are written from year down to second, so text order is time order; a date
        // alone comes before the same date with a time.
        case TStatKind::DateTime: return lv.toString() < rv.toString();
        case TStatKind::Text: break;
        }
        return L.data().toString().localeAwareCompare(R.data().toString()) < 0;
    }
};

// Gives logical column numbers in visual order: with columns 0, 1 and 2, the last dragged to the
// front and column 0 hidden, the result is 2, 1.
QList<int> ShownColumns(const QTableView *AView)
{
    QList<int> out;
    const QHeaderView *h = AView->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (!AView->isColumnHidden(c))
            out << c;
    }
    return out;
}

// Decimals that the shown text of an amount has.
int Places(const QString &AShown)
{
    // For 12.50 the dot is at 2 and the size is 5, which gives 5 - 2 - 1 = 2 places; without a dot
    // there are none.
    const qsizetype dot = AShown.indexOf(u'.');
    return dot < 0 ? 0 : int(AShown.size() - dot - 1);
}

} // namespace

// The object is a child of the view and the proxy a child of the object, so both go when the view
// does. ABar may be null.
TStatGridTools::TStatGridTools(QTableView *AView, QAbstractItemModel *AModel, QToolBar *ABar,
                               std::function<QString()> ACaption)
    : QObject(AView), FView(AView), FModel(AModel), FProxy(new TStatSortProxy(this)), FMenu(new QMenu(AView)),
      FCaption(std::move(ACaption))
{
    FProxy->setSourceModel(AModel);
    AView->setModel(FProxy);
    // Unsorted until a header is clicked; a third click gives the model's order back.
    QHeaderView *h = AView->horizontalHeader();
    // This has to come before sorting is enabled, because enabling it sorts at once by the section
    // the header then indicates.
    h->setSortIndicator(-1, Qt::AscendingOrder);
    h->setSortIndicatorClearable(true);
    h->setSectionsMovable(true);
    AView->setSortingEnabled(true);
    // Saved after the setup above, so that a reset returns to the unsorted state with movable
    // sections.
    FInitialLayout = h->saveState();

    FMenu->setObjectName(QStringLiteral("pmGridTools"));
    FMenu->setTitle(QStringLiteral("Инструменты"));
    smiColumns = new QMenu(QStringLiteral("Колонки"), FMenu);
    smiColumns->setObjectName(QStringLiteral("smiColumns"));
    // The list is made anew at each opening, so it follows columns that were moved or hidden in
    // the meantime.
    connect(smiColumns, &QMenu::aboutToShow, this, [this] { FillColumnsMenu(); });
    // This is the submenu's own action, so the toolbar button opens the same list of columns.
    acFields = smiColumns->menuAction();
    acFields->setObjectName(QStringLiteral("acFields"));
    acFields->setToolTip(QStringLiteral("Показать или скрыть колонки"));
    const auto action = [this](const QString &AText, const char *AName, const QString &AHint) {
        auto *a = new QAction(AText, FView);
        a->setObjectName(QLatin1String(AName));
        a->setToolTip(AHint);
        // Shortcuts act while this grid has the focus.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // A shortcut limited to a widget works only if the action has been added to that widget;
        // being in the menu is not enough.
        FView->addAction(a);
        return a;
    };
    acFAutoFit = action(QStringLiteral("Подобрать ширину колонок"), "acFAutoFit",
                        QStringLiteral("Ширина колонок по содержимому"));
    acFResetAll = action(QStringLiteral("Восстановить колонки"), "acFResetAll",
                         QStringLiteral("Все колонки в исходном порядке, без сортировки"));
    acCancelSort = action(QStringLiteral("Отменить сортировку"), "acCancelSort", QStringLiteral("Отменить сортировку"));
    acCopyCell = action(QStringLiteral("Копировать ячейку"), "acCopyCell", QStringLiteral("Копировать текущую ячейку"));
    acCopyRow = action(QStringLiteral("Копировать строки"), "acCopyRow", QStringLiteral("Копировать выделенные строки"));
    acCopyRow->setShortcut(QKeySequence::Copy);
    acCopyAll = action(QStringLiteral("Копировать всё"), "acCopyAll", QStringLiteral("Копировать все строки таблицы"));
    acExportToExcel = action(QStringLiteral("Экспорт в Microsoft Excel"), "acExportToExcel",
                             QStringLiteral("Экспорт данных (с учетом фильтров) в Excel"));
    connect(acFAutoFit, &QAction::triggered, FView, &QTableView::resizeColumnsToContents);
    // The saved state brings back order, widths and sorting, but which columns are hidden is asked
    // from the model again. A column without StatHiddenRole is shown.
    connect(acFResetAll, &QAction::triggered, this, [this] {
        FView->horizontalHeader()->restoreState(FInitialLayout);
        for (int c = 0; c < FModel->columnCount(); ++c)
            FView->setColumnHidden(c, FModel->headerData(c, Qt::Horizontal, StatHiddenRole).toBool());
        FView->resizeColumnsToContents();
        emit ColumnsShown();
    });
    // Changing the indicator is enough: with sorting enabled the view passes section -1 on to the
    // proxy, which returns to the model's order.
    connect(acCancelSort, &QAction::triggered, this, [this] { FView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); });
    connect(acCopyCell, &QAction::triggered, this, [this] {
        if (const QModelIndex i = FView->currentIndex(); i.isValid())
            QApplication::clipboard()->setText(i.data().toString());
    });
    // Selected rows are copied without headings, the whole table with them.
    connect(acCopyRow, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(ShownText(true, false)); });
    connect(acCopyAll, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(ShownText(false, true)); });
    connect(acExportToExcel, &QAction::triggered, this, [this] { ExportToExcel(); });

    FMenu->addMenu(smiColumns);
    FMenu->addActions({acFAutoFit, acFResetAll, acCancelSort});
    FMenu->addSeparator();
    FMenu->addActions({acCopyCell, acCopyRow, acCopyAll});
    FMenu->addSeparator();
    FMenu->addAction(acExportToExcel);
    if (ABar) {
        ABar->addSeparator();
        ABar->addAction(acFields);
        ABar->addAction(acCancelSort);
        ABar->addAction(acCopyRow);
        ABar->addAction(acExportToExcel);
    }
}

void TStatGridTools::FillColumnsMenu()
{
    // Clearing deletes the actions the menu owns, and their connections with them, so repeated
    // openings do not pile up handlers.
    smiColumns->clear();
    const QHeaderView *h = FView->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        QAction *a = smiColumns->addAction(FModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        a->setCheckable(true);
        // The mark is set before toggled is connected, so filling the menu does not show or hide
        // anything.
        a->setChecked(!FView->isColumnHidden(c));
        connect(a, &QAction::toggled, this, [this, c](bool On) {
            // The last shown column stays.
            if (!On && ShownColumns(FView).size() <= 1)
                return;
            FView->setColumnHidden(c, !On);
            // Only a column that comes into view is announced; hiding one emits nothing.
            if (On)
                emit ColumnsShown();
        });
    }
}

// Turns a row of the view into a row of the model, or gives -1 when the view has no such row. In a
// sorted view, row 0 may be row 7 of the model.
int TStatGridTools::SourceRow(int AViewRow) const
{
    const QModelIndex i = FProxy->mapToSource(FProxy->index(AViewRow, 0));
    return i.isValid() ? i.row() : -1;
}

// The reverse of SourceRow, with -1 for a row the model does not have. The lookup goes through
// column 0, so the model needs at least one column.
int TStatGridTools::ViewRow(int ASourceRow) const
{
    const QModelIndex i = FProxy->mapFromSource(FModel->index(ASourceRow, 0));
    return i.isValid() ? i.row() : -1;
}

// Builds tab-separated lines from the shown columns. With no selected rows and no heading the
// result is an empty string.
QString TStatGridTools::ShownText(bool ASelectedOnly, bool AHeader) const
{
    const QList<int> columns = ShownColumns(FView);
    QStringList lines;
    const auto line = [&](const std::function<QString(int)> &ACell) {
        QStringList cells;
        // A tab or line break inside a cell would split it into more cells or rows when pasted, so
        // each becomes a space.
        for (int c : columns)
            cells << ACell(c).replace(u'\t', u' ').replace(u'\n', u' ');
        lines << cells.join(u'\t');
    };
    if (AHeader)
        line([this](int c) { return FProxy->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(); });
    QList<int> rows;
    if (ASelectedOnly) {
        // Counts only rows selected across their whole width; a few selected cells do not make a
        // row.
        for (const QModelIndex &i : FView->selectionModel()->selectedRows())
            rows << i.row();
        // The selection lists rows in the order they were picked, while the copy should follow the
        // view from top to bottom.
        std::sort(rows.begin(), rows.end());
    } else {
        for (int r = 0; r < FProxy->rowCount(); ++r)
            rows << r;
    }
    for (int r : rows)
        line([this, r](int c) { return FProxy->index(r, c).data().toString(); });
    return lines.join(u'\n');
}

// Writes the shown rows and columns to a workbook, starting another sheet with its own headings
// when one is full. False means that the book could not be created or closed without an error.
bool TStatGridTools::ExportToExcelFile(const QString &AFileName) const
{
    lxw_workbook_options opt{};
    // Each row is written once, in order: memory does not grow with the rows.
    opt.constant_memory = LXW_TRUE;
    opt.use_zip64 = LXW_TRUE;
    const QByteArray path = QFile::encodeName(AFileName);
    lxw_workbook *book = workbook_new_opt(path.constData(), &opt);
    if (!book)
        return false;
    lxw_format *title = workbook_add_format(book);
    format_set_bold(title);
    lxw_format *head = workbook_add_format(book);
    format_set_bold(head);
    format_set_pattern(head, LXW_PATTERN_SOLID);
    format_set_bg_color(head, 0xC0C0C0);
    lxw_format *stamp = workbook_add_format(book);
    format_set_num_format(stamp, "dd.mm.yyyy hh:mm:ss");
    lxw_format *day = workbook_add_format(book);
    format_set_num_format(day, "dd.mm.yyyy");
    QHash<QString, lxw_format *> own; // the columns' own number formats
    const auto ownFormat = [&](const QString &AMask) {
        // A new key puts a null pointer in the hash, and the reference lets it be filled in place.
        // So each mask gets one format, owned by the book, however many cells use it.
        lxw_format *&f = own[AMask];
        if (!f) {
            f = workbook_add_format(book);
            format_set_num_format(f, AMask.toUtf8().constData());
        }
        return f;
    };
    QHash<int, lxw_format *> amounts; // by decimals shown
    const auto amount = [&](int APlaces) {
        lxw_format *&f = amounts[APlaces];
        if (!f) {
            f = workbook_add_format(book);
            // Two places give the mask 0.00, none gives 0.
            const QByteArray mask = APlaces > 0 ? "0." + QByteArray(APlaces, '0') : QByteArray("0");
            format_set_num_format(f, mask.constData());
        }
        return f;
    };

    const QList<int> columns = ShownColumns(FView);
    QList<TStatKind> kinds;
    QStringList masks;
    // Both lists run parallel to columns, so index i means the same column in all three and is
    // also the column on the sheet.
    for (int c : columns) {
        kinds << KindOf(FModel, c);
        masks << FModel->headerData(c, Qt::Horizontal, StatNumFormatRole).toString();
    }
    const QString caption = FCaption ? FCaption().trimmed() : QString();
    const lxw_row_t headerRow = caption.isEmpty() ? 0 : 1;
    // The caption and the heading take rows from the sheet's limit. If the limit were 10, a
    // caption would leave 10 - 1 - 1 = 8 records, in rows 2 to 9, and the next sheet would start
    // when at reaches 8 + 1 + 1 = 10.
    const int perSheet = XlsxMaxRowsOnSheet - int(headerRow) - 1;
    const int rows = FProxy->rowCount();
    lxw_worksheet *sheet = nullptr;
    lxw_row_t at = 0;
    const auto text = [&](lxw_row_t ARow, lxw_col_t ACol, const QString &AText, lxw_format *AFormat) {
        // Empty text writes no cell, and longer text is cut to the limit for one cell.
        if (!AText.isEmpty())
            worksheet_write_string(sheet, ARow, ACol, AText.left(XlsxMaxCellText).toUtf8().constData(), AFormat);
    };
    // The second condition lets the loop run once without any rows, so an empty result still gives
    // a sheet with its headings.
    for (int r = 0; r < rows || !sheet; ++r) {
        if (!sheet || at >= lxw_row_t(perSheet) + headerRow + 1) {
            sheet = workbook_add_worksheet(book, nullptr);
            if (!sheet)
                break;
            if (!caption.isEmpty())
                text(0, 0, caption, title);
            for (int i = 0; i < columns.size(); ++i) {
                text(headerRow, lxw_col_t(i), FProxy->headerData(columns[i], Qt::Horizontal, Qt::DisplayRole).toString(),
                     head);
                // Turns pixels into character widths at 7 pixels each, kept between 8 and 80: 140
                // pixels become 20, and 35 become 8 instead of 5.
                worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i),
                                     std::clamp(FView->columnWidth(columns[i]) / 7.0, 8.0, 80.0), nullptr);
            }
            // The caption and the heading stay in view while the records scroll.
            worksheet_freeze_panes(sheet, headerRow + 1, 0);
            at = headerRow + 1;
        }
        if (r >= rows)
            break;
        for (int i = 0; i < columns.size(); ++i) {
            const QModelIndex cell = FProxy->index(r, columns[i]);
            const QVariant v = cell.data(StatValueRole);
            const lxw_col_t col = lxw_col_t(i);
            // A column's own mask wins over its kind. The number then comes from StatNumberRole,
            // and a cell without one is written as its shown text.
            if (!masks[i].isEmpty()) {
                const QVariant n = cell.data(StatNumberRole);
                if (n.isValid())
                    worksheet_write_number(sheet, at, col, n.toDouble(), ownFormat(masks[i]));
                else
                    text(at, col, cell.data().toString(), nullptr);
            } else if (kinds[i] == TStatKind::Text || !v.isValid()) {
                text(at, col, cell.data().toString(), nullptr);
            } else if (kinds[i] == TStatKind::Integer) {
                // A sheet stores numbers as doubles, which hold whole numbers exactly up to 2 to
                // the power of 53.
                worksheet_write_number(sheet, at, col, double(v.toLongLong()), nullptr);
            } else if (kinds[i] == TStatKind::Decimal) {
                // The number as the grid shows it, with the decimals it shows.
                const QString shown = ShownDecimalText(v.toString());
                // A value shown as 1.50 is stored as 1.5 with the mask 0.00 and so still looks the
                // same. Text that does not parse as a number is written as text.
                bool ok = false;
                const double d = shown.toDouble(&ok);
                if (ok)
                    worksheet_write_number(sheet, at, col, d, amount(Places(shown)));
                else
                    text(at, col, cell.data().toString(), nullptr);
            } else {
                // Ten characters are a date without a time. It is read as midnight and gets the
                // day format, so that no time shows; a value that does not parse stays text.
                const QString when = v.toString();
                // A date alone is a date cell.
                const QDateTime t = when.size() == 10 ? QDateTime(QDate::fromString(when, QStringLiteral("yyyy-MM-dd")), QTime(0, 0))
                                                      : QDateTime::fromString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                if (t.isValid()) {
                    lxw_datetime dt{t.date().year(),  t.date().month(),  t.date().day(),
                                    t.time().hour(), t.time().minute(), double(t.time().second())};
                    worksheet_write_datetime(sheet, at, col, &dt, when.size() == 10 ? day : stamp);
                } else {
                    text(at, col, cell.data().toString(), nullptr);
                }
            }
        }
        ++at;
    }
    // The file is put together on closing, so a failure to write shows up here. Closing also frees
    // the book with its formats, and none of them may be used afterwards.
    return workbook_close(book) == LXW_NO_ERROR;
}

// Gives the name of the written file, or an empty string when the user cancels or the export
// fails. A cancelled choice ends without a message, while a failure is reported.
QString TStatGridTools::ExportToExcel()
{
    // The user says where the workbook goes, and is told where it went.
    const QString name = AskExportFile ? AskExportFile(FView, QDir::home().filePath(QStringLiteral("звонки.xlsx")))
                                       : AskExcelFile(FView, QStringLiteral("звонки"));
    if (name.isEmpty())
        return QString();
    const bool written = ExportToExcelFile(name);
    TellExcelFile(FView, name, written);
    return written ? name : QString();
}

// Makes a checkable action, owned by the page, that shows and hides the panel with F2 while the
// focus is within the page. ABar may be null.
QAction *AddSearchPanelAction(QWidget *APage, QWidget *APanel, QToolBar *ABar)
{
    auto *a = new QAction(QStringLiteral("Поиск"), APage);
    a->setObjectName(QStringLiteral("acLeftMenu"));
    a->setToolTip(QStringLiteral("Показать/Скрыть панель поиска"));
    a->setCheckable(true);
    // Checked before the connection is made, so the panel itself is not touched here; the mark
    // assumes that it starts out visible.
    a->setChecked(true);
    a->setShortcut(Qt::Key_F2);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    APage->addAction(a);
    // The link goes one way: showing or hiding the panel by other means does not change the mark.
    QObject::connect(a, &QAction::toggled, APanel, &QWidget::setVisible);
    if (ABar)
        ABar->addAction(a);
    return a;
}
