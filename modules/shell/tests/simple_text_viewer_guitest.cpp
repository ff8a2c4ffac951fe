// The simple text viewer: line search by text and wildcard, the three save encodings and its
// two settings.
#include "shell/simple_text_viewer.h"

#include "base/global_config.h"
#include "private_home.h"
#include "qt_printers.h"
#include "shots.h"
#include "ui/status_bar.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

namespace {

const QString kText = QStringLiteral("start of the log\n"
                                     "Err: disk full\n"
                                     "connection timeout on port 5\n"
                                     "all fine\n"
                                     "second error here\n"
                                     "timeout");

// A file that can't be opened gives a marker instead of empty bytes, so the case that expects an
// empty file still fails when no file was written.
QByteArray ReadFile(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class SimpleViewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
    }
    // Runs before the home directory is removed with the fixture, and also after tests that
    // created no store. WorksWithoutSettingsStore depends on it, since it asserts that no store is
    // left over.
    void TearDown() override { FreeGlobalConfig(); }
    // Line and selection after one search.
    static std::pair<int, QString> Search(TfrmTextView &V)
    {
        V.SearchNextLine();
        // A search that finds nothing keeps the old selection, so the result describes the cursor
        // after the call and not whether this call had a hit.
        const QTextCursor c = V.mmText->textCursor();
        return {c.hasSelection() ? c.block().blockNumber() : -1, c.selectedText()};
    }
    QTemporaryDir home;
};

TEST_F(SimpleViewer, SearchFindsLinesByTextOrWildcardAndRestartsOnEdit)
{
    TfrmTextView v;
    v.SetText(kText);
    struct Step
    {
        const char *pattern; // nullptr: search again with the same text
        int line;            // -1: nothing found, selection unchanged
        const char *selected;
    };
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"text in any case, then the next, then nothing",
         {{"err", 1, "Err"}, {nullptr, 4, "err"}, {nullptr, 4, "err"}}},
        {"star pattern selects whole lines", {{"*timeout*", 2, "connection timeout on port 5"}, {nullptr, 5, "timeout"}}},
        {"question mark matches one character of the whole line", {{" time?ut ", 5, "timeout"}}},
        {"whole-line pattern does not match inside a line", {{"timeout?", -1, ""}}},
        {"blank pattern does nothing", {{"   ", -1, ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        v.SetText(kText);
        int expectedLine = -1;
        QString expectedSel;
        for (const Step &s : c.steps) {
            // Setting the text would restart the search at the first line, so a repeated search
            // must leave the edit alone.
            if (s.pattern)
                v.edSearch->setText(QString::fromUtf8(s.pattern));
            const auto [line, sel] = Search(v);
            // A step with -1 keeps the expectation of the step before it. On a first step that is
            // -1 and a null string, which compares equal to the empty selection.
            if (s.line >= 0) {
                expectedLine = s.line;
                expectedSel = QString::fromUtf8(s.selected);
            }
            EXPECT_EQ(line, expectedLine) << (s.pattern ? s.pattern : "(again)");
            EXPECT_EQ(sel, expectedSel);
        }
    }
    // Editing the search text starts at the first line again.
    v.SetText(kText);
    v.edSearch->setText(QStringLiteral("err"));
    Search(v);
    Search(v);
    EXPECT_EQ(v.LastIndex(), 5);
    // Differs from the old text in case alone, yet counts as an edit. Setting an identical string
    // would not do, because QLineEdit signals a change only when the text differs.
    v.edSearch->setText(QStringLiteral("ERR"));
    EXPECT_EQ(v.LastIndex(), 0);
    EXPECT_EQ(Search(v).first, 1);
    // Enter in the search edit searches and is swallowed.
    v.edSearch->setText(QStringLiteral("fine"));
    QTest::keyClick(v.edSearch, Qt::Key_Return);
    EXPECT_EQ(v.mmText->textCursor().selectedText(), QStringLiteral("fine"));
}

TEST_F(SimpleViewer, SavesInTheEncodingOfTheFilter)
{
    QTemporaryDir dir;
    TfrmTextView v;
    struct Case
    {
        const char *name;
        QString text;
        int filter;
        QByteArray bytes;
    };
    // UTF-8 gets CRLF between lines but nothing after the last one; the other encodings end the
    // last line too, unless the text is empty. The Unicode bytes are the mark FF FE, then 61 00,
    // 16 04, 0D 00 and 0A 00, low byte first. That array needs its length of 10 because of the
    // zero bytes, and its literal is split so that the "a" isn't read as a digit of \xFE.
    const Case cases[] = {
        {"utf8 exactly the text", QStringLiteral("abc"), TfrmTextView::sfUtf8, "abc"},
        {"utf8 lines", QStringLiteral("я\nb"), TfrmTextView::sfUtf8, "\xD1\x8F\r\nb"},
        {"ansi lines end with crlf", QStringLiteral("abc"), TfrmTextView::sfAnsi, "abc\r\n"},
        {"ansi is cp1251", QStringLiteral("Ёж\nx"), TfrmTextView::sfAnsi, "\xA8\xE6\r\nx\r\n"},
        {"log files as ansi", QStringLiteral("a"), TfrmTextView::sfLog, "a\r\n"},
        {"unicode with bom", QStringLiteral("aЖ"), TfrmTextView::sfUnicode,
         QByteArray("\xFF\xFE" "a\x00\x16\x04\r\x00\n\x00", 10)},
        {"empty text empty file", QString(), TfrmTextView::sfAnsi, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        v.SetText(c.text);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".txt"));
        v.SaveToFile(path, c.filter);
        // Compared as hex so that a failure shows line ends, zero bytes and the byte order mark.
        EXPECT_EQ(ReadFile(path).toHex(' ').toStdString(), c.bytes.toHex(' ').toStdString());
    }
}

