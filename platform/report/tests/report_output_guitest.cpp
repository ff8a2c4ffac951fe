// Painting and exports of prepared pages: a PNG against its golden picture with a tolerance, the
// PDF's text and embedded font, the text exports read back, and the filter registry.

#include "ground/exceptions.h"
#include "report/report_decimal.h"
#include "report/report_render.h"
#include "qt_printers.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The page-break object inside the master band gives each row a page of its own, so N rows make N
// pages: one for N = 1, two for N = 2. The page header repeats on each of them with its own
// number, which lets the export tests tell the pages apart by text.
TrPreparedPages SamplePages(int N = 2)
{
    TrTemplate t = TrTemplate::FromXml(R"(<report name="Акт">
      <page width="100" height="60" left="5" top="5" right="5" bottom="5"/>
      <band kind="page-header" name="PH" height="8"><text x="0" y="0" w="90" h="7" size="12" bold="true" align="132">Акт № [Page]</text>
        <line x="0" y="7.5" w="90" h="0" width="0.3"/></band>
      <band kind="master" name="M" height="8" dataset="R">
        <text x="0" y="0" w="60" h="7" frame="true">[R.name]</text>
        <text x="60" y="0" w="30" h="7" frame="true" align="130" format="n2">[R.sum]</text>
        <page-break x="0" y="0" w="0" h="0"/>
      </band>
    </report>)");
    TrEngine e(t);
    auto ds = std::make_shared<TrMemoryDataSet>("R", QStringList{"name", "sum"});
    // The amount goes in as a decimal, and the n2 format of its cell prints 1500.5 as 1 500,50
    // with a no-break space between the thousands. The export tests look for exactly that form.
    for (int i = 0; i < N; ++i)
        ds->AddRow({QStringLiteral("Услуга связи %1").arg(i + 1), QVariant::fromValue(TrDecimal::Parse("1500.5"))});
    e.AddDataSet(ds);
    TrPreparedPages pages;
    e.Prepare(pages);
    return pages;
}

QString Golden(const QString &Name)
{
    return QString::fromStdString(bvxtest::sourceDir()) + "/platform/report/tests/golden/" + Name;
}

// Share of pixels whose colour differs by more than a small step.
double Difference(const QImage &A, const QImage &B)
{
    // Images of different sizes count as wholly different. The check also keeps the loop below
    // from reading pixels outside B.
    if (A.size() != B.size())
        return 1;
    qint64 bad = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x)
            if (std::abs(qGray(A.pixel(x, y)) - qGray(B.pixel(x, y))) > 64)
                ++bad;
    // The result is a share from 0 to 1. On a page of 378 x 227 = 85806 pixels the caller's limit
    // of 0.005 lets at most 429 pixels differ, enough for small changes in glyph edges but not for
    // a lost text.
    return double(bad) / (A.width() * A.height());
}

TEST(ReportRender, PageMatchesItsGoldenPicture)
{
    const TrPreparedPages pages = SamplePages(1);
    ASSERT_EQ(pages.Count(), 1);
    // 100 mm is 100 / 25.4 * 96 = 377.95 dots and 60 mm is 226.77, so the size is rounded to the
    // nearest dot and not cut off.
    const QImage img = RenderPage(pages.Page(0), 96).convertToFormat(QImage::Format_RGB32);
    // 100 x 60 mm at 96 dpi.
    EXPECT_EQ(img.size(), QSize(378, 227));
    const QString golden = Golden("act_page_96.png");
    // With the variable set, the picture just painted replaces the golden one and is then compared
    // with itself. In such a run only the size and ink checks still judge the page.
    if (qEnvironmentVariableIsSet("BROVIX_UPDATE_GOLDEN"))
        img.save(golden);
    const QImage expected(golden);
    ASSERT_FALSE(expected.isNull()) << golden.toStdString();
    EXPECT_LT(Difference(img, expected.convertToFormat(QImage::Format_RGB32)), 0.005);
    // Ink where the objects are, and none in the bottom margin.
    auto ink = [&](QRect r) {
        // Counts the dark pixels of a rectangle. QRect's right() and bottom() are the last pixels
        // inside it, hence the <= in both loops.
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(img.pixel(x, y)) < 128;
        return n;
    };
    // The rectangle is the caption's place in dots: the 5 mm margins end at 18.9 and the 90 mm
    // width is 340. The bottom margin starts at 55 mm, or 207.9 dots, so the check below it begins
    // at 210 and runs to the last row, 226.
    EXPECT_GT(ink(QRect(19, 19, 340, 26)), 100);   // the bold caption
    EXPECT_EQ(ink(QRect(0, 210, 378, 17)), 0);
}

