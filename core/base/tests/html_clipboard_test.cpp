/*
 * Pins down two byte-level helpers: CfHtmlBytes wraps an HTML fragment in a header whose offsets
 * must match the finished buffer, and SaveHtmlBytesToFile must leave a file with just the given
 * bytes or throw.
 */
#include <gtest/gtest.h>

#include "base/html_clipboard.h"
#include "ground/exceptions.h"

#include <QFile>
#include <QTemporaryDir>

TEST(HtmlClipboard, CfHtmlOffsetsPointAtTheFragment)
{
    const QByteArray fragment10("<b>123</b>");
    const QByteArray bytes = CfHtmlBytes(fragment10);
    EXPECT_TRUE(bytes.startsWith("Version:1.0\r\nStartHTML:00000097\r\nEndHTML:00000311\r\n"
                                 "StartFragment:00000269\r\nEndFragment:00000279\r\n"));
    EXPECT_EQ(bytes.mid(97, 9), QByteArray("<!DOCTYPE"));
    EXPECT_EQ(bytes.mid(269, 10), fragment10);
    EXPECT_EQ(bytes.mid(279, 17), QByteArray("<!--EndFragment--"));
    // EndHTML is 311 but the array has 312 bytes, because the closing null lies outside the
    // counted HTML.
    EXPECT_EQ(bytes.size(), 311 + 1);
    EXPECT_EQ(bytes.back(), '\0');
    // Offsets count bytes, not characters.
    const QByteArray cyr = QStringLiteral("Счёт").toUtf8();
    // The fragment starts at byte 269, so its end moves with its UTF-8 length: four Cyrillic
    // letters take eight bytes and give 00000277.
    EXPECT_TRUE(CfHtmlBytes(cyr).contains("EndFragment:" + QByteArray::number(269 + cyr.size()).rightJustified(8, '0')));
}

TEST(HtmlClipboard, SavedFileHoldsExactlyTheBytes)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("card.html"));
    const QByteArray html = QStringLiteral("<p>Абонент</p>").toUtf8();
    // The longer first save proves that the second one truncates; leftover bytes would break the
    // comparison.
    SaveHtmlBytesToFile("old content that is longer", name);
    SaveHtmlBytesToFile(html, name);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), html);
    EXPECT_THROW(SaveHtmlBytesToFile(html, dir.filePath(QStringLiteral("no/such/dir/x.html"))), EbvxException);
}
