// The engine's objects a template's script reaches: dialog pages that ask the report's
// parameters, charts from data sets and from the script, pictures from a data field, and
// exports the script makes into the report's own folder.

#include "ground/exceptions.h"
#include "report/report_decimal.h"
#include "report/report_dialog.h"
#include "report/report_engine.h"
#include "report/report_library.h"
#include "report/report_render.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const char *kParams = R"(<report name="Реестр">
  <variable name="Kinds" type="string"></variable>
  <dialog name="dlgParams" caption="Параметры реестра" width="120" height="80">
    <label name="lbPeriod" x="5" y="5" w="40" h="5" text="Период"/>
    <edit name="edPeriod" x="50" y="5" w="60" h="6" text="2026-01"/>
    <combobox name="cbKind" x="50" y="14" w="60" h="6"><item>Все</item><item>Физические лица</item></combobox>
    <checklistbox name="clbServices" x="5" y="24" w="105" h="30"/>
    <button name="btAll" x="5" y="60" w="30" h="7" text="Все услуги"/>
    <button name="btOk" x="60" y="60" w="25" h="7" text="OK" result="ok"/>
    <button name="btCancel" x="88" y="60" w="25" h="7" text="Отмена" result="cancel"/>
  </dialog>
  <band kind="title" name="T" height="30">
    <text name="period" x="0" y="0" w="190" h="5">Период: [edPeriod.Text]</text>
    <text name="kind" x="0" y="6" w="190" h="5">[cbKind.Text]</text>
    <text name="services" x="0" y="12" w="190" h="5">[Kinds]</text>
  </band>
  <script>
    var clicks = 0;
    function dlgParams_OnActivate() {
      clbServices.AddItem('Интернет');
      clbServices.AddItem('Телефония');
      clbServices.AddItem('ТВ');
      clbServices.SetChecked(1, true);
      cbKind.ItemIndex = 0;
    }
    function btAll_OnClick() { clicks++; clbServices.CheckAll(); }
    function services_OnBeforePrint(o) {
      var names = [];
      for (var i = 0; i &lt; clbServices.Count; i++)
        if (clbServices.Checked(i)) names.push(clbServices.Items(i));
      o.Text = names.join(', ') + ' (' + clbServices.CheckedCount() + ', все: ' + clbServices.IsAllChecked() + ', нажатий: ' + clicks + ')';
    }
  </script>
</report>)";

TEST(ReportDialog, TheScriptFillsThePageAndTheReportReadsWhatTheUserChose)
{
    TrEngine e(TrTemplate::FromXml(kParams));
    int shown = 0;
    e.OnShowDialog = [&](TrDialog &D) {
        ++shown;
        EXPECT_EQ(D.Def().Caption, "Параметры реестра");
        TrDialogControl *services = D.Control(QStringLiteral("clbServices"));
        EXPECT_EQ(services->Items.size(), 3);
        EXPECT_TRUE(services->Items[1].Checked);
        // The user types a value that looks like an expression: it stays text.
        D.Control(QStringLiteral("edPeriod"))->Text = QStringLiteral("O'Brien [Kinds] + 1");
        D.Control(QStringLiteral("cbKind"))->ItemIndex = 1;
        services->Items[0].Checked = true;
        return true;
    };
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(pages.Page(0).Texts(), (QStringList{QStringLiteral("Период: O'Brien [Kinds] + 1"), QStringLiteral("Физические лица"),
                                                  QStringLiteral("Интернет, Телефония (2, все: false, нажатий: 0)")}));
}

TEST(ReportDialog, AButtonRunsItsHandlerAndCancelStopsTheRun)
{
    TrEngine e(TrTemplate::FromXml(kParams));
    e.OnShowDialog = [](TrDialog &D) {
        D.Click(QStringLiteral("btAll"));
        return true;
    };
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    EXPECT_EQ(pages.Page(0).Texts().value(2), QStringLiteral("Интернет, Телефония, ТВ (3, все: true, нажатий: 1)"));

    // Cancelled: no pages, the run counts as stopped, and the next run starts from the template.
    TrEngine c(TrTemplate::FromXml(kParams));
    c.OnShowDialog = [](TrDialog &) { return false; };
    EXPECT_FALSE(c.Prepare(pages));
    EXPECT_TRUE(c.Terminated());
    EXPECT_EQ(pages.Count(), 0);

    // A silent run keeps what the template and the script set.
    TrEngine s(TrTemplate::FromXml(kParams));
    ASSERT_TRUE(s.Prepare(pages));
    EXPECT_EQ(pages.Page(0).Texts().value(0), QStringLiteral("Период: 2026-01"));
    EXPECT_EQ(pages.Page(0).Texts().value(1), QStringLiteral("Все"));
}

