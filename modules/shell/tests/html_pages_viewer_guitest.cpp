// The paged HTML viewer: captions from titles, the current page with a nested row of tabs, the
// actions that follow it, and pages that may load nothing but the icons of the image list.
#include "shell/html_pages_viewer.h"

#include "private_home.h"
#include "qt_printers.h"
#include "shots.h"
#include "ui/html_print_preview.h"
#include "ui/image_list.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

namespace {

// The title element is the only source of a caption for this page when it is created with an empty
// title.
const QString kTitled = QStringLiteral("<html><head><title>Протокол счетов</title></head><body><b>Счёт 1</b></body></html>");

class HtmlPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
    }
    // The marker keeps "no current page" apart from a page whose title is empty.
    static QString Current(TfrmHTMLViewPaged &W) { return W.CurrentPage() ? W.CurrentPage()->Title : QStringLiteral("<none>"); }
    QTemporaryDir home;
};

TEST_F(HtmlPages, CaptionsComeFromTitlesOrTheDocument)
{
    TfrmHTMLViewPaged w;
    w.CreatePage(QStringLiteral("Первая"), QStringLiteral("<p>1</p>"));
    w.CreatePage(QString(), kTitled);
    w.show();
    // Adding the second page did not move the choice: the first tab stays current, and so does its
    // caption.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Первая"));
    EXPECT_EQ(w.pc1->tabText(1), QStringLiteral("Протокол счетов"));
    w.pc1->setCurrentIndex(1);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Протокол счетов"));
    // A page without any title leaves the caption as it was.
    w.CreatePage(QString(), QStringLiteral("<p>3</p>"));
    w.pc1->setCurrentIndex(2);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Протокол счетов"));
}

TEST_F(HtmlPages, NestedTabsDecideTheCurrentPageOfTheActions)
{
    QTemporaryDir dir;
    TfrmHTMLViewPaged w;
    // After this call the new pages go into a row of tabs inside the root page. That is why the
    // outer control below counts one tab and the nested one two.
    w.CreateRootPage(QStringLiteral("Счета"));
    w.CreatePage(QStringLiteral("A"), QStringLiteral("<p>a</p>"));
    w.CreatePage(QStringLiteral("B"), QStringLiteral("<p>бэ</p>"));
    w.show();
    auto *nested = w.RootPage()->findChild<QTabWidget *>();
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(w.pc1->count(), 1);
    EXPECT_EQ(nested->count(), 2);
    EXPECT_EQ(Current(w), QStringLiteral("A"));
    nested->setCurrentIndex(1);
    EXPECT_EQ(Current(w), QStringLiteral("B"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("B"));
    w.SaveCurrentPage(dir.filePath("b.htm"));
    QFile f(dir.filePath("b.htm"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Bytes are compared, not text, so the file must hold exactly the page's source in UTF-8, with
    // no byte order mark or added markup. The Cyrillic letters make a wrong encoding visible.
    EXPECT_EQ(f.readAll(), QStringLiteral("<p>бэ</p>").toUtf8());
    w.acCopyExecute();
    EXPECT_EQ(QApplication::clipboard()->mimeData()->html(), QStringLiteral("<p>бэ</p>"));

    // Another outer tab: its own page is current; back on the root tab the nested choice holds.
    w.pc1->addTab(new QWidget(w.pc1), QStringLiteral("пусто"));
    w.pc1->setCurrentIndex(1);
    EXPECT_EQ(Current(w), QStringLiteral("<none>"));
    w.UpdateActions();
    EXPECT_FALSE(w.acSave->isEnabled());
    w.pc1->setCurrentIndex(0);
    EXPECT_EQ(Current(w), QStringLiteral("B"));
}

TEST_F(HtmlPages, EmptyTextDisablesPageActionsAndCopyAsTextTakesTheSelection)
{
    TfrmHTMLViewPaged w;
    w.CreatePage(QStringLiteral("Пустая"), QString());
    w.CreatePage(QStringLiteral("Текст"), QStringLiteral("<p>Абонент Иванов</p>"));
    w.show();
    w.UpdateActions();
    // The first page has empty text and is current. Copying as text is left out of this list
    // because it stays enabled even here, as the next check shows.
    for (QAction *a : {w.acPreview, w.acPrint, w.acSave, w.acCopy})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(w.acCopyAsText->isEnabled());
    EXPECT_TRUE(w.acClose->isEnabled());
    w.pc1->setCurrentIndex(1);
    for (QAction *a : {w.acPreview, w.acPrint, w.acSave, w.acCopy})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    // A known text is put on the clipboard first, so the check can tell a copy without a selection
    // that leaves the clipboard alone from one that clears it.
    QApplication::clipboard()->setText(QStringLiteral("было"));
    w.acCopyAsTextExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("было"));
    THTMLPageViewer *v = w.CurrentPage()->Viewer;
    QTextCursor c(v->document());
    // In "Абонент Иванов" the first word takes positions 0 to 6 and the space 7, so the second
    // word runs from 8 up to 14.
    c.setPosition(8);
    c.setPosition(14, QTextCursor::KeepAnchor);
    v->setTextCursor(c);
    w.acCopyAsTextExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Иванов"));
}

TEST_F(HtmlPages, OnlyIconsOfTheImageListLoadAndLinksStay)
{
    QTemporaryDir dir;
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath("local.png")));
    TbvxImageList images;
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    // The list now holds one picture, at index 0. Of the three image sources below, "0" therefore
    // names an icon, "7" lies beyond the list, and the path names a real, readable image, so its
    // refusal cannot come from a missing file.
    images.Add(blue);
    TfrmHTMLViewPaged w;
    w.SetImageList(&images);
    w.CreatePage(QStringLiteral("P"), QStringLiteral("<p><img src=\"0\"><img src=\"%1\"><img src=\"7\">"
                                                     "<a href=\"file:///etc/passwd\">x</a></p>")
                                          .arg(dir.filePath("local.png")));
    w.show();
    THTMLPageViewer *v = w.CurrentPage()->Viewer;
    EXPECT_FALSE(v->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("0"))).isNull());
    EXPECT_TRUE(v->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(dir.filePath("local.png"))).isNull());
    EXPECT_TRUE(v->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("7"))).isNull());
    // The same name that loads as an image is refused as a style sheet: the type of the resource
    // counts, not just its name.
    EXPECT_TRUE(v->loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("0"))).isNull());
    EXPECT_FALSE(v->openLinks());
    // The signal is emitted by hand in place of a click. An empty source afterwards shows that the
    // viewer did not navigate, and the text of the link is still on the page.
    emit v->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_TRUE(v->source().isEmpty());
    EXPECT_TRUE(v->toPlainText().contains(u'x'));
}


} // namespace

