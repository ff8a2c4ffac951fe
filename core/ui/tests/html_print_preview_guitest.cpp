// The HTML print preview: pages of the document, navigation, zoom limits and the orientation the
// printer keeps.

#include "ui/html_print_preview.h"

#include "shots.h"
#include "ui/progress_form.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <climits>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// The row count decides how many pages the document takes: the tests use 3 or 5 rows for a short
// one and 120 or 240 for several pages. Row 3 reads 3 and 30,00. The title is expected back as the
// preview's window title, and the heading stands before the table, so it appears on the first page
// alone.
QString LongHtml(int rows)
{
    QString html = QStringLiteral("<html><head><title>Карточка клиента</title></head><body><h2>Начисления</h2><table border=1>");
    for (int i = 1; i <= rows; ++i)
        html += QStringLiteral("<tr><td>%1</td><td>Абонентская плата за март</td><td align=right>%2,00</td></tr>").arg(i).arg(i * 10);
    return html + QStringLiteral("</table></body></html>");
}

} // namespace

TEST(HtmlPrintPreview, HtmlPrintPreviewShot)
{
    // HtmlPrinter() gives one printer that keeps its settings between calls, so a test that
    // depends on the orientation sets it first and does not rely on what ran before.
    HtmlPrinter().setPageOrientation(QPageLayout::Portrait);
    QTextDocument doc;
    doc.setHtml(LongHtml(120));
    TfrmHTMLPrintPreview form(nullptr, &doc);
    form.SetScreenDpi(96);
    form.show();
    // The navigation steps below need a second page, so the test stops here if there is none.
    ASSERT_GT(form.PageCount(), 1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Карточка клиента"));
    EXPECT_EQ(form.PageText(), QStringLiteral("Страница 1 из %1").arg(form.PageCount()));
    EXPECT_FALSE(form.PriorAction()->isEnabled());
    EXPECT_TRUE(form.NextAction()->isEnabled());
    form.NextAction()->trigger();
    // CurrentPage() counts from 0 while PageText() counts from 1: one step on from "Страница 1"
    // gives 1 here.
    EXPECT_EQ(form.CurrentPage(), 1);
    form.LastAction()->trigger();
    EXPECT_FALSE(form.NextAction()->isEnabled());
    form.FirstAction()->trigger();
    bvxtest::SaveShot(&form, QStringLiteral("HtmlPrintPreviewShot"));
}

TEST(HtmlPrintPreview, OnePageDisablesNavigation)
{
    QTextDocument doc;
    doc.setHtml(QStringLiteral("<p>Одна строка</p>"));
    TfrmHTMLPrintPreview form(nullptr, &doc);
    form.show();
    EXPECT_EQ(form.PageCount(), 1);
    for (QAction *a : {form.FirstAction(), form.PriorAction(), form.NextAction(), form.LastAction()})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
}

TEST(HtmlPrintPreview, ZoomStaysBetweenTenAndSixHundredPercent)
{
    QTextDocument doc;
    doc.setHtml(LongHtml(5));
    TfrmHTMLPrintPreview form(nullptr, &doc);
    form.SetScreenDpi(96);
    form.show();
    struct Case { const char *typed; const char *shown; };
    // The percent sign is optional when typing and is added to the shown text. Values outside the
    // limits are moved to the nearest one: 1000 becomes 600% and 2 becomes 10%. The combo box must
    // show the corrected text, not the typed one.
    for (const Case &c : {Case{"150", "150%"}, Case{"150%", "150%"}, Case{"1000", "600%"}, Case{"2", "10%"}}) {
        form.SetZoom(THtmlZoomMode::Percent, QString::fromLatin1(c.typed));
        EXPECT_EQ(form.ZoomText(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(form.ZoomCombo()->currentText(), QString::fromLatin1(c.shown));
    }
    form.SetZoom(THtmlZoomMode::Percent, QStringLiteral("500"));
    form.ZoomClick(true);
    EXPECT_DOUBLE_EQ(form.Zoom(), 6.0) << "a click past the limit stops at it";
    form.ZoomClick(true);
    EXPECT_DOUBLE_EQ(form.Zoom(), 6.0);
    // 12% lies closer to the lower limit than one zoom step, so the click lands on 0.1 and not
    // below it.
    form.SetZoom(THtmlZoomMode::Percent, QStringLiteral("12"));
    form.ZoomClick(false);
    EXPECT_DOUBLE_EQ(form.Zoom(), 0.1);
    form.SetZoom(THtmlZoomMode::TwoPages);
    EXPECT_TRUE(form.TwoPages());
    // Choosing another mode after TwoPages must also switch the two-page view off.
    form.SetZoom(THtmlZoomMode::FitWidth);
    EXPECT_FALSE(form.TwoPages());
}

TEST(HtmlPrintPreview, OrientationChangeRelaysThePagesAndStays)
{
    HtmlPrinter().setPageOrientation(QPageLayout::Portrait);
    QTextDocument doc;
    doc.setHtml(LongHtml(120));
    TfrmHTMLPrintPreview form(nullptr, &doc);
    form.show();
    const int portrait = form.PageCount();
    form.ToggleOrientation();
    EXPECT_EQ(HtmlPrinter().pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_GT(form.PageCount(), portrait) << "a landscape page holds fewer rows";
    // The second toggle must bring back the first page count, which shows that the pages are laid
    // out again in both directions. It also leaves the shared printer in portrait.
    form.ToggleOrientation();
    EXPECT_EQ(form.PageCount(), portrait);
}

namespace {

// Counts the pages of a PDF by running pdfinfo and reading the number after "Pages:". It returns
// -1 if the tool does not start, does not finish within 20 seconds or prints no such line, so a
// broken run cannot pass for a page count the tests expect.
int PdfPages(const QString &AFile)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {AFile});
    if (!p.waitForFinished(20000))
        return -1;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromLatin1(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The "-" argument makes pdftotext write to standard output, which is read back as UTF-8. A failed
// run gives an empty string, so a caller that checks for absent text should also check for text
// that must be present.
QString PdfText(const QString &AFile)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {AFile, QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Sends the shared printer's output to a PDF in a temporary directory for as long as the object
// lives. The destructor's body runs before the members are destroyed, so the printer lets go of
// the path before the directory is removed. It also resets the page range, which the dialog hook
// may have changed.
struct PdfPrinter
{
    QTemporaryDir dir;
    // This initializer uses dir, so dir has to stay declared before it: members are initialized in
    // declaration order.
    QString file = dir.filePath(QStringLiteral("out.pdf"));
    PdfPrinter()
    {
        HtmlPrinter().setPageOrientation(QPageLayout::Portrait);
        HtmlPrinter().setOutputFormat(QPrinter::PdfFormat);
        HtmlPrinter().setOutputFileName(file);
    }
    ~PdfPrinter()
    {
        HtmlPrinter().setOutputFileName(QString());
        HtmlPrinter().setPrintRange(QPrinter::AllPages);
    }
};

} // namespace

TEST(HtmlPrintPreview, PrintingTakesThePagesTheDialogChose)
{
    PdfPrinter pdf;
    QTextBrowser viewer;
    viewer.setHtml(LongHtml(240));
    // A second document with the same HTML is laid out by a preview just to learn the page count
    // that the printed file is compared with.
    QTextDocument laid;
    laid.setHtml(LongHtml(240));
    TfrmHTMLPrintPreview form(nullptr, &laid);
    const int pages = form.MakePreviewPages();
    ASSERT_GT(pages, 3);
    struct Case
    {
        bool confirm;
        int from, to; // 0: every page
        int printed;  // -1: no file at all
    };
    // The cases are a cancelled dialog, pages 2 to 3, the whole document, and a range from the
    // last page to 9999. That last one prints a single page, since a range reaching past the end
    // is cut at the end of the document.
    for (const Case &c : {Case{false, 0, 0, -1}, Case{true, 2, 3, 2}, Case{true, 0, 0, pages},
                          Case{true, pages, 9999, 1}}) {
        SCOPED_TRACE(testing::Message() << c.confirm << ' ' << c.from << '-' << c.to);
        // Without this, the file of an earlier case could satisfy the checks of the next one.
        QFile::remove(pdf.file);
        int maxPage = 0, toPage = 0;
        // The hook stands in for the print dialog: it records the limits it is offered, sets the
        // range of the case and answers OK or cancel. It captures the loop's locals by reference,
        // so it must not be called after this pass; another hook replaces it after the loop.
        HtmlPrintDialogHook = [&](QWidget *, QPrinter &P, int AMax, int ATo) {
            maxPage = AMax;
            toPage = ATo;
            P.setPrintRange(c.from > 0 ? QPrinter::PageRange : QPrinter::AllPages);
            P.setFromTo(c.from, c.to);
            return c.confirm;
        };
        EXPECT_EQ(PrintHtmlViewer(nullptr, &viewer, false, false), c.confirm);
        EXPECT_EQ(maxPage, 9999);
        EXPECT_EQ(toPage, 1);
        if (c.printed < 0)
            EXPECT_FALSE(QFile::exists(pdf.file));
        else
            EXPECT_EQ(PdfPages(pdf.file), c.printed);
        if (c.from == 2) {
            const QString text = PdfText(pdf.file);
            // This check also guards the next one, because an empty extraction would contain no
            // heading either.
            EXPECT_TRUE(text.contains(QStringLiteral("Абонентская плата за март"))) << "the pages carry the text";
            EXPECT_FALSE(text.contains(QStringLiteral("Начисления"))) << "the first page's heading is not printed";
        }
    }
    // Landscape asked once stays for later printing, also when the dialog is cancelled.
    HtmlPrintDialogHook = [](QWidget *, QPrinter &, int, int) { return false; };
    EXPECT_FALSE(PrintHtmlText(nullptr, LongHtml(3), false, true));
    EXPECT_EQ(HtmlPrinter().pageLayout().orientation(), QPageLayout::Landscape);
    // Passing false for landscape does not turn the printer back to portrait; it keeps what it
    // has.
    EXPECT_FALSE(PrintHtmlViewer(nullptr, &viewer, false, false));
    EXPECT_EQ(HtmlPrinter().pageLayout().orientation(), QPageLayout::Landscape);
}

TEST(HtmlPrintPreview, PageEventsReportEveryPageAndAStopAbortsThePrint)
{
    PdfPrinter pdf;
    QTextDocument doc;
    doc.setHtml(LongHtml(120));
    QList<int> events;
    // The page numbers count from 1 and both ends are included, so 2 to 3 prints two pages, which
    // is the returned value.
    EXPECT_EQ(PrintHtmlPages(&doc, HtmlPrinter(), 2, 3, [&](int n) { events << n; }), 2);
    EXPECT_EQ(events, (QList<int>{0, 2, 3})) << "formatting first, then each printed page";
    events.clear();
    // INT_MAX as the last page means up to the end of the document.
    EXPECT_THROW(PrintHtmlPages(&doc, HtmlPrinter(), 1, INT_MAX,
                                [&](int n) {
                                    // The number is recorded before the exception is raised, so
                                    // the list ends with the page at which the print stopped: 0,
                                    // 1, 2.
                                    events << n;
                                    if (n == 2)
                                        EProgressCancelled::CancelProgress();
                                }),
                 EProgressCancelled);
    EXPECT_EQ(events, (QList<int>{0, 1, 2}));
    // The preview's preparation stops the same way and leaves no pages behind.
    TfrmHTMLPrintPreview form(nullptr, &doc);
    EXPECT_THROW(form.MakePreviewPages([](int n) {
        if (n == 1)
            EProgressCancelled::CancelProgress();
    }),
                 EProgressCancelled);
    EXPECT_EQ(form.PageCount(), 0);
}
