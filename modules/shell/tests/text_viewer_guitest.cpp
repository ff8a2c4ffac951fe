// The tabbed text viewer: find and replace, code pages per tab, RTF as text, loading errors,
// and the pagination of a print compared page by page as text (pdftotext).
#include "shell/text_viewer.h"

#include "ground/codepage.h"
#include "message_boxes.h"
#include "private_home.h"
#include "qt_printers.h"
#include "shots.h"
#include "ui/status_bar.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

using bvxtest::Boxes;
using bvxtest::SinkGuard;

// The marker makes a file that was never written fail the comparison with a readable text.
QByteArray ReadFile(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns void because ASSERT_TRUE needs it. A failure leaves this helper but not the test that
// called it.
void WriteFile(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

class TextViewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
    }
    QString Path(const QString &Name) { return dir.filePath(Name); }
    // A shown viewer with one tab per text (streams).
    std::unique_ptr<TfrmTextFilesViewer> Viewer(const QStringList &Texts)
    {
        // The buffers are children of the viewer, so they stay valid as long as it does and are
        // deleted with it. An empty string in the list still makes a tab, which the tests then
        // fill through OpenFile or setPlainText.
        auto v = std::make_unique<TfrmTextFilesViewer>();
        for (int i = 0; i < Texts.size(); ++i) {
            auto *buf = new QBuffer(v.get());
            buf->setData(ToAnsi(Texts[i]));
            buf->open(QIODevice::ReadOnly);
            v->AddEditor(QStringLiteral("Лист %1").arg(i + 1), QString(), QStringLiteral("Лист %1").arg(i + 1), buf);
        }
        v->show();
        return v;
    }
    QTemporaryDir home, dir;
};

TEST_F(TextViewer, FindGoesOnFromTheLastHitAndRestartsAfterNotFound)
{
    auto v = Viewer({QStringLiteral("Abonent abonent\nabonentka ABONENT")});
    // A failed search puts up a message box, which the steps read from Boxes::seen, so the guard
    // has to live through all of them.
    SinkGuard boxes(IDOK);
    struct Step
    {
        bool matchCase, wholeWord;
        int start; // -1: not found
    };
    // The word starts at 0, 8, 16 (inside "abonentka") and 26. After the hit at 0 the
    // case-sensitive step goes on to 8. Whole words from 9 on then find nothing, as 16 is part of
    // a longer word and 26 is in capitals; that failure resets the position, so the last step
    // finds 8 again.
    const Step steps[] = {{false, false, 0}, {false, false, 8}, {false, false, 16}, {false, false, 26},
                          {false, false, -1}, {false, false, 0}, {true, false, 8},  {true, true, -1},
                          {true, true, 8}};
    v->FCurrent->LastPos = 0;
    for (const Step &s : steps) {
        // Emptied for each step, so that the count below covers this search alone.
        Boxes::seen.clear();
        const bool found = v->FindNextText(QStringLiteral("abonent"), s.matchCase, s.wholeWord);
        EXPECT_EQ(found, s.start >= 0) << s.start;
        if (s.start >= 0) {
            EXPECT_EQ(v->FCurrent->Rich->textCursor().selectionStart(), s.start);
            // The next search begins one character after the start of the hit, not after its end.
            EXPECT_EQ(v->FCurrent->LastPos, s.start + 1);
            EXPECT_TRUE(Boxes::seen.isEmpty());
        } else {
            ASSERT_EQ(Boxes::seen.size(), 1);
            EXPECT_EQ(Boxes::seen[0].Text, QStringLiteral("Текст не найден"));
            EXPECT_EQ(Boxes::seen[0].Caption, QStringLiteral("Поиск"));
            EXPECT_EQ(v->FCurrent->LastPos, 0);
        }
    }
}

