/*
 * Keeps the text of line edits, memos and combo boxes within a limit counted in UTF-8 bytes or in
 * code points. A limiter is a child object of its control and filters the control's events. It
 * hands them to a TLimitedText, which works out what the text would become and then lets the event
 * pass, swallows it, or inserts a shortened text itself. Limit and measure are callbacks asked at
 * each event, so a limit changed through SetControlMaxLength works at once. Combo limiters also
 * follow the line edit of the combo box when it is replaced.
 */
#include "ui/length_limiter.h"

#include "ground/exceptions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>
#include <vector>

// The signal for refused input can be replaced by another function; an empty one makes refusals
// silent.
std::function<void()> LengthLimiterBeep = [] { QApplication::beep(); };

namespace {

const char *const kMaxLengthProperty = "MaxLength";
// Qt's maxLength of a line edit that nobody limited.
constexpr int kLineEditNoLimit = 32767;

class EInvalidCast : public Exception
{
public:
    EInvalidCast() : Exception(QStringLiteral("Invalid class typecast")) {}
};

void beep()
{
    if (LengthLimiterBeep)
        LengthLimiterBeep();
}

} // namespace

namespace length_limiter_detail {

// The text operations of one edit widget, and the rules of typing and pasting on them.
class TLimitedText
{
public:
    // ALimit and ALength are kept as functions and not as values, so each event sees the current
    // limit. They are called for as long as this object lives, so whatever they capture must live
    // as long.
    TLimitedText(QWidget *AEdit, std::function<int()> ALimit, std::function<int(const QString &)> ALength)
        : FEdit(AEdit), FLimit(std::move(ALimit)), FLength(std::move(ALength))
    {
    }
    QWidget *Edit() const { return FEdit; }

    // True when the event was handled here and must not reach the edit.
    bool Filter(QEvent *e)
    {
        // FEdit becomes null once the widget is destroyed. A limit of 0 or less means no limit,
        // and every event then takes its normal way.
        if (!FEdit || FLimit() <= 0)
            return false;
        switch (e->type()) {
        case QEvent::KeyPress:
            return Key(static_cast<QKeyEvent *>(e));
        case QEvent::InputMethod:
            return InputMethod(static_cast<QInputMethodEvent *>(e));
        case QEvent::ContextMenu:
            return ContextMenu(static_cast<QContextMenuEvent *>(e));
        case QEvent::MouseButtonRelease:
            // On platforms with a mouse selection, a middle click pastes it without any key event,
            // so it has to be caught here. Elsewhere supportsSelection is false and the release
            // passes on.
            if (static_cast<QMouseEvent *>(e)->button() == Qt::MiddleButton
                && QGuiApplication::clipboard()->supportsSelection() && !ReadOnly()) {
                Paste(QClipboard::Selection);
                return true;
            }
            return false;
        case QEvent::Drop:
            return Drop(static_cast<QDropEvent *>(e));
        default:
            return false;
        }
    }

    // The clipboard's text, cut to what fits in place of the selection.
    void Paste(QClipboard::Mode mode)
    {
        const QString clip = QGuiApplication::clipboard()->text(mode);
        const QString fits = Fitting(clip);
        // The beep is for a paste of which nothing fits. A shortened paste is silent, and so is an
        // empty clipboard.
        if (!clip.isEmpty() && fits.isEmpty())
            beep();
        if (!fits.isEmpty())
            Insert(fits);
    }

private:
    bool ReadOnly() const
    {
        if (auto *le = qobject_cast<QLineEdit *>(FEdit))
            return le->isReadOnly();
        if (auto *pe = qobject_cast<QPlainTextEdit *>(FEdit))
            return pe->isReadOnly();
        if (auto *te = qobject_cast<QTextEdit *>(FEdit))
            return te->isReadOnly();
        // A widget of another kind counts as read-only, so nothing is pasted into it.
        return true;
    }
    bool IsMemo() const { return !qobject_cast<QLineEdit *>(FEdit); }

