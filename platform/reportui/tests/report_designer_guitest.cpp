// The designer over a small template: new objects from the palette in the band clicked, the
// script and query editors reaching what is saved, and a read-only opening that changes nothing.
#include "reportui/report_designer.h"
#include "reportui/report_preview.h"
#include "ground/exceptions.h"
#include "report/report_engine.h"
#include "shots.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QImage>
#include <QTemporaryDir>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The tests rely on its layout: band 0 is the title with Memo1, band 1 the data band Rows, whose
// only object starts at its left edge and is 50 mm wide.
TrTemplate Small()
{
    return TrTemplate::FromXml(R"(<report name="Малый">
      <dataset name="Q" params="ClientID"><sql>select name from clients where client_id = :ClientID</sql></dataset>
      <band kind="title" name="Title" height="10"><text name="Memo1" x="0" y="0" w="50" h="5">Заголовок</text></band>
      <band kind="master" name="Rows" height="8" dataset="Q"><text name="Name" x="0" y="0" w="50" h="5">[Q.name]</text></band>
      <script>function Name_OnBeforePrint(o) {}</script>
    </report>)");
}

TEST(ReportDesigner, PaletteObjectsGoIntoTheClickedBandAndEditorsReachTheSave)
{
    // A static setting shared by all designers, so it is put back at the end of the test. A font
    // unlike the usual one shows that new objects take theirs from here.
    TrDesigner::DefaultFontFamily() = QStringLiteral("DejaVu Serif");
    TrDesigner d(Small(), QStringLiteral("Малый"), false);
    d.show();
    TrDesignCanvas *canvas = d.Canvas();
    // A click on the free part of the data band selects that band.
    const double k = canvas->DotsPerMm();
    // Measured from the band's first object: 120 mm to the right is well past its 50 mm width, and
    // 2 mm down is still inside the 8 mm band.
    const QPointF free = canvas->ObjectPos(QStringLiteral("Rows"), 0) + QPointF(120 * k, 2 * k);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, free.toPoint());
    EXPECT_EQ(canvas->SelectedBand(), 1);
    // -1 means that the band itself is selected and no object in it.
    EXPECT_EQ(canvas->SelectedObject(), -1);
    d.findChild<QAction *>(QStringLiteral("acAddText"))->trigger();
    ASSERT_EQ(d.Template().Bands[1].Objects.size(), 2);
    // This reference points into the band's object list, so it is read before the next object is
    // added.
    const TrObject &added = d.Template().Bands[1].Objects[1];
    EXPECT_EQ(added.Name, "Memo2"); // Memo1 is taken
    EXPECT_EQ(added.FontFamily, "DejaVu Serif");
    EXPECT_EQ(canvas->SelectedObject(), 1);
    // The new line becomes the selected object, so the delete that follows removes it and not
    // Memo2: the band goes from two objects to three and back to two.
    d.findChild<QAction *>(QStringLiteral("acAddLine"))->trigger();
    d.findChild<QAction *>(QStringLiteral("acDeleteObject"))->trigger();
    EXPECT_EQ(d.Template().Bands[1].Objects.size(), 2);

    // Both editors are found by object name; the query's is "memSql_" plus the data set's name.
    // Setting the text must reach the template without any further step.
    d.findChild<QPlainTextEdit *>(QStringLiteral("memScript"))->setPlainText(QStringLiteral("var x = 1;"));
    d.findChild<QPlainTextEdit *>(QStringLiteral("memSql_Q"))->setPlainText(QStringLiteral("select 'x' as name"));
    TrTemplate saved;
    // Save hands the template to this callback, and its true result reports success; the copy
    // outlives the call for the checks below.
    d.OnSave = [&](const TrTemplate &T) {
        saved = T;
        return true;
    };
    ASSERT_TRUE(d.Save());
    EXPECT_EQ(saved.Script, "var x = 1;");
    EXPECT_EQ(saved.DataSets.value(0).Sql, "select 'x' as name");
    // The saved bytes read back as they were designed.
    EXPECT_EQ(TrTemplate::FromXml(saved.ToXml()).ToXml(), saved.ToXml());
    // A successful save clears the modified mark.
    EXPECT_FALSE(d.Modified());
    TrDesigner::DefaultFontFamily() = QStringLiteral("DejaVu Sans");
}

