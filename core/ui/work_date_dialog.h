#pragma once
// The dialog in which the user sets or clears the work date of the program.

class QWidget;
class TBrovixConnection;

// Asks a date-time (empty clears the work date) and sets it in the program and in ASession's
// server session; false, and nothing changed, on cancel.
bool InputWorkDate(TBrovixConnection *ASession, QWidget *AOwner = nullptr);