TEST_F(SimpleViewer, FontAndWordWrapAreKeptPerOwnerAndWindow)
{
    CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test"));
    // Declared before the viewers it owns, so they are destroyed first and detach themselves. In
    // the other order the owner would delete objects that live on the stack.
    QWidget owner;
    owner.setObjectName(QStringLiteral("frmNotification"));
    {
        // The inner block destroys this viewer while the store still exists, so anything it writes
        // on the way out is kept.
        TfrmTextView v(&owner);
        EXPECT_EQ(v.SectionName(), QStringLiteral("frmNotification\\frmTextView3"));
        EXPECT_TRUE(v.tbiWordWrap->isChecked());
        EXPECT_EQ(v.mmText->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QFont f(QStringLiteral("DejaVu Sans Mono"), 13);
        v.ApplyFont(f);
        v.tbiWordWrap->trigger();
        EXPECT_EQ(v.mmText->lineWrapMode(), QPlainTextEdit::NoWrap);
    }
    FreeGlobalConfig();
    // A new store reads what the window left in the files.
    CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test"));
    // The default of -1 is neither on nor off, so 0 can only come from the stored value.
    EXPECT_EQ(GlobalConfig()->ReadInteger(QStringLiteral("frmNotification\\frmTextView3"), QStringLiteral("wordwrap"), -1), 0);
    TfrmTextView again(&owner);
    EXPECT_FALSE(again.tbiWordWrap->isChecked());
    EXPECT_EQ(again.mmText->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(again.mmText->font().pointSize(), 13);
}

TEST_F(SimpleViewer, WorksWithoutSettingsStore)
{
    ASSERT_EQ(GlobalConfig(), nullptr);
    TfrmTextView v;
    EXPECT_TRUE(v.SectionName().isEmpty());
    v.SetText(QStringLiteral("one\ntwo"));
    // With no store to write to, both setters still have to work on the window itself.
    v.SetWordWrap(false);
    v.ApplyFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    EXPECT_EQ(v.sbMain->Panel(0)->Caption(), QStringLiteral("Строк: 2"));
}

TEST_F(SimpleViewer, SimpleTextViewShot)
{
    TfrmTextView v;
    v.setWindowTitle(QStringLiteral("Результат отправки уведомления"));
    v.SetText(kText + QStringLiteral("\nотправлено: 12 из 12 адресатов, ошибок нет"));
    v.show();
    v.edSearch->setText(QStringLiteral("*timeout*"));
    v.SearchNextLine();
    bvxtest::SaveShot(&v, QStringLiteral("simple_text_viewer"));
}

} // namespace
