#include "base/text_buffer.h"

#include "ground/codepage.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t kGrowStep = 4096;

// Makes room for `bytes` more bytes: the size needed, rounded up to the step, when the block
// is smaller than that.
void *ensureRoom(void *data, size_t &capacity, size_t length, size_t bytes)
{
    const size_t needed = (length + bytes + kGrowStep - 1) / kGrowStep * kGrowStep;
    if (capacity >= needed)
        return data;
    void *block = std::realloc(data, needed);
    if (!block)
        throw std::bad_alloc();
    capacity = needed;
    return block;
}

} // namespace

// ---- TWideStrBuffer ----

TWideStrBuffer::~TWideStrBuffer()
{
    std::free(m_data);
}

void TWideStrBuffer::grow(size_t bytes)
{
    m_data = static_cast<char16_t *>(ensureRoom(m_data, m_capacity, m_length, bytes));
}

QString TWideStrBuffer::Text() const
{
    return m_length ? QString(reinterpret_cast<const QChar *>(m_data), qsizetype(m_length / 2)) : QString();
}

void TWideStrBuffer::Add(const QString &s)
{
    if (s.isEmpty())
        return;
    const size_t bytes = size_t(s.size()) * 2;
    grow(bytes);
    std::memcpy(reinterpret_cast<char *>(m_data) + m_length, s.constData(), bytes);
    m_length += bytes;
}

void TWideStrBuffer::AddChar(QChar ch)
{
    if (m_capacity - m_length < 2)
        grow(2);
    m_data[m_length / 2] = ch.unicode();
    m_length += 2;
}

void TWideStrBuffer::AddLineBreak()
{
    grow(4);
    m_data[m_length / 2] = u'\r';
    m_data[m_length / 2 + 1] = u'\n';
    m_length += 4;
}

void TWideStrBuffer::AddValues(const TFormatArgs &args)
{
    for (const QVariant &v : args) {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::SChar:
        case QMetaType::LongLong:
        case QMetaType::Long:
            Add(QString::number(v.toLongLong()));
            break;
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            Add(QString::number(v.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            Add(FormatWide(QStringLiteral("%g"), {v}));
            break;
        case QMetaType::QChar:
            AddChar(v.value<QChar>());
            break;
        case QMetaType::Char:
            Add(FromAnsi(QByteArray(1, v.value<char>())));
            break;
        case QMetaType::QString:
            Add(v.toString());
            break;
        case QMetaType::QByteArray:
            Add(FromAnsi(v.toByteArray()));
            break;
        default:
            break;
        }
    }
}

// ---- TAnsiStrBuffer ----

TAnsiStrBuffer::~TAnsiStrBuffer()
{
    std::free(m_data);
}

void TAnsiStrBuffer::grow(size_t bytes)
{
    m_data = static_cast<char *>(ensureRoom(m_data, m_capacity, m_length, bytes));
}

QByteArray TAnsiStrBuffer::Text() const
{
    return m_length ? QByteArray(m_data, qsizetype(m_length)) : QByteArray();
}

void TAnsiStrBuffer::Add(const QByteArray &s)
{
    if (s.isEmpty())
        return;
    grow(size_t(s.size()));
    std::memcpy(m_data + m_length, s.constData(), size_t(s.size()));
    m_length += size_t(s.size());
}

void TAnsiStrBuffer::AddChar(char ch)
{
    if (m_capacity == m_length)
        grow(1);
    m_data[m_length++] = ch;
}

void TAnsiStrBuffer::AddFmt(const QByteArray &format, const TFormatArgs &args)
{
    Add(ToAnsi(FormatWide(FromAnsi(format), args)));
}

void TAnsiStrBuffer::AddLineBreak()
{
    grow(2);
    m_data[m_length++] = '\r';
    m_data[m_length++] = '\n';
}

void TAnsiStrBuffer::AddQuoted(const QByteArray &s)
{
    const qsizetype z = s.indexOf('\0');
    const qsizetype n = z < 0 ? s.size() : z;
    size_t quotes = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (s.at(i) == '"')
            ++quotes;
    grow(size_t(n) + quotes + 2);
    char *out = m_data + m_length;
    *out++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
        const char c = s.at(i);
        *out++ = c;
        if (c == '"')
            *out++ = '"';
    }
    *out++ = '"';
    m_length = size_t(out - m_data);
}
