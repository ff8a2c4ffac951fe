#pragma once
// The broken usage records of one service class loaded in a period (at most "max_records" of
// the settings): the operator returns the selected ones to loading, where their lines are read
// again by their source's protocol, or deletes them.

#include "billing/data/unknown_routines.h"

#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;
class TbuDBConnection;

class TframeBrokenCDRs : public QWidget
{
    Q_OBJECT
public:
    explicit TframeBrokenCDRs(QWidget *Parent = nullptr);
    // Columns of the direction, the call type and the last write.
    static constexpr int kColDirection = 14, kColCallType = 15, kColLastDt = 16;
    void Setup(TbuDBConnection *ADB);
    void Refresh();
    void SetServiceClass(const QString &AClass);
    void SetPeriod(const QDate &AFrom, const QDate &ATo);
    QList<TBrokenRecord> Records() const { return FRecords; }
    // The selected records, or the focused one when none is selected.
    QList<qint64> ChosenIds() const;
    bool SelectRecord(qint64 AId);
    // Corrects the focused record's line.
    void EditRecord();
    void ReturnRecords();
    void DeleteRecords();
    void UpdateActions();

    QComboBox *cmbServiceClass = nullptr;
    QDateEdit *edDateFrom = nullptr, *edDateTo = nullptr;
    QAction *acReturn = nullptr, *acDelete = nullptr, *acRefresh = nullptr, *acEdit = nullptr;
    // Asks for the corrected line; false when cancelled. The default is an input dialog.
    std::function<bool(QWidget *Owner, QString &ALine)> AskLine;
    QTableWidget *grdData = nullptr;
    QLabel *lbCount = nullptr;

private:
    TbuDBConnection *FDB = nullptr;
    QList<TBrokenRecord> FRecords;
    QString FCurrentServiceClass;
};

// The single window of the broken records.
TframeBrokenCDRs *ShowBrokenCDRs(QWidget *AMainWindow, TbuDBConnection *ADB);
