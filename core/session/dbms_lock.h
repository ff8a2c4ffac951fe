#pragma once
// Named locks between sessions of this or another program, on this or another workstation,
// through the database's lock service (dbms_lock over the server's advisory locks). A lock is
// held by the server session and dropped with it, also when the program dies.
//
// The service is reached through the procedures the metadata binds: dbms_lock_allocate,
// dbms_lock_request and dbms_lock_release of the container database; locks are always taken
// in exclusive mode. A caller takes a lock with DbmsLockRequest, keeps the handle, and gives
// it back with DbmsLockRelease.

#include "ground/exceptions.h"

#include <QString>

class TbuDatabase;

// A result code of the lock service that the call does not accept.
class EDbmsLockError : public Exception
{
public:
    EDbmsLockError(int AReturnValue, const QString &AMessage) : Exception(AMessage), FReturnValue(AReturnValue) {}
    int ReturnValue() const { return FReturnValue; }

private:
    int FReturnValue;
};

class EDbmsLockRequest : public EDbmsLockError
{
public:
    explicit EDbmsLockRequest(int AReturnValue);
};

class EDbmsLockRelease : public EDbmsLockError
{
public:
    explicit EDbmsLockRelease(int AReturnValue);
};

// The handle the service gives for a lock name (the same name, the same handle). No commit.
void AllocateDbmsLock(TbuDatabase &ADatabase, const QString &ALockName, QString &ALockHandle);
// Waits at most ATimeOutSecs seconds for the lock (0: does not wait). Raises EDbmsLockRequest
// for every result but success, and but "already own" with CanBeOwned.
void RequestDbmsLock(TbuDatabase &ADatabase, const QString &ALockHandle, int ATimeOutSecs, bool CanBeOwned);
// Raises EDbmsLockRelease for every result but success, and but "don't own" without MustBeOwned.
void ReleaseDbmsLock(TbuDatabase &ADatabase, const QString &ALockHandle, bool MustBeOwned);
// Takes the named lock into ALockHandle: true; false with an empty handle on a time-out. Other
// errors are raised with the handle left set.
bool DbmsLockRequest(TbuDatabase &ADatabase, QString &ALockHandle, const QString &ALockName, int ATimeOutSecs);
// Gives the lock back and clears the handle: true; false (and nothing called) for an empty
// handle. An error of the release is raised with the handle left set.
bool DbmsLockRelease(TbuDatabase &ADatabase, QString &ALockHandle);