// Objects the palette does not make (charts, pictures bound to a field) and dialog pages are kept
// whole through the designer: moving a field and saving loses none of them.
TEST(ReportDesigner, ChartsPictureFieldsAndDialogPagesSurviveASave)
{
    TrTemplate t = TrTemplate::FromXml(R"(<report name="С диаграммой">
      <dialog name="dlg" caption="Параметры" width="80" height="40"><edit name="edYear" x="5" y="5" w="40" h="7" text="2026"/>
        <button name="btOk" x="5" y="20" w="20" h="7" text="OK" result="ok"/></dialog>
      <band kind="title" name="Title" height="90"><text name="Memo1" x="0" y="0" w="50" h="5">[edYear.Text]</text>
        <chart name="Chart1" x="0" y="8" w="120" h="60"><series kind="pie" title="Доли" dataset="S" x="k" y="v"/></chart>
        <picture name="Photo" x="125" y="8" w="30" h="30" field="S.photo"/></band>
    </report>)");
    TrDesigner d(t, QStringLiteral("С диаграммой"), false);
    d.show();
    d.Canvas()->grab(); // paints the chart and the picture without data
    TrTemplate saved;
    d.OnSave = [&](const TrTemplate &T) {
        saved = T;
        return true;
    };
    // Only the script is changed, so any difference in the chart, picture or dialog page would
    // come from the designer itself.
    d.findChild<QPlainTextEdit *>(QStringLiteral("memScript"))->setPlainText(QStringLiteral("var y = 1;"));
    ASSERT_TRUE(d.Save());
    // Reading the saved XML again covers the writer too, not just the template held in memory.
    const TrTemplate back = TrTemplate::FromXml(saved.ToXml());
    ASSERT_EQ(back.Dialogs.size(), 1);
    EXPECT_EQ(back.Dialogs[0].Controls.size(), 2);
    // FindObject is reached through a const_cast although back is a const object, so the pointer
    // may be used for reading only.
    const TrObject *chart = const_cast<TrTemplate &>(back).FindObject(QStringLiteral("Chart1"));
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->Series.size(), 1);
    EXPECT_EQ(chart->Series[0].DataSet, "S");
    EXPECT_EQ(const_cast<TrTemplate &>(back).FindObject(QStringLiteral("Photo"))->DataField, "S.photo");
}

TEST(ReportDesigner, APictureFromAFileAndAChartOverADataSetFromThePaletteShot)
{
    QTemporaryDir dir;
    // A small picture made on the spot keeps the test independent of files outside its temporary
    // directory.
    QImage logo(24, 12, QImage::Format_RGB32);
    logo.fill(QColor(0x2f, 0x6d, 0xb5));
    const QString file = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(file));
    QString asked = file;
    // Stands in for the file dialog. The lambda holds asked by reference, so clearing that string
    // later acts as a cancelled choice, and the hook must be reset before the test's locals go
    // away.
    TrDesigner::AskPictureFile() = [&](QWidget *) { return asked; };
    TrDesigner d(Small(), QStringLiteral("Малый"), false);
    d.resize(1000, 700);
    d.show();
    d.findChild<QAction *>(QStringLiteral("acAddPicture"))->trigger();
    // No band was clicked, and the picture lands in band 0. The pointer is used only until the
    // next edit; later checks fetch the object again, as a change to the list may move it.
    const TrObject *pic = &d.Template().Bands[0].Objects.last();
    EXPECT_EQ(pic->Kind, TrObjectKind::Picture);
    EXPECT_EQ(pic->Name, "Picture1");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file's bytes are kept as they are, not decoded and encoded again.
    EXPECT_EQ(pic->Picture, f.readAll());
    // Its text is the field it prints instead, when one is given.
    auto *text = d.findChild<QLineEdit *>(QStringLiteral("edText"));
    text->setText(QStringLiteral("Q.photo"));
    // QLineEdit sends textEdited only for a user's typing, not for setText, so the test sends it
    // itself; without it the designer would not hear of the change.
    emit text->textEdited(text->text());
    EXPECT_EQ(d.Template().Bands[0].Objects.last().DataField, "Q.photo");
    asked.clear(); // cancelled: the picture stays
    EXPECT_FALSE(d.LoadPicture());
    EXPECT_FALSE(d.Template().Bands[0].Objects.last().Picture.isEmpty());

    d.findChild<QAction *>(QStringLiteral("acAddChart"))->trigger();
    // The combo box lists the kinds in the order of TrSeriesKind, so the enum value serves as the
    // index.
    d.findChild<QComboBox *>(QStringLiteral("cbSeriesKind"))->setCurrentIndex(int(TrSeriesKind::Pie));
    d.findChild<QComboBox *>(QStringLiteral("cbSeriesDataSet"))->setCurrentText(QStringLiteral("Q"));
    // As with the picture's text, each field needs its textEdited sent by hand after setText.
    for (auto [name, value] : {std::pair{"edSeriesX", "name"}, std::pair{"edSeriesY", "amount"}}) {
        auto *e = d.findChild<QLineEdit *>(QLatin1String(name));
        e->setText(QLatin1String(value));
        emit e->textEdited(e->text());
    }
    const TrObject &chart = d.Template().Bands[0].Objects.last();
    ASSERT_EQ(chart.Kind, TrObjectKind::Chart);
    // A new chart already has one series, and the edits above went into it; nothing was added to
    // the list.
    ASSERT_EQ(chart.Series.size(), 1);
    EXPECT_EQ(chart.Series[0].Kind, int(TrSeriesKind::Pie));
    EXPECT_EQ(chart.Series[0].DataSet, "Q");
    EXPECT_EQ(chart.Series[0].XField, "name");
    EXPECT_EQ(chart.Series[0].YField, "amount");
    bvxtest::SaveShot(&d, "report_designer_chart");
    // Drops the lambda, which refers to a local string of this test.
    TrDesigner::AskPictureFile() = nullptr;
}