// A page size from a damaged prepared file or template (1e300 mm, not a number) was cast into
// the image's int size, which is undefined; such a page is refused, an ordinary one painted.
TEST(ReportRender, APageNoImageCanHoldIsRefused)
{
    // The sizes fail in different ways: 1e300 is beyond any int, -5 is negative and NaN compares
    // false with everything. 1e9 mm at 8 dpi is about 315 million dots, which does fit an int but
    // is still refused.
    for (const double size : {1e300, -5.0, std::numeric_limits<double>::quiet_NaN(), 1e9}) {
        TrPreparedPage page;
        page.Width = size;
        EXPECT_THROW(RenderPage(page, 8), EbvxException) << size;
    }
    // A font size no text has (a damaged template) is painted at the largest size, not cast.
    TrPreparedPage page;
    // At 25 dpi 100 mm is 98.4 dots and 50.8 mm is exactly two inches, so the picture must be 98 x
    // 50 whatever the font size of the text on it.
    page.Width = 100;
    page.Height = 50.8;
    TrPreparedObject huge;
    huge.Text = QStringLiteral("Итого");
    huge.Rect = QRectF(5, 5, 50, 10);
    huge.FontSize = 1e51;
    page.Objects << huge;
    const QImage img = RenderPage(page, 25);
    EXPECT_EQ(img.width(), 98);
    EXPECT_EQ(img.height(), 50);
}

TEST(ReportExport, PdfHoldsTheTextsWithTheFontEmbedded)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("act.pdf");
    QList<int> progress;
    // The callback gets page numbers counted from 1, once for each page, and its result tells the
    // export whether to go on.
    ExportPdf(SamplePages(2), file, {}, [&](TrProgressType t, int page) {
        EXPECT_EQ(t, TrProgressType::Exporting);
        progress << page;
        return true;
    });
    EXPECT_EQ(progress, QList<int>({1, 2}));
    QProcess text;
    text.start("pdftotext", {"-layout", file, "-"});
    // waitForFinished also returns false when the program could not be started, so the test fails
    // here on a machine without pdftotext. The same holds for pdffonts and unzip below.
    ASSERT_TRUE(text.waitForFinished());
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(out.contains("Акт № 1")) << out.toStdString();
    EXPECT_TRUE(out.contains("Услуга связи 2"));
    // The thousands separator may come back from the PDF as a no-break space or as a plain one, so
    // both are accepted.
    EXPECT_TRUE(out.contains(QString::fromUtf8("1\u00a0500,50")) || out.contains("1 500,50"));
    // pdftotext ends each page with a form feed, so their number is the number of pages.
    EXPECT_EQ(out.count(QChar('\f')), 2);
    QProcess fonts;
    fonts.start("pdffonts", {file});
    ASSERT_TRUE(fonts.waitForFinished());
    const QString f = QString::fromUtf8(fonts.readAllStandardOutput());
    EXPECT_TRUE(f.contains("DejaVuSans")) << f.toStdString();
    // The "emb" column of every font says yes.
    for (const QString &line : f.split('\n').mid(2, -1))
        if (!line.trimmed().isEmpty()) {
            // pdffonts prints the encoding column right before "emb", so "yes" straight after
            // Identity-H is the embedding flag and not one of the later columns. The loop skips
            // the two heading lines.
            EXPECT_TRUE(line.contains(QRegularExpression("Identity-H\\s+yes"))) << line.toStdString();
        }
    // A stop during the export leaves no half file.
    const QString stopped = dir.filePath("stopped.pdf");
    // The callback lets page 1 pass and returns false for page 2, so the export is stopped with
    // part of its work done and has something to clean up.
    EXPECT_THROW(ExportPdf(SamplePages(2), stopped, {}, [](TrProgressType, int p) { return p < 2; }), EAbort);
    EXPECT_FALSE(QFile::exists(stopped));
}

