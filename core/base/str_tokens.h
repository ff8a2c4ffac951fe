#pragma once
// Tokens of delimited texts, and conversions between delimited texts and lists.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

// Reads the tokens of a delimited text one by one. The text ends at its end or at its first
// zero character.
class TTokenReader
{
public:
    TTokenReader() = default;
    TTokenReader(const QString &text, QChar delimiter) { Init(text, delimiter); }

    void Init(const QString &text, QChar delimiter);
    void Done() {}

    // False when the text is used up (Token is then left as it was). Spaces around a token are
    // cut; with CheckQuotes a delimiter inside a stretch quoted with QuoteChar does not end the
    // token, and the quotes stay in it.
    bool NextToken(QString &token, bool checkQuotes = false, QChar quoteChar = u'"');
    bool NextStr(QString &token) { return NextToken(token, false, QChar()); }
    int NextInt(int defaultValue);
    // "1", "yes", "true" and "0", "no", "false", as written; anything else gives Default.
    bool NextBool(bool defaultValue);

    bool AtEnd() const { return m_pos < 0; }

private:
    QString m_text;
    qsizetype m_pos = -1; // none once the text is used up
    QChar m_delimiter;
};

using TPKIntArray = QList<qint64>;
// Lists of key values (record identifiers are 64-bit in the database).
using TIntList = QList<int64_t>;

// Splits a writable zero-terminated text in place: writes zeros over the delimiters and after
// the last non-space character of each part, and stores the part starts in Parts. Returns the
// number of parts, or minus the number stored when Parts had no slot left for the next one.
int SplitInPlace(QChar *text, QChar delimiter, std::span<QChar *> parts);

// Lists and delimited texts.
QString StringsToStr(const QStringList &strings, QChar delimiter, const QString &prefix = QString(),
                     int maxCount = 0, int startIndex = 0);
QString ListToStr(const TIntList &list, QChar delimiter, const QString &prefix = QString(),
                  int maxCount = 0, int startIndex = 0);
// Raises EConvertError on a token that is not an integer.
void StrToList(const QString &s, TIntList &list, QChar delimiter);
void StrToListAppend(const QString &s, TIntList &list, QChar delimiter);
void StrToStrings(const QString &s, QStringList &strings, QChar delimiter, bool addEmpty);
