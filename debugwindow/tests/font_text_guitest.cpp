/*
 * Checks the stored form of the log font in both directions: one font is written and read back,
 * and a table of incomplete or odd texts is read over a known starting font. Values the text does
 * not supply must come through unchanged.
 */
#include <gtest/gtest.h>

#include "font_text.h"

#include <QFontDatabase>

namespace {

// The common starting point: Tahoma 8 without styles, in the system text colour. A case that
// expects one of these values shows that the reader kept it.
TLogFont Base()
{
    TLogFont f;
    f.Font = QFont(QStringLiteral("Tahoma"), 8);
    return f;
}

TEST(FontText, WritesNameQuotedSizeStylesAndColour)
{
    TLogFont f = Base();
    // Without styles the field stays empty between its commas, so the colour keeps its place.
    EXPECT_EQ(FontToText(f), QStringLiteral("\"Tahoma\",8,,$80000008"));
    f.Font.setFamily(QStringLiteral("My \"Mono\""));
    f.Font.setPointSize(12);
    f.Font.setBold(true);
    f.Font.setStrikeOut(true);
    f.Font.setItalic(true);
    f.Color = 0x0000FF; // red as a TColor
    // The letters come in the fixed order B, I, U, S, although strikeout was set before italic
    // here.
    EXPECT_EQ(FontToText(f), QStringLiteral("\"My \"\"Mono\"\"\",12,BIS,$ff"));
    EXPECT_EQ(f.PaintColor(), QColor(255, 0, 0));
    EXPECT_FALSE(Base().PaintColor().isValid()) << "a system colour paints with the palette";

    TLogFont back = Base();
    FontFromText(back, FontToText(f));
    EXPECT_EQ(back.Font.family(), QStringLiteral("My \"Mono\""));
    EXPECT_EQ(back.Font.pointSize(), 12);
    EXPECT_TRUE(back.Font.bold());
    EXPECT_TRUE(back.Font.italic());
    EXPECT_FALSE(back.Font.underline());
    EXPECT_TRUE(back.Font.strikeOut());
    EXPECT_EQ(back.Color, 0xFFu);
}

TEST(FontText, ReadsWhatItCanAndKeepsTheRest)
{
    struct Case
    {
        const char *text;
        const char *family;
        int size;
        bool bold, italic, underline, strike;
        quint32 color;
    };
    // In the "big" row neither size nor colour is a number, so 8 and the system colour stay, while
    // X and Z are ignored beside B. The name in ",20" is empty and leaves Tahoma.
    const Case cases[] = {
        {"\"Courier New\",10,bu,$FF00", "Courier New", 10, true, false, true, false, 0xFF00},
        {"  Arial , 9 , i , 255 ", "Arial", 9, false, true, false, false, 255},
        {"\"A, B\",11", "A, B", 11, false, false, false, false, TLogFont::clWindowText},
        {"Verdana,big,BXZ,red", "Verdana", 8, true, false, false, false, TLogFont::clWindowText},
        {"Verdana", "Verdana", 8, false, false, false, false, TLogFont::clWindowText},
        {"\"Mono\" junk,14,S,$10,204", "Mono", 14, false, false, false, true, 0x10},
        {",20", "Tahoma", 20, false, false, false, false, TLogFont::clWindowText},
    };
    for (const Case &c : cases) {
        TLogFont f = Base();
        FontFromText(f, QString::fromUtf8(c.text));
        EXPECT_EQ(f.Font.family(), QString::fromUtf8(c.family)) << c.text;
        EXPECT_EQ(f.Font.pointSize(), c.size) << c.text;
        EXPECT_EQ(f.Font.bold(), c.bold) << c.text;
        EXPECT_EQ(f.Font.italic(), c.italic) << c.text;
        EXPECT_EQ(f.Font.underline(), c.underline) << c.text;
        EXPECT_EQ(f.Font.strikeOut(), c.strike) << c.text;
        EXPECT_EQ(f.Color, c.color) << c.text;
    }

    TLogFont empty = Base();
    // A colour unlike the default shows that a blank text replaces the font alone.
    empty.Color = 0x123456;
    FontFromText(empty, QStringLiteral("  "));
    EXPECT_EQ(empty.Font, QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    EXPECT_EQ(empty.Color, 0x123456u);
}

} // namespace
