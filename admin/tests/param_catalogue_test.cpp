// The catalogue's own rules without a database: which defaults each value type accepts (money
// as exact decimal), and how the category search matches names.
#include <gtest/gtest.h>

#include "data/param_catalogue.h"

TEST(ParamCatalogue, DefaultValueChecksByValueType)
{
    const struct {
        const char *Type, *Text;
        bool Valid;
    } cases[] = {
        {"B", "0", true},          {"B", "1", true},          {"B", "2", false},         {"B", "true", false},
        {"D", "31.12.2026", true}, {"D", "31.02.2026", false}, {"D", "2026-12-31", false},
        {"P", "01.01.2026", true}, {"P", "01.01.2026-31.01.2026", true}, {"P", "01.01.2026-", false},
        {"P", "01.01.2026-32.01.2026", false},
        {"T", "23:59:59", true},   {"T", "24:00:00", false},  {"T", "12:30", false},
        {"I", "-9223372036854775808", true}, {"I", "9223372036854775808", false}, {"I", "1.5", false},
        {"F", "1,5", true},        {"F", "1.5e3", true},      {"F", "abc", false},
        // money is what the exact decimal takes: no exponent, every digit kept
        {"$", "12345678901234567.89", true}, {"$", "-0,05", true}, {"$", "1.5e3", false}, {"$", "inf", false},
        {"C", "anything at all", true}, {"U", "x", true},
        // nothing typed is always valid, whatever the type
        {"D", "  ", true},         {"", "31.02.2026", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParamDefaultError(QString::fromLatin1(c.Type), QString::fromLatin1(c.Text)).isEmpty(), c.Valid)
            << c.Type << " " << c.Text;
    EXPECT_EQ(ParamDefaultError(u"B"_qs, u"2"_qs), u"Указывается или 0 или 1"_qs);
    EXPECT_EQ(ParamDefaultError(u"P"_qs, u"x"_qs), u"Период указывается в формате DD.MM.YYYY-DD.MM.YYYY"_qs);
    EXPECT_EQ(ParamDefaultError(u"$"_qs, u"x"_qs), u"Введено некорректное вещественное число"_qs);
}

TEST(ParamCatalogue, ValueTypeNamesAndTheUnknownOne)
{
    EXPECT_EQ(ParamValueTypeName(u"$"_qs), u"Деньги"_qs);
    EXPECT_EQ(ParamValueTypeName(u"Z"_qs), u"( неизв. тип )"_qs);
}

TEST(ParamCatalogue, CategoryNameSearch)
{
    const struct {
        const char *Name, *Pattern;
        bool Matches;
    } cases[] = {
        {"Абонентские параметры", "", true},
        {"Абонентские параметры", "ПАРАМ", true},       // contained, whatever the case
        {"Абонентские параметры", "або*ры", true},      // the whole name by wildcards
        {"Абонентские параметры", "?бонент*", true},
        {"Абонентские параметры", "або?", false},       // '?' is one character, not a tail
        {"Абонентские параметры", "тарифы", false},
        {"a.b", "a?b", true},                            // no other character is special
        {"axb", "a.b", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParamNameMatches(QString::fromUtf8(c.Name), QString::fromUtf8(c.Pattern)), c.Matches)
            << c.Name << " / " << c.Pattern;
}
