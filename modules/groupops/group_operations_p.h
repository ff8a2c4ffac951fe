#pragma once
// What the group-operation screens of this folder share: one run in one transaction, and the grid.

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "ui/message_dialog.h"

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
