// The designer's dialog pages, chart series and bar codes: what is edited there is saved in the
// template and is what the report shows when it runs — the dialog the user answers, every
// series of a chart in the preview, the PDF and on paper, the bar code of the chosen kind.
#include "reportui/report_designer.h"
#include "reportui/report_dialog_designer.h"
#include "reportui/report_dialog_form.h"
#include "reportui/report_preview.h"
#include "reportui/report_series_editor.h"
#include "ground/exceptions.h"
#include "report/report_dialog.h"
#include "report/report_engine.h"
#include "report/report_render.h"
#include "shots.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the designer's own Save() and hands back the template as reparsed from its XML, so whatever
// ToXml() or FromXml() loses shows up in the checks that follow.
TrTemplate Saved(TrDesigner &D)
{
    TrTemplate saved;
    D.OnSave = [&saved](const TrTemplate &T) {
        saved = T;
        return true;
    };
    EXPECT_TRUE(D.Save());
    // What the database keeps is the XML.
    return TrTemplate::FromXml(saved.ToXml());
}

// Finds a widget or action below Parent by object name and type. EXPECT is used because gtest's
// ASSERT macros need a void function; a wrong name is therefore reported here, and the caller
// still gets null.
template <class W> W *Child(QWidget &Parent, const char *Name)
{
    W *w = Parent.findChild<W *>(QLatin1String(Name));
    EXPECT_TRUE(w) << Name;
    return w;
}

} // namespace

