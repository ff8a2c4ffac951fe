#pragma once
// The work date: a date-time the user chooses to work on instead of the clock, one per
// program, lost on exit. While it is set it replaces "now" in the program, and the server
// session gets it too (bvx_session.set_work_date; its routines read bvx_session.work_date(),
// while sysdate stays the real time).

#include "base/phisical_fields.h"

#include <QVariant>

class TBrovixConnection;

// The work date-time, or the clock's date and time when none is set.
TDateTime WorkDateTime();
// The work date's day, or today.
TDateTime WorkDate();
// The work date-time for bind variables: null when none is set.
QVariant GetVarDateTime();
bool IsCustomWorkDate();
// Stores the work date-time (0 clears it) and sends it to ASession's server session.
void SetCustomWorkDate(TDateTime ACustomWorkDateTime, TBrovixConnection *ASession);
// Sends the stored work date (null when none) to the server session, when the connection is
// open and the schema has bvx_session.set_work_date. Outside a transaction it is sent on its
// own, committed by the server alone, so that no later rollback takes it back; inside one it
// joins the caller's transaction without committing it. The data module sends it again after
// each registration of a new server session.
void SendWorkDate(TBrovixConnection *ASession);
// Both bounds are 0 (open) or hold the work date-time between them.
bool IsNowInRange(TDateTime Date1, TDateTime Date2);

// The value of "now" in date, date-time and time cells: the clock, or, while a work date is
// set, the work date's day with the clock's time of day.
TDateTime WorkDateNow();
// Points the cells' "now" at WorkDateNow, and back at the default clock.
void InstallWorkDateNowHook();
void RemoveWorkDateNowHook();
