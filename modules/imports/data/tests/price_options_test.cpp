// The processing options of a price file as text and as quick presets: the fixed order, "z"
// read as "Z", unknown codes dropped, the tariff codes only while tariffs are processed, and
// which preset a set of boxes matches or a preset sets.
#include "imports/data/price_imports.h"

#include <gtest/gtest.h>

namespace {

using R = TPriceImports;

QSet<QString> Set(const QString &AText)
{
    return R::ParseOptions(AText);
}

TEST(PriceOptions, TextKeepsTheFixedOrderAndDropsWhatIsNotAnOption)
{
    struct Case
    {
        const char *Stored;
        bool Tariffs;
        const char *Saved;
    };
    for (const Case &k : {Case{"NOTTPC,TT,z,PCG,PCRM", true, "PCRM,PCG,Z,TT,NOTTPC"},
                          Case{"TPG,TP,ZFP,NOTTPC", false, "ZFP,NOTTPC"},
                          Case{"XX,pc,PC,,ZPC", true, "PC,ZPC"},
                          Case{"", true, ""}}) {
        SCOPED_TRACE(k.Stored);
        EXPECT_EQ(R::FormatOptions(Set(QString::fromLatin1(k.Stored)), k.Tariffs), QString::fromLatin1(k.Saved));
    }
}

TEST(PriceOptions, PresetsMatchExactlyAndApplyingOneKeepsTheOtherBoxes)
{
    EXPECT_EQ(R::MatchQuickOption(Set(QStringLiteral("PC,ZG,Z,ZPC,TPG,TP")), true), 1);
    EXPECT_EQ(R::MatchQuickOption(Set(QStringLiteral("PC,Z,ZPC,TT,PCRM,NOTTPC")), true), 3);
    EXPECT_EQ(R::MatchQuickOption(Set(QStringLiteral("TT")), true), 6);
    // With tariffs off no preset matches; an extra preset box spoils the match.
    EXPECT_EQ(R::MatchQuickOption(Set(QStringLiteral("TT")), false), 0);
    EXPECT_EQ(R::MatchQuickOption(Set(QStringLiteral("PCG,TT")), true), 0);

    bool tariffs = false;
    const QSet<QString> after = R::ApplyQuickOption(Set(QStringLiteral("PCG,PC,ZG,Z,ZPC,TT,PCRM,ZFP")), 4, tariffs);
    EXPECT_TRUE(tariffs);
    EXPECT_EQ(R::FormatOptions(after, tariffs), QStringLiteral("PCRM,ZFP,TPG,TP"));
    EXPECT_EQ(R::MatchQuickOption(after, tariffs), 4);
}

} // namespace
