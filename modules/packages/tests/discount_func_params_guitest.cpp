// The parameters of a method with a user function as a plan stores them: the text by parameter
// number, read back over the listed parameters, and values checked as numbers and stored with a
// point whatever separator the user typed.
#include "packages/discount_func_params.h"

#include <QApplication>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

struct FuncParams : ::testing::Test {
    void SetUp() override
    {
        // Listed out of number order, as a container may hold them.
        f.InitParams({{2, QStringLiteral("Порог")}, {1, QStringLiteral("Скидка")}, {3, QStringLiteral("Предел")}});
    }
    void Type(int Row, const QString &Value) { f.VST->topLevelItem(Row)->setText(1, Value); }
    TframeDiscountFuncParams f;
};

TEST_F(FuncParams, TextFollowsTheParameterNumbers)
{
    const struct {
        const char *what, *typed1, *typed2, *typed3, *text;
    } cases[] = {
        {"all given", "2", "10", "30", "10;2;30"},
        {"blanks go", " 2 ", "10 ", " 30", "10;2;30"},
        {"an empty middle value adds nothing", "", "10", "30", "10;30"},
        {"an empty first value", "2", "", "30", "2;30"},
    };
    for (const auto &c : cases) {
        Type(0, QString::fromUtf8(c.typed1));
        Type(1, QString::fromUtf8(c.typed2));
        Type(2, QString::fromUtf8(c.typed3));
        EXPECT_EQ(f.StringParams(), QString::fromUtf8(c.text)) << c.what;
    }
}

TEST_F(FuncParams, StoredTextIsSpreadOverTheParameters)
{
    Type(2, QStringLiteral("7"));
    f.SetStringParams(QStringLiteral(" 5 ;1.5"));
    EXPECT_EQ(f.VST->topLevelItem(1)->text(1), QStringLiteral("5")) << "parameter 1";
    EXPECT_EQ(f.VST->topLevelItem(0)->text(1), QStringLiteral("1.5")) << "parameter 2";
    EXPECT_EQ(f.VST->topLevelItem(2)->text(1), QStringLiteral("7")) << "a parameter without a piece keeps its value";
    f.SetStringParams(QStringLiteral("1;2;3;4"));
    EXPECT_EQ(f.StringParams(), QStringLiteral("1;2;3")) << "a piece without a parameter is ignored";
}

TEST_F(FuncParams, ValuesMustBeNumbersAndAreStoredWithAPoint)
{
    Type(0, QStringLiteral("1,5"));
    Type(1, QStringLiteral("10"));
    Type(2, QStringLiteral("-0,25"));
    EXPECT_EQ(f.CheckCorrectParameters(), QString());
    EXPECT_EQ(f.StringParams(), QStringLiteral("10;1.5;-0.25"));
    Type(2, QStringLiteral("много"));
    EXPECT_EQ(f.CheckCorrectParameters(), QStringLiteral("Параметр [Предел] не является числом"));
    // A method made of operators lists them instead and has no parameters.
    f.InitDetails({{QStringLiteral("Округление"), QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("1"),
                    QStringLiteral("0"), QString(), QString()}});
    EXPECT_FALSE(f.UsesParams());
    EXPECT_EQ(f.StringParams(), QString());
    EXPECT_EQ(f.vstDiscDetails->topLevelItemCount(), 1);
}

} // namespace
