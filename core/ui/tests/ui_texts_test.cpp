/*
 * Checks the interface texts as values: the tables looked up by period and month, texts that share
 * their wording, and the two search hints, which are compared with each other line by line. The
 * texts can be assigned to, so a test that changes one has to put the old value back before it
 * ends.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"
#include "ui/ui_texts.h"

TEST(UiTexts, PeriodAndMonthNames)
{
    EXPECT_EQ(PeriodNames[pdAll], u"( все )"_qs);
    EXPECT_EQ(PeriodNames[pdAll], swAll) << "the all-item of filter lists";
    EXPECT_EQ(PeriodNames[pdLastWeek], u"Прошлая неделя"_qs);
    EXPECT_EQ(PeriodNames[pdLastYear], u"Прошлый год"_qs);

    EXPECT_EQ(GetMonthName(1), u"Январь"_qs);
    EXPECT_EQ(GetMonthName(5), u"Май"_qs);
    EXPECT_EQ(GetMonthName(12), u"Декабрь"_qs);
    for (int bad : {0, 13, -1})
        EXPECT_EQ(GetMonthName(bad), QString()) << bad;
}

TEST(UiTexts, TextsOfTheSameContentAreSeparateValues)
{
    EXPECT_EQ(swBtnSelect, swActSelect);
    EXPECT_EQ(swActNew, swActCreate);
    const QString saved = swActCreate;
    swActCreate = u"Новый"_qs;
    EXPECT_EQ(swActNew, u"Создать"_qs);
    swActCreate = saved;
}

TEST(UiTexts, SearchHints)
{
    const QStringList plain = swSearchHint.split(u"\r\n"_qs);
    ASSERT_EQ(plain.size(), 9);
    EXPECT_EQ(plain[0], u"Строка поиска."_qs);
    EXPECT_EQ(plain[1], QString());
    EXPECT_EQ(plain[6], u"Для строго поиска укажите символ \\ в конце строки."_qs);
    EXPECT_EQ(plain[8], u"Поиск осуществляется без учёта регистра."_qs);

    const QStringList withId = swSearchHintWithID.split(u"\r\n"_qs);
    ASSERT_EQ(withId.size(), 10);
    EXPECT_EQ(withId[6], u"Для строго поиска укажите символ \"\\\" в конце строки."_qs);
    EXPECT_EQ(withId[7], u"Для поиска по ID укажите символ \".\" в конце строки."_qs);
    // The ID hint has one extra line, at index 7, so the first six lines match in place, while its
    // lines from 8 on match the plain hint's from 7 on.
    EXPECT_EQ(withId.mid(0, 6), plain.mid(0, 6));
    EXPECT_EQ(withId.mid(8), plain.mid(7));
}