QString ScriptError(const QString &Body)
{
    TrTemplate t = TrTemplate::FromXml(kParams);
    t.Script = QStringLiteral("function dlgParams_OnActivate() { %1 }").arg(Body);
    TrEngine e(t);
    TrPreparedPages pages;
    try {
        e.Prepare(pages);
    } catch (const EbvxException &x) {
        return x.Message();
    }
    return QString();
}

TEST(ReportDialog, CheckListRulesAndHostileValues)
{
    struct Case
    {
        const char *name, *script, *error; // error: part of the message, "" for none
    };
    const Case cases[] = {
        {"an empty list is all checked only when asked for unchecked",
         "if (clbServices.IsAllChecked(true) !== false || clbServices.IsAllChecked(false) !== true) throw new Error('empty');", ""},
        {"invert and count", "clbServices.AddItem('a'); clbServices.AddItem('b'); clbServices.CheckInvert(); clbServices.SetChecked(0, false);"
                             "if (clbServices.CheckedCount() !== 1 || clbServices.CheckedCount(false) !== 1) throw new Error('count');", ""},
        {"an index past the list", "cbKind.ItemIndex = 5;", "вне списка"},
        {"a made-up object for an item", "clbServices.AddItem('x', { __h: 1 });", "не является объектом"},
        {"nothing selected gives no record", "cbKind.ItemIndex = -1; if (cbKind.CurrentRecord !== null) throw new Error('rec');", ""},
        {"a forged control", "var f = Object.create(Object.getPrototypeOf(clbServices)); f.CheckAll();", "иное значение"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QString error = ScriptError(QString::fromUtf8(k.script));
        if (!*k.error)
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        else
            EXPECT_TRUE(error.contains(QString::fromUtf8(k.error))) << error.toStdString();
    }
}

TEST(ReportTemplate, DialogPagesChartsAndPictureFieldsSurviveTheXml)
{
    TrTemplate t = TrTemplate::FromXml(kParams);
    t.Bands[0].Objects.append(TrObject{});
    TrObject &chart = t.Bands[0].Objects.last();
    chart.Kind = TrObjectKind::Chart;
    chart.Name = QStringLiteral("Chart1");
    chart.Rect = QRectF(0, 0, 100, 60);
    chart.Series.append({int(TrSeriesKind::Pie), QStringLiteral("Доли"), QStringLiteral("S"), QStringLiteral("x"), QStringLiteral("y"),
                         {{QStringLiteral("прочее"), 0, 2.5, false}}});
    TrObject pic;
    pic.Kind = TrObjectKind::Picture;
    pic.Name = QStringLiteral("Photo");
    pic.DataField = QStringLiteral("Clients.photo");
    t.Bands[0].Objects.append(pic);
    const TrTemplate back = TrTemplate::FromXml(t.ToXml());
    ASSERT_EQ(back.Dialogs.size(), 1);
    const TrDialogPage &d = back.Dialogs[0];
    ASSERT_EQ(d.Controls.size(), 7);
    EXPECT_EQ(d.Controls[2].Kind, TrControlKind::ComboBox);
    EXPECT_EQ(d.Controls[2].Items, (QStringList{QStringLiteral("Все"), QStringLiteral("Физические лица")}));
    EXPECT_EQ(d.Controls[5].Result, 1);
    EXPECT_EQ(d.Controls[6].Result, 2);
    const TrObject *c = const_cast<TrTemplate &>(back).FindObject(QStringLiteral("Chart1"));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->Series.size(), 1);
    EXPECT_EQ(c->Series[0].Kind, int(TrSeriesKind::Pie));
    EXPECT_EQ(c->Series[0].YField, "y");
    EXPECT_EQ(c->Series[0].Points.value(0).Label, "прочее");
    EXPECT_EQ(const_cast<TrTemplate &>(back).FindObject(QStringLiteral("Photo"))->DataField, "Clients.photo");
    EXPECT_THROW(TrTemplate::FromXml("<report><dialog name='d'><slider name='s'/></dialog></report>"), EbvxException);
    EXPECT_THROW(TrTemplate::FromXml("<report><band kind='title' name='t'><chart name='c'><series kind='gantt'/></chart></band></report>"),
                 EbvxException);
}