    QString Text() const
    {
        if (auto *le = qobject_cast<QLineEdit *>(FEdit))
            return le->text();
        if (auto *pe = qobject_cast<QPlainTextEdit *>(FEdit))
            return pe->toPlainText();
        if (auto *te = qobject_cast<QTextEdit *>(FEdit))
            return te->toPlainText();
        return QString();
    }
    // Start and length of the selection, or the cursor position and 0.
    void Selection(qsizetype &start, qsizetype &length) const
    {
        if (auto *le = qobject_cast<QLineEdit *>(FEdit)) {
            if (le->hasSelectedText()) {
                start = le->selectionStart();
                length = le->selectionLength();
            } else {
                start = le->cursorPosition();
                length = 0;
            }
            return;
        }
        QTextCursor c;
        if (auto *pe = qobject_cast<QPlainTextEdit *>(FEdit))
            c = pe->textCursor();
        else if (auto *te = qobject_cast<QTextEdit *>(FEdit))
            c = te->textCursor();
        start = c.selectionStart();
        length = c.selectionEnd() - c.selectionStart();
    }
    void Insert(const QString &text)
    {
        if (auto *le = qobject_cast<QLineEdit *>(FEdit))
            le->insert(text);
        else if (auto *pe = qobject_cast<QPlainTextEdit *>(FEdit))
            pe->textCursor().insertText(text);
        else if (auto *te = qobject_cast<QTextEdit *>(FEdit))
            te->textCursor().insertText(text);
    }
    // Builds the text as it would be after the edit, without touching the widget. With "abcd", a
    // selection of 2 from position 1 and "X" to insert, the result is "aXd"; with no selection it
    // is a plain insertion.
    QString WithSelectionReplaced(const QString &insert) const
    {
        qsizetype start = 0, length = 0;
        Selection(start, length);
        QString t = Text();
        return t.replace(start, length, insert);
    }
    // The longest head of Insert (whole code points) that keeps the text within the limit.
    QString Fitting(const QString &insert) const
    {
        const int limit = FLimit();
        if (FLength(WithSelectionReplaced(insert)) <= limit)
            return insert;
        // The text may already be over the limit, for instance when it was set by the program. If
        // it stays over even without the selection, no part of the insertion can fit.
        if (FLength(WithSelectionReplaced(QString())) > limit)
            return QString();
        // Heads that end on whole code points; the first (empty) fits, the last does not.
        std::vector<qsizetype> ends{0};
        // A position between the two halves of a surrogate pair is left out, so a pair is kept
        // whole or dropped whole. For one pair alone, ends becomes 0 and 2.
        for (qsizetype i = 0; i < insert.size(); ++i)
            if (!(insert.at(i).isHighSurrogate() && i + 1 < insert.size() && insert.at(i + 1).isLowSurrogate()))
                ends.push_back(i + 1);
        size_t lo = 0, hi = ends.size() - 1;
        // The head at lo fits and the head at hi does not, and the gap halves each time. With a
        // limit of 5 bytes, the text "ab" and "яяя" to insert, ends is 0, 1, 2, 3: mid 1 gives 4
        // bytes and moves lo, mid 2 gives 6 and moves hi, so one letter is kept. This relies on a
        // longer head not measuring less.
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            if (FLength(WithSelectionReplaced(insert.left(ends[mid]))) <= limit)
                lo = mid;
            else
                hi = mid;
        }
        return insert.left(ends[lo]);
    }

