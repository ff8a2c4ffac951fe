// Bar codes of templates: every symbology drawn into the PDF, onto the printed page and in the
// preview reads back, module by module, as zint's own encoding of the same text; a text that a
// symbology cannot take stops the run with the object and the reason named.
#include "reportui/report_preview.h"
#include "ground/exceptions.h"
#include "report/report_barcode.h"
#include "report/report_engine.h"
#include "report/report_render.h"
#include "qt_printers.h"
#include "shots.h"

#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Used by both pdftoppm and RenderPage, so one measuring routine fits all images: the 120 mm page
// comes out about 1417 pixels wide, some 11.8 pixels a mm.
constexpr int kDpi = 300;

// The position in kCases is also the page index in the pack CodePages builds, so the order of the
// table matters to the tests.
struct TCase
{
    const char *Symbology;
    // UTF-8 bytes; converted with QString::fromUtf8 wherever used, since some cases hold Cyrillic.
    const char *Data;
};

// Data that each symbology takes; Cyrillic goes where the code carries any text.
const TCase kCases[] = {
    {"bcCode128", "BRX-2027-0042"},       {"bcCode128B", "Brovix 3"},          {"bcCodeEAN128", "[10]ABC123"},
    {"bcCode39", "BRX2027"},              {"bcCode39Extended", "Brx-27"},      {"bcCode93", "BRX2027"},
    {"bcCode_2_5_interleaved", "12345678"}, {"bcCode_2_5_industrial", "123456"}, {"bcCode_2_5_matrix", "123456"},
    {"bcCodeCodabar", "A40156B"},         {"bcCodeMSI", "123456"},             {"bcCodePostNet", "12345"},
    {"bcCodeEAN8", "1234567"},            {"bcCodeEAN13", "590123412345"},     {"bcCodeUPC_A", "72527273070"},
    {"bcCodeUPC_E", "123456"},            {"bcCodePDF417", "Счёт № 42"},       {"bcCodeQR", "Счёт № 42 на 1 500,50"},
    {"bcCodeDataMatrix", "BRX-2027-0042"},
};

// The object's place on its page, mm.
QRectF CodeRect(const QString &Symbology)
{
    // The lookup result is dereferenced at once, so the name must be a registered symbology.
    // Two-dimensional codes get a square, the others a wide strip.
    return FindBarcodeSymbology(Symbology)->TwoD ? QRectF(10, 10, 40, 40) : QRectF(10, 10, 100, 40);
}

// One page a symbology; the data come from the data set's row, through an expression.
TrPreparedPages CodePages(bool ShowText = false)
{
    TrPreparedPages pages;
    // Each case has its own template and engine, but the runs add up in one pack, so page i holds
    // the code of kCases[i].
    for (const TCase &c : kCases) {
        const QRectF r = CodeRect(c.Symbology);
        // Zero margins make the object's millimetres those of the page, which Mismatches counts
        // on. Text is switched off for the module checks because its ink would widen the box
        // measured around the bars.
        TrTemplate t = TrTemplate::FromXml(QStringLiteral(R"(<report name="Коды">
          <page width="120" height="60" left="0" top="0" right="0" bottom="0"/>
          <band kind="master" name="M" height="60" dataset="R">
            <barcode name="Code" x="%1" y="%2" w="%3" h="%4" type="%5"%6>[R.code]</barcode></band></report>)")
                                               .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                               .arg(QLatin1String(c.Symbology), ShowText ? QString() : QStringLiteral(" show-text=\"false\""))
                                               .toUtf8());
        TrEngine e(t);
        auto ds = std::make_shared<TrMemoryDataSet>("R", QStringList{"code"});
        ds->AddRow({QString::fromUtf8(c.Data)});
        e.AddDataSet(ds);
        e.Prepare(pages, true);
    }
    return pages;
}

// Turns a PDF into one grey image a page, in page order, with the external pdftoppm. If the tool
// does not run, the expectation fails and the list comes back empty.
QList<QImage> Raster(const QString &Pdf)
{
    QProcess p;
    const QString stem = Pdf + QStringLiteral("-page");
    p.start("pdftoppm", {"-r", QString::number(kDpi), "-gray", "-png", Pdf, stem});
    EXPECT_TRUE(p.waitForFinished(120000));
    QList<QImage> out;
    // pdftoppm pads the page number to the digits of the page count.
    for (int i = 1;; ++i) {
        // Tries the two-digit name first, then the plain one: 19 pages give "-01" to "-19", a
        // single page gives "-1". The first number found under neither name ends the loop.
        QImage img;
        if (!img.load(QStringLiteral("%1-%2.png").arg(stem).arg(i, 2, 10, QChar('0'))) &&
            !img.load(QStringLiteral("%1-%2.png").arg(stem).arg(i)))
            break;
        out << img.convertToFormat(QImage::Format_Grayscale8);
    }
    return out;
}