std::shared_ptr<TrMemoryDataSet> Sales()
{
    auto ds = std::make_shared<TrMemoryDataSet>(QStringLiteral("Sales"), QStringList{QStringLiteral("month"), QStringLiteral("amount")});
    ds->AddRow({QStringLiteral("янв"), QVariant::fromValue(TrDecimal::Parse(QStringLiteral("1200.50")))});
    ds->AddRow({QStringLiteral("фев"), QVariant::fromValue(TrDecimal::Parse(QStringLiteral("980.00")))});
    ds->AddRow({QStringLiteral("мар"), QVariant()});
    ds->AddRow({QStringLiteral("апр"), QVariant::fromValue(TrDecimal::Parse(QStringLiteral("1430.25")))});
    return ds;
}

const char *kChart = R"(<report name="Выручка">
  <band kind="title" name="T" height="80">
    <text name="h" x="0" y="0" w="190" h="6" size="12" bold="true">Выручка по месяцам</text>
    <chart name="Chart1" x="0" y="8" w="180" h="70">
      <series kind="bar" title="Начислено" dataset="Sales" x="month" y="amount"/>
    </chart>
  </band>
  <script>
    function Chart1_OnBeforePrint() {
      Chart1.AddSeries(csLine);
      var s = Chart1.Series(Chart1.SeriesCount - 1);
      s.Title = 'План';
      s.AddXY(0, 1000, 'янв'); s.AddXY(1, 1100, 'фев'); s.AddNullXY(2, 0, 'мар'); s.AddXY(3, 1300, 'апр');
    }
  </script>
</report>)";

TEST(ReportChart, SeriesComeFromTheDataSetAndTheScriptAndEachRunStartsAfresh)
{
    TrEngine e(TrTemplate::FromXml(kChart));
    e.AddDataSet(Sales());
    TrPreparedPages pages;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(e.Prepare(pages));
        const TrPreparedObject *chart = nullptr;
        for (const TrPreparedObject &o : pages.Page(0).Objects)
            if (o.Kind == TrObjectKind::Chart)
                chart = &o;
        ASSERT_TRUE(chart);
        const QList<TrChartSeries> s = ChartFromText(chart->Text);
        ASSERT_EQ(s.size(), 2); // the script's series is not added twice by a second run
        EXPECT_EQ(s[0].Title, "Начислено");
        ASSERT_EQ(s[0].Points.size(), 4);
        EXPECT_EQ(s[0].Points[0].Label, "янв");
        EXPECT_DOUBLE_EQ(s[0].Points[0].Y, 1200.5);
        EXPECT_TRUE(s[0].Points[2].Null); // an empty amount is a gap, not a zero
        EXPECT_EQ(s[1].Kind, int(TrSeriesKind::Line));
        EXPECT_EQ(s[1].Points.size(), 4);
        EXPECT_TRUE(s[1].Points[2].Null);
    }
    EXPECT_EQ(e.Template().FindObject(QStringLiteral("Chart1"))->Series.size(), 1);

    // The picture of the page has the bars drawn (not just the frame).
    const QImage img = RenderPage(pages.Page(0), 96);
    int coloured = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            const QColor c = img.pixelColor(x, y);
            coloured += c.saturation() > 100;
        }
    EXPECT_GT(coloured, 500);
    if (!qEnvironmentVariableIsEmpty("BROVIX_SHOTS_DIR")) {
        QDir().mkpath(qEnvironmentVariable("BROVIX_SHOTS_DIR"));
        img.copy(0, 0, img.width(), img.height() / 3).save(QDir(qEnvironmentVariable("BROVIX_SHOTS_DIR")).filePath(QStringLiteral("report_chart.png")));
    }

    // A kind the renderer does not draw is refused with a message when the chart prints.
    TrTemplate t = TrTemplate::FromXml(kChart);
    t.Script = QStringLiteral("function Chart1_OnBeforePrint() { Chart1.AddSeries(csGantt); }");
    TrEngine g(t);
    g.AddDataSet(Sales());
    try {
        g.Prepare(pages);
        ADD_FAILURE() << "a Gantt series printed";
    } catch (const EbvxException &x) {
        EXPECT_TRUE(x.Message().contains(QStringLiteral("не строится"))) << x.Message().toStdString();
    }
}

