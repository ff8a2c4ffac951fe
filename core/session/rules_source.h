#pragma once
// Where the rules services (feature switches, global parameters, rights, languages) find their
// containers and the identity they ask about. Without anything set: the process's session
// object (its container database, UserInfo.ID, ApplicationID).

#include <QtGlobal>

class TbuDatabase;

struct TbvxRulesSource
{
    TbuDatabase *Database = nullptr;
    qint32 PersonalID = -1;
    qint32 ApplicationID = 0;
};

// Sets database and identity; not owned; null: back to the session object.
void SetRulesSource(const TbvxRulesSource *ASource);
// Sets only the database; the identity stays the session's.
void SetRulesDatabase(TbuDatabase *ADatabase);

// Null when there is neither a source nor a session database.
TbuDatabase *FindRulesDatabase();
// As FindRulesDatabase, but raises EbvxException when there is none.
TbuDatabase *RulesDatabase();
qint32 RulesPersonalID();
qint32 RulesApplicationID();
