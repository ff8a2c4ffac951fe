#pragma once
// The read-only entries of the selected documents under the documents tab (the editor has its
// own list): each entry in its service's currency and in the document's, pictures for incorrect, manual and
// negative entries, a viewer of one entry and the journal of the operational account of the
// chosen entries.

#include "bills/data/bill_entries.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QTableWidget;
class QToolBar;

class TframeBillEntriesView : public QWidget
{
    Q_OBJECT
public:
    explicit TframeBillEntriesView(QWidget *AParent = nullptr);

    // Replaces the documents and reads their entries; none reads nothing.
    void SetBillIDs(const QList<qint64> &AIds);
    const QList<qint64> &BillIDs() const { return FBillIds; }
    void Refresh();
    const QList<TBillEntries::TRow> &Rows() const { return FRows; }
    // The current entry (-1 without one) and the ids of the selected ones.
    int CurrentRow() const;
    QList<qint64> SelectedEntryIds() const;

    void acViewExecute();
    void acSoperExecute();
    // The viewer and the journal, replaced by tests.
    std::function<void(QDialog &)> ShowViewer;
    std::function<void(const QList<qint64> &AEntryIds)> ShowJournal;

    // Column of the grid by its caption (-1 when none).
    int Column(const QString &ACaption) const;

    QToolBar *tbEntries = nullptr;
    QAction *acView = nullptr, *acSoper = nullptr;
    QTableWidget *tvEntries = nullptr;
    QLabel *lblTotals = nullptr;

private:
    void UpdateActions();

    QList<qint64> FBillIds;
    QList<TBillEntries::TRow> FRows;
};

// "Значение записи" of one entry: each column's caption with the entry's value, and its id.
class TfrmViewBillEntry : public QDialog
{
    Q_OBJECT
public:
    TfrmViewBillEntry(const QStringList &ACaptions, const QStringList &AValues, qint64 AId, const QString &ATitle,
                      QWidget *AParent = nullptr);
    QTableWidget *vstRecord = nullptr;
};
