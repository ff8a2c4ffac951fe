// Shortcut codes, colour values, font texts and the density helpers.
#include "ui/colors.h"
#include "ui/font_text.h"
#include "ui/shortcuts.h"
#include "ui/status_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

namespace {

// Checks conversions between stored values and their Qt counterparts, with expected results
// written out by hand in tables. A loop runs each table and puts the row's name into the trace, so
// a failure tells which input broke. Shortcuts are converted in both directions from the same row,
// while colours and fonts have separate checks for the way back. The tests share no data except
// the screen density, a global setting that the Density fixture resets after each of its tests.
struct ShortCutCase
{
    const char *name;
    TShortCut code;
    QKeySequence sequence;
};

TEST(ShortCuts, StoredCodesMeetKeySequencesBothWays)
{
    // Each row must hold in both directions, so a sequence is written exactly as the reverse
    // conversion expects it. Numpad keys carry KeypadModifier, which keeps numpad 5 (0x65) apart
    // from the digit row, where the character code itself is the key. Code 0 and the empty
    // sequence stand for each other.
    const ShortCutCase cases[] = {
        {"letter", 'A', QKeySequence(Qt::Key_A)},
        {"ctrl letter", TShortCut(scCtrl | 'S'), QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"ctrl shift digit", TShortCut(scCtrl | scShift | '1'), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_1)},
        {"F12", 0x7B, QKeySequence(Qt::Key_F12)},
        {"ctrl F12", TShortCut(scCtrl | 0x7B), QKeySequence(Qt::CTRL | Qt::Key_F12)},
        {"alt F4", TShortCut(scAlt | 0x73), QKeySequence(Qt::ALT | Qt::Key_F4)},
        {"delete", 0x2E, QKeySequence(Qt::Key_Delete)},
        {"shift insert", TShortCut(scShift | 0x2D), QKeySequence(Qt::SHIFT | Qt::Key_Insert)},
        {"return", 0x0D, QKeySequence(Qt::Key_Return)},
        {"escape", 0x1B, QKeySequence(Qt::Key_Escape)},
        {"page down", 0x22, QKeySequence(Qt::Key_PageDown)},
        {"numpad plus", 0x6B, QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)},
        {"numpad 5", 0x65, QKeySequence(Qt::KeypadModifier | Qt::Key_5)},
        {"oem minus", 0xBD, QKeySequence(Qt::Key_Minus)},
        {"none", 0, QKeySequence()},
    };
    for (const ShortCutCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShortCutToKeySequence(c.code), c.sequence);
        EXPECT_EQ(KeySequenceToShortCut(c.sequence), c.code);
    }
    // A virtual key without a Qt key, and a Qt key without a virtual key, give nothing.
    EXPECT_TRUE(ShortCutToKeySequence(TShortCut(scCtrl | 0xFF)).isEmpty());
    // 0 is the same value the table uses for no shortcut, so a caller can't tell an unsupported
    // key from an empty sequence.
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(Qt::Key_VolumeUp)), 0);
    // Only the first key of a chord counts.
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_K), QKeyCombination(Qt::Key_C))), TShortCut(scCtrl | 'K'));
}

TEST(Colors, PlainAndSystemColoursBecomeQtColours)
{
    // Each role gets a colour of its own, so a result shows which role was read. Grey text is set
    // in the Disabled group, the others in Active, and clWindow is expected from Base rather than
    // from the Window role.
    QPalette pal;
    pal.setColor(QPalette::Active, QPalette::Button, QColor(1, 2, 3));
    pal.setColor(QPalette::Active, QPalette::Highlight, QColor(10, 20, 30));
    pal.setColor(QPalette::Active, QPalette::Base, QColor(250, 250, 250));
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 129));
    // Red sits in the low byte: 0x00336699 gives red 0x99, green 0x66 and blue 0x33. A value with
    // no colour gives an invalid QColor, which does not compare equal to black.
    struct Case
    {
        const char *name;
        TColor color;
        QColor expected;
    } cases[] = {
        {"red is BGR", clRed, QColor(255, 0, 0)},
        {"blue", clBlue, QColor(0, 0, 255)},
        {"mixed", 0x00336699, QColor(0x99, 0x66, 0x33)},
        {"button face", clBtnFace, QColor(1, 2, 3)},
        {"highlight", clHighlight, QColor(10, 20, 30)},
        {"window", clWindow, QColor(250, 250, 250)},
        {"grey text", clGrayText, QColor(128, 128, 129)},
        {"none", clNone, QColor()},
        {"default", clDefault, QColor()},
        {"unknown system index", SystemColor(25), QColor()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColorToQColor(c.color, pal), c.expected);
    }
    EXPECT_EQ(QColorToColor(QColor(0x99, 0x66, 0x33)), 0x00336699);
    // The way back loses detail: clDefault and an unmapped system index also become an invalid
    // QColor, and that returns as clNone.
    EXPECT_EQ(QColorToColor(QColor()), clNone);
    // Must be an ASSERT, as the next line dereferences the optional.
    ASSERT_TRUE(SystemColorRole(clInfoBk).has_value());
    EXPECT_EQ(SystemColorRole(clInfoBk)->Role, QPalette::ToolTipBase);
    EXPECT_FALSE(SystemColorRole(clRed).has_value());
}

