// One write of a people editor (see the header).
#include "clientcard/data/people_work.h"

#include "base/db_connection.h"

#include <exception>

TPeopleWork::TPeopleWork(TbuDBConnection *AConnection, bool AInHost, const char *ASavepoint)
    : FConn(AConnection), FInHost(AInHost), FName(QString::fromLatin1(ASavepoint))
{
    FNested = FConn->InTransaction() || FConn->InWriteTransaction();
    if (FNested)
        Run(u"savepoint "_qs + FName);
    else
        FConn->StartTransaction();
}

TPeopleWork::~TPeopleWork()
{
    if (FDone)
        return;
    try {
        if (FNested)
            Run(u"rollback to savepoint "_qs + FName);
        else if (FConn->InTransaction() || FConn->InWriteTransaction())
            FConn->Rollback();
    } catch (const std::exception &) {
        // The error that brought us here is the one to report.
    }
}

void TPeopleWork::Run(const QString &Sql)
{
    FConn->Execute(Sql, QVariantList{}, {});
}

void TPeopleWork::Commit()
{
    if (!FInHost)
        FConn->Commit();
    else if (FNested)
        Run(u"release savepoint "_qs + FName);
    FDone = true;
}
