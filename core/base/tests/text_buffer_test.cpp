/*
 * Checks two growing text accumulators, one holding UTF-16 characters and the other CP1251 bytes,
 * through their public calls. Pieces are appended one after another into a single block and read
 * back as a whole. Capacity is read along the way to fix how memory grows: nothing at first, then
 * whole steps of 4096 bytes. Emptying a buffer drops its text but not its block, so one buffer
 * serves several checks in a row.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include "base/text_buffer.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"

TEST(WideStrBuffer, CollectsPiecesAndGrowsInWholeSteps)
{
    TWideStrBuffer buffer;
    EXPECT_EQ(buffer.Capacity(), 0u) << "no memory before the first piece";
    EXPECT_EQ(buffer.Text(), QString());

    buffer.Add(u"Счёт №"_qs);
    buffer.AddFmt(u"%d"_qs, {17});
    buffer.AddChar(u';');
    buffer.AddLineBreak();
    buffer.Add(QString());
    EXPECT_EQ(buffer.Text(), u"Счёт №17;\r\n"_qs);
    // Length is in bytes, not characters: the 11 characters, CR and LF among them, take two bytes
    // each, 22 in all.
    EXPECT_EQ(buffer.Length(), 11u * 2);
    EXPECT_EQ(buffer.Capacity(), 4096u);

    buffer.Clear();
    EXPECT_EQ(buffer.Text(), QString());
    EXPECT_EQ(buffer.Capacity(), 4096u) << "Clear keeps the block";

    TWideStrBuffer chars;
    size_t grows = 0, capacity = 0;
    for (int i = 0; i < 10000; ++i) {
        chars.AddChar(QChar(u'а' + i % 32));
        if (chars.Capacity() != capacity) {
            ++grows;
            EXPECT_EQ(chars.Capacity() - capacity, 4096u);
            capacity = chars.Capacity();
        }
    }
    // 10,000 characters take 20,000 bytes; four steps hold 16,384 and the fifth brings 20,480.
    EXPECT_EQ(grows, 5u);
    const QString text = chars.Text();
    ASSERT_EQ(text.size(), 10000);
    EXPECT_EQ(text.at(9999), QChar(u'а' + 9999 % 32));

    TWideStrBuffer large;
    large.Add(QString(5000, u'x'));
    EXPECT_EQ(large.Capacity(), 12288u) << "10,000 bytes rounded up to the step";
}

TEST(WideStrBuffer, AddValuesWritesNumbersCharactersAndTextsAndSkipsTheRest)
{
    TWideStrBuffer buffer;
    int marker = 0;
    // A bare u'|' is a number to the argument list and comes out as its code 124, while a QChar
    // gives its letter. The %d inside the byte array is plain text here. The boolean, the pointer
    // and the null variant leave no trace.
    buffer.AddValues({1, qint64(-20000000000LL), u'|', 2.5, QChar(u'Ж'), u"|текст"_qs, QByteArray("|ab%d"),
                      true, QVariant::fromValue<void *>(&marker), QVariant(), QVariant::fromValue('c')});
    EXPECT_EQ(buffer.Text(), u"1-200000000001242.5Ж|текст|ab%dc"_qs);
}

TEST(WideStrBuffer, BadFormatRaisesAndLeavesTheTextAsItWas)
{
    TWideStrBuffer buffer;
    buffer.Add(u"a"_qs);
    // The second %s has no value, so the call must fail before it appends even the part it could
    // format.
    EXPECT_THROW(buffer.AddFmt(u"%s %s"_qs, {u"x"_qs}), EConvertError);
    EXPECT_EQ(buffer.Text(), u"a"_qs);
}

TEST(AnsiStrBuffer, WritesCp1251AndQuotesInPlace)
{
    TAnsiStrBuffer buffer;
    buffer.Add(QByteArray());
    EXPECT_EQ(buffer.Capacity(), 0u) << "an empty piece adds nothing";
    buffer.AddQuoted(QByteArray("a\"b"));
    EXPECT_EQ(buffer.Text(), QByteArray("\"a\"\"b\""));

    buffer.Clear();
    // Unlike Add, quoting an empty piece does write something: the pair of quotes.
    buffer.AddQuoted(QByteArray());
    buffer.AddChar(';');
    // The explicit length 3 puts a zero byte inside the array; quoting stops there, so y is not
    // written.
    buffer.AddQuoted(QByteArray("x\0y", 3));
    buffer.AddLineBreak();
    EXPECT_EQ(buffer.Text(), QByteArray("\"\";\"x\"\r\n"));

    buffer.Clear();
    buffer.AddFmt(ToAnsi(u"Итого: %s"_qs), {u"Ёлка"_qs});
    EXPECT_EQ(buffer.Text(), ToAnsi(u"Итого: Ёлка"_qs));
    EXPECT_EQ(FromAnsi(buffer.Text()), u"Итого: Ёлка"_qs);

    TAnsiStrBuffer chars;
    // One byte more than a step holds, so a second step must be taken.
    for (int i = 0; i < 4097; ++i)
        chars.AddChar('z');
    EXPECT_EQ(chars.Capacity(), 8192u);
    EXPECT_EQ(chars.Text(), QByteArray(4097, 'z'));
}
