// The program's image lists keep their numbering, and a numbered HTML image source is answered
// from AllImages only when it is a number within the list.

#include "ui/image_list.h"
#include "ui/image_module.h"

#include <QIcon>

#include <gtest/gtest.h>

TEST(ImageModule, TheListsKeepTheirCountsAndNumberedSourcesTakeTheirPictures)
{
    InitIconTheme();
    EXPECT_EQ(TDI::Instance(), nullptr);
    {
        TDI di;
        EXPECT_EQ(TDI::Instance(), &di);
        EXPECT_EQ(di.AllImages->Count(), 579);
        EXPECT_EQ(di.ilQTYKinds->Count(), 6);
        EXPECT_EQ(di.ilBillStates->Count(), 9);
        EXPECT_EQ(di.ilBillStatesGrayed->Count(), 9);
        if (QIcon::hasThemeIcon(QStringLiteral("list-add"))) {
            const QImage expanded = di.OnHtmlViewerImageRequest(QStringLiteral("571"));
            ASSERT_FALSE(expanded.isNull());
            EXPECT_EQ(expanded.size(), di.AllImages->Size());
        }
        for (const char *src : {"579", "-1", "logo.png", "", "100"})
            EXPECT_TRUE(di.OnHtmlViewerImageRequest(QString::fromLatin1(src)).isNull()) << src;
    }
    EXPECT_EQ(TDI::Instance(), nullptr);
}
