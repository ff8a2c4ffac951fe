/*
 * Wraps the debtor list frame in a job dialog and leaves the decision to close to that frame.
 * accept() and reject() only pass the wish on to its Ok() or Cancel(), and the OnEnd handler sets
 * _StartJob and closes the dialog.
 */
#include "debtors_job.h"

#include "payments/debtor_list.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QShowEvent>
#include <QVBoxLayout>

TfrmJTClientDebtsJob::TfrmJTClientDebtsJob(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    setObjectName(QStringLiteral("frmJTClientDebtsJob"));
    setWindowTitle(QStringLiteral("Должники"));
    auto *l = new QVBoxLayout(FBody);
    l->setContentsMargins(0, 0, 0, 0);
    frameJTClientDebts = new TframeJTClientDebts(FBody, ADB);
    l->addWidget(frameJTClientDebts);
    // The list's own OK, Cancel and Apply end the dialog; the general buttons would bypass them.
    if (auto *box = findChild<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly))
        box->hide();
    frameJTClientDebts->OnEnd = [this](bool AOk) {
        // The qualified QDialog calls below bypass the overrides; the flag also stops a nested
        // call from reaching the frame again.
        FEnding = true;
        if (AOk) {
            // Read before QDialog::accept() hides the dialog, since isVisible() is false for a
            // check box in a hidden window.
            _StartJob = cbStartJob->isVisible() && cbStartJob->isChecked();
            QDialog::accept();
        } else {
            QDialog::reject();
        }
        FEnding = false;
    };
    frameJTClientDebts->SetDialog();
    resize(1100, 680);
}

void TfrmJTClientDebtsJob::showEvent(QShowEvent *Event)
{
    const bool first = !Event->spontaneous() && !property("shown").toBool();
    TfrmJobParamsBase::showEvent(Event);
    if (first) {
        setProperty("shown", true);
        frameJTClientDebts->Refresh();
    }
}

void TfrmJTClientDebtsJob::accept()
{
    if (FEnding)
        return;
    frameJTClientDebts->Ok();
}

void TfrmJTClientDebtsJob::reject()
{
    // Escape and the window's close button take the changes back, as Cancel does.
    if (FEnding)
        return;
    frameJTClientDebts->Cancel();
}
