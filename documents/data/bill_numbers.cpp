// The numbers of payment documents (see the header).
#include "data/bill_numbers.h"

#include "base/db_connection.h"

#include <QStringList>
#include <QVariant>

// Passes the ids as one array literal, so 5 and 7 travel as {5,7}, to a single database function,
// then commits and returns its count.
int TBillNumbers::Clear(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    QStringList ids;
    for (qint64 id : AIds)
        ids << QString::number(id);
    try {
        const int n = int(ADB->Select(QStringLiteral("select bvx_bill.clear_bill_numbers(cast(:1 as bigint[]))"),
                                      QVariantList{QStringLiteral("{%1}").arg(ids.join(u','))})
                              .toLongLong());
        ADB->Commit();
        return n;
    } catch (...) {
        // Ends an open transaction before the error goes on.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}