TEST_F(TextViewer, ReplaceAllReplacesEveryOccurrenceAndReplaceTheSelectionOnce)
{
    auto v = Viewer({QString()});
    struct Case
    {
        const char *name;
        const char *text, *find, *replacement;
        bool matchCase, wholeWord;
        const char *result;
        int count;
    };
    // Inserted text must not be searched again: "aa" with "a" replaced by "aa" gives "aaaa" and a
    // count of 2, where rescanning would never come to an end. Case is ignored for Cyrillic
    // letters too, and line breaks stay as they are.
    const Case cases[] = {
        {"every occurrence", "дом, дом\nи ещё дом", "дом", "house", false, false, "house, house\nи ещё house", 3},
        {"ignoring case", "Дом ДОМ дом", "дом", "x", false, false, "x x x", 3},
        {"only the case given", "Дом ДОМ дом", "дом", "x", true, false, "Дом ДОМ x", 1},
        {"whole words", "дом домик дом", "дом", "x", false, true, "x домик x", 2},
        {"replacement holding the pattern ends", "aa", "a", "aa", false, false, "aaaa", 2},
        {"nothing to replace", "abc", "z", "y", false, false, "abc", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        v->FCurrent->Rich->setPlainText(QString::fromUtf8(c.text));
        EXPECT_EQ(v->ReplaceAll(QString::fromUtf8(c.find), QString::fromUtf8(c.replacement), c.matchCase, c.wholeWord),
                  c.count);
        EXPECT_EQ(v->FCurrent->Rich->toPlainText(), QString::fromUtf8(c.result));
    }
    // One replace: the selection only.
    v->FCurrent->Rich->setPlainText(QStringLiteral("дом дом"));
    // The search starts from this position, so it has to be 0 for the first word to be the one
    // selected.
    v->FCurrent->LastPos = 0;
    ASSERT_TRUE(v->FindNextText(QStringLiteral("дом"), false, false));
    v->ReplaceSelection(QStringLiteral("кот"));
    EXPECT_EQ(v->FCurrent->Rich->toPlainText(), QStringLiteral("кот дом"));
    // Without a selection nothing changes.
    QTextCursor c = v->FCurrent->Rich->textCursor();
    c.clearSelection();
    // textCursor() returns a copy, so the cleared selection takes effect only once the cursor is
    // set back.
    v->FCurrent->Rich->setTextCursor(c);
    v->ReplaceSelection(QStringLiteral("кот"));
    EXPECT_EQ(v->FCurrent->Rich->toPlainText(), QStringLiteral("кот дом"));
}

TEST_F(TextViewer, CodePageOfEachTabReadsAndWritesItsOwnFile)
{
    const QString text = QStringLiteral("Абонент Ёлкин\nСчёт №5");
    // Both files are written with bare \n but are expected back with \r\n, so saving sets the line
    // ends whatever the file had before.
    WriteFile(Path("dos.txt"), ToOem(text));
    WriteFile(Path("win.txt"), ToAnsi(text));
    auto v = Viewer({QString(), QString()});
    v->OpenFile(Path("dos.txt"), TRichWrap::ftDosText);
    EXPECT_EQ(v->FCurrent->Rich->toPlainText(), text);
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Файл dos.txt"));
    // Switching the tab also moves FCurrent, which the open and save calls work on. Without it the
    // second file would replace the first in the same tab.
    v->pcMain->setCurrentIndex(1);
    v->OpenFile(Path("win.txt"), TRichWrap::ftText);
    EXPECT_EQ(v->FCurrent->Rich->toPlainText(), text);

    // A second window with its own MS-DOS tab changes nothing here.
    auto other = Viewer({QString()});
    other->OpenFile(Path("dos.txt"), TRichWrap::ftDosText);

    // Each tab saves back in its own code page, the Windows tab after the MS-DOS one too.
    v->pcMain->setCurrentIndex(0);
    // append() adds a new paragraph, hence the "\n" before the word in the expected bytes.
    v->FCurrent->Rich->append(QStringLiteral("Ещё"));
    v->acSaveExecute();
    EXPECT_EQ(ReadFile(Path("dos.txt")), ToOem(QString(text + QStringLiteral("\nЕщё")).replace(u'\n', QStringLiteral("\r\n"))));
    v->pcMain->setCurrentIndex(1);
    v->acSaveExecute();
    // The replacement works on a copy, because QString::replace changes the string in place and
    // text is const.
    EXPECT_EQ(ReadFile(Path("win.txt")), ToAnsi(QString(text).replace(u'\n', QStringLiteral("\r\n"))));
}

TEST_F(TextViewer, RtfIsShownAsItsTextAndSavedAsRtf)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil Courier New;}}"
                           "{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator Writer;}"
                           "\\viewkind4\\uc1\\pard\\f0\\fs20 \\'c0\\'e1\\'ee\\'ed\\'e5\\'ed\\'f2 {\\b bold}\\par\r\n"
                           "\\u1046?\\u1099? \\{x\\}\\tab y\\\\\\par\r\n}";
    EXPECT_EQ(RtfToText(rtf), QStringLiteral("Абонент bold\nЖы {x}\ty\\"));
    WriteFile(Path("a.rtf"), rtf);
    auto v = Viewer({QString()});
    v->OpenFile(Path("a.rtf"), TRichWrap::ftRtf);
    EXPECT_EQ(v->FCurrent->Rich->toPlainText(), QStringLiteral("Абонент bold\nЖы {x}\ty\\"));
    // Saved as RTF and read back the same.
    v->SaveFileAs(Path("b.rtf"), TRichWrap::ftRtf);
    EXPECT_TRUE(ReadFile(Path("b.rtf")).startsWith("{\\rtf1"));
    // Compares the text and not the bytes, since the saved RTF need not repeat the markup that was
    // read.
    EXPECT_EQ(RtfToText(ReadFile(Path("b.rtf"))), v->FCurrent->Rich->toPlainText());
    // A text file opened with the RTF filter is still its text.
    WriteFile(Path("plain.txt"), ToAnsi(QStringLiteral("просто текст")));
    // Reuses the tab that held the RTF file, so the new content has to replace the old one
    // completely.
    v->OpenFile(Path("plain.txt"), TRichWrap::ftAll);
    EXPECT_EQ(v->FCurrent->Rich->toPlainText(), QStringLiteral("просто текст"));
}

