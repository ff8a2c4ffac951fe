#pragma once
// The window of a report's dialog page: the template's controls at their places, filled with
// what the script put there; OK writes the user's choice back, Cancel stops the report.

#include <QDialog>

class TrDialog;

class TrDialogForm : public QDialog
{
    Q_OBJECT
public:
    TrDialogForm(TrDialog &Dialog, QWidget *Parent = nullptr);
    // Writes the widgets' state back into the dialog's controls.
    void Store();
    // Shows the controls' state again (after a button's handler changed it).
    void Load();

private:
    TrDialog &m_dialog;
};

// Shows the dialog modally; false when the user cancelled.
bool ShowReportDialog(TrDialog &Dialog, QWidget *Parent = nullptr);