// Modules of the image inside the object's rectangle that differ from zint's encoding; -1 when
// the rectangle holds no ink at all.
int Mismatches(const QImage &Img, const QRectF &Mm, const TrBarcodeModules &M)
{
    // Taken from the image itself, so the same code works at whatever resolution the page was
    // drawn.
    const double k = Img.width() / 120.0; // pixels a mm (the page is 120 mm wide)
    // Two pixels of slack on each side keep edge modules that rounding moved just outside the
    // rectangle.
    const QRect r(int(Mm.x() * k) - 2, int(Mm.y() * k) - 2, int(Mm.width() * k) + 4, int(Mm.height() * k) + 4);
    // The limits start inverted, so the first dark pixel sets all four; right stays -1 if there is
    // none.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(Img.pixel(x, y)) < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0)
        return -1;
    // The ink spans the dark modules only: a code may end in a light one (Codabar's gap).
    int c0 = M.Width, c1 = -1, r0 = M.Rows, r1 = -1;
    // Finds the first and last dark column and row of the expected code, to be matched with the
    // ink's box. M must hold at least one dark module, or the division below has no meaningful
    // span.
    for (int row = 0; row < M.Rows; ++row)
        for (int col = 0; col < M.Width; ++col)
            if (M.Dark[size_t(row)][size_t(col)])
                c0 = std::min(c0, col), c1 = std::max(c1, col), r0 = std::min(r0, row), r1 = std::max(r1, row);
    // Module size in pixels, kept fractional so that rounding does not add up across a wide code:
    // ink from pixel 120 to 329 is 210 pixels, and over 21 columns that makes 10 each.
    const double mw = double(right - left + 1) / (c1 - c0 + 1), mh = double(bottom - top + 1) / (r1 - r0 + 1);
    int bad = 0;
    for (int row = 0; row < M.Rows; ++row)
        for (int col = 0; col < M.Width; ++col) {
            // Samples the middle of the module, away from blurred edges: with left 120, a width of
            // 10 and the fourth column from c0, x is 120 + 3.5 * 10 = 155.
            const double x = left + (col - c0 + 0.5) * mw, y = top + (row - r0 + 0.5) * mh;
            // A light module past the last dark one may fall outside the rectangle; it then counts
            // as light without a pixel being read.
            const bool dark = r.contains(int(x), int(y)) && qGray(Img.pixel(int(x), int(y))) < 128;
            // Counts both a missing dark module and ink where a light one belongs.
            bad += dark != M.Dark[size_t(row)][size_t(col)];
        }
    return bad;
}

// Images must come in the order of kCases. Where names the output path in the failure message.
void ExpectCodesRead(const QList<QImage> &Images, const char *Where)
{
    // Checked before the loop: a short list would otherwise pass with codes left unexamined, and a
    // longer one would index past the table.
    ASSERT_EQ(Images.size(), qsizetype(std::size(kCases))) << Where;
    for (qsizetype i = 0; i < Images.size(); ++i) {
        const TCase &c = kCases[i];
        const TrBarcodeModules m = BarcodeModules(c.Symbology, QString::fromUtf8(c.Data));
        ASSERT_GT(m.Width, 0);
        // A blank rectangle gives -1, so it fails here as well as a wrong module does.
        EXPECT_EQ(Mismatches(Images[i], CodeRect(c.Symbology), m), 0) << Where << ": " << c.Symbology;
    }
}

} // namespace

TEST(ReportBarcode, EverySymbologyInThePdfReadsAsZintsEncoding)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("codes.pdf");
    ExportPdf(CodePages(), pdf);
    ExpectCodesRead(Raster(pdf), "pdf");
}

TEST(ReportBarcode, ThePrintedPageAndThePreviewDrawTheSameCodesShot)
{
    const TrPreparedPages pages = CodePages();
    QTemporaryDir dir;
    const QString printed = dir.filePath("printed.pdf");
    {
        // The inner block destroys the printer before Raster opens the file it wrote.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        PrintPages(printer, pages);
    }
    ExpectCodesRead(Raster(printed), "print");
    // The preview paints its pages as RenderPage does.
    QList<QImage> shown;
    for (int i = 0; i < pages.Count(); ++i)
        shown << RenderPage(pages.Page(i), kDpi).convertToFormat(QImage::Format_Grayscale8);
    ExpectCodesRead(shown, "preview");
    // The shot shows the codes with their text, on the EAN-13 page.
    TrPreviewWindow w(CodePages(true), QStringLiteral("Коды"));
    w.resize(900, 700);
    w.show();
    // Counted from 0: kCases[13] is bcCodeEAN13. Inserting a case before it moves the shot to
    // another code.
    w.Preview()->SetPageIndex(13);
    bvxtest::SaveShot(&w, QStringLiteral("report_barcodes"));
}

TEST(ReportBarcode, TheTextUnderTheBarsReachesThePdf)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("text.pdf");
    ExportPdf(CodePages(true), pdf);
    QProcess text;
    // Reads the first page only, the bcCode128 case, and "-" sends the text to standard output.
    // The text is found only if it was drawn as characters rather than as a picture.
    text.start("pdftotext", {"-f", "1", "-l", "1", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished());
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains("BRX-2027-0042"));
}

