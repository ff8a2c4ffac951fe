#pragma once
// The process-wide wait-cursor counters.
//
// A busy count (hourglass), a background-work count (arrow with hourglass) and a suspend
// count (normal cursor while a message box is shown during long work). The counts live here;
// the user-interface layer plugs in the routine that actually changes the screen cursor.
// User-interface thread only.

#include <functional>

enum class TWaitCursorKind { Normal, Busy, AppStart };

void BeginWaitCursor();
void EndWaitCursor();
void BeginAppStartCursor();
void EndAppStartCursor();
void SuspendWaitCursor();
void ResumeWaitCursor();

// The busy cursor for the lifetime of a scope.
class TWaitCursorGuard
{
public:
    TWaitCursorGuard() { BeginWaitCursor(); }
    ~TWaitCursorGuard() { EndWaitCursor(); }
    TWaitCursorGuard(const TWaitCursorGuard &) = delete;
    TWaitCursorGuard &operator=(const TWaitCursorGuard &) = delete;
};

int WaitCursorBusyCount();
int WaitCursorAppStartCount();
int WaitCursorSuspendCount();
// The cursor the counts ask for now.
TWaitCursorKind CurrentWaitCursor();

// Called with the wanted cursor every time the counts change. Normal means the cursor that was
// in force when the first count was raised.
void SetWaitCursorApplier(std::function<void(TWaitCursorKind)> Applier);