TEST_F(TextViewer, StreamTabsLoadErrorsAndSaveAs)
{
    auto v = std::make_unique<TfrmTextFilesViewer>();
    // The directory doesn't exist, so opening is bound to fail. AddEditor must still create the
    // tab, with the error as its text.
    QFile missing(Path("no/such/file"));
    v->AddEditor(QStringLiteral("Поток"), QString(), QString(), &missing);
    v->show();
    const QString shown = v->FCurrent->Rich->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Ошибка загрузки файла \n"))) << shown.toStdString();
    // Something has to follow the fixed first line, namely the reason for the failure.
    EXPECT_GT(shown.size(), QStringLiteral("Ошибка загрузки файла \n").size());
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Файл "));

    v->FCurrent->Rich->setPlainText(QStringLiteral("новое"));
    // Turns a stream tab into a file tab: file name, print title and window title all follow the
    // new path.
    v->SaveFileAs(Path("saved.txt"), TRichWrap::ftText);
    EXPECT_EQ(v->FCurrent->FileName, Path("saved.txt"));
    EXPECT_EQ(v->FCurrent->PrintTitle, QStringLiteral("saved.txt"));
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Файл saved.txt"));
    EXPECT_EQ(ReadFile(Path("saved.txt")), ToAnsi(QStringLiteral("новое")));
    // The number is padded with blanks here, unlike in the simple viewer.
    EXPECT_EQ(v->sbMain->Panel(0)->Caption(), QStringLiteral("Строк:    1"));
}

