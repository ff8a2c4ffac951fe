#pragma once
// What the group-operation screens of this folder share: one run in one transaction, and the grid.

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"

#include <QTreeWidget>

namespace groupops_p {

// Rolls back what the run did when it failed, and reports the first error.
template <class F>
bool InOneTransaction(QWidget *AOwner, TbuDBConnection *ADB, F &&AWork)
{
    try {
        if (!AWork()) {
            ADB->Rollback();
            return false;
        }
        ADB->Commit();
        return true;
    } catch (const Exception &e) {
        try {
            ADB->Rollback();
        } catch (...) {
            // the first error is the one to tell
        }
        ErrorDlg(AOwner, e.Message(), {bvx_mbOK});
        return false;
    }
}

// The same under the progress window of the caption, its status line set first; the error is
// told once the window has closed.
template <class F>
bool InOneTransactionWithProgress(QWidget *AOwner, TbuDBConnection *ADB, const QString &ACaption, const QString &AStatus,
                                  F &&AWork)
{
    bool ok = false;
    QString error;
    ExecuteWithProgress(AOwner, ACaption, [&](TfrmProgress *AForm, qint32 &) {
        AForm->SetStatus(AStatus);
        try {
            ok = AWork();
            if (ok)
                ADB->Commit();
            else
                ADB->Rollback();
        } catch (const Exception &e) {
            ok = false;
            error = e.Message();
            try {
                ADB->Rollback();
            } catch (...) {
                // the first error is the one to tell
            }
        }
    });
    if (!error.isEmpty())
        ErrorDlg(AOwner, error, {bvx_mbOK});
    return ok;
}

inline QTreeWidget *MakeGrid(QWidget *AParent, const QString &AName, const QStringList &AHeader)
{
    auto *g = new QTreeWidget(AParent);
    g->setObjectName(AName);
    g->setRootIsDecorated(false);
    g->setHeaderLabels(AHeader);
    g->setAlternatingRowColors(true);
    g->setUniformRowHeights(true);
    return g;
}

} // namespace groupops_p
