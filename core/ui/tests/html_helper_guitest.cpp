// HTML reaches the clipboard as text/html with a plain-text alternative; numbered image sources
// are answered from the image list.

#include "ui/html_helper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPixmap>

#include <gtest/gtest.h>

TEST(HtmlHelper, CopiesHtmlWithPlainTextAndLeavesTheClipboardForEmptyText)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The clipboard already holds known text when the null string is passed, so a call that
    // cleared or replaced it would fail the next comparison.
    THtmlHelper::CopyToClipboard(QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    THtmlHelper::CopyToClipboard(QStringLiteral("<p>Баланс: <b>10,50</b></p>"));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasHtml());
    EXPECT_TRUE(data->html().contains(QStringLiteral("<b>10,50</b>")));
    // The plain-text alternative is the same sentence with its tags dropped, ready for a target
    // that takes no HTML.
    EXPECT_EQ(data->text(), QStringLiteral("Баланс: 10,50"));
}

TEST(HtmlHelper, NumberedSourcesTakeIconsOfTheList)
{
    QList<QIcon> icons;
    for (int i = 0; i < 13; ++i) {
        QPixmap p(16, 16);
        // The red channel carries the index: icon 12 is filled with red 120, so reading one pixel
        // tells which icon was returned.
        p.fill(QColor(i * 10, 0, 0));
        icons << QIcon(p);
    }
    const QImage twelve = THtmlHelper::ImageForSource(icons, QStringLiteral("12"));
    ASSERT_FALSE(twelve.isNull());
    EXPECT_EQ(QColor(twelve.pixel(3, 3)).red(), 120);
    // With 13 icons the valid numbers run from 0 to 12, so "13" is the first one past the end.
    for (const char *src : {"13", "-1", "logo.png", ""})
        EXPECT_TRUE(THtmlHelper::ImageForSource(icons, QString::fromLatin1(src)).isNull()) << src;
}
