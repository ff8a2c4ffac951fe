/*
 * Debug lines go to the hook when one is set, otherwise through a single channel sender shared by
 * the whole process. DbgOutFmt asks DbgWindowExists first, so a format is expanded only when
 * somebody listens.
 */
#include "base/dbg.h"

#include "win/debug_channel.h"

#include <QCoreApplication>

#include <cstdarg>
#include <unistd.h>

namespace {

// The receiver's name: the window class the programs have always looked for.
TDbgChannelSender &Sender()
{
    static TDbgChannelSender sender(QStringLiteral("TfrmDebugIt"));
    static const bool captionSet = [] {
        sender.SenderCaptionProvider = [] { return QCoreApplication::applicationName(); };
        return true;
    }();
    (void)captionSet;
    return sender;
}

TDbgOutHook &Hook()
{
    static TDbgOutHook hook;
    return hook;
}

} // namespace

TDbgOutHook SetDbgOutHook(TDbgOutHook hook)
{
    // The old hook is moved out before the new one takes its place, so a caller can restore it by
    // passing the returned value back in.
    TDbgOutHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

bool DbgWindowExists()
{
    if (Hook())
        return true;
    return Sender().ReceiverExists();
}

bool DbgOut(const QString &line)
{
    if (const TDbgOutHook &hook = Hook()) {
        hook(line);
        return true;
    }
    return Sender().Send(line);
}

bool DbgOutFmt(const char *format, ...)
{
    if (!DbgWindowExists())
        return false;
    va_list args;
    va_start(args, format);
    const QString text = QString::vasprintf(format, args);
    va_end(args);
    return DbgOut(text);
}

void DbgSetSenderCaption(const QString &caption)
{
    Sender().SetSender(quint64(getpid()), caption);
}
