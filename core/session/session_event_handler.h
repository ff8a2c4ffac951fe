#pragma once
// The session's handling of its connection's events: it attaches its handlers to a connection
// and takes them off again, keeps the operations under way (to mask their secrets and to keep
// silent ones silent), logs each event, shows errors and asks the login question.

#include "base/db_connection.h"

#include <QString>

#include <vector>

class TBrovixConnectionPrivate;

class TSessionEventHandler
{
public:
    explicit TSessionEventHandler(TBrovixConnectionPrivate &D) : d(D) {}

    // Debug-enabled question, event, error and the two password events.
    void AttachConnectionHandlers(TbuDBConnection *ADB);
    // Login question and idle timer.
    void AttachLoginIdleHandlers(TbuDBConnection *ADB);
    // Every handler of the session.
    void DetachConnectionHandlers(TbuDBConnection *ADB);

    void EventMsg(const QString &Msg);
    void DoGetDbgEnabled(TbuDBConnection *Sender, bool &Result);
    void DoEvent(TbuDBConnection *Sender, const TEventInfo &EventInfo);
    void DoError(TbuDBConnection *Sender, int ErrorCode, const QString &ErrorMsg);
    void DoLogin(TbuDBConnection *Sender, bool &Abort);
    void LogEvent(TbuDBConnection *Sender, const TEventInfo &EventInfo);
    // The text with the secret values of the operations under way masked.
    QString MaskSecrets(const QString &Text) const;

private:
    TBrovixConnectionPrivate &d;
    // The operations under way, innermost last: their bind variables (to mask their secrets in
    // debug and error lines) and whether they run without notifications.
    struct TOperationInFlight
    {
        const TbuBindVariables *BindVariables = nullptr;
        bool Silent = false;
    };
    std::vector<TOperationInFlight> FInFlight;
};
