// The hooks of the routines kept above the cards (see the header).
#include "clientcard/data/client_object_hooks.h"

#include "ground/exceptions.h"

TClientObjectHooks &ClientObjectHooks()
{
    static TClientObjectHooks hooks;
    return hooks;
}

void RaiseNoClientObjectHook(const char *AWhat)
{
    throw EbvxException(QStringLiteral("В этой программе нет операции: %1").arg(QString::fromUtf8(AWhat)));
}
