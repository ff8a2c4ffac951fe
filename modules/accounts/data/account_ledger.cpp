// The ledger routines (see the header).
#include "accounts/data/account_ledger.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "containers/data_container.h"

#include <QStringList>

namespace {

// One unit of work: the call and its commit, or nothing of it.
void Run(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    try {
        ADB->Execute(ASql, AParams, TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// An id list as the text of a bigint array ("{1,2}"), bound as one value.
QString IdArray(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

QVariant DateOrNull(const QDateTime &ADate)
{
    return ADate.isValid() ? QVariant(ADate) : QVariant(QMetaType(QMetaType::QDateTime));
}

} // namespace

TAccountLedger::TStartBalance TAccountLedger::StartBalance(TbuDBConnection *ADB, qint64 AAccountId)
{
    TStartBalance r;
    r.Amount = ADB->Select(QStringLiteral("select cast(bvx_acc.get_start_balance_by_acc(:1) as text)"), QVariantList{AAccountId})
                   .toString();
    const QVariant dt =
        ADB->Select(QStringLiteral("select bvx_acc.get_start_balance_dt_by_acc(:1)"), QVariantList{AAccountId});
    if (!dt.isNull())
        r.Date = dt.toDateTime().date();
    return r;
}

void TAccountLedger::SetStartBalance(TbuDBConnection *ADB, qint64 AAccountId, const QString &AAmount, const QDate &ADate)
{
    Run(ADB, QStringLiteral("call set_start_balance_by_acc(:1, cast(:2 as numeric), cast(:3 as date))"),
        QVariantList{AAccountId, AAmount, ADate.isValid() ? QVariant(ADate) : QVariant(QMetaType(QMetaType::QDate))});
}

void TAccountLedger::SetCharge(TbuDBConnection *ADB, qint64 AAccountId, const QString &AAmount, const QDateTime &ADate,
                               const QString &ARemark)
{
    Run(ADB, QStringLiteral("call bvx_acc.set_charge(:1, cast(:2 as numeric), cast(:3 as timestamp), :4)"),
        QVariantList{AAccountId, AAmount, DateOrNull(ADate), ARemark});
}

void TAccountLedger::Join(TbuDBConnection *ADB, qint64 AFromAccountId, qint64 AToAccountId)
{
    Run(ADB, QStringLiteral("call merge_d_account_by_acc(:1, :2)"), QVariantList{AFromAccountId, AToAccountId});
}

int TAccountLedger::MoveOperations(TbuDBConnection *ADB, const QList<qint64> &AJoperIds, qint64 AToAccountId)
{
    try {
        const int n = ADB->Select(QStringLiteral("select bvx_acc.move_joper_ops(cast(:1 as bigint[]), :2)"),
                                  QVariantList{IdArray(AJoperIds), AToAccountId})
                          .toInt();
        ADB->Commit();
        return n;
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

int TAccountLedger::DeleteOperations(TbuDBConnection *ADB, const QList<qint64> &AJoperIds)
{
    try {
        const int n = ADB->Select(QStringLiteral("select bvx_acc.delete_joper_ops(cast(:1 as bigint[]))"),
                                  QVariantList{IdArray(AJoperIds)})
                          .toInt();
        ADB->Commit();
        return n;
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

TAccountLedger::TPeriodBalance TAccountLedger::PeriodBalance(TbuDBConnection *ADB, qint64 AAccountId,
                                                             const QDateTime &AFrom, const QDateTime &ATo)
{
    const QString row = ADB->Select(QStringLiteral("select concat_ws('|', acc_balance, acc_payment, acc_charge, "
                                                   "acc_balance_end) from bvx_acc.period_balance(:1, cast(:2 as "
                                                   "timestamp), cast(:3 as timestamp))"),
                                    QVariantList{AAccountId, DateOrNull(AFrom), DateOrNull(ATo)})
                            .toString();
    const QStringList parts = row.split(u'|');
    TPeriodBalance r;
    if (parts.size() == 4) {
        r.Start = parts[0];
        r.Payments = parts[1];
        r.Charges = parts[2];
        r.End = parts[3];
    }
    return r;
}

bool TAccountLedger::HasOperations(TbuDBConnection *ADB, qint64 AAccountId, bool APaidOrBilled)
{
    return ADB->Select(APaidOrBilled ? QStringLiteral("select exists (select 1 from joper where account_id = :1 and "
                                                      "(payment_doc_id is not null or bill_id is not null))")
                                     : QStringLiteral("select exists (select 1 from joper where account_id = :1)"),
                       QVariantList{AAccountId})
        .toBool();
}

void TAccountLedger::ApplyBalancePeriod(TbuDataContainer *AAccounts, bool AOn, const QDateTime &AFrom,
                                        const QDateTime &ATo)
{
    AAccounts->SubstVariables()->Clear();
    if (!AOn)
        return;
    AAccounts->SubstVariables()->Add(QStringLiteral("--bp "), QString());
    AAccounts->SubstVariables()->Add(QStringLiteral("@bp_fr"), QStringLiteral("cast(:bp_fr as timestamp)"));
    AAccounts->SubstVariables()->Add(QStringLiteral("@bp_to"), QStringLiteral("cast(:bp_to as timestamp)"));
    TbuBindVariables *b = AAccounts->BindVariables();
    b->Add(ftuDateTime, QStringLiteral("bp_fr"), btIn)->SetAsVariant(DateOrNull(AFrom));
    b->Add(ftuDateTime, QStringLiteral("bp_to"), btIn)->SetAsVariant(DateOrNull(ATo));
}

QDateTime TAccountLedger::PeriodEnd(const QDate &ALastDay)
{
    return ALastDay.isValid() ? QDateTime(ALastDay.addDays(1), QTime(0, 0)) : QDateTime();
}
