#pragma once
// "Протоколируемые объекты": which columns of which tables the change history logs. The ticks
// stay in a buffer until Apply or OK, which write them and rebuild the triggers as one unit.
// "Протокол изменения объектов": the change history by period, table, column and old value.

#include "dbtools/data/db_tools.h"

#include <QDialog>

class QAction;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TbuDBConnection;

class TfrmLgTables : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLgTables(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB);
    bool SelectTable(const QString &ATable);
    // Ticks or unticks a column of the current table; false when it is not in the list.
    bool SetColumnChecked(const QString &AColumn, bool AChecked);
    QStringList ShownColumns() const;
    QString TableStatus(const QString &ATable) const;
    bool Modified() const { return FBuffer != FSource; }
    // Writes the buffer and rebuilds the triggers; the lists are read again.
    void Apply();

    QTreeWidget *frameLgTables = nullptr, *frameLgTableFields = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnApply = nullptr;
    QAction *acCheckAll = nullptr, *acUncheckAll = nullptr, *acInvert = nullptr;

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    void LoadTables();
    void LoadColumns();
    void UpdateStatus();
    TbuDBConnection *FDB = nullptr;
    QList<TLgTable> FTables;
    QMap<QString, QSet<QString>> FSource, FBuffer;
    QStringList FPkFieldNames;
    bool FFilling = false, FClosing = false;
};

// Brings the open window to the front or opens one.
TfrmLgTables *ShowLgTables(QWidget *AOwner, TbuDBConnection *ADB);

class TfrmLgHistoryInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLgHistoryInfo(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB);
    void Find();
    // Shows the rows found, grouped when a grouping is on.
    void ShowRows(const QList<TLgHistoryRow> &ARows);
    QList<TLgHistoryRow> Rows() const { return FRows; }
    // Groups the rows by a column of the grid (-1: no grouping).
    void GroupBy(int AColumn);
    int GroupColumn() const { return FGroupColumn; }
    // Keeps the period under "begin_date" and "end_date" of the window's section.
    void done(int R) override;

    QDateEdit *edBegin = nullptr, *edEnd = nullptr;
    QComboBox *cbTable = nullptr, *cbField = nullptr;
    QLineEdit *edValue = nullptr;
    QAction *acFind = nullptr, *acGroupByField = nullptr, *acCancelGroup = nullptr;
    QTreeWidget *grHistory = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TbuDBConnection *FDB = nullptr;
    QList<QPair<QString, QString>> FTables;
    QList<TLgHistoryRow> FRows;
    int FGroupColumn = -1;
};
