#pragma once
// The report scripts' functions of the "Brovix" category that ask the user about the rows of a
// report data set: several rows ticked (SelectObjects), one row of a tree (SelectTreeItem), the
// rows in a window (ViewDataSet, TbvxDataSetView) or exported to a file (ExportDataSet,
// TbvxDataSetExport); and the service groups of a client (SelectServiceGroupID). Keys come back
// as plain values joined by ",": a template binds them as a list, never pastes them into its SQL.

#include "containers/container_types.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TbuRecordSet;
class TbvxCustomContainer;
class TswDataFrameWrapper;

// One modal question over rows.
struct TScriptRowsDialog
{
    enum TKind { rdCheck, rdTree };
    TKind Kind = rdCheck;
    QString Caption;
    TbuRecordSet *Rows = nullptr;
    QStringList DisplayFields;        // rdCheck: one field; rdTree: the fields shown
    QString IDField, ParentIDField;   // a tree of the rows themselves when both are set
    QList<TbuRecord> Checked;         // rdCheck: in the ticks to show, out the ticks in the list's order
    TbuRecord Current = nullptr;      // rdTree: in the row to focus, out the row chosen
};

// The dialogs; true on OK. Tests replace them.
extern std::function<bool(TScriptRowsDialog &)> ScriptRowsDialogHook;
// The export dialog over rows with a title and the settings section of the running report.
extern std::function<void(TbuRecordSet *ARows, const QString &ATitle, const QString &ASection)> ScriptExportHook;

// A report data set in a modal grid window. While the window is open the data set's container
// goes by the data set's name (the grid keeps its layout under it) and by the header as its
// caption; the window keeps its layout per report.
class TbvxDataSetView
{
public:
    TbvxDataSetView();
    ~TbvxDataSetView();

    QPointer<TbvxCustomContainer> DataSet;
    QString Header, IDField, ParentIDField;
    // A double click (or Enter) on a row: the row is the data set's current record first.
    std::function<void(TbvxDataSetView *Sender)> OnDblClick;

    // ASection: the running report's settings section, empty outside a catalogue report.
    // True when the window closed by OK.
    bool Execute(const QString &ASection = QString());
    bool InUse() const { return bool(FRecords); }
    // The field of the focused column while the window is open, else empty.
    QString FocusedFieldName() const;
    TswDataFrameWrapper *Frame() const;
    // The row the default action runs on (the grid's current one).
    void RowAction();

private:
    std::unique_ptr<TbuRecordSet> FRecords;
    QString FSectionName;
    QPointer<TswDataFrameWrapper> FFrame;
};

// Adds the functions to the program's script vocabulary, once.
void RegisterScriptFunctions();
