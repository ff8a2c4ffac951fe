/*
 * Forwards connect texts to the message functions with a null first argument, and turns the
 * OK/Cancel answer into a bool.
 */
#include "session/connect_messages.h"

#include "base/message_sink.h"

void ShowConnectError(const QString &Text)
{
    MsgError(nullptr, Text);
}

void ShowConnectWarning(const QString &Text)
{
    MsgWarning(nullptr, Text);
}

void ShowConnectInfo(const QString &Text)
{
    MsgInfo(nullptr, Text);
}

bool AskConnectOkCancel(const QString &Text)
{
    return MsgInfo(nullptr, Text, MB_OKCANCEL) == IDOK;
}
