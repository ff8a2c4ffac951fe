#pragma once
// A read-only grid over the rows of one select, shared by the history, control-list and RADIUS
// windows: the select's columns by position, some shown, optionally grouped by one column, with
// the record-value window of a row and the single-instance showing of a window.

#include <QList>
#include <QPointer>
#include <QString>
#include <QTreeWidget>
#include <QVariant>
#include <QWidget>

#include <functional>

class TbuDBConnection;

class TRowsGrid : public QTreeWidget
{
    Q_OBJECT
public:
    struct Column
    {
        QString Name, Caption;
        bool Visible = true;
    };
    explicit TRowsGrid(QWidget *Parent = nullptr);

    void SetColumns(const QList<Column> &AColumns);
    const QList<Column> &Columns() const { return FColumns; }
    void SetColumnVisible(const QString &AName, bool AVisible);
    bool ColumnVisible(const QString &AName) const;
    QString ColumnCaption(const QString &AName) const;
    void SetColumnCaption(const QString &AName, const QString &ACaption);

    // Re-reads the rows; the select returns the columns in the order set. The current row stays on
    // the same key (the first column) where it is still there.
    void Load(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams);
    void ClearRows();

    // Groups the rows under one item per value of the column; an empty name shows them flat.
    void SetGroupBy(const QString &AName);
    QString GroupBy() const { return FGroupBy; }

    int RowCount() const { return FRows.size(); }
    QVariant Value(int ARow, const QString &AName) const;
    int CurrentRow() const;
    void SetCurrentRow(int ARow);
    // Rows of the selected items; a selected group item gives every row under it.
    QList<int> SelectedRows() const;

    // The record-value window ("Значение записи") of the row, every column with its value.
    void ShowRecord(int ARow, bool AShowKey);

signals:
    void currentRowChanged(int ARow);

private:
    void Rebuild();
    int IndexOf(const QString &AName) const;
    QList<Column> FColumns;
    QList<QVariantList> FRows;
    QString FGroupBy;
};

class QAction;
class QLabel;
class QToolBar;
class TswTBPeriod;

// A window of one grid with a toolbar ("Обновить", "Просмотр"), an optional period selector on the
// toolbar and its period kept in the settings store under the window's section as "period".
class TRowsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TRowsWindow(const QString &AName, QWidget *Parent = nullptr);
    ~TRowsWindow() override;
    virtual void Setup(TbuDBConnection *ADB);
    // Re-reads the rows; errors reach the user through the error display, the rows stay.
    void Refresh();
    TbuDBConnection *DB() const { return FDB; }

    QToolBar *tbData = nullptr;
    QLabel *lblCaption = nullptr;
    TRowsGrid *grid = nullptr;
    TswTBPeriod *FPeriod = nullptr;
    QAction *acRefresh = nullptr, *acView = nullptr;
    bool ShowKeyInView = true;

protected:
    // Places the period selector on the toolbar (after the caption label when there is one).
    void AddPeriod(const QString &ALabel, int APreset, bool ADateTime);
    virtual void DoRefresh() = 0;
    // Runs AWork; an error is shown and swallowed (the window keeps its rows).
    bool Guarded(const std::function<void()> &AWork);

private:
    TbuDBConnection *FDB = nullptr;
};

// Text of a value as the grids show it (dates as dd.MM.yyyy hh:mm:ss, a midnight as the day alone).
QString RowsGridText(const QVariant &AValue);

// Shows the single window of its kind over AParent, created by AMake the first time.
template <class T, class Make>
T *ShowSingleWindow(QPointer<T> &AWindow, Make AMake)
{
    if (!AWindow) {
        AWindow = AMake();
        AWindow->setWindowFlag(Qt::Window);
        AWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    AWindow->show();
    AWindow->raise();
    AWindow->activateWindow();
    return AWindow;
}