TEST(ReportDesignerDialogs, APageBuiltInTheDesignerIsTheDialogTheReportShowsShot)
{
    // The title text already refers to edPeriod and cbKind, though the template has no dialog yet.
    // The controls added below must be renamed to exactly these names for the run to resolve them.
    TrTemplate t = TrTemplate::FromXml(R"(<report name="С диалогом">
      <band kind="title" name="T" height="10"><text name="Memo1" x="0" y="0" w="80" h="5">[edPeriod.Text] / [cbKind.Text]</text></band>
    </report>)");
    TrDesigner d(t, QStringLiteral("С диалогом"), false);
    d.show();
    TrDialogDesigner *dlg = d.Dialogs();
    ASSERT_TRUE(dlg);
    Child<QPushButton>(*dlg, "btnAddDialogPage")->click();
    ASSERT_EQ(d.Template().Dialogs.size(), 1);
    EXPECT_EQ(d.Template().Dialogs[0].Name, "DialogPage1");
    Child<QLineEdit>(*dlg, "edDialogCaption")->setText("Период отчёта");
    // QLineEdit emits textEdited only when the user types, not on setText(), so the signal is
    // raised by hand. The spin box below needs no such help: setValue() emits valueChanged itself.
    Child<QLineEdit>(*dlg, "edDialogCaption")->textEdited("Период отчёта");
    Child<QDoubleSpinBox>(*dlg, "edDialogWidth")->setValue(90);

    // An edit, renamed and given its text.
    Child<QAction>(*dlg, "acAddEdit")->trigger();
    // A control just added becomes the selected one. The rename and the property fields below act
    // on the selection, so they rely on this.
    ASSERT_EQ(dlg->Canvas()->Selected(), 0);
    EXPECT_TRUE(dlg->RenameControl("edPeriod"));
    Child<QLineEdit>(*dlg, "edControlText")->setText("2026-03");
    Child<QLineEdit>(*dlg, "edControlText")->textEdited("2026-03");
    // A combo with its items, moved by dragging on the canvas.
    Child<QAction>(*dlg, "acAddComboBox")->trigger();
    EXPECT_TRUE(dlg->RenameControl("cbKind"));
    // One line makes one item: these two lines are the two entries counted in the running form.
    Child<QPlainTextEdit>(*dlg, "memControlItems")->setPlainText("Физические лица\nЮридические лица");
    TrDialogCanvas *canvas = dlg->Canvas();
    const double k = canvas->DotsPerMm();
    // Grabs the combo (control 1) 2 mm inside its corner, so that the press lands on its body.
    // DotsPerMm() converts millimetres to canvas pixels.
    const QPoint from = (canvas->ControlPos(1) + QPointF(2 * k, 2 * k)).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, from + QPoint(int(10 * k), int(12 * k)));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(int(10 * k), int(12 * k)));
    // The drag is 10 mm right and 12 mm down, and the position is expected to be about the same,
    // so the new combo must start near the page's origin. The tolerance absorbs the fraction of a
    // pixel that int() cuts off.
    EXPECT_NEAR(d.Template().Dialogs[0].Controls[1].Rect.x(), 10, 0.6);
    EXPECT_NEAR(d.Template().Dialogs[0].Controls[1].Rect.y(), 12, 0.6);
    EXPECT_NEAR(Child<QDoubleSpinBox>(*dlg, "edControlTop")->value(), 12, 0.6) << "the properties follow the drag";
    // A name the script could not reach, or one taken, is refused and the reason shown.
    EXPECT_FALSE(dlg->RenameControl("edPeriod"));
    EXPECT_FALSE(dlg->RenameControl("2kind"));
    EXPECT_FALSE(dlg->LastError().isEmpty());
    // The refused renames leave the old name in place, which the title's [cbKind.Text] still
    // depends on.
    EXPECT_EQ(d.Template().Dialogs[0].Controls[1].Name, "cbKind");
    // An OK button, and a label added then deleted.
    Child<QAction>(*dlg, "acAddButton")->trigger();
    EXPECT_TRUE(dlg->RenameControl("btOk"));
    // Entry 1 has to be the accepting result: the click on btOk in the run below must end the form
    // with QDialog::Accepted.
    Child<QComboBox>(*dlg, "cbControlResult")->setCurrentIndex(1);
    Child<QAction>(*dlg, "acAddLabel")->trigger();
    Child<QAction>(*dlg, "acDeleteControl")->trigger();
    // The label was the selected control when the delete ran, so edPeriod, cbKind and btOk remain.
    EXPECT_EQ(d.Template().Dialogs[0].Controls.size(), 3);
    EXPECT_TRUE(d.Modified());
    // Brings the dialog designer's tab to the front for the screenshot. indexOf() gives -1 for tab
    // widgets that don't hold it.
    for (QTabWidget *tabs : d.findChildren<QTabWidget *>())
        if (tabs->indexOf(dlg) >= 0)
            tabs->setCurrentWidget(dlg);
    dlg->Canvas()->Select(1);
    bvxtest::SaveShot(&d, QStringLiteral("report_designer_dialogs"));

    const TrTemplate saved = Saved(d);
    ASSERT_EQ(saved.Dialogs.size(), 1);
    EXPECT_EQ(saved.Dialogs[0].Caption, "Период отчёта");
    EXPECT_EQ(saved.Dialogs[0].Width, 90);

    // The run shows that page; the user's choice reaches the report.
    TrEngine e(saved);
    bool shown = false;
    // Prepare() calls this back for the dialog page, and the returned bool says whether the run
    // goes on. The form is shown without exec(), so the test can fill it in directly and no event
    // loop blocks.
    e.OnShowDialog = [&](TrDialog &D) {
        TrDialogForm form(D);
        form.show();
        shown = true;
        EXPECT_EQ(form.windowTitle(), "Период отчёта");
        auto *period = form.findChild<QLineEdit *>("edPeriod");
        auto *kind = form.findChild<QComboBox *>("cbKind");
        EXPECT_TRUE(period && kind && form.findChild<QPushButton *>("btOk"));
        // ASSERT can't be used in a lambda that returns a value, so a missing control stops the
        // run here instead of being dereferenced below.
        if (!period || !kind)
            return false;
        EXPECT_EQ(period->text(), "2026-03");
        EXPECT_EQ(kind->count(), 2);
        kind->setCurrentIndex(1);
        // click() runs the button's handling before it returns, so result() can be read straight
        // away.
        form.findChild<QPushButton *>("btOk")->click();
        return form.result() == QDialog::Accepted;
    };
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    // Without this flag the test could pass with the callback never called and none of its
    // expectations checked.
    EXPECT_TRUE(shown);
    // "2026-03" comes from the designer's text and the second part from entry 1 chosen in the
    // form, joined by the " / " of the title's text.
    EXPECT_EQ(pages.Page(0).Texts().value(0), "2026-03 / Юридические лица");
}

