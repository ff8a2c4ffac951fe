// The HTML print preview: pages of the document, navigation, zoom limits and the orientation the
// printer keeps.

#include "ui/html_print_preview.h"

#include "shots.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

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
    HtmlPrinter().setPageOrientation(QPageLayout::Portrait);
    QTextDocument doc;
    doc.setHtml(LongHtml(120));
    TfrmHTMLPrintPreview form(nullptr, &doc);
    form.SetScreenDpi(96);
    form.show();
    ASSERT_GT(form.PageCount(), 1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Карточка клиента"));
    EXPECT_EQ(form.PageText(), QStringLiteral("Страница 1 из %1").arg(form.PageCount()));
    EXPECT_FALSE(form.PriorAction()->isEnabled());
    EXPECT_TRUE(form.NextAction()->isEnabled());
    form.NextAction()->trigger();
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
    form.SetZoom(THtmlZoomMode::Percent, QStringLiteral("12"));
    form.ZoomClick(false);
    EXPECT_DOUBLE_EQ(form.Zoom(), 0.1);
    form.SetZoom(THtmlZoomMode::TwoPages);
    EXPECT_TRUE(form.TwoPages());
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
    form.ToggleOrientation();
    EXPECT_EQ(form.PageCount(), portrait);
}
