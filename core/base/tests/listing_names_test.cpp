/*
 * Tests how listing file and folder names are built from a mask with placeholders in braces.
 * ExpandListingMask fills in the values and ListingFileName and ListingFolder add their own rules,
 * with separators inside values neutralised so that only the mask and the base decide the folder
 * levels.
 */
#include <gtest/gtest.h>

#include "base/listing_names.h"

namespace {
const TListingNameArgs Args{QStringLiteral("AB/12"), QStringLiteral("Телефон"), QDate(2020, 3, 7), QDate(2020, 4, 30),
                            QStringLiteral("FULL")};
}

TEST(ListingNames, MaskPlaceholdersInEitherCase)
{
    struct Case { const char *mask; const char *out; };
    // A slash in a value becomes a tilde, while one in the mask stays. Unknown placeholders
    // vanish, extra letters after a known one are ignored, as in {CCX}, and a missing closing
    // brace is tolerated.
    const Case cases[] = {
        {"{CC}_{GN}", "AB~12_Телефон"},
        {"{d1y}/{D1M}/{dd}", "2020/03/07"},
        {"{D2D}.{D2M}.{D2Y}", "30.04.2020"},
        {"{DY}-{T}", "2020-FULL"},
        {"a{X}b{C}c{D}d", "abcd"},
        {"{CCX}", "AB~12"},
        {"{DQ}x", "x"},
        {"end{DY", "end2020"},
        {"{GNAME}!", "Телефон!"},
        {"no braces", "no braces"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandListingMask(QString::fromUtf8(c.mask), Args, 0), QString::fromUtf8(c.out)) << c.mask;
    EXPECT_EQ(ExpandListingMask(QStringLiteral("{CC}"), Args, 2), QStringLiteral("AB~12_[2]"));
}

TEST(ListingNames, FileNamesTakeTheGroupNameAndOneSuffix)
{
    // An empty mask falls back to the group name, and number 0 adds no suffix.
    EXPECT_EQ(ListingFileName(QString(), Args, 0), QStringLiteral("Телефон"));
    EXPECT_EQ(ListingFileName(QString(), Args, 1), QStringLiteral("Телефон_[1]"));
    EXPECT_EQ(ListingFileName(QStringLiteral("{CC}-{DM}"), Args, 2), QStringLiteral("AB~12-03_[2]"));
    // Values cannot add or climb folder levels.
    TListingNameArgs bad = Args;
    bad.ListingType = QStringLiteral("../../etc");
    bad.GroupName = QStringLiteral("..");
    EXPECT_EQ(ExpandListingMask(QStringLiteral("{T}"), bad, 0), QStringLiteral("..~..~etc"));
    // A name made up only of dots would mean the parent folder, so it is replaced as a whole.
    EXPECT_EQ(ListingFileName(QString(), bad, 0), QStringLiteral("~"));
    EXPECT_EQ(ListingFolder(QStringLiteral("{GN}/{T}"), QStringLiteral("/base"), bad), QStringLiteral("/base/~/..~..~etc/"));
}

TEST(ListingNames, RelativeFoldersLieUnderTheBase)
{
    EXPECT_EQ(ListingFolder(QStringLiteral("Reports/{D1Y}/{D1M}"), QStringLiteral("/home/u/listings"), Args),
              QStringLiteral("/home/u/listings/Reports/2020/03/"));
    // An absolute mask ignores the base; the backslash becomes a slash and a final slash is added.
    EXPECT_EQ(ListingFolder(QStringLiteral("/srv/out\\{CC}"), QStringLiteral("/home/u"), Args),
              QStringLiteral("/srv/out/AB~12/"));
}