TEST(ReportDesigner, AReadOnlyOpeningAddsNothingAndSavesNothing)
{
    TrDesigner d(Small(), QStringLiteral("Малый"), true);
    EXPECT_TRUE(d.windowTitle().endsWith(" - (Только для чтения)"));
    EXPECT_FALSE(d.AddObject(TrObjectKind::Text));
    EXPECT_TRUE(d.findChild<QPlainTextEdit *>(QStringLiteral("memScript"))->isReadOnly());
    // This callback would report success, so the false from Save comes from the read-only opening
    // and not from a failed write.
    d.OnSave = [](const TrTemplate &) { return true; };
    EXPECT_FALSE(d.Save());
}

} // namespace

namespace {

// The preview's outline: headings nested as the pack gave them, a click goes to the page; pages
// without headings show no outline at all.
TEST(ReportPreview, TheOutlineGoesToItsPagesAndIsHiddenWithoutHeadingsShot)
{
    TrPreparedPages pages;
    // Three pages, so that the heading for page index 2 leads to a page other than the first.
    for (int i = 0; i < 3; ++i) {
        TrPreparedPage p;
        TrPreparedObject o;
        o.Text = QStringLiteral("Страница %1").arg(i + 1);
        o.Rect = QRectF(10, 10, 100, 6);
        o.FontFamily = QStringLiteral("DejaVu Sans");
        p.Objects.append(o);
        pages.Append(p);
    }
    pages.AddOutline(QStringLiteral("Клиент Иванов"), 0);
    pages.AddOutline(QStringLiteral("Клиент Петров"), 2);
    // Called after both headings are in: it puts them under one new top item, which gives the
    // single root with two children checked below.
    pages.NestOutline(0, QStringLiteral("Счета (1)"), 0);
    TrPreviewWindow w(pages, QStringLiteral("Счета"));
    w.resize(900, 600);
    w.show();
    // Lets the window lay itself out first; the click needs the real place of the item in the
    // tree.
    QApplication::processEvents();
    QTreeWidget *outline = w.Preview()->Outline();
    ASSERT_TRUE(outline->isVisible());
    ASSERT_EQ(outline->topLevelItemCount(), 1);
    QTreeWidgetItem *doc = outline->topLevelItem(0);
    EXPECT_EQ(doc->text(0), QStringLiteral("Счета (1)"));
    ASSERT_EQ(doc->childCount(), 2);
    // Item rectangles are in the viewport's coordinates, so the click goes to the viewport and not
    // to the tree. The second child is the heading added for page index 2.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualItemRect(doc->child(1)).center());
    EXPECT_EQ(w.Preview()->PageIndex(), 2);
    bvxtest::SaveShot(&w, "report_preview_outline");
    // The action switches the outline, which was visible until now, off.
    w.findChild<QAction *>(QStringLiteral("acOutline"))->trigger();
    EXPECT_FALSE(outline->isVisible());

    TrPreparedPages plain;
    // One page and no heading: both the outline and the action that would show it must be hidden.
    plain.Append(TrPreparedPage());
    TrPreviewWindow none(plain, QStringLiteral("Без структуры"));
    none.show();
    QApplication::processEvents();
    EXPECT_FALSE(none.Preview()->Outline()->isVisible());
    EXPECT_FALSE(none.findChild<QAction *>(QStringLiteral("acOutline"))->isVisible());
}

} // namespace

