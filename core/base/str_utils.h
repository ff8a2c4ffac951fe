#pragma once
// The general text toolbox: tokens of delimited texts, building texts piece by piece, quoting,
// trimming, formatting, IPv4 and colour texts, file names, person names and conversions
// between delimited texts and lists.
//
// Texts are QString (UTF-16); the few 8-bit routines take QByteArray in the ANSI code page
// (CP1251, base/codepage.h). Positions are counted from 1, as the callers count them.

#include "base/wide_format.h"

#include <QByteArray>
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

using TPKIntArray = QList<int64_t>;
// Lists of key values (record identifiers are 64-bit in the database).
using TIntList = QList<int64_t>;

// Splits a writable zero-terminated text in place: writes zeros over the delimiters and after
// the last non-space character of each part, and stores the part starts in Parts. Returns the
// number of parts, or minus the number stored when Parts had no slot left for the next one.
int SplitInPlace(QChar *text, QChar delimiter, std::span<QChar *> parts);

// Joining: a non-empty text becomes text + separator + value.
void AddToStr(QString &text, QChar separator, const QString &value);
void AddToStr(QString &text, const QString &separator, const QString &value);
void AddNotEmpty(QString &text, QChar separator, const QString &value);
void AddNotEmpty(QString &text, const QString &separator, const QString &value);
inline void AppendNotEmpty(QString &text, const QString &separator, const QString &value) { AddNotEmpty(text, separator, value); }
inline void AddToWStr(QString &text, QChar separator, const QString &value) { AddToStr(text, separator, value); }
inline void AddToWStr(QString &text, const QString &separator, const QString &value) { AddToStr(text, separator, value); }
inline void AddNotEmptyW(QString &text, const QString &separator, const QString &value) { AddNotEmpty(text, separator, value); }
QString JoinNotEmptyW(const QString &a, const QString &sep, const QString &b);

void AddAnd(QString &cond, const QString &part);
void AddOr(QString &cond, const QString &part);
void Parenthesize(QString &s);
void AddOrParenthesized(QString &cond, const QString &part);

// Character level.
QString KeepChars(const QString &s, const QString &allowed);
// Cuts characters up to the space (controls included) at both ends, as the classic Trim does.
QString TrimControls(const QString &s);
QString TrimNbsp(const QString &s);
QString ReplaceCharByStr(const QString &s, QChar ch, const QString &replacement);
QString CollapseChar(const QString &s, QChar ch);
int CharPosFromW(const QString &s, QChar ch, int start);
QChar FirstCharDef(const QString &s, QChar defaultChar);
bool IsDigitsOnly(const QString &s);
bool IsNumberInRange(const QByteArray &s, int aMin, int aMax);

// Quoting.
QString QuoteStrWith(const QString &s, QChar quoteChar);
inline QString QuoteStrWithW(const QString &s, QChar quoteChar) { return QuoteStrWith(s, quoteChar); }

// Formatting.
QString IPToStr(uint32_t address);
bool TryStrToIP(const QByteArray &s, uint32_t &address);
// The colour value keeps red in its low byte; the text is red, green, blue.
QString ColorToRGBHex(uint32_t color);

inline int IfThenInt(bool condition, int a, int b) { return condition ? a : b; }
inline QString IfThenStr(bool condition, const QString &a, const QString &b) { return condition ? a : b; }
inline int IntMin(int a, int b) { return a < b ? a : b; }
inline int IntMax(int a, int b) { return a > b ? a : b; }
inline int64_t Int64Max(int64_t a, int64_t b) { return a > b ? a : b; }

// Names of persons.
QString MakeFullName(const QString &lastName, const QString &firstName, const QString &secondName);
QString MakeShortName(const QString &lastName, const QString &firstName, const QString &secondName);

// Files and paths ("/" paths).
QString AddPathDelimiter(const QString &path);
QString MakeFileNameValid(const QString &name);
QString GetTempDir();

// Lists and delimited texts.
QString StringsToStr(const QStringList &strings, QChar delimiter, const QString &prefix = QString(),
                     int maxCount = 0, int startIndex = 0);
QString ListToStr(const TIntList &list, QChar delimiter, const QString &prefix = QString(),
                  int maxCount = 0, int startIndex = 0);
// Raises EConvertError on a token that is not an integer.
void StrToList(const QString &s, TIntList &list, QChar delimiter);
void StrToListAppend(const QString &s, TIntList &list, QChar delimiter);
void StrToStrings(const QString &s, QStringList &strings, QChar delimiter, bool addEmpty);
