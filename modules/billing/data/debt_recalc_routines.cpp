// The debt recalculation behind the payments module's hooks (see the header).
#include "billing/data/debt_recalc_routines.h"

#include "payments/data/debtors.h"

#include "base/db_connection.h"

#include <QStringList>
#include <QVariant>

namespace {

QVariant Null(QMetaType::Type AType) { return QVariant(QMetaType(AType)); }
QVariant DateOrNull(const QDate &ADate) { return ADate.isValid() ? QVariant(ADate) : Null(QMetaType::QDate); }
QVariant IdOrNull(qint64 AId) { return AId > 0 ? QVariant(AId) : Null(QMetaType::LongLong); }

QString IdArray(const QList<qint64> &AIds)
{
    QStringList s;
    for (const qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

void Recreate(TbuDBConnection *ADB, const QDate &ATo, const QDate &AFrom, const TDebtorRoutines::TClientFilter &AFilter)
{
    ADB->Execute(QStringLiteral("call recreate_jt_client_debts(cast(:1 as date), cast(:2 as date), cast(:3 as bigint),"
                                " cast(:4 as bigint), null, cast(:5 as bigint))"),
                 QVariantList{DateOrNull(ATo), DateOrNull(AFrom), IdOrNull(AFilter.ClientGroupId),
                              AFilter.Physical < 0 ? Null(QMetaType::LongLong) : QVariant(qint64(AFilter.Physical)),
                              IdOrNull(AFilter.ClientTypeId)},
                 TbuDBQueryOptions());
}

qint64 CreateForClients(TbuDBConnection *ADB, const QList<qint64> &AClientIds, const TDebtorRoutines::TCreate &ACreate)
{
    return ADB->Select(QStringLiteral("select bvx_debt_recalc.create_for_clients(cast(:1 as bigint[]), :2, :3, :4,"
                                      " cast(:5 as date), :6, cast(:7 as date))"),
                       QVariantList{IdArray(AClientIds), ACreate.SetType, qint64(ACreate.Type), ACreate.SetDateOn,
                                    DateOrNull(ACreate.DateOn), ACreate.SetDateFrom, DateOrNull(ACreate.DateFrom)})
        .toLongLong();
}

void GroupUpdate(TbuDBConnection *ADB, const QList<qint64> &AIds, const TDebtorRoutines::TGroupChange &AChange)
{
    ADB->Execute(QStringLiteral("call bvx_debt_recalc.group_update(cast(:1 as bigint[]), :2, :3, :4, cast(:5 as date), :6,"
                                " cast(:7 as date), :8, cast(:9 as date), :10, :11, :12, :13)"),
                 QVariantList{IdArray(AIds), AChange.SetType, qint64(AChange.Type), AChange.SetDateFrom,
                              DateOrNull(AChange.DateFrom), AChange.SetDateOn, DateOrNull(AChange.DateOn),
                              AChange.SetDisconnect, DateOrNull(AChange.DateDisconnect), AChange.ResetPhones,
                              AChange.ResetMails, AChange.ResetAddress, AChange.ResetDebt},
                 TbuDBQueryOptions());
}

} // namespace

void RegisterDebtRecalc()
{
    TDebtRecalcHooks &h = DebtRecalcHooks();
    h.Recreate = &Recreate;
    h.CreateForClients = &CreateForClients;
    h.GroupUpdate = &GroupUpdate;
}
