#pragma once
// Splitting one line of 8-bit text into fields at a delimiter, and reading single fields as
// numbers, dates and times. Fields are pointers into one buffer (the parser's own for Parse, the
// caller's for ParseInPlace), so a large output is read without copying a field. A failed
// conversion sets ConvertError and gives the configured default; numbers that do not fit their
// type are conversion errors too (they never wrap).

#include "ground/exceptions.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;

struct TParseSettings
{
    char Delimiter = ',';
    bool MergeDelimiters = false; // a run of delimiters is one; no empty field after the last
    bool QuoteFields = true;      // a field that starts with QuoteChar is quoted
    char QuoteChar = '"';
    bool TrimSpaces = true;       // spaces (code 32) around each field are cut
    bool AnsiText = true;         // false: lines read by GetDelimString are in CP866
    double FloatOnError = 0;
    int32_t IntOnError = 0;
    QDateTime DateOnError;
    QDateTime TimeOnError;
    double FloatOnEmpty = 0;
    int32_t IntOnEmpty = 0;
    QDateTime DateOnEmpty;
    QDateTime TimeOnEmpty;
    char DecimalSeparator = '.';
    QByteArray DateFormat = "dd/mm/yyyy";
    QByteArray TimeFormat = "hh:nn:ss";
    QByteArray DateTimeFormat = "dd/mm/yyyy hh:nn:ss";
};

enum TParserError { peNone, peTooManyColumns };

class TSimpleParser
{
public:
    static constexpr int MaxFields = 99; // the hundredth field is an error

    using TOnParserError = std::function<void(TSimpleParser *Sender, TParserError Error, const QByteArray &Str)>;

    TParseSettings Settings;
    bool RaiseExcept = true;
    bool ConvertError = false;

    void Clear() { m_count = 0; }
    // Copies AStr into the parser's buffer and splits it there.
    void Parse(const QByteArray &AStr) { Parse(AStr.constData(), AStr.size()); }
    void Parse(const char *AData, qsizetype ALen);
    // Splits the zero-terminated text in place: zero bytes are written into it and the
    // characters of quoted fields may move.
    void ParseInPlace(char *ABuffer);
    void Delete(int AIndex);
    // Reads the next line of a text file (without its line end), converted from CP866 to CP1251
    // unless Settings.AnsiText, parses it and returns it; empty at the end of the file.
    QByteArray GetDelimString(QIODevice &AFile);

    int WordCount() const { return m_count; }
    const char *GetAsPChar(int AIndex) const;
    QByteArray GetAsStr(int AIndex) const;
    char GetAsChar(int AIndex) const { return *m_words[AIndex]; }
    int32_t GetAsInt(int AIndex);
    int64_t GetAsInt64(int AIndex);
    double GetAsFloat(int AIndex);
    QDateTime GetAsDate(int AIndex);
    QDateTime GetAsTime(int AIndex);
    QDateTime GetAsDateTime(int AIndex);

    void deQuote(int AIndex);
    void TrimInPlace(int AIndex);

    TOnParserError OnParserError;

private:
    void Scan(char *AText, bool AInPlaceReport);
    void Report(TParserError AError, const QByteArray &AStr);
    bool ReadInteger(int AIndex, int AMaxDigits, int64_t AMin, int64_t AMax, int64_t &AValue);
    QDateTime GetDateByMask(int AIndex, const QByteArray &AMask, const QDateTime &AOnError,
                            const QDateTime &AOnEmpty);

    char *m_words[MaxFields + 2] = {};
    int m_count = 0;
    std::vector<char> m_buff;
};
