// The hooks of the routines kept above the accounts (see the header).
#include "accounts/data/account_hooks.h"

#include "ground/exceptions.h"

TAccountHooks &AccountHooks()
{
    static TAccountHooks hooks;
    return hooks;
}

void RaiseNoAccountHook(const char *AWhat)
{
    throw EbvxException(QStringLiteral("В этой программе нет операции: %1").arg(QString::fromUtf8(AWhat)));
}
