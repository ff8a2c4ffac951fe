// The payments' routines behind the accounts' hooks (see the header).
#include "payments/data/payments_card_hooks.h"

#include "accounts/data/account_hooks.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"

#include <QDateTime>

namespace {

void PostPayment(TbuDBConnection *ADB, qint64 AAccountId, const QString &AAmount, const QDateTime &AOperDt,
                 const QString &ABasis)
{
    TbuBindVariables binds;
    binds.Add(QStringLiteral("account_id"), QVariant(AAccountId));
    // The amount travels as text so that the server reads it as an exact numeric.
    binds.Add(QStringLiteral("qty_sum"), QVariant(AAmount));
    binds.Add(QStringLiteral("oper_dt"), QVariant(AOperDt));
    binds.Add(QStringLiteral("remark"), QVariant(ABasis));
    // The side session commits the row alone, or rolls it back whole when a step fails.
    ADB->Execute(QStringLiteral("declare pragma autonomous_transaction; begin "
                                "bvx_add_account_payment(:account_id, :qty_sum, :oper_dt, :remark); commit; end;"),
                 TbuDBQueryOptions(), &binds);
}

} // namespace

void RegisterPaymentsCardHooks()
{
    AccountHooks().PostPayment = &PostPayment;
}
