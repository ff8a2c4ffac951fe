#pragma once
// The database side of a client's close and reopen: its states and the archive actions.

#include <QString>
#include <QtGlobal>

class TbuDBConnection;

struct TClientStateRow
{
    bool Found = false;
    bool Enabled = false; // an active state
    QString Name;
};

class TClientStateData
{
public:
    TClientStateData() = delete;

    // Whether archive actions exist for clients.
    static bool HasArchiveActions(TbuDBConnection *AConnection);
    // The state type; Found is false for an id that has none.
    static TClientStateRow State(TbuDBConnection *AConnection, qint64 AStateId);
};
