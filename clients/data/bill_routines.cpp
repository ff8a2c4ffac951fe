/*
 * Runs two fixed statements on the connection passed in, neither of which commits.
 */
#include "data/bill_routines.h"

#include "base/db_connection.h"

void TBillRoutines::NumerateNewObjects(TbuDBConnection *DB, qint64 NumerateIfEmpty)
{
    DB->Execute(QStringLiteral("call bvx_numerate.numerate_objects(0, 0, :1)"), QVariantList{NumerateIfEmpty}, {});
}

void TBillRoutines::KeepNewBills(TbuDBConnection *DB)
{
    // Emptying bills_tmp first drops ids left there before; distinct stores a bill repeated in
    // bills_tmp_r once.
    DB->Execute(QStringLiteral("begin\ndelete from bills_tmp;\ninsert into bills_tmp (bill_id) select distinct bill_id "
                               "from bills_tmp_r;\ndelete from bills_tmp_r;\nend;"),
                QVariantList{}, {});
}
