// The designer over a small template: new objects from the palette in the band clicked, the
// script and query editors reaching what is saved, and a read-only opening that changes nothing.
#include "reportui/report_designer.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>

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
