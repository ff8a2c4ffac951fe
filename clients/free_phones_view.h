#pragma once
// The free numbers in the record-set viewer; apart since the viewer's header clashes with names
// the main window's units use.
class QWidget;
void ShowFreePhones(QWidget *Owner);
