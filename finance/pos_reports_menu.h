#pragma once
// The reports menu of bxPos: one item per report kind over all clients, each opening (or bringing
// forward) its window tied to the main window's client and jumps, and the settings item.

class QMenu;
class TfrmMain;

void BuildPosReportsMenu(QMenu *AMenu, TfrmMain *AMain);
