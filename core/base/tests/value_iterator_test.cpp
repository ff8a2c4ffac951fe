/*
 * Checks the splitting of delimited text, from single values up to a whole command line with
 * parameters. An iterator walks the values, with options to trim, unquote, skip empty ones or
 * raise at the end. Helper functions find the first delimiter outside quotes and cut a text there,
 * and the command parser is held to the same quoting rule. Delimiters inside quotes do not split
 * when a quote character is given, and the quotes stay in the value unless their removal is asked
 * for.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include "base/url_command.h"
#include "base/value_iterator.h"
#include "ground/exceptions.h"

#include <vector>

namespace {

using It = TStringValuesIterator;

// The iterator is taken by value, so the walk moves this copy. MoveNext must come before the first
// Current.
QStringList values(It it)
{
    QStringList result;
    while (it.MoveNext())
        result << it.Current();
    return result;
}

} // namespace

TEST(StringValuesIterator, ValuesEmptyValuesAndOptions)
{
    struct Case { QString text; QChar quote; It::TOptions options; QStringList expected; };
    // An empty text holds no values, yet a lone delimiter holds two empty ones. Trimming comes
    // before the other options: a blank value counts as empty for skipping, and outer spaces do
    // not hide the quotes. Quotes are removed only when they enclose the whole value and inner
    // ones are doubled; otherwise the value stays as it was. Without a quote character,
    // ioDequoteValues has no effect.
    const std::vector<Case> cases = {
        {u"a,,b"_qs, QChar(), {}, {u"a"_qs, u""_qs, u"b"_qs}},
        {u"a,,b"_qs, QChar(), It::ioSkipEmpty, {u"a"_qs, u"b"_qs}},
        {u""_qs, QChar(), {}, {}},
        {u"a,"_qs, QChar(), {}, {u"a"_qs, u""_qs}},
        {u","_qs, QChar(), {}, {u""_qs, u""_qs}},
        {u" a ,\tb\t, "_qs, QChar(), {}, {u" a "_qs, u"\tb\t"_qs, u" "_qs}},
        {u" a ,\tb\t, "_qs, QChar(), It::ioTrimValues, {u"a"_qs, u"b"_qs, u""_qs}},
        {u" a ,\tb\t, "_qs, QChar(), It::ioTrimValues | It::ioSkipEmpty, {u"a"_qs, u"b"_qs}},
        {u"\"x,y\",z"_qs, u'"', It::ioDequoteValues, {u"x,y"_qs, u"z"_qs}},
        {u"\"x,y\",z"_qs, u'"', {}, {u"\"x,y\""_qs, u"z"_qs}},
        {u"\"x,y\",z"_qs, QChar(), It::ioDequoteValues, {u"\"x"_qs, u"y\""_qs, u"z"_qs}},
        {u"\"Рога и \"\"Копыта\"\"\";\"\""_qs, u'"', It::ioDequoteValues, {u"Рога и \"Копыта\""_qs, u""_qs}},
        {u"\"ab\"c,\"a\"b\""_qs, u'"', It::ioDequoteValues, {u"\"ab\"c"_qs, u"\"a\"b\""_qs}}, // not properly enclosed
        {u" \"q\" ,r"_qs, u'"', It::ioTrimValues | It::ioDequoteValues, {u"q"_qs, u"r"_qs}},
    };
    for (const Case &c : cases) {
        // A text that contains a semicolon is split by it, the others by a comma, so a row needs
        // no delimiter of its own.
        const QChar delimiter = c.text.contains(u';') ? u';' : u',';
        EXPECT_EQ(values(It(c.text, delimiter, c.quote, c.options)), c.expected) << c.text.toStdString();
    }
}

TEST(StringValuesIterator, RangeForCallbacksAndRaiseOnStop)
{
    QStringList seen;
    for (const QString &v : It(u"1;2;3"_qs, u';'))
        seen << v;
    EXPECT_EQ(seen, (QStringList{u"1"_qs, u"2"_qs, u"3"_qs}));

    It it(u"x|y"_qs, u'|');
    // Takes x, which leaves only y for the loop below.
    ASSERT_TRUE(it.MoveNext());
    QStringList rest;
    for (const QString &v : it.GetEnumerator())
        rest << v;
    EXPECT_EQ(rest, QStringList{u"y"_qs}) << "the enumerator goes on from where the iterator is";

    QStringList called;
    // A quote may open in the middle of a value: the comma in a'b,c' is hidden, and the quotes are
    // kept. Without a quote character the same text falls into three values: a'b, c' and d.
    IterateValues(u"a'b,c',d"_qs, u',', u'\'', [&](const QString &v) { called << v; });
    EXPECT_EQ(called, (QStringList{u"a'b,c'"_qs, u"d"_qs}));
    called.clear();
    IterateValues(u"a'b,c',d"_qs, u',', [&](const QString &v) { called << v; });
    EXPECT_EQ(called.size(), 3);

    It raising(u"a"_qs, u',', It::ioRaiseOnStop);
    // The last value is still delivered normally; only the step past it raises instead of
    // returning false.
    ASSERT_TRUE(raising.MoveNext());
    try {
        raising.MoveNext();
        FAIL() << "the end raises with ioRaiseOnStop";
    } catch (const EListError &e) {
        EXPECT_EQ(e.Message(), u"Item not found"_qs);
    }
}

TEST(UnquotedSplitting, FirstDelimiterOutsideQuotes)
{
    // Positions count from 1, and 0 means not found. In "a=b"=c the quoted sign stands at 3 and
    // the free one at 6.
    EXPECT_EQ(PosUnquoted(u"a=b"_qs, u'=', u'"'), 2);
    EXPECT_EQ(PosUnquoted(u"\"a=b\"=c"_qs, u'=', u'"'), 6);
    EXPECT_EQ(PosUnquoted(u"\"a=b\"=c"_qs, u'=', QChar()), 3);
    EXPECT_EQ(PosUnquoted(u"\"a=b"_qs, u'=', u'"'), 0) << "an unclosed quote hides the rest";
    EXPECT_EQ(PosUnquoted(u""_qs, u'=', u'"'), 0);

    // Filled beforehand, so that an output the call fails to set would be noticed.
    QString left = u"old"_qs, right = u"old"_qs;
    EXPECT_TRUE(SplitByChar(u"имя=значение=ещё"_qs, u'=', u'"', left, right));
    EXPECT_EQ(left, u"имя"_qs);
    EXPECT_EQ(right, u"значение=ещё"_qs);
    // Without a delimiter the whole text goes to the left part and the right one is emptied, so
    // the outputs are set even when the result is false.
    EXPECT_FALSE(SplitByChar(u"имя"_qs, u'=', u'"', left, right));
    EXPECT_EQ(left, u"имя"_qs);
    EXPECT_EQ(right, u""_qs);
    EXPECT_TRUE(SplitByChar(u"=x"_qs, u'=', u'"', left, right));
    EXPECT_EQ(left, u""_qs);
    EXPECT_EQ(right, u"x"_qs);
}

TEST(URLCommand, CommandAndPairsWithQuotesKept)
{
    struct Case { QString url; QString command; QStringList params; QStringList values; };
    // Params and Values run in parallel: flag has no equals sign and still gets an empty value,
    // which keeps the indexes matched. A question mark with nothing after it gives no parameters,
    // not one empty one. Only the first free equals sign splits a pair, so "p=q?"=r is a value as
    // a whole.
    const std::vector<Case> cases = {
        {u"goto?id=5&name=\"a&b\""_qs, u"goto"_qs, {u"id"_qs, u"name"_qs}, {u"5"_qs, u"\"a&b\""_qs}},
        {u"goto"_qs, u"goto"_qs, {}, {}},
        {u"search?"_qs, u"search"_qs, {}, {}},
        {u"search?text=Иванов&flag&x=\"p=q?\"=r"_qs, u"search"_qs, {u"text"_qs, u"flag"_qs, u"x"_qs},
         {u"Иванов"_qs, u""_qs, u"\"p=q?\"=r"_qs}},
        {u"\"a?b\"?k=v"_qs, u"\"a?b\""_qs, {u"k"_qs}, {u"v"_qs}},
    };
    for (const Case &c : cases) {
        TURLCommand cmd;
        // The parser gets a used record and must replace the old lists, not add to them.
        cmd.Params = {u"stale"_qs};
        cmd.Values = {u"stale"_qs};
        ParseURLCommand(c.url, cmd);
        EXPECT_EQ(cmd.URL, c.url);
        EXPECT_EQ(cmd.Command, c.command) << c.url.toStdString();
        EXPECT_EQ(cmd.Params, c.params) << c.url.toStdString();
        EXPECT_EQ(cmd.Values, c.values) << c.url.toStdString();
    }
}