// The pages of a PDF as text, one entry per page.
QStringList PdfPages(const QString &Pdf)
{
    // -layout keeps the horizontal position of the text as blanks, which the left and right checks
    // of the callers need, and "-" sends the result to standard output.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
    // A tool that doesn't start, takes over a minute or reports an error gives one marker page, so
    // the caller fails on its page count or its text.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {QStringLiteral("<pdftotext failed>")};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    // pdftotext ends each page with a form feed, so the split leaves one empty entry at the end:
    // "a\fb\f" gives "a", "b" and "". Just one entry is dropped, so a blank last page of the
    // document still counts.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Leading blanks are kept, because the position of a footer is judged by them.
QStringList NonEmptyLines(const QString &Page)
{
    QStringList lines;
    for (const QString &l : Page.split(u'\n'))
        if (!l.trimmed().isEmpty())
            lines << l;
    return lines;
}

TEST_F(TextViewer, PrintPaginatesWithHeaderFromPageTwoAndFooterOnEveryPage)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        << "pdftotext (poppler-utils, tools/install-deps) is needed";
    QStringList rows;
    // The numbers are padded to three digits ("row 007"), and 150 rows are meant to need at least
    // two pages.
    for (int i = 1; i <= 150; ++i)
        rows << QStringLiteral("row %1 abonent").arg(i, 3, 10, QChar(u'0'));
    auto v = Viewer({rows.join(u'\n'), QStringLiteral("one line only")});
    v->ClientName = QStringLiteral("C001");
    // The bar separates the left part from the right one; &c stands for the client name, &p for
    // the page number and &d for the date.
    v->Header = QStringLiteral("Listing &c|Page &p");
    v->Footer = QStringLiteral("&d &t|Page &p of listing");
    const QString pdf = Path("print.pdf");
    v->Printer()->setOutputFormat(QPrinter::PdfFormat);
    // Set once, and the later prints go to the same path. Each result therefore has to be read
    // before the next print starts.
    v->Printer()->setOutputFileName(pdf);
    v->PrintRichEdit(v->Wrap(0)->Rich, QStringLiteral("BROVIX: Лист 1"), v->Header, v->Footer);

    const QStringList pages = PdfPages(pdf);
    ASSERT_GE(pages.size(), 2);
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    QStringList printed;
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        QStringList lines = NonEmptyLines(pages[i]);
        // Guards the takeLast and first calls below: a page needs its footer and at least one more
        // line.
        ASSERT_GE(lines.size(), 2);
        // Footer on every page: the left text on the left, the page number on the right.
        const QString footer = lines.takeLast();
        EXPECT_TRUE(footer.trimmed().startsWith(today)) << footer.toStdString();
        EXPECT_TRUE(footer.trimmed().endsWith(QStringLiteral("Page %1 of listing").arg(i + 1))) << footer.toStdString();
        if (i == 0)
            EXPECT_TRUE(lines.first().trimmed().startsWith(QStringLiteral("row 001"))) << lines.first().toStdString();
        else {
            const QString header = lines.takeFirst();
            EXPECT_TRUE(header.trimmed().startsWith(QStringLiteral("Listing C001"))) << header.toStdString();
            EXPECT_TRUE(header.trimmed().endsWith(QStringLiteral("Page %1").arg(i + 1))) << header.toStdString();
        }
        for (const QString &l : lines)
            printed << l.trimmed();
    }
    // Every row once, in order, nothing else.
    EXPECT_EQ(printed.join(u'\n').toStdString(), rows.join(u'\n').toStdString());

    // One page: no header, but the footer; a footer without "|" is all on the left.
    v->PrintRichEdit(v->Wrap(1)->Rich, QStringLiteral("BROVIX: Лист 2"), v->Header, QStringLiteral("Стр. &p"));
    const QStringList one = PdfPages(pdf);
    ASSERT_EQ(one.size(), 1);
    const QStringList lines = NonEmptyLines(one[0]);
    // The viewer's header was passed in, so a third line would mean that it was printed on page
    // one.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].trimmed(), QStringLiteral("one line only"));
    EXPECT_EQ(lines[1].trimmed(), QStringLiteral("Стр. 1"));
    // A footer placed on the right would begin with a long run of blanks in the -layout output.
    EXPECT_FALSE(lines[1].startsWith(QStringLiteral("      "))) << lines[1].toStdString();

    // A stream is printed from its start, without any dialog, on the same printer.
    QBuffer stream;
    stream.setData(ToAnsi(QStringLiteral("поток 1\nпоток 2")));
    stream.open(QIODevice::ReadOnly);
    // Stands after the five bytes of the first word. Printing from here instead of from the start
    // would give "1" as the first line.
    stream.seek(5);
    // PrintStream takes no footer argument and uses the viewer's own, which would add a third line
    // to the page.
    v->Footer.clear();
    v->PrintStream(QStringLiteral("BROVIX: поток"), &stream);
    const QStringList streamed = PdfPages(pdf);
    ASSERT_EQ(streamed.size(), 1);
    const QStringList streamLines = NonEmptyLines(streamed[0]);
    ASSERT_EQ(streamLines.size(), 2);
    EXPECT_EQ(streamLines[0].trimmed(), QStringLiteral("поток 1"));
    EXPECT_EQ(streamLines[1].trimmed(), QStringLiteral("поток 2"));
}

TEST_F(TextViewer, MacrosExpandInOrder)
{
    TfrmTextFilesViewer v;
    v.ClientName = QStringLiteral("K&p");
    const QString date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    // &p is replaced before &c, so the "&p" that comes in with the client name stays as it is. In
    // the other order the result would hold "K3".
    EXPECT_EQ(v.ExpandMacros(QStringLiteral("&p/&p &c &d"), 3), QStringLiteral("3/3 K&p ") + date);
}

TEST_F(TextViewer, TextViewerShot)
{
    auto v = Viewer({QStringLiteral("Реестр платежей за ноябрь\n\n  №   Клиент            Сумма\n"
                                    "  1   ООО \"Ромашка\"     1 200,00\n  2   ИП Сидоров          850,50\n"
                                    "  3   Петров П. П.        99,90\n\nИтого:               2 150,40"),
                     QStringLiteral("Второй лист")});
    // A fixed size keeps the picture independent of the default window size.
    v->resize(720, 420);
    bvxtest::SaveShot(v.get(), QStringLiteral("text_viewer"));
}

} // namespace
