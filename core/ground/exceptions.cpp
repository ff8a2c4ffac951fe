/*
 * Turns a caught exception and everything it wraps into text. The Exception constructor stores the
 * exception being handled at that moment, provided the process-wide flag is on, and appendChain
 * later walks those stored pointers outermost first, adding one line per link. The flag is read at
 * construction, so switching it leaves existing exceptions as they are.
 */
#include "ground/exceptions.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

std::atomic<bool> g_captureInner{true};

QString demangled(const std::type_info &type)
{
    int status = 0;
    // __cxa_demangle hands back a malloc buffer, so it is released with free; when it fails, the
    // raw type name is used.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : type.name());
}

QString line(const std::exception &e, bool withClassNames)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    const QString message = own ? own->Message() : QString::fromUtf8(e.what());
    if (!withClassNames)
        return message;
    const QString cls = own ? own->ClassName() : demangled(typeid(e));
    return QStringLiteral("[%1] %2").arg(cls, message);
}

// Declared ahead because the two overloads call each other.
void appendChain(QString &text, const std::exception &e, bool withClassNames);

void appendChain(QString &text, const std::exception_ptr &p, bool withClassNames)
{
    if (!p)
        return;
    try {
        // A stored exception_ptr can only be inspected by rethrowing it and catching by reference,
        // which keeps the dynamic type for the casts in line().
        std::rethrow_exception(p);
    } catch (const std::exception &e) {
        appendChain(text, e, withClassNames);
    } catch (...) {
        const QString l = withClassNames ? QStringLiteral("[unknown] ") : QString();
        if (!l.isEmpty())
            text += (text.isEmpty() ? QString() : QStringLiteral("\r\n")) + l;
    }
}

void appendChain(QString &text, const std::exception &e, bool withClassNames)
{
    const QString l = line(e, withClassNames);
    if (!l.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += l;
    }
    // The walk ends at an exception that is not an Exception, or at a null inner pointer.
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        appendChain(text, own->InnerException(), withClassNames);
}

} // namespace

Exception::Exception(QString message)
    : m_message(std::move(message))
    , m_inner(g_captureInner.load(std::memory_order_relaxed) ? std::current_exception()
                                                             : std::exception_ptr())
{
}

QString Exception::ClassName() const
{
    return demangled(typeid(*this));
}

const char *Exception::what() const noexcept
{
    // Converted on first use; SetMessage clears the cache so the next call converts again.
    if (m_what.isEmpty())
        m_what = m_message.toUtf8();
    return m_what.constData();
}

void InstallInnerExceptionHook()
{
    g_captureInner.store(true);
}

void RemoveInnerExceptionHook()
{
    g_captureInner.store(false);
}

QString InnerExceptionsText(const std::exception_ptr &e, bool withClassNames)
{
    QString text;
    appendChain(text, e, withClassNames);
    return text;
}

QString InnerExceptionsText(const std::exception &e, bool withClassNames)
{
    QString text;
    appendChain(text, e, withClassNames);
    return text;
}

void Abort()
{
    throw EAbort();
}
