#pragma once
// The report commands of bxPos's "Дополнительно": one action per report kind, each opening (or
// bringing forward) its window tied to the main window's client and jumps.

#include "payments/data/pos_reports.h"

#include <QString>

class QAction;
class QMenu;
class TfrmMain;

// The action's name and menu caption of a kind (empty for a kind without a command).
QString PosReportActionName(TPosReport AKind);
QString PosReportMenuCaption(TPosReport AKind);
// Adds the kind's action to the menu; a client kind beeps without a current client.
QAction *AddPosReportAction(QMenu *AMenu, TfrmMain *AMain, TPosReport AKind);
