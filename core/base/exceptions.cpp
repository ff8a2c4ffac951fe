/*
 * The UTF-8 text behind what() is built on first request and kept.
 */
#include "base/exceptions.h"

const char *Exception::what() const noexcept
{
    if (m_what.isEmpty())
        m_what = m_message.toUtf8();
    return m_what.constData();
}

void Abort()
{
    throw EAbort();
}
