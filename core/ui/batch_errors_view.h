#pragma once
// The window that lists the rows a checking batch apply could not write, grouped by the failed
// operation and then by the message; OK keeps what succeeded, Cancel goes back.

#include "containers/container_buffer.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

class TfrmBatchErrorsView : public QDialog
{
    Q_OBJECT
public:
    TfrmBatchErrorsView(QWidget *AOwner, const TShowBatchErrorsOptions &AOptions);

    QWidget *pnlMain = nullptr;
    QLabel *TntLabel1 = nullptr;
    QPushButton *btnMore = nullptr;
    QWidget *pnlRecords = nullptr;
    QWidget *pnlChoice = nullptr;
    QLabel *TntLabel2 = nullptr;
    QLabel *TntLabel3 = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    // The failed rows: operation, then message, then the row's visible values.
    QTreeWidget *Frame = nullptr;

    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool V);

private:
    void FillRecords();
    TShowBatchErrorsOptions FOptions;
    bool FExpanded = false;
};

// Shows the window modally; true when it was closed with OK.
bool ShowBatchErrors(QWidget *AOwner, const TShowBatchErrorsOptions &AOptions);
// Makes the checking batch apply ask through this window.
void InstallBatchErrorsView();
