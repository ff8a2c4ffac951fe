#pragma once
// The bill run's statements around the making procedure: numbering what it made, and keeping
// the new bills' ids for the lists that show them.

#include <QtGlobal>

class TbuDBConnection;

class TBillRoutines
{
public:
    TBillRoutines() = delete;

    // Numbers the objects the run made, in the caller's transaction.
    static void NumerateNewObjects(TbuDBConnection *DB, qint64 NumerateIfEmpty);
    // Moves the run's bill ids from bills_tmp_r into bills_tmp, in the caller's transaction.
    static void KeepNewBills(TbuDBConnection *DB);
};
