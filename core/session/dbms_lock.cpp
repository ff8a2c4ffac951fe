/*
 * Takes and releases named database locks by running three metadata-bound routines and turning
 * their result codes into exceptions. AllocateDbmsLock changes a name into a handle, and the
 * request and release work on that handle. DbmsLockRequest and DbmsLockRelease combine these steps
 * and use the caller's handle as the state: a non-empty handle is what DbmsLockRelease acts on.
 */
#include "session/dbms_lock.h"

#include "containers/container_database.h"
#include "containers/procedures.h"

namespace {

QString requestMessage(int code)
{
    switch (code) {
    case 0: return QStringLiteral("success");
    case 1: return QStringLiteral("timeout");
    case 2: return QStringLiteral("deadlock");
    case 3: return QStringLiteral("parameter error");
    case 4: return QStringLiteral("already own lock");
    case 5: return QStringLiteral("illegal lockhandle");
    default: return QStringLiteral("unknown return value: %1").arg(code);
    }
}

// Kept apart from requestMessage because code 4 has the opposite meaning here: the lock is not
// owned, rather than already owned.
QString releaseMessage(int code)
{
    switch (code) {
    case 0: return QStringLiteral("success");
    case 3: return QStringLiteral("parameter error");
    case 4: return QStringLiteral("don't own lock");
    case 5: return QStringLiteral("illegal lockhandle");
    default: return QStringLiteral("unknown return value: %1").arg(code);
    }
}

int resultOf(TbuFunction *f)
{
    // The function's return value is read like a parameter, under the name "result", and is valid
    // after Execute.
    return f->ParamByName(QStringLiteral("result"))->AsInteger();
}

} // namespace

EDbmsLockRequest::EDbmsLockRequest(int AReturnValue) : EDbmsLockError(AReturnValue, requestMessage(AReturnValue)) {}

EDbmsLockRelease::EDbmsLockRelease(int AReturnValue) : EDbmsLockError(AReturnValue, releaseMessage(AReturnValue)) {}

void AllocateDbmsLock(TbuDatabase &ADatabase, const QString &ALockName, QString &ALockHandle)
{
    TbuProcedure *p = ADatabase.GetProcedure(QStringLiteral("dbms_lock_allocate"));
    // Reset comes before the parameters are set, so that the values of this call are the ones
    // Execute uses.
    p->Reset();
    p->ParamByName(QStringLiteral("lockname"))->SetAsString(ALockName);
    p->Execute(TbuDBQueryOptions());
    ALockHandle = p->ParamByName(QStringLiteral("lockhandle"))->AsString();
}

void RequestDbmsLock(TbuDatabase &ADatabase, const QString &ALockHandle, int ATimeOutSecs, bool CanBeOwned)
{
    TbuFunction *f = ADatabase.GetFunction(QStringLiteral("dbms_lock_request"));
    f->Reset();
    f->ParamByName(QStringLiteral("lockhandle"))->SetAsString(ALockHandle);
    f->ParamByName(QStringLiteral("timeout"))->SetAsInteger(ATimeOutSecs);
    f->Execute(TbuDBQueryOptions());
    const int r = resultOf(f);
    // Code 4 means this session already holds the lock. With CanBeOwned false it raises, so a
    // caller can't mistake an earlier lock for a new one.
    if (r == 0 || (r == 4 && CanBeOwned))
        return;
    throw EDbmsLockRequest(r);
}

void ReleaseDbmsLock(TbuDatabase &ADatabase, const QString &ALockHandle, bool MustBeOwned)
{
    TbuFunction *f = ADatabase.GetFunction(QStringLiteral("dbms_lock_release"));
    f->Reset();
    f->ParamByName(QStringLiteral("lockhandle"))->SetAsString(ALockHandle);
    f->Execute(TbuDBQueryOptions());
    const int r = resultOf(f);
    if (r == 0 || (r == 4 && !MustBeOwned))
        return;
    throw EDbmsLockRelease(r);
}

bool DbmsLockRequest(TbuDatabase &ADatabase, QString &ALockHandle, const QString &ALockName, int ATimeOutSecs)
{
    AllocateDbmsLock(ADatabase, ALockName, ALockHandle);
    try {
        // CanBeOwned is false, so a second request for a lock the session still holds raises with
        // code 4 instead of returning true.
        RequestDbmsLock(ADatabase, ALockHandle, ATimeOutSecs, false);
    } catch (const EDbmsLockRequest &e) {
        // Code 1, the time-out, is the one expected refusal and becomes false; a deadlock (2), for
        // example, is passed on.
        if (e.ReturnValue() != 1)
            throw;
        ALockHandle.clear();
        return false;
    }
    return true;
}

bool DbmsLockRelease(TbuDatabase &ADatabase, QString &ALockHandle)
{
    if (ALockHandle.isEmpty())
        return false;
    ReleaseDbmsLock(ADatabase, ALockHandle, true);
    // Clearing comes after the release has succeeded; a second call with the same variable then
    // returns false without going to the database.
    ALockHandle.clear();
    return true;
}