    bool Key(QKeyEvent *ke)
    {
        // Tested before the modifiers, because a paste key usually carries Ctrl and would
        // otherwise leave by the check below. The key is swallowed in either case, since Paste has
        // already done the work.
        if (ke->matches(QKeySequence::Paste)) {
            if (!ReadOnly())
                Paste(QClipboard::Clipboard);
            return true;
        }
        // Shortcuts and control keys do their work at the limit too.
        if (ke->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            return false;
        QString typed = ke->text();
        // The text of the Enter key is a carriage return, which the control test below would let
        // through uncounted. As a newline it is measured like any other character of a memo.
        if (IsMemo() && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter))
            typed = QStringLiteral("\n");
        if (typed.isEmpty() || ReadOnly())
            return false;
        // Backspace, Escape and the like carry control characters as their text and must keep
        // working when the text is full. Newline and tab are real input in a memo, so there they
        // are measured.
        for (const QChar c : typed)
            if (c.category() == QChar::Other_Control && !(IsMemo() && (c == u'\n' || c == u'\t')))
                return false;
        // The edit does the insertion itself when the result fits. With a limit of 10 bytes and
        // "приве" (10 bytes), typing "т" would give 12 and is refused; with one letter selected it
        // gives 10 and passes.
        if (FLength(WithSelectionReplaced(typed)) <= FLimit())
            return false;
        beep();
        return true;
    }

    bool InputMethod(QInputMethodEvent *ime)
    {
        const QString commit = ime->commitString();
        // Text still being composed has no commit string and is not limited until it is committed.
        // FForwarding marks the shortened event sent below, which comes back through this same
        // filter.
        if (commit.isEmpty() || FForwarding)
            return false;
        const QString fits = Fitting(commit);
        if (fits == commit)
            return false;
        if (fits.isEmpty())
            beep();
        // An event is sent even when nothing fits, so that the edit still receives the new
        // composing state. sendEvent finishes before it returns, so a local event object is
        // enough.
        QInputMethodEvent cut(ime->preeditString(), ime->attributes());
        cut.setCommitString(fits, ime->replacementStart(), ime->replacementLength());
        FForwarding = true;
        QCoreApplication::sendEvent(FEdit, &cut);
        FForwarding = false;
        return true;
    }

    bool ContextMenu(QContextMenuEvent *ce)
    {
        // The caller owns the menu that createStandardContextMenu returns. exec waits until the
        // menu closes, after which the pointer frees it.
        std::unique_ptr<QMenu> menu;
        if (auto *le = qobject_cast<QLineEdit *>(FEdit))
            menu.reset(le->createStandardContextMenu());
        else if (auto *pe = qobject_cast<QPlainTextEdit *>(FEdit))
            menu.reset(pe->createStandardContextMenu(ce->pos()));
        else if (auto *te = qobject_cast<QTextEdit *>(FEdit))
            menu.reset(te->createStandardContextMenu(ce->pos()));
        if (!menu)
            return false;
        // The menu's paste goes through the limit like Ctrl+V.
        for (QAction *a : menu->actions())
            if (a->objectName() == QLatin1String("edit-paste")) {
                // The built-in paste is cut off first; otherwise one click would insert the text
                // twice, once without the limit.
                QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
                QObject::connect(a, &QAction::triggered, [this] { Paste(QClipboard::Clipboard); });
            }
        menu->exec(ce->globalPos());
        return true;
    }

    bool Drop(QDropEvent *de)
    {
        // Text dragged within the same edit is left to the edit, as is a drop without text.
        if (de->source() == FEdit || !de->mimeData() || !de->mimeData()->hasText())
            return false;
        // Where the text lands is the edit's business; it must fit wherever it lands.
        if (FLength(Text() + de->mimeData()->text()) <= FLimit())
            return false;
        beep();
        de->ignore();
        return true;
    }

    QPointer<QWidget> FEdit;
    std::function<int()> FLimit;
    std::function<int(const QString &)> FLength;
    bool FForwarding = false;
};

} // namespace length_limiter_detail

using length_limiter_detail::TLimitedText;

namespace {

bool isEdit(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
           || qobject_cast<const QTextEdit *>(w);
}

// The widget that receives the keys: a memo's viewport gets the mouse, the memo the keys.
void watch(QWidget *edit, QObject *filter)
{
    edit->installEventFilter(filter);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(edit))
        area->viewport()->installEventFilter(filter);
}

} // namespace