TEST(ReportBarcode, ATextTheSymbologyCannotTakeStopsTheRunWithItsReason)
{
    const struct
    {
        const char *Symbology, *Data, *Reason;
    } bad[] = {
        {"bcCodeEAN13", "59012AB", "не кодируются"},
        {"bcCodeEAN13", "12345", "12 или 13"},
        {"bcCodeEAN8", "123456789", "7 или 8"},
        {"bcCode_2_5_interleaved", "12A4", "не кодируются"},
        {"bcCodePostNet", "ABC", "не кодируются"},
        {"bcCodeUPC_A", "1234567890123456", "не кодируются"},
        {"bcCode39", "", "нет данных"},
        {"bcSomethingElse", "1", "Неизвестный вид штрих-кода \"bcSomethingElse\""},
    };
    for (const auto &b : bad) {
        TrTemplate t = TrTemplate::FromXml(QStringLiteral(R"(<report name="Коды"><band kind="title" name="T" height="30">
            <barcode name="Bad" x="0" y="0" w="50" h="20" type="%1">%2</barcode></band></report>)")
                                               .arg(QLatin1String(b.Symbology), QString::fromUtf8(b.Data))
                                               .toUtf8());
        TrEngine e(t);
        TrPreparedPages pages;
        try {
            e.Prepare(pages);
            // Reached only when Prepare did not throw, that is, when the symbology accepted the
            // bad data.
            ADD_FAILURE() << b.Symbology << " took " << b.Data;
        } catch (const EbvxException &x) {
            EXPECT_TRUE(x.Message().startsWith("Объект \"Bad\": ")) << x.Message().toStdString();
            EXPECT_TRUE(x.Message().contains(QString::fromUtf8(b.Reason))) << x.Message().toStdString();
        }
        // The failed run must leave no partly built page in the pack.
        EXPECT_EQ(pages.Count(), 0);
    }
    // A page read back from a file with such a code shows a red cross instead of failing.
    TrPreparedPage page;
    // Built by hand, because the engine would refuse this text before any page existed; the
    // drawing code has to meet it on its own.
    page.Width = 60, page.Height = 30;
    TrPreparedObject o;
    o.Kind = TrObjectKind::Barcode;
    o.Rect = QRectF(5, 5, 50, 20);
    // Packs symbology, text flag and data into the one Text field of a prepared object;
    // BarcodeFromText takes them apart again.
    o.Text = BarcodeToText("bcCodeEAN13", false, "59012AB");
    page.Objects << o;
    const QImage img = RenderPage(page, 96);
    int red = 0;
    // Red is told from white by the low green value: a white pixel has 255 in both channels.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            red += qRed(img.pixel(x, y)) > 200 && qGreen(img.pixel(x, y)) < 80;
    EXPECT_GT(red, 50);
}

TEST(ReportBarcode, ABarcodeKeepsItsKindAndDataThroughTheTemplate)
{
    TrTemplate t = TrTemplate::FromXml(R"(<report name="К"><band kind="title" name="T" height="30">
        <barcode name="C" x="1" y="2" w="50" h="20" type="bcCodeQR" show-text="false">[Bill.number]</barcode></band></report>)");
    // The checks look at the second reading, so an attribute lost by either the writer or the
    // reader shows up.
    const TrTemplate back = TrTemplate::FromXml(t.ToXml());
    const TrObject &o = back.Bands[0].Objects[0];
    EXPECT_EQ(o.Kind, TrObjectKind::Barcode);
    EXPECT_EQ(o.Symbology, "bcCodeQR");
    EXPECT_FALSE(o.ShowText);
    EXPECT_EQ(o.Text, "[Bill.number]");
    EXPECT_EQ(o.Rect, QRectF(1, 2, 50, 20));
}

TEST(ReportBarcode, TheScriptSetsACodesDataAndKindBeforeItPrints)
{
    // The template starts with another symbology and a placeholder text, so the values checked
    // below can come only from the script.
    TrTemplate t = TrTemplate::FromXml(R"(<report name="К">
      <page width="120" height="60" left="0" top="0" right="0" bottom="0"/>
      <band kind="title" name="T" height="60">
        <barcode name="Code" x="10" y="10" w="40" h="40" type="bcCode128" show-text="false">placeholder</barcode></band>
      <script>
        function Code_OnBeforePrint() { Code.BarType = 'bcCodeQR'; Code.Text = 'Счёт ' + (40 + 2); }
      </script></report>)");
    TrEngine e(t);
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    QString symbology, data;
    bool shown = true;
    ASSERT_TRUE(BarcodeFromText(pages.Page(0).Objects[0].Text, symbology, shown, data));
    EXPECT_EQ(symbology, "bcCodeQR");
    EXPECT_EQ(data, "Счёт 42");
    const QImage img = RenderPage(pages.Page(0), kDpi).convertToFormat(QImage::Format_Grayscale8);
    // The rectangle repeats the template's x, y, w and h, and the page is 120 mm wide as
    // Mismatches requires.
    EXPECT_EQ(Mismatches(img, QRectF(10, 10, 40, 40), BarcodeModules("bcCodeQR", "Счёт 42")), 0);
}
