#pragma once
// One unit of work on the session's connection: committed at the end, rolled back on the first
// error, which is the one reported.

#include "base/db_connection.h"

template <class F>
void InOneTransaction(TbuDBConnection *ADB, F &&AWork)
{
    ADB->StartTransaction();
    try {
        AWork();
        ADB->Commit();
    } catch (...) {
        try {
            ADB->Rollback();
        } catch (...) {
            // the first error is the one to report
        }
        throw;
    }
}
