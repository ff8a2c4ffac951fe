#pragma once
// The bill run's statements around the making procedure: numbering what it made, and keeping
// the new bills' ids for the lists that show them.

#include <QtGlobal>

class TbuDBConnection;

class TBillRoutines
{
public:
    TBillRoutines() = delete;

    // Numbers the documents listed in bills_tmp, in the caller's transaction; with
    // NumerateIfEmpty 1 also those with a zero total.
    static void NumerateNewObjects(TbuDBConnection *DB, qint64 NumerateIfEmpty);
    // Replaces the list in bills_tmp by the run's bill ids from bills_tmp_r, in the caller's
    // transaction.
    static void KeepNewBills(TbuDBConnection *DB);
};