TEST(ReportDesignerDialogs, RemovingAPageTakesItOutOfTheTemplateAndAReadOnlyOpeningEditsNone)
{
    TrTemplate t = TrTemplate::FromXml(R"(<report name="Два диалога">
      <dialog name="dA" caption="A"><edit name="edA" x="1" y="1" w="20" h="6"/></dialog>
      <dialog name="dB" caption="B"><edit name="edB" x="1" y="1" w="20" h="6"/></dialog>
      <band kind="title" name="T" height="10"/></report>)");
    // The last argument opens the designer read-only: the three edits must return false and leave
    // both pages in place. The same template then serves the editable designer below.
    TrDesigner ro(t, QStringLiteral("r"), true);
    EXPECT_FALSE(ro.Dialogs()->AddPage());
    EXPECT_FALSE(ro.Dialogs()->RemovePage());
    EXPECT_FALSE(ro.Dialogs()->AddControl(TrControlKind::Label));
    EXPECT_EQ(ro.Template().Dialogs.size(), 2);

    TrDesigner d(t, QStringLiteral("r"), false);
    // The name field edits the current page, so dB has to be made current before it is offered the
    // name dA.
    d.Dialogs()->SetCurrentPage(1);
    // A page may not take the name of another: the script would not know which one it means.
    Child<QLineEdit>(*d.Dialogs(), "edDialogName")->setText("dA");
    Child<QLineEdit>(*d.Dialogs(), "edDialogName")->textEdited("dA");
    EXPECT_EQ(d.Template().Dialogs[1].Name, "dB");
    EXPECT_FALSE(d.Dialogs()->LastError().isEmpty());
    d.Dialogs()->SetCurrentPage(0);
    // A new control takes a name no control of any page has.
    ASSERT_TRUE(d.Dialogs()->AddControl(TrControlKind::Edit));
    // AddControl() appends to the current page, so last() is the new control. Neither edA nor edB
    // takes the name Edit1, so the numbering starts at 1.
    EXPECT_EQ(d.Template().Dialogs[0].Controls.last().Name, "Edit1");
    ASSERT_TRUE(d.Dialogs()->RemovePage());
    const TrTemplate saved = Saved(d);
    ASSERT_EQ(saved.Dialogs.size(), 1);
    EXPECT_EQ(saved.Dialogs[0].Name, "dB");
    // With page 0 gone, dB moves from index 1 to 0. The index is unchanged but means another page,
    // so the fields must be reloaded; otherwise they would still show dA.
    EXPECT_EQ(d.Dialogs()->CurrentPage(), 0);
    EXPECT_EQ(Child<QLineEdit>(*d.Dialogs(), "edDialogName")->text(), "dB");
}

namespace {

// The page's 5 mm margins leave 160 - 10 = 150 by 100 - 10 = 90 mm, which just holds the chart's
// width and the band's height. The data set and field names must match those in Sales().
const char kChart[] = R"(<report name="Продажи">
  <page width="160" height="100" left="5" top="5" right="5" bottom="5"/>
  <band kind="title" name="T" height="90">
    <chart name="Chart1" x="0" y="0" w="150" h="80"><series kind="bar" title="План" dataset="S" x="m" y="plan"/></chart>
  </band></report>)";

std::shared_ptr<TrMemoryDataSet> Sales()
{
    auto s = std::make_shared<TrMemoryDataSet>("S", QStringList{"m", "plan", "fact"});
    s->AddRow({QStringLiteral("янв"), qint64(10), qint64(12)});
    s->AddRow({QStringLiteral("фев"), qint64(20), qint64(15)});
    s->AddRow({QStringLiteral("мар"), qint64(30), qint64(33)});
    return s;
}

