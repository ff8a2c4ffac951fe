/*
 * Drives the dialogs that ask for a string, a date or a list of lines, both through the functions
 * that open them modally and directly as objects. A modal call blocks until the dialog closes, so
 * a test first queues its actions with onShown() and then makes the call, whose event loop runs
 * them. Afterwards the returned flag and the caller's variable or widget are checked. The
 * clipboard is shared by the whole process, so the test that uses it sets its content first.
 */
#include <gtest/gtest.h>

#include "ui/input_string.h"
#include "ui/select_lines.h"

#include "shots.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

// The framework finds this printer by argument-dependent lookup, so it stands in the global
// namespace beside QString and not in the unnamed one below. With it, failed comparisons show
// readable text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Runs Action on the modal dialog of type T once its event loop runs.
template <typename T> void onShown(std::function<void(T *)> action)
{
    // A zero timer fires once an event loop runs, here the dialog's own, so onShown() must come
    // before the blocking call. The action is captured by value because onShown() has returned by
    // then. If the active modal widget is not a T, the cast gives null and the action is not run.
    QTimer::singleShot(0, [action] {
        auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        action(dlg);
    });
}

// Sends one key press per character, with the text in the event and no key code. This takes the
// editor's typing path, whereas insert() delivers a whole string at once, as a paste does.
void type(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

} // namespace

TEST(InputString, TrimmedTextOrThePasswordAsTyped)
{
    // The blanks must reach the editor unchanged, since trimming happens to the result on OK and
    // not to the initial value.
    QString value = u"  старое "_qs;
    onShown<TfrmInputString>([](TfrmInputString *dlg) {
        EXPECT_EQ(dlg->windowTitle(), u"Имя"_qs);
        EXPECT_EQ(dlg->lbPrompt->text(), u"Введите имя:"_qs);
        EXPECT_EQ(dlg->edValue->text(), u"  старое "_qs);
        EXPECT_EQ(dlg->edValue->echoMode(), QLineEdit::Normal);
        dlg->edValue->setText(u"  новое  "_qs);
        dlg->btOK->click();
    });
    ASSERT_TRUE(InputString(u"Имя"_qs, u"Введите имя:"_qs, value));
    EXPECT_EQ(value, u"новое"_qs) << "trimmed even when typed with blanks";

    QString password;
    onShown<TfrmInputString>([](TfrmInputString *dlg) {
        EXPECT_EQ(dlg->edValue->echoMode(), QLineEdit::Password);
        dlg->edValue->setText(u" pass word "_qs);
        dlg->btOK->click();
    });
    ASSERT_TRUE(InputString(u"Пароль"_qs, u"Пароль:"_qs, password, 0, IF_PASSWORD));
    EXPECT_EQ(password, u" pass word "_qs) << "a password is returned as typed";

    QString kept = u"x"_qs;
    onShown<TfrmInputString>([](TfrmInputString *dlg) {
        dlg->edValue->setText(u"y"_qs);
        dlg->btCancel->click();
    });
    // Cancel returns false and leaves the caller's variable alone, although the editor already
    // held another text.
    EXPECT_FALSE(InputString(u"c"_qs, u"p"_qs, kept));
    EXPECT_EQ(kept, u"x"_qs);
}

TEST(InputString, FlagsAndPromptGrowth)
{
    TfrmInputString dlg;
    dlg.edValue->setText(u"   "_qs);
    dlg.SetFlags(IF_NOTEMPTY);
    EXPECT_FALSE(dlg.btOK->isEnabled()) << "blanks are empty";
    dlg.edValue->setText(u" a"_qs);
    EXPECT_TRUE(dlg.btOK->isEnabled());

    dlg.SetFlags(IF_DIGITS);
    dlg.edValue->clear();
    // IF_DIGITS must filter both ways of entering text. The pasted "12a3" keeps 123, and typing
    // "4x5" after it adds 4 and 5, giving 12345.
    dlg.edValue->insert(u"12a3"_qs); // a paste
    EXPECT_EQ(dlg.edValue->text(), u"123"_qs);
    type(dlg.edValue, u"4x5"_qs);
    EXPECT_EQ(dlg.edValue->text(), u"12345"_qs);

    TfrmInputString tall;
    const int oneLine = tall.height();
    const int editY = tall.edValue->y();
    tall.SetPrompt(u"первая строка\nвторая строка\nтретья строка"_qs);
    EXPECT_GT(tall.height(), oneLine);
    // Comparing the two differences keeps the test free of font metrics: whatever height the extra
    // prompt lines take, the editor moves down by that amount and the form grows by it.
    EXPECT_EQ(tall.edValue->y() - editY, tall.height() - oneLine) << "the rest moves down as much";
}

TEST(InputString, Dates)
{
    // A date of 0 stands for no date, so the editor opens empty and IF_NOTEMPTY keeps OK disabled
    // until a date is set.
    TDateTime date = 0;
    onShown<TfrmInputString>([](TfrmInputString *dlg) {
        EXPECT_FALSE(dlg->dtValue->isHidden());
        EXPECT_TRUE(dlg->edValue->isHidden());
        EXPECT_FALSE(dlg->btOK->isEnabled()) << "an empty date with IF_NOTEMPTY";
        dlg->dtValue->setDate(QDate(2026, 1, 2));
        EXPECT_TRUE(dlg->btOK->isEnabled());
        dlg->btOK->click();
    });
    ASSERT_TRUE(InputDate(u"Дата"_qs, u"Дата:"_qs, date, IF_NOTEMPTY));
    EXPECT_EQ(DateTimeToQDateTime(date).date(), QDate(2026, 1, 2));

    onShown<TfrmInputString>([](TfrmInputString *dlg) {
        // The variable still holds 2 January 2026 from the call above, so getting 0 proves that
        // the emptied value was written back. Without IF_NOTEMPTY an empty date can be confirmed.
        dlg->SetDateValue(0);
        EXPECT_TRUE(dlg->btOK->isEnabled());
        dlg->btOK->click();
    });
    ASSERT_TRUE(InputDate(u"Дата"_qs, u"Дата:"_qs, date));
    EXPECT_EQ(date, 0) << "an emptied editor gives 0";
}

