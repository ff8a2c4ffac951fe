/*
 * Turns every message box into a request, cleans its text and gets an answer for it. The MsgBox
 * family fills in a request and passes it to RequestMessage, which strips server trace lines,
 * applies the installed text filter and calls the installed sink. With no sink, the request is
 * logged and answered from its button set alone. The sink and the filter are process-wide and are
 * replaced through their setters, which return the previous one so that a caller can restore it.
 */
#include "base/message_sink.h"

#include <QDebug>

#include <atomic>

QString swCaptionConfirm = QStringLiteral("Подтверждение");
QString swCaptionWarning = QStringLiteral("Внимание");
QString swCaptionInfo = QStringLiteral("Информация");
QString swCaptionError = QStringLiteral("Ошибка");

namespace {

std::atomic<TMessageSink> g_sink{nullptr};

// The enum's ordinals are not the modal results (bvx_mbYes is 0, mrYes is 6), so each button is
// mapped by name.
int dialogButtonResult(TbvxMsgButton b)
{
    switch (b) {
    case bvx_mbYes:
        return mrYes;
    case bvx_mbNo:
        return mrNo;
    case bvx_mbOK:
        return mrOk;
    case bvx_mbCancel:
        return mrCancel;
    case bvx_mbAbort:
        return mrAbort;
    case bvx_mbRetry:
        return mrRetry;
    case bvx_mbIgnore:
        return mrIgnore;
    }
    return mrCancel;
}

} // namespace

TMessageSink SetMessageSink(TMessageSink sink)
{
    return g_sink.exchange(sink);
}

TMessageSink MessageSink()
{
    return g_sink.load();
}

TMessageTextFilter &textFilter()
{
    static TMessageTextFilter filter;
    return filter;
}

TMessageTextFilter SetMessageTextFilter(TMessageTextFilter AFilter)
{
    TMessageTextFilter old = std::move(textFilter());
    textFilter() = std::move(AFilter);
    return old;
}

// Text without the trace code comes back untouched. Otherwise "A\nORA-06512: at X\r\nB" becomes
// "A\r\nB": the kept line loses its own break and takes over that of the removed line. Only lines
// that begin with the code, leading blanks aside, are removed; text made of nothing but such lines
// becomes empty.
QString WithoutServerTrace(const QString &AText)
{
    if (!AText.contains(QLatin1String("ORA-06512")))
        return AText;
    // Lines with their own breaks: a trace line that goes takes the break before it and leaves
    // its own (a program's "\r\n" after the server's "\n" stays a "\r\n").
    QStringList kept;
    for (qsizetype from = 0; from < AText.size();) {
        const qsizetype nl = AText.indexOf(u'\n', from);
        const qsizetype end = nl < 0 ? AText.size() : nl + 1;
        const QString line = AText.mid(from, end - from);
        from = end;
        if (!line.trimmed().startsWith(QLatin1String("ORA-06512"))) {
            kept << line;
            continue;
        }
        // A trace line at the very start has no kept line to pass its break to, so it goes
        // together with its break.
        if (kept.isEmpty())
            continue;
        QString &last = kept.last();
        const qsizetype body = last.endsWith(QLatin1String("\r\n")) ? last.size() - 2
                               : last.endsWith(u'\n')               ? last.size() - 1
                                                                     : last.size();
        const qsizetype own = line.endsWith(QLatin1String("\r\n")) ? 2 : line.endsWith(u'\n') ? 1 : 0;
        last = last.left(body) + line.right(own);
    }
    while (!kept.isEmpty() && kept.last().trimmed().isEmpty())
        kept.removeLast();
    QString out = kept.join(QString());
    while (out.endsWith(u'\n') || out.endsWith(u'\r'))
        out.chop(1);
    return out;
}

QString ShownMessageText(const QString &AText)
{
    const QString text = WithoutServerTrace(AText);
    // An empty filter is skipped, and one that throws is ignored, so a failing filter cannot keep
    // the message from being shown.
    if (const TMessageTextFilter &f = textFilter()) {
        try {
            return f(text);
        } catch (...) {
        }
    }
    return text;
}

int RequestMessage(TMessageBoxRequest &request)
{
    request.Text = ShownMessageText(request.Text);
    // Loaded once, so the pointer tested is the pointer called even if another thread replaces the
    // sink in between.
    if (TMessageSink sink = g_sink.load())
        return sink(request);
    return UnattendedAnswer(request);
}

int UnattendedAnswer(const TMessageBoxRequest &request)
{
    qWarning().noquote() << "message without a user:" << request.Caption << "-" << request.Text;
    if (request.Kind == TMessageRequestKind::MessageBox) {
        switch (request.ButtonSet()) {
        case MB_OK:
            return IDOK;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        case MB_YESNO:
            return IDNO;
        // The remaining defined sets, OK/Cancel, Yes/No/Cancel and Retry/Cancel, all have a Cancel
        // button.
        default:
            return IDCANCEL;
        }
    }
    // The message dialog closed by its close box: its cancel button, else its first button.
    const TbvxMsgButtons &set = request.Buttons;
    // The order decides: Yes, No and Cancel together give mrCancel (2), while Yes and No give mrNo
    // (7).
    for (TbvxMsgButton b : {bvx_mbCancel, bvx_mbNo, bvx_mbAbort})
        if (set.Contains(b))
            return dialogButtonResult(b);
    // Reached only when the set has none of the three above; OK with Retry gives mrOk, and an
    // empty set falls through to mrCancel.
    for (TbvxMsgButton b : {bvx_mbYes, bvx_mbNo, bvx_mbOK, bvx_mbCancel, bvx_mbAbort, bvx_mbRetry, bvx_mbIgnore})
        if (set.Contains(b))
            return dialogButtonResult(b);
    return mrCancel;
}

int MsgBox(QObject *component, const QString &text, const QString &caption, int flags)
{
    TMessageBoxRequest request;
    request.Kind = TMessageRequestKind::MessageBox;
    request.Component = component;
    request.Text = text;
    request.Caption = caption;
    request.Flags = flags;
    return RequestMessage(request);
}

int MsgConfirm(QObject *component, const QString &text, int flags)
{
    // The icon is or-ed in, so flags should carry none: MB_YESNO gives 0x24, but MB_ICONERROR
    // would turn into 0x30, the warning icon.
    return MsgBox(component, text, swCaptionConfirm, flags | MB_ICONQUESTION);
}

int MsgWarning(QObject *component, const QString &text, int flags)
{
    return MsgBox(component, text, swCaptionWarning, flags | MB_ICONWARNING);
}

int MsgInfo(QObject *component, const QString &text, int flags)
{
    return MsgBox(component, text, swCaptionInfo, flags | MB_ICONINFORMATION);
}

int MsgError(QObject *component, const QString &text, int flags)
{
    return MsgBox(component, text, swCaptionError, flags | MB_ICONERROR);
}
