// The designer over a small template: new objects from the palette in the band clicked, the
// script and query editors reaching what is saved, and a read-only opening that changes nothing.
#include "reportui/report_designer.h"
#include "reportui/report_preview.h"
#include "shots.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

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
    TrDesigner::DefaultFontFamily() = QStringLiteral("DejaVu Serif");
    TrDesigner d(Small(), QStringLiteral("Малый"), false);
    d.show();
    TrDesignCanvas *canvas = d.Canvas();
    // A click on the free part of the data band selects that band.
    const double k = canvas->DotsPerMm();
    const QPointF free = canvas->ObjectPos(QStringLiteral("Rows"), 0) + QPointF(120 * k, 2 * k);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, free.toPoint());
    EXPECT_EQ(canvas->SelectedBand(), 1);
    EXPECT_EQ(canvas->SelectedObject(), -1);
    d.findChild<QAction *>(QStringLiteral("acAddText"))->trigger();
    ASSERT_EQ(d.Template().Bands[1].Objects.size(), 2);
    const TrObject &added = d.Template().Bands[1].Objects[1];
    EXPECT_EQ(added.Name, "Memo2"); // Memo1 is taken
    EXPECT_EQ(added.FontFamily, "DejaVu Serif");
    EXPECT_EQ(canvas->SelectedObject(), 1);
    d.findChild<QAction *>(QStringLiteral("acAddLine"))->trigger();
    d.findChild<QAction *>(QStringLiteral("acDeleteObject"))->trigger();
    EXPECT_EQ(d.Template().Bands[1].Objects.size(), 2);

    d.findChild<QPlainTextEdit *>(QStringLiteral("memScript"))->setPlainText(QStringLiteral("var x = 1;"));
    d.findChild<QPlainTextEdit *>(QStringLiteral("memSql_Q"))->setPlainText(QStringLiteral("select 'x' as name"));
    TrTemplate saved;
    d.OnSave = [&](const TrTemplate &T) {
        saved = T;
        return true;
    };
    ASSERT_TRUE(d.Save());
    EXPECT_EQ(saved.Script, "var x = 1;");
    EXPECT_EQ(saved.DataSets.value(0).Sql, "select 'x' as name");
    // The saved bytes read back as they were designed.
    EXPECT_EQ(TrTemplate::FromXml(saved.ToXml()).ToXml(), saved.ToXml());
    EXPECT_FALSE(d.Modified());
    TrDesigner::DefaultFontFamily() = QStringLiteral("DejaVu Sans");
}

TEST(ReportDesigner, AReadOnlyOpeningAddsNothingAndSavesNothing)
{
    TrDesigner d(Small(), QStringLiteral("Малый"), true);
    EXPECT_TRUE(d.windowTitle().endsWith(" - (Только для чтения)"));
    EXPECT_FALSE(d.AddObject(TrObjectKind::Text));
    EXPECT_TRUE(d.findChild<QPlainTextEdit *>(QStringLiteral("memScript"))->isReadOnly());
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
    pages.NestOutline(0, QStringLiteral("Счета (1)"), 0);
    TrPreviewWindow w(pages, QStringLiteral("Счета"));
    w.resize(900, 600);
    w.show();
    QApplication::processEvents();
    QTreeWidget *outline = w.Preview()->Outline();
    ASSERT_TRUE(outline->isVisible());
    ASSERT_EQ(outline->topLevelItemCount(), 1);
    QTreeWidgetItem *doc = outline->topLevelItem(0);
    EXPECT_EQ(doc->text(0), QStringLiteral("Счета (1)"));
    ASSERT_EQ(doc->childCount(), 2);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualItemRect(doc->child(1)).center());
    EXPECT_EQ(w.Preview()->PageIndex(), 2);
    bvxtest::SaveShot(&w, "report_preview_outline");
    w.findChild<QAction *>(QStringLiteral("acOutline"))->trigger();
    EXPECT_FALSE(outline->isVisible());

    TrPreparedPages plain;
    plain.Append(TrPreparedPage());
    TrPreviewWindow none(plain, QStringLiteral("Без структуры"));
    none.show();
    QApplication::processEvents();
    EXPECT_FALSE(none.Preview()->Outline()->isVisible());
    EXPECT_FALSE(none.findChild<QAction *>(QStringLiteral("acOutline"))->isVisible());
}

} // namespace

