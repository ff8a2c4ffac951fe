/*
 * Keeps nested wait-cursor counts in one function-local state and runs each change of a count
 * through Reapply, which works out the wanted cursor and hands it to the plugged-in applier.
 */
#include "base/wait_cursor.h"

namespace {

struct TWaitCursorState
{
    int Busy = 0;
    int AppStart = 0;
    int Suspend = 0;
    std::function<void(TWaitCursorKind)> Applier;
};

TWaitCursorState &State()
{
    static TWaitCursorState state;
    return state;
}

TWaitCursorKind Wanted(const TWaitCursorState &s)
{
    // Suspension outranks both counts, and Busy outranks AppStart: with Busy 1 and AppStart 2 the
    // answer is Busy, and raising Suspend to 1 makes it Normal.
    if (s.Suspend > 0 || (s.Busy <= 0 && s.AppStart <= 0))
        return TWaitCursorKind::Normal;
    return s.Busy > 0 ? TWaitCursorKind::Busy : TWaitCursorKind::AppStart;
}

void Reapply()
{
    TWaitCursorState &s = State();
    if (s.Applier)
        s.Applier(Wanted(s));
    // An unpaired end must not leave a debt for the next begin.
    if (s.Busy < 0)
        s.Busy = 0;
    if (s.AppStart < 0)
        s.AppStart = 0;
}

} // namespace

void BeginWaitCursor()
{
    ++State().Busy;
    Reapply();
}

void EndWaitCursor()
{
    --State().Busy;
    Reapply();
}

void BeginAppStartCursor()
{
    ++State().AppStart;
    Reapply();
}

void EndAppStartCursor()
{
    --State().AppStart;
    Reapply();
}

void SuspendWaitCursor()
{
    ++State().Suspend;
    Reapply();
}

void ResumeWaitCursor()
{
    --State().Suspend;
    Reapply();
}

int WaitCursorBusyCount()
{
    return State().Busy;
}

int WaitCursorAppStartCount()
{
    return State().AppStart;
}

int WaitCursorSuspendCount()
{
    return State().Suspend;
}

TWaitCursorKind CurrentWaitCursor()
{
    return Wanted(State());
}

void SetWaitCursorApplier(std::function<void(TWaitCursorKind)> Applier)
{
    State().Applier = std::move(Applier);
    // Called at once, so that a new applier also learns of counts raised before it was set.
    Reapply();
}