TEST(ReportPicture, APictureTakesItsBytesFromTheRowsField)
{
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    red.save(&buf, "PNG");
    auto ds = std::make_shared<TrMemoryDataSet>(QStringLiteral("Clients"), QStringList{QStringLiteral("name"), QStringLiteral("photo")});
    ds->AddRow({QStringLiteral("Иванов"), png});
    ds->AddRow({QStringLiteral("Петров"), QVariant()});
    TrEngine e(TrTemplate::FromXml(R"(<report name="p"><band kind="master" name="M" height="20" dataset="Clients">
      <picture name="Photo" x="0" y="0" w="15" h="15" field="Clients.photo"/></band></report>)"));
    e.AddDataSet(ds);
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    ASSERT_EQ(pages.Page(0).Objects.size(), 2);
    EXPECT_EQ(pages.Page(0).Objects[0].Picture, png);
    EXPECT_TRUE(pages.Page(0).Objects[1].Picture.isEmpty());
}

// A script that exports at the end of the run: the file goes into the report's folder only.
struct ExportRun
{
    QString Error;
    bool Result = false;
};

ExportRun ExportWith(const QString &Folder, const QString &Body)
{
    TrTemplate t = TrTemplate::FromXml(R"(<report name="e"><variable name="Ok" type="string"></variable>
      <band kind="master" name="M" height="150" dataset="Sales"><text name="m" x="0" y="0" w="50" h="5">[Sales.month]</text></band></report>)");
    t.Script = QStringLiteral("function Report_OnEndDoc() { %1 }").arg(Body);
    TrEngine e(t);
    e.AddDataSet(Sales());
    e.OnEquipScript = [Folder](TrScriptBindings &B) { SetScriptFolder(B, Folder); };
    TrPreparedPages pages;
    ExportRun r;
    try {
        r.Result = e.Prepare(pages);
    } catch (const EbvxException &x) {
        r.Error = x.Message();
    }
    return r;
}

TEST(ReportScriptExport, TheScriptExportsIntoTheReportsFolderOnly)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    ASSERT_TRUE(ExportWith(folder, QStringLiteral("var f = TfrxCSVExport.Create(); f.FileName = 'out.csv'; f.PageNumbers = '2-3';"
                                                  "if (!Report.Export(f)) throw new Error('not exported');")).Error.isEmpty());
    QFile csv(folder + QStringLiteral("/out.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    EXPECT_FALSE(text.contains(QStringLiteral("янв"))); // page 1 left out
    EXPECT_TRUE(text.contains(QStringLiteral("фев")));
    EXPECT_TRUE(text.contains(QStringLiteral("мар")));
    EXPECT_FALSE(text.contains(QStringLiteral("апр")));

    // The program's export file name serves a filter without its own name, whichever report set it.
    ProgramExportFileName().clear();
    ASSERT_TRUE(ExportWith(folder, QStringLiteral("Report.ExportFileName = 'all.pdf';")).Error.isEmpty());
    ASSERT_TRUE(ExportWith(folder, QStringLiteral("if (Report.ExportFileName !== 'all.pdf') throw new Error('name');"
                                                  "Report.Export(TfrxPDFExport.Create());")).Error.isEmpty());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/all.pdf")));
    ProgramExportFileName().clear();

    struct Case
    {
        const char *name, *body, *error;
    };
    const Case cases[] = {
        {"a path up and out", "var f = TfrxPDFExport.Create(); f.FileName = '../evil.pdf'; Report.Export(f);", "вне папки"},
        {"an absolute path", "var f = TfrxPDFExport.Create(); f.FileName = '/tmp/evil.pdf'; Report.Export(f);", "вне папки"},
        {"a filter the suite does not write", "var f = TfrxRTFExport.Create(); f.FileName = 'a.rtf'; Report.Export(f);", "не поддерживается"},
        {"pages past the report", "var f = TfrxPDFExport.Create(); f.FileName = 'a.pdf'; f.PageNumbers = '3-9'; Report.Export(f);", "не из отчёта"},
        {"no file name", "Report.Export(TfrxPDFExport.Create());", "имя файла"},
        {"a freed filter", "var f = TfrxPDFExport.Create(); f.Free(); f.FileName = 'x.pdf';", "удалён"},
        {"not a filter", "Report.Export({ __h: 1 });", "иное значение"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const ExportRun r = ExportWith(folder, QString::fromUtf8(k.body));
        EXPECT_TRUE(r.Error.contains(QString::fromUtf8(k.error))) << r.Error.toStdString();
    }
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("../evil.pdf"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/evil.pdf")));
    // Without a folder nothing is written at all.
    EXPECT_TRUE(ExportWith(QString(), QStringLiteral("var f = TfrxPDFExport.Create(); f.FileName = 'a.pdf'; Report.Export(f);"))
                    .Error.contains(QStringLiteral("вне папки")));
}

} // namespace
