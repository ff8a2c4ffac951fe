#pragma once
// The report scripts' functions of the "Brovix" category that ask the user about the rows of a
// report data set: several rows ticked (SelectObjects), one row of a tree (SelectTreeItem), the
// rows in a window (ViewDataSet) or exported to a file (ExportDataSet); and the service groups of
// a client (SelectServiceGroupID). Keys come back as plain values joined by ",": a template binds
// them as a list, never pastes them into its SQL.

#include "containers/container_types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TbuRecordSet;

// One modal question over rows.
struct TScriptRowsDialog
{
    enum TKind { rdCheck, rdTree, rdView };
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

// Adds the functions to the program's script vocabulary, once.
void RegisterScriptFunctions();
