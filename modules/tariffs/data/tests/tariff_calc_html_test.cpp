// The calculator's result page: sections open a caption row in their colours, empty texts are a
// blank cell, and every name and value is text, never markup.
#include "tariffs/data/tariff_calc.h"

#include <gtest/gtest.h>

TEST(TariffCalcHtml, SectionsColoursAndEscapedTexts)
{
    // The first two rows share a section and the third opens another. Markup characters are placed
    // in both a caption and a value, since each has to be escaped.
    const QList<TCalcResultRow> rows{
        {QStringLiteral("A"), QStringLiteral("Исходные <данные>"), QStringLiteral("phone"), QStringLiteral("Номер"),
         QStringLiteral("7495<script>&1"), 0xC8C8C8, 0xF0F0F0},
        {QStringLiteral("A"), QStringLiteral("Исходные <данные>"), QStringLiteral("x"), QString(), QStringLiteral(" "),
         0xC8C8C8, 0xF0F0F0},
        {QStringLiteral("C"), QStringLiteral("Результат"), QStringLiteral("cost"), QStringLiteral("Стоимость"),
         QStringLiteral("%1 RUB"), 0x99CCFF, 0xEEEEEE},
    };
    const QString h = TTariffCalc::ResultHtml(rows);
    EXPECT_TRUE(h.contains(QStringLiteral("<table width=100% cellspacing=1 cellpadding=2 bgcolor=silver>")));
    EXPECT_TRUE(h.contains(QStringLiteral("<tr><td colspan=2 bgcolor=#c8c8c8><b>Исходные &lt;данные&gt;</b></td></tr>")));
    EXPECT_TRUE(h.contains(QStringLiteral("<td bgcolor=#f0f0f0>Номер</td><td bgcolor=white>7495&lt;script&gt;&amp;1</td>")));
    EXPECT_TRUE(h.contains(QStringLiteral("<td bgcolor=#f0f0f0>x</td><td bgcolor=white>&nbsp;</td>")))
        << "a parameter without a description shows its code; a blank value a blank cell";
    // The value holds a placeholder of QString::arg. It must come out literally, which would fail
    // if the page were filled by successive arg calls over text already inserted.
    EXPECT_TRUE(h.contains(QStringLiteral("<td bgcolor=#eeeeee>Стоимость</td><td bgcolor=white>%1 RUB</td>")));
    // Three rows give two captions, because the caption is written when the section changes and
    // not for each row.
    EXPECT_EQ(h.count(QStringLiteral("colspan=2")), 2) << "one caption per section";
    EXPECT_FALSE(h.contains(QStringLiteral("<script>")));
}
