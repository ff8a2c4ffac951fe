#pragma once
// The units of work of the document operations and registries: id arrays as the routines take and
// give them, a write unit that opens with a write and commits or rolls back whole, and reads that
// leave no transaction of their own behind.
#include "base/db_connection.h"
#include "ground/exceptions.h"

#include <QStringList>

namespace bvxbillunits {

inline QString IdArray(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

inline QList<qint64> IdList(const QString &AText)
{
    QList<qint64> out;
    QString t = AText;
    t.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    for (const QString &v : t.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << v.trimmed().toLongLong();
    return out;
}

template <typename F> auto InUnit(TbuDBConnection *ADB, F &&AWork)
{
    if (ADB->InWriteTransaction())
        throw EbvxException(QStringLiteral("Операция не начата: есть незавершённая транзакция с изменениями. "
                                           "Сохраните или отмените их."));
    if (ADB->InTransaction())
        ADB->Rollback();
    ADB->StartTransaction();
    try {
        // A write opens the transaction: the writing selects that follow stay inside it.
        ADB->Execute(QStringLiteral("call bvx_bill.start_operation()"), QVariantList{}, TbuDBQueryOptions());
        auto result = AWork();
        ADB->Commit();
        return result;
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

template <typename F> auto Read(TbuDBConnection *ADB, F &&AWork)
{
    const bool had = ADB->InTransaction();
    try {
        auto result = AWork();
        if (!had && ADB->InTransaction() && !ADB->InWriteTransaction())
            ADB->Rollback();
        return result;
    } catch (...) {
        if (!had && ADB->InTransaction() && !ADB->InWriteTransaction())
            ADB->Rollback();
        throw;
    }
}

} // namespace bvxbillunits