// Pixels of a series' colour (the renderer's first and second series colours).
int Ink(const QImage &Img, QRgb Colour)
{
    // A pixel counts when its red, green and blue are all less than 40 away from the colour, which
    // allows for blending at the edges of lines. For kFirst, red 0x2f is 47, so 8 to 86 is
    // accepted.
    int n = 0;
    for (int y = 0; y < Img.height(); ++y)
        for (int x = 0; x < Img.width(); ++x) {
            const QRgb p = Img.pixel(x, y);
            n += std::abs(qRed(p) - qRed(Colour)) < 40 && std::abs(qGreen(p) - qGreen(Colour)) < 40 && std::abs(qBlue(p) - qBlue(Colour)) < 40;
        }
    return n;
}

// The colours lie far enough apart for Ink()'s tolerance that no pixel counts for two of them: red
// separates kSecond from the others, blue separates kFirst from kThird.
const QRgb kFirst = qRgb(0x2f, 0x6d, 0xb5), kSecond = qRgb(0xd9, 0x53, 0x1e), kThird = qRgb(0x3a, 0x9a, 0x48);

QImage FirstPage(const QString &Pdf)
{
    // With -singlefile pdftoppm adds just ".png" to the given prefix, with no page number. The 100
    // dpi match the preview's, so one pixel threshold fits all outputs. If the tool fails, the
    // image is null, which the caller checks.
    QProcess p;
    p.start("pdftoppm", {"-r", "100", "-png", "-f", "1", "-l", "1", "-singlefile", Pdf, Pdf + "-p"});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QImage(Pdf + "-p.png").convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(ReportDesignerCharts, EverySeriesIsEditedAndEveryOneIsDrawnInPreviewPdfAndPrintShot)
{
    TrDesigner d(TrTemplate::FromXml(kChart), QStringLiteral("Продажи"), false);
    d.show();
    // Band 0, object 0 is the chart; selecting it is what brings up the series editor.
    d.Canvas()->Select(0, 0);
    TrSeriesEditor *series = d.SeriesEditor();
    ASSERT_TRUE(series->isVisibleTo(&d));
    auto *list = Child<QListWidget>(*series, "lstSeries");
    EXPECT_EQ(list->count(), 1);
    EXPECT_FALSE(Child<QPushButton>(*series, "btnRemoveSeries")->isEnabled()) << "a chart keeps one series";
    // A second series: a line of the facts, over the same rows.
    Child<QPushButton>(*series, "btnAddSeries")->click();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(series->Current(), 1);
    // The enum value is used as the index, so the combo's entries must stand in the order of
    // TrSeriesKind.
    Child<QComboBox>(*series, "cbSeriesKind")->setCurrentIndex(int(TrSeriesKind::Line));
    // Only the value field is entered. The data set "S" and field "m" checked after saving must
    // have been taken over from the existing series.
    Child<QLineEdit>(*series, "edSeriesY")->setText("fact");
    Child<QLineEdit>(*series, "edSeriesY")->textEdited("fact");
    Child<QLineEdit>(*series, "edSeriesTitle")->setText("Факт");
    Child<QLineEdit>(*series, "edSeriesTitle")->textEdited("Факт");
    // A third one, removed again; the first one's field edited after the others.
    Child<QPushButton>(*series, "btnAddSeries")->click();
    EXPECT_TRUE(series->RemoveSeries());
    series->SetCurrent(0);
    // Going back to the first series must load its own fields before anything is changed, or the
    // line's "fact" could end up in it.
    EXPECT_EQ(Child<QLineEdit>(*series, "edSeriesY")->text(), "plan");
    Child<QComboBox>(*series, "cbSeriesKind")->setCurrentIndex(int(TrSeriesKind::Area));
    bvxtest::SaveShot(&d, QStringLiteral("report_designer_series"));

    const TrTemplate saved = Saved(d);
    const QList<TrChartSeries> &s = saved.Bands[0].Objects[0].Series;
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].Kind, int(TrSeriesKind::Area));
    EXPECT_EQ(s[0].YField, "plan");
    EXPECT_EQ(s[1].Kind, int(TrSeriesKind::Line));
    EXPECT_EQ(s[1].Title, "Факт");
    EXPECT_EQ(s[1].DataSet, "S");
    EXPECT_EQ(s[1].XField, "m");
    EXPECT_EQ(s[1].YField, "fact");

    TrEngine e(saved);
    e.AddDataSet(Sales());
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    // The prepared object carries the chart as text with its points already worked out; parsing it
    // back shows what the renderers are given.
    const QList<TrChartSeries> drawn = ChartFromText(pages.Page(0).Objects[0].Text);
    ASSERT_EQ(drawn.size(), 2);
    EXPECT_EQ(drawn[1].Points.size(), 3);
    // Row 3 has plan 30 and fact 33, so 33 proves that the second series reads its own field.
    EXPECT_EQ(drawn[1].Points[2].Y, 33);
    // Both colours on every output, and no third.
    const QImage preview = RenderPage(pages.Page(0), 100).convertToFormat(QImage::Format_RGB32);
    QTemporaryDir dir;
    ExportPdf(pages, dir.filePath("chart.pdf"));
    {
        // Printing to a PDF file exercises the print path without a printer. The enclosing block
        // destroys the printer before the file is read.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("printed.pdf"));
        PrintPages(printer, pages);
    }
    const struct
    {
        const char *Where;
        QImage Image;
    } outputs[] = {{"preview", preview}, {"pdf", FirstPage(dir.filePath("chart.pdf"))}, {"print", FirstPage(dir.filePath("printed.pdf"))}};
    for (const auto &o : outputs) {
        ASSERT_FALSE(o.Image.isNull()) << o.Where;
        // More than the legend's square of each (some 140 pixels at 100 dpi): the lines themselves.
        EXPECT_GT(Ink(o.Image, kFirst), 400) << o.Where;
        EXPECT_GT(Ink(o.Image, kSecond), 400) << o.Where;
        // The removed third series would leave at least its legend square, far more than the few
        // stray pixels allowed here.
        EXPECT_LT(Ink(o.Image, kThird), 5) << o.Where;
    }
}

