/*
 * Checks the limiters that stop typing, pasting and input method text at a control's maximum
 * length, counted in UTF-8 bytes or in characters. Tests give a control its limit, install a
 * limiter, then send it key and input method events, so the input passes through the same event
 * handling as a user's. A replaced beep counts refusals, which tells a refused key from one that
 * was accepted. Line edits, memos and combo boxes are covered, along with removing a limiter and
 * controls that cannot have one.
 */
#include <gtest/gtest.h>

#include "ui/length_limiter.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <memory>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

class LengthLimiter : public ::testing::Test
{
protected:
    int beeps = 0;
    // The beep is a global hook and this one captures the fixture, so TearDown must put the real
    // beep back before the fixture is destroyed.
    void SetUp() override { LengthLimiterBeep = [this] { ++beeps; }; }
    void TearDown() override { LengthLimiterBeep = [] { QApplication::beep(); }; }

    // One key press per character (a pair of surrogates is one character).
    static void type(QWidget *w, const QString &text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // The bounds check keeps a high surrogate at the very end from being paired with a
            // character that is not there.
            const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text.mid(i, n));
            QApplication::sendEvent(w, &press);
            i += n - 1;
        }
    }
    static void key(QWidget *w, int k, Qt::KeyboardModifiers m, const QString &text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, k, m, text);
        QApplication::sendEvent(w, &press);
    }
    static void paste(QWidget *w, const QString &clip)
    {
        QGuiApplication::clipboard()->setText(clip);
        // The press carries the control character that Ctrl+V produces as its text, so the limiter
        // must not take it for a typed character.
        key(w, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    }
    static std::unique_ptr<QLineEdit> limitedEdit(int maxLength, const QString &text)
    {
        auto e = std::make_unique<QLineEdit>();
        SetControlMaxLength(e.get(), maxLength);
        InstallUTF8LengthLimiter(e.get());
        e->setText(text);
        return e;
    }
};

} // namespace

TEST_F(LengthLimiter, TypedCharactersCountUtf8Bytes)
{
    struct Case { int maxLength; QString text; QString typed; QString result; int beeps; };
    // In UTF-8 a Cyrillic letter takes 2 bytes, a Latin one 1 and the emoji 4. So "abc" with the
    // emoji makes 7: it fits a limit of 7 and is refused whole at 5. One beep comes per refused
    // press.
    const Case cases[] = {
        {10, u"абвг"_qs, u"д"_qs, u"абвгд"_qs, 0},        // 10 bytes
        {10, u"абвгд"_qs, u"е"_qs, u"абвгд"_qs, 1},       // the sixth Cyrillic letter would make 12
        {10, u"абвг"_qs, u"z"_qs, u"абвгz"_qs, 0},        // 9 bytes
        {10, u"абвг"_qs, u"zzz"_qs, u"абвгzz"_qs, 1},     // the third Latin letter is one too many
        {5, u"abc"_qs, u"😀"_qs, u"abc"_qs, 1},           // outside the basic plane: 4 bytes
        {7, u"abc"_qs, u"😀"_qs, u"abc😀"_qs, 0},
        {0, u"абвгдежзий"_qs, u"к"_qs, u"абвгдежзийк"_qs, 0}, // 0: no limit
    };
    for (const Case &c : cases) {
        // All rows share one fixture, so the count has to start anew for each.
        beeps = 0;
        auto e = limitedEdit(c.maxLength, c.text);
        type(e.get(), c.typed);
        EXPECT_EQ(e->text(), c.result) << c.maxLength << " " << c.typed.toStdString();
        EXPECT_EQ(beeps, c.beeps) << c.maxLength << " " << c.typed.toStdString();
    }
}

// What fields and columns use: a varchar counts characters, whatever their bytes.
TEST_F(LengthLimiter, TheCharacterLimiterCountsCharacters)
{
    QPlainTextEdit memo;
    SetControlMaxLength(&memo, 4);
    InstallCharLengthLimiter(&memo);
    memo.setPlainText(u"абв"_qs);
    // setPlainText leaves the cursor at the start; the typing is meant to go at the end.
    memo.moveCursor(QTextCursor::End);
    // Three letters and the emoji make four characters, though five UTF-16 units. The last letter
    // would be the fifth and beeps.
    type(&memo, u"😀д"_qs); // a character outside the basic plane is one too
    EXPECT_EQ(memo.toPlainText(), u"абв😀"_qs);
    EXPECT_EQ(beeps, 1);

    QComboBox combo;
    combo.setEditable(true);
    SetControlMaxLength(&combo, 3);
    InstallCharLengthLimiter(&combo);
    combo.lineEdit()->end(false);
    paste(combo.lineEdit(), u"жжжж"_qs);
    EXPECT_EQ(combo.currentText(), u"жжж"_qs);
}

