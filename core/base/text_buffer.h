#pragma once
// Growable text buffers that collect many small pieces (SQL scripts, HTML, clipboard text,
// export lines) without reallocating a string for each: the block grows in 4,096-byte steps
// and the text is copied out once at the end.

#include "base/wide_format.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

class TWideStrBuffer
{
public:
    TWideStrBuffer() = default;
    TWideStrBuffer(const TWideStrBuffer &) = delete;
    TWideStrBuffer &operator=(const TWideStrBuffer &) = delete;
    virtual ~TWideStrBuffer();

    // Length 0; the memory block stays allocated.
    void Clear() { m_length = 0; }
    QString Text() const;

    void Add(const QString &s);
    void AddChar(QChar ch);
    void AddFmt(const QString &format, const TFormatArgs &args) { Add(FormatWide(format, args)); }
    void AddLineBreak();
    // Integers as "%d", floating values as "%g", characters and texts as they are; values of
    // other kinds add nothing.
    void AddValues(const TFormatArgs &args);

    // Bytes used (always even) and bytes allocated.
    size_t Length() const { return m_length; }
    size_t Capacity() const { return m_capacity; }

private:
    void grow(size_t bytes);

    char16_t *m_data = nullptr;
    size_t m_capacity = 0;
    size_t m_length = 0;
};

// The same for 8-bit ANSI text (CP1251); length in bytes equals characters.
class TAnsiStrBuffer
{
public:
    TAnsiStrBuffer() = default;
    TAnsiStrBuffer(const TAnsiStrBuffer &) = delete;
    TAnsiStrBuffer &operator=(const TAnsiStrBuffer &) = delete;
    virtual ~TAnsiStrBuffer();

    void Clear() { m_length = 0; }
    QByteArray Text() const;

    void Add(const QByteArray &s);
    void AddChar(char ch);
    // Formats in UTF-16 (the format is ANSI text) and appends the result in the ANSI code page.
    void AddFmt(const QByteArray &format, const TFormatArgs &args);
    void AddLineBreak();
    // S in double quotes, each double quote inside doubled; S ends at its first zero byte.
    void AddQuoted(const QByteArray &s);

    size_t Length() const { return m_length; }
    size_t Capacity() const { return m_capacity; }

private:
    void grow(size_t bytes);

    char *m_data = nullptr;
    size_t m_capacity = 0;
    size_t m_length = 0;
};