namespace {

// Page setup: the report is prepared again on the paper, orientation and margins chosen; a
// cancelled dialog or a run that fails keeps the pages and the page as they were.
TEST(ReportPreview, PageSetupPreparesTheReportAgainOnTheChosenPageShot)
{
    const TrTemplate base = Small();
    // Each run starts from a fresh copy of the template, so a page setup from one run cannot leak
    // into the next. A null Setup keeps the template's own page.
    auto prepare = [&](TrPreparedPages &Pages, const TrPageSetup *Setup) {
        TrTemplate t = base;
        if (Setup)
            t.SetPageSetup(*Setup);
        TrEngine e(t);
        auto q = std::make_shared<TrMemoryDataSet>(QStringLiteral("Q"), QStringList{QStringLiteral("name")});
        q->AddRow({QStringLiteral("Иванов")});
        e.AddDataSet(q);
        return e.Prepare(Pages);
    };
    TrPreparedPages pages;
    ASSERT_TRUE(prepare(pages, nullptr));
    TrPreviewWindow w(pages, QStringLiteral("Малый"));
    // Gives the window the page its report was made on, the starting point for later changes.
    w.SetPageSetup(base.PageSetup());
    bool fail = false;
    // The window calls this to prepare the report again. It reads fail by reference, so the test
    // can switch the outcome between runs, and passes a setup only once one was changed.
    w.OnRefresh = [&](TrPreparedPages &P) {
        if (fail)
            throw EbvxException(QStringLiteral("Нет данных"));
        return prepare(P, w.PageSetupChanged() ? &w.PageSetup() : nullptr);
    };
    QStringList errors;
    // Collects the messages in place of a message box, which would hold the test up.
    w.ShowError = [&](const QString &M) { errors << M; };
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(w.findChild<QAction *>(QStringLiteral("acPageSetup"))->isVisible());

    // The dialog: A4 turned to landscape, a wider left margin.
    TrPageSetupDialog dlg(base.PageSetup());
    EXPECT_TRUE(dlg.cbPaper->currentText().startsWith(QStringLiteral("A4")));
    // Index 1 is landscape: the 210 by 297 mm sheet becomes 297 by 210.
    dlg.cbOrientation->setCurrentIndex(1);
    dlg.edLeft->setValue(25);
    const TrPageSetup landscape = dlg.Setup();
    EXPECT_EQ(landscape.Width, 297);
    EXPECT_EQ(landscape.Height, 210);
    dlg.show();
    bvxtest::SaveShot(&dlg, "report_page_setup");

    // Replaces the dialog: the setup is passed in, changed in place, and true means it was
    // accepted.
    w.AskPageSetup = [&](TrPageSetup &S) {
        S = landscape;
        return true;
    };
    w.ChangePageSetup();
    // Refers to the preview's current pages, so it is read before the next change of setup
    // replaces them; the later check asks for the page again.
    const TrPreparedPage &p = w.Preview()->Pages().Page(0);
    EXPECT_EQ(p.Width, 297);
    EXPECT_EQ(p.Height, 210);
    ASSERT_FALSE(p.Objects.isEmpty());
    // The template puts the object at x = 0, so its left edge on the page is the margin alone: 0 +
    // 25 = 25.
    EXPECT_EQ(p.Objects.first().Rect.left(), 25) << "the left margin moved the objects";

    // A run that fails keeps the landscape pages and the page they were made on.
    fail = true;
    // Asks for a margin of 40 in a run that will throw; neither the stored setup nor the pages may
    // show that value afterwards.
    w.AskPageSetup = [](TrPageSetup &S) {
        S.Left = 40;
        return true;
    };
    w.ChangePageSetup();
    // Exactly one message, carrying the text of the exception thrown in OnRefresh.
    EXPECT_EQ(errors, QStringList({QStringLiteral("Нет данных")}));
    EXPECT_EQ(w.PageSetup(), landscape);
    EXPECT_EQ(w.Preview()->Pages().Page(0).Objects.first().Rect.left(), 25);
    // Cancelled: nothing runs.
    fail = false;
    // Returns false and leaves the setup untouched, as a cancelled dialog does.
    w.AskPageSetup = [](TrPageSetup &) { return false; };
    w.ChangePageSetup();
    EXPECT_EQ(w.PageSetup(), landscape);
}

} // namespace

