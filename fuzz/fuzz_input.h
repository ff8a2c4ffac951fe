#pragma once
// What the targets share: the input taken apart into a few option bytes and the rest, and the
// Qt application some readers need (code pages, fonts of prepared pages).
#include <QByteArray>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <memory>

class TFuzzInput
{
public:
    TFuzzInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    // The next byte, 0 once the input is used up.
    uint8_t Byte()
    {
        if (m_pos >= m_size)
            return 0;
        return m_data[m_pos++];
    }
    // The bytes up to the next zero byte (which is skipped), or up to the end.
    QByteArray Part()
    {
        size_t end = m_pos;
        while (end < m_size && m_data[end] != 0)
            ++end;
        QByteArray part(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(end - m_pos));
        m_pos = end < m_size ? end + 1 : end;
        return part;
    }
    QByteArray Rest()
    {
        QByteArray rest(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(m_size - m_pos));
        m_pos = m_size;
        return rest;
    }
    bool AtEnd() const { return m_pos >= m_size; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// One application for the whole run, made at the first input.
// The application of FuzzApplication. A plain run ends it before main returns: at static
// destruction Qt's own globals (its font caches) are gone first, and what they held is lost.
inline std::unique_ptr<QCoreApplication> &FuzzApplicationHolder()
{
    static std::unique_ptr<QCoreApplication> app;
    return app;
}

template <class TApp = QCoreApplication> inline void FuzzApplication()
{
    if (QCoreApplication::instance())
        return;
    // Pages are painted without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    FuzzApplicationHolder().reset(new TApp(argc, argv));
}
