#pragma once
// Writes of a container that go through the database's routines instead of generated DML: a
// table that staff may not write directly is changed by routines that check the right first.
// A module registers the statements by the container's table name (RefName); the posting code
// runs them in place of its own insert, update and delete, in the same transaction and with the
// same commit. One statement a kind, so that a write is whole or nothing. Each names the record's fields as binds, ":field" for the record
// written (the new one of an update) and ":old_field" for the record as loaded; a statement
// that returns a row writes its columns back into the fields of the same names (a new key).

#include "base/db_connection.h"
#include "containers/container_types.h"

#include <QString>

class TbuDataContainer;

struct TbuWriteRoutines
{
    QString Insert;
    QString Update;
    QString Delete;
};

enum TbuWriteKind { wkInsert, wkUpdate, wkDelete };

void RegisterWriteRoutines(const QString &ARefName, const TbuWriteRoutines &ARoutines);
void UnregisterWriteRoutines(const QString &ARefName);
// The statement of one kind for the container's table; empty when none is registered (the
// container then writes as before).
QString FindWriteRoutine(const TbuDataContainer *AContainer, TbuWriteKind AKind);
// Runs the statement over ANewRec (":field") and AOldRec (":old_field"; a delete passes its record
// as both) with the options' commit. A bind that names no field of the container raises before it runs.
void RunWriteRoutine(TbuDataContainer *AContainer, const QString &AStatement, TbuRecord ANewRec, TbuRecord AOldRec,
                     TbuDBQueryOptions AOptions);
