// The debtor files' processing (see the header).
#include "imports/data/debtor_files.h"

#include "base/db_connection.h"

#include <QStringList>
#include <QVariant>

namespace TDebtorFiles {

// The ids travel as one PostgreSQL array literal, {5,7} for two ids and {} for none.
void Process(TbuDBConnection *ADB, int AKind, const QList<qint64> &AIds)
{
    QStringList ids;
    for (const qint64 id : AIds)
        ids << QString::number(id);
    try {
        ADB->Execute(QStringLiteral("call bvx_imp.imp_client_debts(:1, cast(:2 as bigint[]))"),
                     QVariantList{qint64(AKind), u'{' + ids.join(u',') + u'}'}, TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        // A failure may leave no transaction open, so that is checked first; the original
        // exception then goes on to the caller.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

} // namespace TDebtorFiles