TEST(FontText, WritesAndReadsTheFiveFields)
{
    TbvxFont font;
    font.Font.setFamily("Tahoma");
    font.Font.setPointSize(8);
    font.Font.setBold(true);
    font.Font.setItalic(true);
    font.Color = 0;
    font.Charset = 204;
    EXPECT_EQ(FontToString(font), "\"Tahoma\",8,BI,$0,204");
    EXPECT_EQ(FontToString(nullptr), QString());

    TbvxFont back;
    // Starts from another charset than the one in the text, so 204 afterwards proves that the call
    // wrote it.
    back.Charset = 1;
    ASSERT_TRUE(StringToFont("\"Tahoma\",8,BI,$0,204", back));
    EXPECT_EQ(back.Font.family(), "Tahoma");
    EXPECT_EQ(back.Font.pointSize(), 8);
    EXPECT_TRUE(back.Font.bold());
    EXPECT_TRUE(back.Font.italic());
    EXPECT_FALSE(back.Font.underline());
    EXPECT_EQ(back.Color, 0);
    EXPECT_EQ(back.Charset, 204);

    // Fields left out or empty fall back to clWindowText, charset 204 and no styles, but an
    // unreadable size keeps the size the font already had. Colours may be hex after $ or decimal:
    // $FF and 255 both give clRed.
    struct Case
    {
        const char *name;
        const char *text;
        QString family;
        int size;
        bool underline, strike;
        TColor color;
        int charset;
    } cases[] = {
        {"name and size, charset defaults to Russian", "Arial,10", "Arial", 10, false, false, clWindowText, 204},
        {"doubled quote in the name", "\"My \"\"Font\"\"\",9", "My \"Font\"", 9, false, false, clWindowText, 204},
        {"styles any order and case", "Arial,12,su", "Arial", 12, true, true, clWindowText, 204},
        {"system colour and charset", "\"Arial\",11,,$80000008,0", "Arial", 11, false, false, clWindowText, 0},
        {"decimal colour", "Arial,11,,255,1", "Arial", 11, false, false, clRed, 1},
        {"size not a number keeps it", "Arial,big", "Arial", 7, false, false, clWindowText, 204},
        {"spaces trimmed, sixth field ignored", "  Courier  , 14 ,,$FF,5,junk", "Courier", 14, false, false, clRed, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new font per row keeps styles from leaking into the next one. Size 7 is expected just
        // in the row whose size is not a number.
        TbvxFont f;
        f.Font.setPointSize(7);
        f.Charset = 1;
        ASSERT_TRUE(StringToFont(c.text, f));
        EXPECT_EQ(f.Font.family(), c.family);
        EXPECT_EQ(f.Font.pointSize(), c.size);
        EXPECT_EQ(f.Font.underline(), c.underline);
        EXPECT_EQ(f.Font.strikeOut(), c.strike);
        EXPECT_EQ(f.Color, c.color);
        EXPECT_EQ(f.Charset, c.charset);
    }
    TbvxFont system;
    system.Charset = 1;
    // An empty text is not an error: it still sets the charset and leaves a usable family name.
    EXPECT_TRUE(StringToFont(QString(), system));
    EXPECT_EQ(system.Charset, 204);
    EXPECT_FALSE(system.Font.family().isEmpty());
}

class Density : public ::testing::Test
{
protected:
    // Runs after a failed test too, so a density of 144 does not stay set for the tests that
    // follow.
    void TearDown() override { SetScreenPixelsPerInch(0); }
};

TEST_F(Density, ScalesFrom96)
{
    SetScreenPixelsPerInch(96);
    EXPECT_EQ(ScaleByScreenPPI(200), 200);
    SetScreenPixelsPerInch(144);
    // 200 * 144 / 96 = 300.
    EXPECT_EQ(ScaleByScreenPPI(200), 300);
    EXPECT_EQ(MulDiv(5, 3, 0), 5); // a zero divisor leaves the value
}

TEST_F(Density, StatusPanelFitsItsCaptionBetweenTheScaledBounds)
{
    SetScreenPixelsPerInch(96);
    TbvxStatusBar bar;
    TbvxStatusPanel *panel = bar.AddPanel(10);
    EXPECT_EQ(FitStatusPanel(&bar, 0, 100, 300), 100); // empty caption: the minimum
    panel->SetCaption(QString(200, QChar('W')));
    EXPECT_EQ(FitStatusPanel(&bar, 0, 100, 300), 300); // wider than the maximum
    panel->SetCaption("db");
    // Measured at run time because the width depends on the font in use. The minimum of 1 below is
    // too small to decide the result, and a maximum of 0 means no upper bound.
    const int needed = QFontMetrics(bar.font()).horizontalAdvance("db") + panel->HorizontalMargins() + 8;
    EXPECT_EQ(FitStatusPanel(&bar, 0, 1, 0), needed); // no maximum
    SetScreenPixelsPerInch(144);
    panel->SetCaption(QString());
    // The bounds are given for 96 and scaled first: 100 * 144 / 96 = 150. The result is also
    // written to the panel, as the next check shows.
    EXPECT_EQ(FitStatusPanel(&bar, 0, 100, 300), 150);
    EXPECT_EQ(panel->Width(), 150);
    // The bar has one panel, so index 3 is out of range and gives -1.
    EXPECT_EQ(FitStatusPanel(&bar, 3, 100, 300), -1);
}

} // namespace