TEST_F(LengthLimiter, TypingReplacesTheSelectionAndControlKeysPass)
{
    // Four bytes fill the limit, but the selected text is given back before the new letter is
    // counted: 4 - 4 + 2 leaves room.
    auto e = limitedEdit(4, u"abcd"_qs);
    e->selectAll();
    type(e.get(), u"ж"_qs);
    EXPECT_EQ(e->text(), u"ж"_qs);
    EXPECT_EQ(beeps, 0);

    // At the limit, Ctrl+C still copies and Backspace still deletes.
    e->setText(u"abcd"_qs);
    e->selectAll();
    QGuiApplication::clipboard()->clear();
    key(e.get(), Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"abcd"_qs);
    e->deselect();
    e->end(false);
    // Backspace carries a character as its text too, so a limiter that judged by text alone would
    // refuse it in a full edit.
    key(e.get(), Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    EXPECT_EQ(e->text(), u"abc"_qs);
    EXPECT_EQ(beeps, 0);
}

TEST_F(LengthLimiter, PastedAndInputMethodTextIsCut)
{
    auto e = limitedEdit(5, u"abc"_qs);
    e->end(false);
    // Three of five bytes are taken, so the paste is cut to "uv". A shortened paste is silent; the
    // beep comes when nothing fits at all.
    paste(e.get(), u"uvwxyz"_qs);
    EXPECT_EQ(e->text(), u"abcuv"_qs);
    EXPECT_EQ(beeps, 0);
    paste(e.get(), u"q"_qs);
    EXPECT_EQ(e->text(), u"abcuv"_qs) << "a full edit takes nothing";
    EXPECT_EQ(beeps, 1);

    auto c = limitedEdit(6, u"ab"_qs);
    c->end(false);
    paste(c.get(), u"жжж"_qs); // two of them fit
    EXPECT_EQ(c->text(), u"abжж"_qs);

    auto ime = limitedEdit(6, u"ab"_qs);
    ime->end(false);
    // An input method delivers its text in an event of its own, not as key presses. Here 2 bytes
    // are taken and 4 are free, enough for two Cyrillic letters.
    QInputMethodEvent commit;
    commit.setCommitString(u"где"_qs);
    QApplication::sendEvent(ime.get(), &commit);
    EXPECT_EQ(ime->text(), u"abгд"_qs) << "an input method's text is cut like a paste";
}

TEST_F(LengthLimiter, MemosAndComboBoxes)
{
    QPlainTextEdit memo;
    ASSERT_TRUE(HasMaxLengthProperty(&memo));
    SetControlMaxLength(&memo, 4);
    EXPECT_EQ(ControlMaxLength(&memo), 4);
    InstallUTF8LengthLimiter(&memo);
    memo.setPlainText(u"ab"_qs);
    memo.moveCursor(QTextCursor::End);
    // "ab" and one letter fill the 4 bytes, so the second letter gives the first beep and the
    // Return below the second.
    type(&memo, u"щщ"_qs);
    EXPECT_EQ(memo.toPlainText(), u"abщ"_qs);
    key(&memo, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); // a line break is a byte too
    EXPECT_EQ(memo.toPlainText(), u"abщ"_qs);
    EXPECT_EQ(beeps, 2);

    QComboBox combo;
    combo.setEditable(true);
    SetControlMaxLength(&combo, 4);
    InstallUTF8LengthLimiter(&combo);
    combo.setEditText(u"ab"_qs);
    type(&combo, u"юю"_qs); // the combo box hands its keys to the line edit
    EXPECT_EQ(combo.currentText(), u"abю"_qs);
    type(combo.lineEdit(), u"ю"_qs);
    EXPECT_EQ(combo.currentText(), u"abю"_qs);
    // A new line edit (the combo box made again editable, or given another) is limited too.
    combo.setEditable(false);
    combo.setEditable(true);
    combo.setEditText(u"ab"_qs);
    type(&combo, u"юю"_qs);
    EXPECT_EQ(combo.currentText(), u"abю"_qs);
    // The combo box takes ownership of the new line edit and deletes the old one, so the limiter
    // cannot go on relying on the edit it first met.
    combo.setLineEdit(new QLineEdit);
    combo.setEditText(u"abc"_qs);
    // Sent to the combo box itself, these keys are limited at once, before the new line edit is
    // watched: 3 + 2 bytes exceed 4.
    type(&combo, u"ю"_qs);
    EXPECT_EQ(combo.currentText(), u"abc"_qs);
    QApplication::processEvents(); // a new line edit is watched from the next turn of the loop
    type(combo.lineEdit(), u"ю"_qs);
    EXPECT_EQ(combo.currentText(), u"abc"_qs);

    TUTF8ComboLengthLimiter::Uninstall(&combo);
    type(&combo, u"ю"_qs);
    EXPECT_EQ(combo.currentText(), u"abcю"_qs);
}

TEST_F(LengthLimiter, InstallOnTheRightKindOfControl)
{
    QLabel label;
    EXPECT_FALSE(HasMaxLengthProperty(&label));
    SetControlMaxLength(&label, 5);
    InstallUTF8LengthLimiter(&label);
    // A label has no maximum length, so the general installer passes it by and attaches nothing,
    // while the two classes' own Install throws.
    EXPECT_TRUE(label.findChildren<QObject *>().isEmpty());
    EXPECT_ANY_THROW(TUTF8EditLengthLimiter::Install(&label));
    EXPECT_ANY_THROW(TUTF8ComboLengthLimiter::Install(&label));

    QLineEdit e;
    EXPECT_EQ(ControlMaxLength(&e), 0) << "Qt's default is no limit";
    SetControlMaxLength(&e, 3);
    TUTF8EditLengthLimiter::Install(&e);
    // The first letter takes 2 of 3 bytes and the second would make 4. Once the limiter is removed
    // the limit of 3 counts characters, and the same letter goes in.
    type(&e, u"аб"_qs);
    EXPECT_EQ(e.text(), u"а"_qs);
    TUTF8EditLengthLimiter::Uninstall(&e);
    type(&e, u"б"_qs);
    EXPECT_EQ(e.text(), u"аб"_qs) << "without the limiter the line edit counts characters";
}
