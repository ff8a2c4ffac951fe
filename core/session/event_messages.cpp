/*
 * Passes both messages on to the message sink, with null as first argument.
 */
#include "session/event_messages.h"

#include "base/message_sink.h"

void ShowSessionError(const QString &Text)
{
    MsgError(nullptr, Text);
}

void ShowApplicationError(const QString &Text, const QString &Caption)
{
    MsgBox(nullptr, Text, Caption, MB_OK | MB_ICONERROR);
}