namespace {

TEST_F(HtmlPages, HtmlPagesViewerShot)
{
    TfrmHTMLViewPaged w;
    w.resize(780, 420);
    w.CreateRootPage(QStringLiteral("Выставление счетов"));
    // The page follows CreateRootPage, so the picture shows both rows of tabs, with this table as
    // the first nested page.
    w.CreatePage(QStringLiteral("Итоги"),
                 QStringLiteral("<h3>Выставление счетов за ноябрь</h3><table border=1 cellspacing=0 cellpadding=3>"
                                "<tr><th>Договор</th><th>Счёт</th><th>Сумма</th></tr>"
                                "<tr><td>Д-1</td><td>Б-101</td><td align=right>1 200,00</td></tr>"
                                "<tr><td>Д-2</td><td>Б-102</td><td align=right>850,50</td></tr></table>"
                                "<p>Ошибок: <b>0</b></p>"));
    w.CreatePage(QStringLiteral("Ошибки"), QStringLiteral("<p>Нет ошибок</p>"));
    w.show();
    bvxtest::SaveShot(&w, QStringLiteral("html_pages_viewer"));
}

} // namespace

TEST_F(HtmlPages, PrintGoesThroughTheSharedHtmlPrintingWithThePagesDocument)
{
    TfrmHTMLViewPaged w;
    w.CreatePage(QStringLiteral("Текст"), QStringLiteral("<p>Абонент Иванов</p>"));
    w.show();
    // QAction::trigger() does nothing on a disabled action, so the state of the actions is brought
    // up to date before printing is triggered.
    w.UpdateActions();
    QString asked;
    const auto kept = HtmlPrintDialogHook;
    // The hook stands in for the print dialog, and returning false cancels, so nothing is printed.
    // If printing took another way, asked would stay empty and the last check would fail.
    HtmlPrintDialogHook = [&](QWidget *, QPrinter &, int AMax, int) {
        asked = QString::number(AMax);
        return false;
    };
    w.acPrint->trigger();
    // The hook is global and its lambda refers to the local asked, so the earlier hook must be
    // back before this test returns.
    HtmlPrintDialogHook = kept;
    EXPECT_EQ(asked, QStringLiteral("9999")) << "the print dialog of the HTML printing, cancelled here";
}
