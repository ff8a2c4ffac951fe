#include "base/value_iterator.h"

#include "base/str_utils.h"
#include "ground/exceptions.h"

namespace {

// A value enclosed in the quote character, whose inner quotes are all doubled, loses the
// enclosing quotes and the doubling; anything else stays as it is.
QString dequote(const QString &s, QChar quote)
{
    if (s.size() < 2 || s.front() != quote || s.back() != quote)
        return s;
    QString inner;
    inner.reserve(s.size() - 2);
    for (qsizetype i = 1; i < s.size() - 1; ++i) {
        const QChar c = s.at(i);
        if (c == quote) {
            if (i + 1 >= s.size() - 1 || s.at(i + 1) != quote)
                return s;
            ++i;
        }
        inner += c;
    }
    return inner;
}

} // namespace

void TStringValuesIterator::Init(const QString &sourceString, QChar delimiter, QChar quoteChar, TOptions options)
{
    FSourceString = sourceString;
    FDelimiter = delimiter;
    FQuoteChar = quoteChar;
    FCheckQuotes = !quoteChar.isNull();
    FOptions = options;
    FOffset = 1;
    FLength = sourceString.size();
    FCurrent.clear();
}

void TStringValuesIterator::Init(const QString &sourceString, QChar delimiter, TOptions options)
{
    Init(sourceString, delimiter, QChar(), options);
}

bool TStringValuesIterator::readValue()
{
    if (FLength == 0 || FOffset > FLength + 1)
        return false;
    bool quoted = false;
    qsizetype i = FOffset;
    for (; i <= FLength; ++i) {
        const QChar c = FSourceString.at(i - 1);
        if (FCheckQuotes && c == FQuoteChar)
            quoted = !quoted;
        else if (!quoted && c == FDelimiter)
            break;
    }
    FCurrent = FSourceString.mid(FOffset - 1, i - FOffset);
    FOffset = i + 1;
    if (FOptions.testFlag(ioTrimValues))
        FCurrent = TrimControls(FCurrent);
    if (FOptions.testFlag(ioDequoteValues) && FCheckQuotes)
        FCurrent = dequote(FCurrent, FQuoteChar);
    return true;
}

bool TStringValuesIterator::MoveNext()
{
    for (;;) {
        if (!readValue()) {
            if (FOptions.testFlag(ioRaiseOnStop))
                throw EListError(QStringLiteral("Item not found"));
            return false;
        }
        if (!FOptions.testFlag(ioSkipEmpty) || !FCurrent.isEmpty())
            return true;
    }
}

void TStringValuesIterator::Run(const TCallBack &callBack)
{
    while (MoveNext())
        callBack(FCurrent);
}

void IterateValues(const QString &s, QChar delimiter, const TStringValuesIterator::TCallBack &callBack)
{
    TStringValuesIterator(s, delimiter).Run(callBack);
}

void IterateValues(const QString &s, QChar delimiter, QChar quoteChar, const TStringValuesIterator::TCallBack &callBack)
{
    TStringValuesIterator(s, delimiter, quoteChar, {}).Run(callBack);
}

int PosUnquoted(const QString &s, QChar delimiter, QChar quoteChar)
{
    const bool checkQuotes = !quoteChar.isNull();
    bool quoted = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (checkQuotes && c == quoteChar)
            quoted = !quoted;
        else if (!quoted && c == delimiter)
            return int(i + 1);
    }
    return 0;
}

bool SplitByChar(const QString &s, QChar delimiter, QChar quoteChar, QString &left, QString &right)
{
    const int p = PosUnquoted(s, delimiter, quoteChar);
    if (p == 0) {
        left = s;
        right.clear();
        return false;
    }
    left = s.left(p - 1);
    right = s.mid(p);
    return true;
}
