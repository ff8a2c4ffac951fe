#pragma once
// Asking the user and telling him something from code that has no widgets of its own.
//
// Every message box and message dialog of the system becomes a TMessageBoxRequest handed to
// one process-wide sink. The user-interface layer installs the sink that shows the real box
// (core/ui/message_dialog.h); until it does, and in programs without widgets, a request is
// written to the log and answered the way its close box would answer it, so that nothing is
// ever confirmed on the user's behalf.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>

class QObject;
class QWidget;

// Message-box flags: one button set, one icon and one default button, added together.
constexpr int MB_OK = 0x0000;
constexpr int MB_OKCANCEL = 0x0001;
constexpr int MB_ABORTRETRYIGNORE = 0x0002;
constexpr int MB_YESNOCANCEL = 0x0003;
constexpr int MB_YESNO = 0x0004;
constexpr int MB_RETRYCANCEL = 0x0005;
constexpr int MB_TYPEMASK = 0x000F;

constexpr int MB_ICONHAND = 0x0010;
constexpr int MB_ICONERROR = MB_ICONHAND;
constexpr int MB_ICONSTOP = MB_ICONHAND;
constexpr int MB_ICONQUESTION = 0x0020;
constexpr int MB_ICONEXCLAMATION = 0x0030;
constexpr int MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr int MB_ICONASTERISK = 0x0040;
constexpr int MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr int MB_ICONMASK = 0x00F0;

constexpr int MB_DEFBUTTON1 = 0x0000;
constexpr int MB_DEFBUTTON2 = 0x0100;
constexpr int MB_DEFBUTTON3 = 0x0200;
constexpr int MB_DEFMASK = 0x0F00;

// The answers of a message box: the button pressed.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The modal results of dialogs; the message dialog's buttons give the same numbers.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// The buttons of the message dialog.
enum TbvxMsgButton : uint8_t { bvx_mbYes, bvx_mbNo, bvx_mbOK, bvx_mbCancel, bvx_mbAbort, bvx_mbRetry, bvx_mbIgnore };

// A set of message dialog buttons: one byte, bit = ordinal.
class TbvxMsgButtons
{
public:
    constexpr TbvxMsgButtons() = default;
    constexpr TbvxMsgButtons(std::initializer_list<TbvxMsgButton> buttons)
    {
        for (TbvxMsgButton b : buttons)
            m_bits |= uint8_t(1u << b);
    }
    static constexpr TbvxMsgButtons FromBits(uint8_t bits)
    {
        TbvxMsgButtons s;
        s.m_bits = bits & 0x7F;
        return s;
    }

    constexpr bool Contains(TbvxMsgButton b) const { return m_bits & (1u << b); }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    constexpr uint8_t Bits() const { return m_bits; }
    constexpr TbvxMsgButtons &operator<<(TbvxMsgButton b)
    {
        m_bits |= uint8_t(1u << b);
        return *this;
    }
    constexpr bool operator==(const TbvxMsgButtons &) const = default;

private:
    uint8_t m_bits = 0;
};

// The icon of the message dialog.
enum TbvxPromptType { ptNone, ptApplication, ptError, ptQuestion, ptWarning, ptInformation, ptWinlogo, ptCustom };

using TNotifyEvent = std::function<void(QObject *sender)>;

enum class TMessageRequestKind {
    MessageBox,    // the plain box: Flags say the buttons, icon and default button
    MessageDialog, // the system's message dialog: Buttons, PromptType and the rest
};

struct TMessageBoxRequest
{
    TMessageRequestKind Kind = TMessageRequestKind::MessageBox;
    // The component the caller asked from, and the window the user interface chose as the
    // box's owner (filled in before a handler sees the request).
    QObject *Component = nullptr;
    QWidget *OwnerWindow = nullptr;
    QString Caption;
    QString Text;

    // Message box.
    int Flags = MB_OK;
    int ButtonSet() const { return Flags & MB_TYPEMASK; }
    int Icon() const { return Flags & MB_ICONMASK; }
    // 0 for the first button, 1 for the second ...
    int DefaultButtonIndex() const { return (Flags & MB_DEFMASK) >> 8; }

    // Message dialog.
    TbvxMsgButtons Buttons;
    TbvxPromptType PromptType = ptNone;
    QStringList ButtonCaptions;
    TNotifyEvent HelpCallBack;
    bool CheckBoxVisible = false;
    QString CheckBoxCaption;
    // The check box state shown, and on return the state the user left it in.
    bool CheckBoxChecked = false;
};

// The sink answers a request with the result of the box (IDOK ... IDNO, or the modal result).
using TMessageSink = int (*)(TMessageBoxRequest &request);

// Installs the sink (none: the unattended answer); returns the one installed before.
TMessageSink SetMessageSink(TMessageSink sink);
TMessageSink MessageSink();

// Hands the request to the sink, or answers it unattended when there is none.
int RequestMessage(TMessageBoxRequest &request);

// The text a user is shown of a message that may carry a server's error: the server's own
// words without the trace lines of the routines that raised it ("ORA-06512: at ..."), and
// whatever the installed filter (the session's: rights named by their captions, a too-long
// value by its limit) makes of them. Every box and dialog shows its text through this.
using TMessageTextFilter = std::function<QString(const QString &AText)>;
TMessageTextFilter SetMessageTextFilter(TMessageTextFilter AFilter);
QString WithoutServerTrace(const QString &AText);
QString ShownMessageText(const QString &AText);

// The answer when no one can be asked: what closing the box would give (Cancel, No or Abort
// where the box has one; OK for a box with OK alone). The request is written to the log.
int UnattendedAnswer(const TMessageBoxRequest &request);

// The captions of message boxes (shared interface texts, kept here so that the lower layers
// can caption their boxes).
extern QString swCaptionConfirm; // "Подтверждение"
extern QString swCaptionWarning; // "Внимание"
extern QString swCaptionInfo;    // "Информация"
extern QString swCaptionError;   // "Ошибка"

// The message box with the text, the caption and the flags, owned by the window of the
// component (the first widget among it and its parents; else the active window; else the main
// window). Returns the button pressed.
int MsgBox(QObject *component, const QString &text, const QString &caption, int flags);
// The same captioned "Подтверждение", "Внимание", "Информация" or "Ошибка", with the question,
// warning, information or error icon added to the flags.
int MsgConfirm(QObject *component, const QString &text, int flags);
int MsgWarning(QObject *component, const QString &text, int flags = MB_OK);
int MsgInfo(QObject *component, const QString &text, int flags = MB_OK);
int MsgError(QObject *component, const QString &text, int flags = MB_OK);
