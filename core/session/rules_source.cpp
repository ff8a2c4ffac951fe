/*
 * Picks the container database and identity the rules services work with, from two borrowed
 * process-wide pointers. A set source wins, then the database override, then the current session,
 * looked up afresh at each call.
 */
#include "session/rules_source.h"

#include "ground/exceptions.h"
#include "session/session.h"

namespace {

const TbvxRulesSource *g_source = nullptr;
TbuDatabase *g_database = nullptr;

} // namespace

void SetRulesSource(const TbvxRulesSource *ASource)
{
    g_source = ASource;
}

void SetRulesDatabase(TbuDatabase *ADatabase)
{
    g_database = ADatabase;
}

TbuDatabase *FindRulesDatabase()
{
    // A source with a null Database gives null here, without trying the later choices, so
    // RulesDatabase() raises then.
    if (g_source)
        return g_source->Database;
    if (g_database)
        return g_database;
    TBrovixConnection *c = CurrentConnection();
    return c ? c->Database() : nullptr;
}

TbuDatabase *RulesDatabase()
{
    if (TbuDatabase *db = FindRulesDatabase())
        return db;
    throw EbvxException(QStringLiteral("Нет базы контейнеров для правил"));
}

qint32 RulesPersonalID()
{
    if (g_source)
        return g_source->PersonalID;
    TBrovixConnection *c = CurrentConnection();
    return c && c->UserInfo() ? c->UserInfo()->ID : -1;
}

qint32 RulesApplicationID()
{
    if (g_source)
        return g_source->ApplicationID;
    TBrovixConnection *c = CurrentConnection();
    return c ? c->ApplicationID() : 0;
}