TEST(SelectLines, ListAsLines)
{
    TfrmSelectLines dlg;
    // Both directions trim the items and drop blank ones: the middle line disappears here, and so
    // do the blank entries of "a, ,b," below.
    dlg.mmLines->setPlainText(u"  a  \n\nb"_qs);
    EXPECT_EQ(dlg.AsString(), u"a,b"_qs);
    dlg.SetAsString(u"a, ,b,"_qs);
    EXPECT_EQ(dlg.mmLines->toPlainText(), u"a\nb"_qs);

    QGuiApplication::clipboard()->clear();
    // The actions are enabled or disabled when the menu is about to show. The signal is emitted by
    // hand to refresh them after the clipboard or the list has changed, without opening the menu.
    emit dlg.PopupMenu->aboutToShow();
    EXPECT_TRUE(dlg.actCopy->isEnabled());
    EXPECT_FALSE(dlg.actPaste->isEnabled()) << "nothing to paste";
    dlg.actCopy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"a,b"_qs);
    QGuiApplication::clipboard()->setText(u"x, y"_qs);
    emit dlg.PopupMenu->aboutToShow();
    ASSERT_TRUE(dlg.actPaste->isEnabled());
    dlg.actPaste->trigger();
    // Pasting replaces the old list instead of adding to it, and the blank after the comma is
    // trimmed.
    EXPECT_EQ(dlg.AsString(), u"x,y"_qs);
    dlg.actClear->trigger();
    emit dlg.PopupMenu->aboutToShow();
    EXPECT_FALSE(dlg.actCopy->isEnabled());
    EXPECT_FALSE(dlg.actSave->isEnabled());
}

TEST(SelectLines, FilesHoldUtf16Text)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"list.txt"_qs);
    TfrmSelectLines a;
    a.SetAsString(u"Москва,Тверь,10"_qs);
    a.SaveToFile(file);
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The text has 15 characters, so the file is 30 bytes long; a byte order mark would make it
    // 32.
    EXPECT_EQ(raw.size(), 2 * qint64(QStringLiteral("Москва,Тверь,10").size())) << "two bytes a character, no mark";
    raw.close();
    TfrmSelectLines b;
    b.LoadFromFile(file);
    EXPECT_EQ(b.mmLines->toPlainText(), u"Москва\nТверь\n10"_qs);

    // Text in an 8-bit code page is not read as such.
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // These five single-byte characters are paired up as UTF-16 units when read, so the list does
    // not come back as "ab,cd".
    raw.write("ab,cd");
    raw.close();
    b.LoadFromFile(file);
    EXPECT_NE(b.AsString(), u"ab,cd"_qs);
    EXPECT_ANY_THROW(b.LoadFromFile(dir.filePath(u"missing.txt"_qs)));
    EXPECT_NE(b.AsString(), QString()) << "a failed load leaves the list";
}

TEST(SelectLines, EditTextAsLines)
{
    QLineEdit edit;
    edit.setText(u"1,2"_qs);
    onShown<TfrmSelectLines>([](TfrmSelectLines *dlg) {
        EXPECT_EQ(dlg->mmLines->toPlainText(), u"1\n2"_qs);
        dlg->btnOK->click();
    });
    // The result reports a changed text, not the button pressed, so OK with the same lines gives
    // false.
    EXPECT_FALSE(EditTextAsLines(nullptr, u"Номера"_qs, &edit)) << "OK without a change";

    onShown<TfrmSelectLines>([](TfrmSelectLines *dlg) {
        EXPECT_EQ(dlg->lbCaption->text(), u"Номера"_qs);
        dlg->mmLines->appendPlainText(u"3"_qs);
        dlg->btnOK->click();
    });
    EXPECT_TRUE(EditTextAsLines(nullptr, u"Номера"_qs, &edit));
    EXPECT_EQ(edit.text(), u"1,2,3"_qs);

    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText(u"a"_qs);
    onShown<TfrmSelectLines>([](TfrmSelectLines *dlg) {
        dlg->mmLines->appendPlainText(u"b"_qs);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The key goes straight to the line editor, which has to pass the cancel on to the dialog.
        // The line added before it is dropped, and the combo box keeps "a".
        QApplication::sendEvent(dlg->mmLines, &esc); // Escape in the list cancels
    });
    EXPECT_FALSE(EditTextAsLines(nullptr, u"Буквы"_qs, &combo));
    EXPECT_EQ(combo.currentText(), u"a"_qs);
}

TEST(InputString, StringAndLineListDialogsShot)
{
    TfrmInputString dlg;
    dlg.setWindowTitle(QStringLiteral("Новое поле"));
    dlg.SetPrompt(QStringLiteral("Имя поля в файле выгрузки:"));
    dlg.edValue->setText(QStringLiteral("CLIENT_NAME"));
    dlg.show();
    // show() does not block, so the pending layout and paint events are processed here before the
    // picture is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, QStringLiteral("input_string"));
    dlg.hide();

    TfrmSelectLines lines;
    lines.lbCaption->setText(QStringLiteral("Номера телефонов"));
    lines.SetAsString(QStringLiteral("4951234567,4957654321,8123334455"));
    lines.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&lines, QStringLiteral("select_lines"));
    lines.hide();
}
