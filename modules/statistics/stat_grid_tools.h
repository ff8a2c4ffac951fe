#pragma once
// The grid tools of a statistics result grid: a table view over a page's own result model.
//
// The toolbar and the grid's menu get the commands the suite's grids have: the columns (shown or
// hidden, widths fitted, all back), sorting by a column (a header click, and its cancel), copying
// (the cell, the selected rows, everything shown) and the export of what the grid shows to an
// .xlsx workbook. Sorting goes through a proxy, so the page maps view rows to its own rows with
// SourceRow / ViewRow.
//
// A model that wants typed cells in the workbook answers two roles besides the shown text:
// StatKindRole in its horizontal header (a TStatKind as int; Text when absent) and StatValueRole in
// its cells (the exact value: qint64, decimal text or "yyyy-MM-dd HH:mm:ss"). A column without a
// kind goes as its shown text.

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QSortFilterProxyModel;
class QAbstractItemModel;
class QTableView;
class QToolBar;
class QWidget;

// The page's "Поиск" command (F2, checked): shows and hides its search panel APanel. On ABar
// when given; the page's own shortcut either way.
QAction *AddSearchPanelAction(QWidget *APage, QWidget *APanel, QToolBar *ABar);

inline constexpr int StatKindRole = 0x0100 + 21;  // Qt::UserRole + 21
inline constexpr int StatValueRole = 0x0100 + 22; // Qt::UserRole + 22
// What a column sorts by (a number for numbers, the shown text otherwise); StatValueRole's
// value when the model gives none.
inline constexpr int StatSortRole = 0x0100 + 23;
// A column whose cells go to a workbook as numbers shown by a number format of their own: the
// format text in its horizontal header, the number (double) in each cell; a cell without one goes
// as its shown text.
inline constexpr int StatNumFormatRole = 0x0100 + 25;
inline constexpr int StatNumberRole = 0x0100 + 26;
// A column the grid shows only when asked (true in the horizontal header); "Восстановить колонки"
// hides it again.
inline constexpr int StatHiddenRole = 0x0100 + 24;

class TStatGridTools : public QObject
{
    Q_OBJECT
public:
    // Puts a sorting proxy between AView and AModel and the commands on ABar (may be null) and on
    // the returned Menu(). ACaption gives the workbook's title row (empty: none).
    TStatGridTools(QTableView *AView, QAbstractItemModel *AModel, QToolBar *ABar, std::function<QString()> ACaption);

    QTableView *View() const { return FView; }
    QSortFilterProxyModel *Proxy() const { return FProxy; }
    // The grid tools' submenu, for the grid's popup menu.
    QMenu *Menu() const { return FMenu; }
    // A view row to the model's row and back (-1 when there is none).
    int SourceRow(int AViewRow) const;
    int ViewRow(int ASourceRow) const;

    // The shown rows in their order and the shown columns in theirs, as the text of the grid, tab
    // separated, one line a row, the header first when AHeader.
    QString ShownText(bool ASelectedOnly, bool AHeader) const;
    // Writes what the grid shows to AFileName: a title row when the caption is not empty, the
    // header row, then the rows; a sheet is continued on the next when full. False when the file
    // cannot be written.
    bool ExportToExcelFile(const QString &AFileName) const;
    // Asks for the file and writes it; the file's name, empty when nothing was written.
    QString ExportToExcel();
    // Where the workbook goes: the save dialog by default; empty when the user cancels.
    static inline std::function<QString(QWidget *AOwner, const QString &AProposed)> AskExportFile;

    QAction *acFields = nullptr, *acFAutoFit = nullptr, *acFResetAll = nullptr, *acCancelSort = nullptr,
            *acCopyCell = nullptr, *acCopyRow = nullptr, *acCopyAll = nullptr, *acExportToExcel = nullptr;
    QMenu *smiColumns = nullptr;

signals:
    // The user showed columns (from the columns menu or by restoring them): a page that leaves
    // hidden columns unfilled fills them.
    void ColumnsShown();

private:
    void FillColumnsMenu();

    QTableView *FView;
    QAbstractItemModel *FModel;
    QSortFilterProxyModel *FProxy;
    QMenu *FMenu;
    std::function<QString()> FCaption;
    QByteArray FInitialLayout;
};
