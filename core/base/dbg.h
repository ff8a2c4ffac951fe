#pragma once
// Debug lines for the debug window (bvxDebugWindow). Sending never holds the caller up: when
// no debug window runs it costs a cached look-up and nothing else.

#include <QString>

#include <functional>

// True when a debug window listens.
bool DbgWindowExists();
// Hands the line to the debug window; False when none runs (or it cannot take more now).
// Lines are not split: a text with line breaks travels as one line.
bool DbgOut(const QString &line);
// DbgOut of a printf-style format, as QString::asprintf ("%s" takes UTF-8: qUtf8Printable).
bool DbgOutFmt(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The caption the debug window shows for this program's lines; the application's name until
// the main window sets its own.
void DbgSetSenderCaption(const QString &caption);

// Tests catch the lines here: while a hook is set, a debug window counts as present and every
// line goes to the hook instead. Returns the hook set before.
using TDbgOutHook = std::function<void(const QString &line)>;
TDbgOutHook SetDbgOutHook(TDbgOutHook hook);