TEST(ReportDesignerBarcodes, ABarcodeFromThePaletteKeepsItsKindAndDataShot)
{
    TrTemplate t = TrTemplate::FromXml(R"(<report name="Счёт"><band kind="title" name="T" height="30"/></report>)");
    TrDesigner d(t, QStringLiteral("Счёт"), false);
    d.show();
    d.findChild<QAction *>("acAddBarcode")->trigger();
    ASSERT_EQ(d.Template().Bands[0].Objects.size(), 1);
    const TrObject &o = d.Template().Bands[0].Objects[0];
    EXPECT_EQ(o.Kind, TrObjectKind::Barcode);
    EXPECT_EQ(o.Name, "Barcode1");
    auto *kind = Child<QComboBox>(d, "cbBarcodeType");
    ASSERT_TRUE(kind->isEnabled());
    // The entry is looked up by its stored code, so the test doesn't depend on the order or
    // captions of the list.
    kind->setCurrentIndex(kind->findData("bcCodeEAN13"));
    auto *text = Child<QLineEdit>(d, "edText");
    // EAN-13 takes twelve digits plus a check digit, here 7. The template must keep the twelve as
    // typed, without the 7 added.
    text->setText("590123412345");
    text->textEdited("590123412345");
    Child<QCheckBox>(d, "chkBarcodeText")->setChecked(false);
    d.Canvas()->grab(); // the canvas draws the code it will print
    bvxtest::SaveShot(&d, QStringLiteral("report_designer_barcode"));
    const TrTemplate saved = Saved(d);
    const TrObject &back = saved.Bands[0].Objects[0];
    EXPECT_EQ(back.Symbology, "bcCodeEAN13");
    EXPECT_EQ(back.Text, "590123412345");
    EXPECT_FALSE(back.ShowText);
    TrEngine e(saved);
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    EXPECT_EQ(pages.Page(0).Objects[0].Kind, TrObjectKind::Barcode);
    // The designer shows a text the kind cannot take as it is, and the run refuses it.
    kind->setCurrentIndex(kind->findData("bcCodeEAN8"));
    d.Canvas()->grab();
    TrEngine bad(Saved(d));
    EXPECT_THROW(bad.Prepare(pages), EbvxException);
}
