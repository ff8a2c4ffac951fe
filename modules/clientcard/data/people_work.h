#pragma once
// One write of a people editor (contact persons, web users, staff lists and access).

#include <QString>

class TbuDBConnection;

// In a transaction already open (a host's unit of work) a savepoint of it, else a transaction of
// its own. Commit() commits unless the writer works inside its host; a write that did not reach
// Commit() is undone (to the savepoint).
class TPeopleWork
{
public:
    TPeopleWork(TbuDBConnection *AConnection, bool AInHost, const char *ASavepoint);
    ~TPeopleWork();
    TPeopleWork(const TPeopleWork &) = delete;
    TPeopleWork &operator=(const TPeopleWork &) = delete;
    void Commit();

private:
    void Run(const QString &Sql);
    TbuDBConnection *FConn;
    bool FInHost;
    bool FNested = false;
    bool FDone = false;
    QString FName;
};
