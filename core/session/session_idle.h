#pragma once
// The idle procedures of the session: registered in order, run at the connection's idle moments
// (never nested), each failure logged and shown without stopping the others.

#include "session/session.h"

#include <vector>

class TSessionIdleWork
{
public:
    explicit TSessionIdleWork(TBrovixConnectionPrivate &D) : d(D) {}

    void RegDBIdleProc(const TDBIdleProc &Proc);
    void UnRegDBIdleProc(const TDBIdleProc &Proc);
    void UnRegAllNotifyEvents();
    int IdleProcCount() const { return int(FIdleProcsList.size()); }
    void DoTimerIdle(TbuDBConnection *Sender);

    std::vector<TDBIdleProc> FIdleProcsList;
    bool FIsOnIdle = false;

private:
    TBrovixConnectionPrivate &d;
    // One serial per idle cell, in step with FIdleProcsList: a run skips cells removed under it.
    std::vector<quint64> FIdleProcSerials;
    quint64 FNextIdleProcSerial = 0;
};