TEST(ReportExport, TextFiltersAndSpreadsheetWriteWhatTheySay)
{
    QTemporaryDir dir;
    const TrPreparedPages pages = SamplePages(2);
    const QString csv = dir.filePath("a.csv");
    // The three lookups in this test spell the extension as "CSV", ".xlsx" and "png": neither case
    // nor a leading dot matters.
    CreateExportFilterByExt("CSV").Export(pages, csv, {}, {});
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is opened without the Text flag, so the CRLF line ends arrive unchanged and are
    // part of what is checked. Objects of one row are joined by a semicolon, and the page header
    // makes a line of its own.
    const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(lines, QStringList({"Акт № 1", QString::fromUtf8("Услуга связи 1;1\u00a0500,50"), "Акт № 2",
                                  QString::fromUtf8("Услуга связи 2;1\u00a0500,50")}));

    const QString xlsx = dir.filePath("a.xlsx");
    CreateExportFilterByExt(".xlsx").Export(pages, xlsx, {}, {});
    QProcess unzip;
    // An xlsx file is a zip archive, and -p prints the named member to standard output. The texts
    // of the cells are looked for in the shared string table.
    unzip.start("unzip", {"-p", xlsx, "xl/sharedStrings.xml"});
    ASSERT_TRUE(unzip.waitForFinished());
    const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(strings.contains("Услуга связи 2")) << strings.toStdString();

    const QString png = dir.filePath("a.png");
    CreateExportFilterByExt("png").Export(pages, png, {.Dpi = 72}, {});
    // 100 x 60 mm at 72 dpi is 283.5 x 170.1 dots. An image holds one page, so the first takes the
    // given name and the second gets _2 before the extension.
    EXPECT_EQ(QImage(png).size(), QSize(283, 170));
    EXPECT_FALSE(QImage(dir.filePath("a_2.png")).isNull());

    const QString html = dir.filePath("a.html");
    CreateExportFilterByExt("html").Export(pages, html, {}, {});
    QFile h(html);
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(h.readAll()).contains("<td>Услуга связи 1</td>"));
}

TEST(ReportExport, RegistryFindsByExtensionAndOldNamesAndRefusesTheRest)
{
    // Comparing addresses shows that the registry hands out one shared filter object, whichever
    // way it is looked up.
    EXPECT_EQ(&CreateExportFilterByExt("PDF"), &CreateExportFilterByExt("pdf"));
    EXPECT_EQ(CreateExportFilterByExt("pdf").ClassName, "TrPdfExport");
    EXPECT_EQ(&ExportFilterByClassName("TfrxPDFExport"), &CreateExportFilterByExt("pdf"));
    EXPECT_EQ(ExportFilterByClassName("TfrxSimpleTextExport").Extension, ".txt");
    EXPECT_EQ(ExportFilters().first().ClassName, "TrPdfExport");
    for (const char *refused : {"TfrxRTFExport", "TfrxMailExport", "TfrxDotMatrixExport", "TfrxSVGExport"})
        EXPECT_THROW(ExportFilterByClassName(refused), EbvxException) << refused;
    try {
        CreateExportFilterByExt("rtf");
        FAIL();
    } catch (const EbvxException &e) {
        // The extension was asked for as "rtf" but is reported as ".rtf": the message shows the
        // form with the dot. The text is compared whole, so any change of wording fails here.
        EXPECT_EQ(e.Message(), "Не могу создать фильтр эскорта по расширению \".rtf\"");
    }
}

} // namespace