// ------------------------------------------------------------------ edits

TCustomEditLengthLimiter::TCustomEditLengthLimiter(QWidget *AOwner) : QObject(AOwner), FControl(AOwner)
{
    // A null owner fails this test as well, so the limiter is never left without an edit to work
    // on.
    if (!isEdit(AOwner))
        throw EInvalidCast();
    // TextLength is supplied by the derived class, so it must not run during this constructor. The
    // lambda puts the call off until an event arrives, when the object is complete.
    FText = std::make_unique<TLimitedText>(
        AOwner, [this] { return ControlMaxLength(FControl); }, [this](const QString &t) { return TextLength(t); });
    watch(AOwner, this);
}

// Defined here because the unique_ptr needs the complete TLimitedText to delete it.
TCustomEditLengthLimiter::~TCustomEditLengthLimiter() = default;

bool TCustomEditLengthLimiter::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    Q_UNUSED(AWatched);
    return FText->Filter(AEvent) || QObject::eventFilter(AWatched, AEvent);
}

void TCustomEditLengthLimiter::Uninstall(QWidget *AEdit)
{
    // Children are kept in order of creation, so the last one is the limiter installed last. One
    // call undoes one installation, and deleting the limiter also removes its event filters.
    const QList<TCustomEditLengthLimiter *> all =
        AEdit->findChildren<TCustomEditLengthLimiter *>(QString(), Qt::FindDirectChildrenOnly);
    if (!all.isEmpty())
        delete all.last();
}

int TUTF8EditLengthLimiter::TextLength(const QString &AText) const
{
    // Letters take different room: "Hello" measures 5, "Привет" measures 12.
    return int(AText.toUtf8().size());
}

TUTF8EditLengthLimiter *TUTF8EditLengthLimiter::Install(QWidget *AEdit)
{
    // The edit is the parent and deletes the limiter with itself; the caller need not keep the
    // pointer.
    return new TUTF8EditLengthLimiter(AEdit);
}

// ------------------------------------------------------------------ combo boxes

TCustomComboLengthLimiter::TCustomComboLengthLimiter(QWidget *AOwner)
    : QObject(AOwner), FControl(qobject_cast<QComboBox *>(AOwner))
{
    if (!FControl)
        throw EInvalidCast();
    FControl->installEventFilter(this);
    HookEdit();
}

TCustomComboLengthLimiter::~TCustomComboLengthLimiter() = default;

void TCustomComboLengthLimiter::HookEdit()
{
    QLineEdit *edit = FControl->lineEdit();
    // This makes repeated calls cheap, which matters because the method runs for each key. It also
    // covers a combo box without a line edit, where both sides are null.
    if (edit == FEdit)
        return;
    // A line edit left behind keeps the filter, which ignores it: it may be going away now.
    FEdit = edit;
    FText.reset();
    if (!edit)
        return;
    // The limit comes from the combo box and not from its line edit, so it carries over to a new
    // line edit.
    FText = std::make_unique<TLimitedText>(
        edit, [this] { return ControlMaxLength(FControl); }, [this](const QString &t) { return TextLength(t); });
    watch(edit, this);
}

bool TCustomComboLengthLimiter::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FControl) {
        switch (AEvent->type()) {
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            // A new line edit is not yet one while it is being added.
            QMetaObject::invokeMethod(this, &TCustomComboLengthLimiter::HookEdit, Qt::QueuedConnection);
            break;
        case QEvent::KeyPress:
        case QEvent::InputMethod:
            // The combo box keeps the focus and hands typing to its line edit directly.
            HookEdit();
            // FText is null while the combo box is not editable, and its keys then pass as usual.
            if (FText && FText->Filter(AEvent))
                return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(AWatched, AEvent);
    }
    // Events of a line edit left behind are not ours: it may be going away now.
    if (FEdit && (AWatched == FEdit || AWatched->parent() == FEdit) && FText && FText->Filter(AEvent))
        return true;
    return QObject::eventFilter(AWatched, AEvent);
}

