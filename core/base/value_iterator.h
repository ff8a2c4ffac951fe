#pragma once
// Parsing building blocks: an iterator over the values of a delimited text with optional
// quoting, splitting at the first delimiter outside quotes, and the parser of URL commands
// (a command followed by name=value pairs).

#include <QFlags>
#include <QString>
#include <QStringList>

#include <functional>
#include <iterator>

class TStringValuesIterator
{
public:
    enum TOption {
        ioTrimValues = 1,
        ioDequoteValues = 2,
        ioSkipEmpty = 4,
        // The end of the values raises EListError instead of answering False.
        ioRaiseOnStop = 8,
    };
    Q_DECLARE_FLAGS(TOptions, TOption)

    using TCallBack = std::function<void(const QString &)>;

    TStringValuesIterator() = default;
    TStringValuesIterator(const QString &sourceString, QChar delimiter, QChar quoteChar, TOptions options)
    {
        Init(sourceString, delimiter, quoteChar, options);
    }
    TStringValuesIterator(const QString &sourceString, QChar delimiter, TOptions options = {})
    {
        Init(sourceString, delimiter, options);
    }

    // A quote character of #0 means no quoting.
    void Init(const QString &sourceString, QChar delimiter, QChar quoteChar, TOptions options);
    void Init(const QString &sourceString, QChar delimiter, TOptions options);

    TStringValuesIterator GetEnumerator() const { return *this; }
    bool MoveNext();
    const QString &Current() const { return FCurrent; }
    void Run(const TCallBack &callBack);

    // Range-for over the remaining values (on a copy, like GetEnumerator).
    class iterator;
    iterator begin() const;
    iterator end() const;

private:
    bool readValue();

    QString FSourceString;
    QChar FDelimiter;
    QChar FQuoteChar;
    bool FCheckQuotes = false;
    TOptions FOptions;
    qsizetype FOffset = 1;
    qsizetype FLength = 0;
    QString FCurrent;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TStringValuesIterator::TOptions)

class TStringValuesIterator::iterator
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = QString;
    using difference_type = std::ptrdiff_t;
    using pointer = const QString *;
    using reference = const QString &;

    iterator() = default;
    explicit iterator(const TStringValuesIterator &source) : m_it(source), m_valid(true) { ++*this; }
    reference operator*() const { return m_it.Current(); }
    iterator &operator++()
    {
        m_valid = m_it.MoveNext();
        return *this;
    }
    bool operator==(const iterator &other) const { return m_valid == other.m_valid && !m_valid; }

private:
    TStringValuesIterator m_it;
    bool m_valid = false;
};

inline TStringValuesIterator::iterator TStringValuesIterator::begin() const { return iterator(*this); }
inline TStringValuesIterator::iterator TStringValuesIterator::end() const { return iterator(); }

void IterateValues(const QString &s, QChar delimiter, const TStringValuesIterator::TCallBack &callBack);
void IterateValues(const QString &s, QChar delimiter, QChar quoteChar, const TStringValuesIterator::TCallBack &callBack);

// Position (from 1) of the first Delimiter outside quotes, 0 when there is none; each
// QuoteChar toggles the quoted state, #0 means no quoting.
int PosUnquoted(const QString &s, QChar delimiter, QChar quoteChar);
// Left and Right of the first unquoted Delimiter; without one Left = S, Right empty, False.
bool SplitByChar(const QString &s, QChar delimiter, QChar quoteChar, QString &left, QString &right);