void TCustomComboLengthLimiter::Uninstall(QWidget *ACombo)
{
    const QList<TCustomComboLengthLimiter *> all =
        ACombo->findChildren<TCustomComboLengthLimiter *>(QString(), Qt::FindDirectChildrenOnly);
    if (!all.isEmpty())
        delete all.last();
}

int TUTF8ComboLengthLimiter::TextLength(const QString &AText) const
{
    return int(AText.toUtf8().size());
}

TUTF8ComboLengthLimiter *TUTF8ComboLengthLimiter::Install(QWidget *ACombo)
{
    return new TUTF8ComboLengthLimiter(ACombo);
}

// ------------------------------------------------------------------ characters

namespace {

int codePoints(const QString &AText)
{
    int n = 0;
    // A surrogate pair counts once and a stray half counts as one too. For "a", one pair and "b"
    // the size is 4 and the result 3.
    for (qsizetype i = 0; i < AText.size(); ++i, ++n)
        if (AText.at(i).isHighSurrogate() && i + 1 < AText.size() && AText.at(i + 1).isLowSurrogate())
            ++i;
    return n;
}

} // namespace

int TCharEditLengthLimiter::TextLength(const QString &AText) const
{
    return codePoints(AText);
}

int TCharComboLengthLimiter::TextLength(const QString &AText) const
{
    return codePoints(AText);
}

// ------------------------------------------------------------------ free routines

bool HasMaxLengthProperty(const QWidget *AControl)
{
    return AControl && (isEdit(AControl) || qobject_cast<const QComboBox *>(AControl));
}

int ControlMaxLength(const QWidget *AControl)
{
    // The Qt default is reported as 0, the value that means no limit here. A memo or combo box
    // whose property was never set also gives 0, from the invalid value.
    if (auto *le = qobject_cast<const QLineEdit *>(AControl))
        return le->maxLength() >= kLineEditNoLimit ? 0 : le->maxLength();
    if (HasMaxLengthProperty(AControl))
        return AControl->property(kMaxLengthProperty).toInt();
    return 0;
}

void SetControlMaxLength(QWidget *AControl, int AMaxLength)
{
    // Negative limits become 0. On a line edit 0 is stored as 32767, which ControlMaxLength reads
    // back as 0; a limit of 32767 or more therefore also reads as none.
    const int limit = AMaxLength > 0 ? AMaxLength : 0;
    if (auto *le = qobject_cast<QLineEdit *>(AControl)) {
        le->setMaxLength(limit > 0 ? limit : kLineEditNoLimit);
        return;
    }
    if (!HasMaxLengthProperty(AControl))
        return;
    AControl->setProperty(kMaxLengthProperty, limit);
    // A character is at least a byte: the line edit's own character limit never cuts earlier.
    if (auto *combo = qobject_cast<QComboBox *>(AControl); combo && combo->lineEdit())
        combo->lineEdit()->setMaxLength(limit > 0 ? limit : kLineEditNoLimit);
}

void InstallUTF8LengthLimiter(QWidget *AControl)
{
    // Widgets of other kinds are passed over silently, whereas creating a limiter on them directly
    // would throw. Each call adds one more limiter, even if the control already has one.
    if (qobject_cast<QComboBox *>(AControl))
        TUTF8ComboLengthLimiter::Install(AControl);
    else if (isEdit(AControl))
        TUTF8EditLengthLimiter::Install(AControl);
}

void InstallCharLengthLimiter(QWidget *AControl)
{
    if (qobject_cast<QComboBox *>(AControl))
        new TCharComboLengthLimiter(AControl);
    else if (isEdit(AControl))
        new TCharEditLengthLimiter(AControl);
}
